/*
 * Takes text jobs through projection read, open, save and merge on files in a temporary directory,
 * and checks the records, messages and bytes that result. Open() reads the projection first and
 * the job after it. The message box policy decides what a refused record does: Yes passes over it
 * and reads on, No fails the read and leaves the job as it was. A file fault hook stops saves
 * partway, and the parsers for attributes, point ranges and layers are also called directly.
 */
#include "cadastral/textjob/TextJob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/Text.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/Layers.h"
#include "cadastral/textjob/Reader.h"
#include "platform/win32/dialog.h"
#include "platform/win32/files.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/cadastral/support/JobGenerator.h"
#include "tests/support/TempDir.h"

namespace cadastral::test {
namespace {

class TextJobTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ResetJobToDefaults(&job);
    }
    void TearDown() override {
        // Both hooks may hold references to locals of the test that set them, so they are taken
        // away before another test can run into them.
        win32::SetMessageBoxPolicy(nullptr);
        win32::testing::SetFileFault(nullptr);
        JobTest::TearDown();
    }
    // Opens as the packet does: the projection first, then the file.
    int Open(const std::string& name, TextJobReport* report = nullptr) {
        std::u16string wkt;
        // A result of 0 or less means that no projection was found, and the file is then opened
        // without one. The text is narrowed unit by unit, which holds only while it is plain
        // ASCII.
        if (ReadJobProjection(&job, dir.Win(name), wkt) > 0) Project(std::string(wkt.begin(), wkt.end()));
        return OpenTextJob(&job, dir.Win(name), 0, report);
    }
    int Save(const std::string& name, std::u16string* error = nullptr) {
        return SaveTextJob(&job, dir.Win(name), 0, error);
    }
    testsupport::TempDir dir{"cadastral-textjob"};
};

TEST_F(TextJobTest, GeneratedJobsWriteBackByteForByte) {
    // The seeds give 4 to 8 lots across, and the odd ones, 1, 3 and 5, add the historical plan.
    for (unsigned seed = 1; seed <= 5; ++seed) {
        JobGeneratorOptions o;
        o.seed = seed;
        o.lotsAcross = 3 + seed;
        o.historical = seed % 2 == 1;
        JobGenerator g(o);
        std::string bytes = g.Generate();
        dir.Write("in.acs", bytes);
        TextJobReport report;
        ASSERT_EQ(Open("in.acs", &report), 0) << seed;
        EXPECT_TRUE(report.refusals.empty());
        ASSERT_EQ(Save("out.acs"), 0);
        // This holds only while the generator writes in the same form as the writer, down to
        // order, spacing and decimals, so a change to the written form has to be made in both.
        EXPECT_EQ(dir.Read("out.acs"), bytes) << "seed " << seed;
        // And as generated: coordinates, texts, attributes.
        for (const GeneratedPoint& p : g.Points()) {
            PointRecord* r = GetPoint(&job, p.number);
            ASSERT_NE(r, nullptr);
            // The text carries six decimals, so a coordinate read back may be off by up to half of
            // 1e-6.
            EXPECT_NEAR(r->x, p.x, 1e-6);
            EXPECT_NEAR(r->y, p.y, 1e-6);
        }
        // Points 4, 5, 6 and 10 carry the same special texts whatever the seed: quotes with a
        // backslash, a layer group, extended attributes, and a remark with an accent, a comma and
        // a #.
        PointRecord* a = GetPoint(&job, 4);
        ASSERT_NE(a->code, nullptr);
        EXPECT_EQ(std::u16string(a->code), u"PEG \"A\" \\4");
        PointRecord* e = GetPoint(&job, 6);
        int count = 0;
        for (ExtAttribute* x = e->extAttributes; x; x = x->next) ++count;
        EXPECT_EQ(count, 7);
        EXPECT_TRUE(TextEquals(GetPoint(&job, 10)->remark, u"Found \u00E9toile, #10"));
        EXPECT_TRUE(TextEquals(GetPoint(&job, 5)->layer->group, u"Survey"));
        EXPECT_EQ(std::u16string(GetJobZoneName()), u"Zone_56");
        if (!o.historical) continue;
        // The historical lot of the plan in feet, its angles just below 0.
        ParcelRecord* old = job.parcels();
        while (old != nullptr && !(old->plan && TextEquals(old->plan->name, u"CP815"))) old = old->next;
        ASSERT_NE(old, nullptr);
        EXPECT_TRUE(TextEquals(old->name, u"7"));
        EXPECT_TRUE(old->flags & parcelflag::kHistorical);
        EXPECT_FALSE(old->flags & parcelflag::kJoined);
        EXPECT_EQ(old->plan->distanceUnit, u'F');
        // Both angles have 0 whole degrees: -0.5 is minus 30 minutes and -45/3600 is minus 45
        // seconds. A reader that took the sign from the degree figure alone would lose it, as -0
        // equals 0.
        EXPECT_NEAR(LineAt(old, 1)->internalAngle, -0.5 * M_PI / 180, 1e-12);
        EXPECT_NEAR(LineAt(old, 2)->internalAngle, -45.0 / 3600 * M_PI / 180, 1e-12);
        EXPECT_EQ(LineAt(old, 1)->category, 3);
        EXPECT_EQ(LineAt(old, 2)->category, 1);
    }
}

TEST_F(TextJobTest, FrameCases) {
    // LF only, no final LF, continuations, quoted commas, escapes, remarks,
    // headers in any case, a header with more text opening nothing.
    dir.Write("frame.acs",
              "[layers]\n"
              "Name=\"Lot 1, west\"  # a remark\n"
              "\n"
              "   ;only a remark\n"
              "[Points]\n"
              "PT=1,X=1.5,&\n"
              "  Y=2.5,&\n"
              "  Code=\"a\\\"b\\\\\",Remark=\"x\\\\\"\n"
              "PT=2,,X=3,Y=4,Layer=\"Lot 1, west\"\n"
              "[POINTS] more\n"
              "PT=3,X=5,Y=6\n"
              "[POINTS]\n"
              "PT=4,X=7,Y=8,&");
    // The last record is cut, so the read raises a box, and Yes is needed for it to end with 0.
    win32::SetMessageBoxPolicy([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDYES; });
    TextJobReport report;
    ASSERT_EQ(Open("frame.acs", &report), 0);
    PointRecord* p1 = GetPoint(&job, 1);
    ASSERT_NE(p1, nullptr);
    // The Y stands on a continuation line, so it is there only if the & joined the lines.
    EXPECT_EQ(p1->y, 2.5);
    EXPECT_EQ(std::u16string(p1->code), u"a\"b\\");
    EXPECT_EQ(std::u16string(p1->remark), u"x\\");
    // The empty field between the two commas of PT=2 is passed over and does not refuse the
    // record.
    ASSERT_NE(GetPoint(&job, 2), nullptr);
    // The comma inside the quotes is part of the name, both where the layer is defined and where
    // the point names it.
    EXPECT_TRUE(TextEquals(GetPoint(&job, 2)->layer->name, u"Lot 1, west"));
    EXPECT_EQ(GetPoint(&job, 3), nullptr);
    // The file ends inside the last record's continuation: it is cut, and
    // refused by name.
    EXPECT_EQ(GetPoint(&job, 4), nullptr);
    // Blank lines, remarks and continuations count as lines: PT=4 stands on the 13th line of the
    // file.
    ASSERT_EQ(report.refusals.size(), 1u);
    EXPECT_NE(report.refusals[0].find(u"frame.acs:13: The record is cut at the end of the file."),
              std::u16string::npos);
    // The unknown section keeps its lines as they stand.
    EXPECT_TRUE(TextEquals(job.keptUnknownSections, u"[POINTS] more\nPT=3,X=5,Y=6\n"));
}

// A file that ends inside a record, and a record holding a NUL byte: the
// record is refused with file and line, never taken short; whole records
// around it are read. Each case: the file, the points read, the refusal.
TEST_F(TextJobTest, CutAndNulRecordsAreRefusedByName) {
    using namespace std::string_literals;
    const std::string whole = "[POINTS]\r\nPT=1,X=1,Y=1\r\nPT=2,X=2,Y=2\r\n";
    const struct {
        const char* what;
        // A std::string with its own length, since some cases hold a NUL byte, at which a plain
        // character pointer would end.
        std::string bytes;
        std::vector<int32_t> points;
        const char16_t* refusal;  // null: none
    } cases[] = {
        {"whole", whole, {1, 2}, nullptr},
        {"whole, no final line end after a blank line", whole + "\r\n ", {1, 2}, nullptr},
        {"cut inside a number", whole + "PT=3,X=3,Y=3.2", {1, 2}, u"cut.acs:4: The record is cut at the end of the file."},
        {"cut inside a quote", whole + "PT=3,X=3,Y=3,Code=\"ab", {1, 2}, u"cut.acs:4: The record is cut"},
        {"cut after a continuation", whole + "PT=3,X=3,&\r\n", {1, 2}, u"cut.acs:4: The record is cut"},
        {"cut after a continuation and a remark",
         whole + "PT=3,X=3,&\r\n# more\r\n",
         {1, 2},
         u"cut.acs:5: The record is cut"},
        {"NUL in a code", "[POINTS]\r\nPT=1,X=1,Y=1,Code=\"a\0b\"\r\nPT=2,X=2,Y=2\r\n"s, {2},
         u"cut.acs:2: The record holds a NUL byte."},
        {"NUL in an unknown section", whole + "[EXTRA]\r\nKey=\"a\0b\"\r\nOther=1\r\n"s, {1, 2},
         u"cut.acs:5: The line holds a NUL byte."},
        {"cut in an unknown section", whole + "[EXTRA]\r\nKey=\"ab", {1, 2},
         u"cut.acs:5: The line is cut at the end of the file."},
    };
    win32::SetMessageBoxPolicy([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDYES; });
    // A record without a line end is refused even where it would parse: Y=3.2 may be the start of
    // a longer number. After a continuation a line end is not enough either, as the & promises
    // more text. The line named is the last one read, so the remark after the continuation moves
    // it from 4 to 5. Blanks at the end of the file are no record and raise nothing.
    for (const auto& c : cases) {
        dir.Write("cut.acs", c.bytes);
        TextJobReport report;
        ASSERT_EQ(Open("cut.acs", &report), 0) << c.what;
        std::vector<int32_t> read;
        int32_t n = 0;
        // The call moves n on to the number of the point found, so n serves both as the place to
        // go on from and as the number to record.
        for (PointRecord* p = NextUsedPointAfter(&job, n); p != nullptr; p = NextUsedPointAfter(&job, n))
            read.push_back(n);
        EXPECT_EQ(read, c.points) << c.what;
        if (c.refusal == nullptr) {
            EXPECT_TRUE(report.refusals.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(report.refusals.size(), 1u) << c.what;
        EXPECT_NE(report.refusals[0].find(c.refusal), std::u16string::npos) << c.what;
        EXPECT_EQ(report.refusals[0].find(u"\\"), 0u) << c.what;  // the engine's path, in full
    }
    // The other line of the unknown section is kept.
    dir.Write("cut.acs", whole + "[EXTRA]\r\nKey=\"a\0b\"\r\nOther=1\r\n"s);
    // The Yes policy from above is still set, so only the line with the NUL byte is lost. The kept
    // text has bare line feeds, although the file has CR LF.
    ASSERT_EQ(Open("cut.acs"), 0);
    EXPECT_TRUE(TextEquals(job.keptUnknownSections, u"[EXTRA]\nOther=1\n"));
    // Stopped at a cut record, the read fails and the job stays as it was.
    win32::SetMessageBoxPolicy([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDNO; });
    dir.Write("cut.acs", whole + "PT=3,X=3,Y=3.2");
    // The job still holds the points of the open just before, which is why point 1 is there.
    EXPECT_EQ(Open("cut.acs"), 2);
    EXPECT_EQ(GetPoint(&job, 3), nullptr);
    EXPECT_NE(GetPoint(&job, 1), nullptr);
}

TEST(SplitAttributes, Cases) {
    std::vector<Attribute> a;
    std::u16string line = u",,Selected,,A=B=C,N=\"q\\\"x\\\\\",";
    SplitAttributes(line, a);
    // Three attributes and a closing entry with a null name, by which a reader of the list finds
    // its end. Empty fields between commas make no entry.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(std::u16string(a[0].name), u"Selected");
    // A word without an equals sign is an attribute with a null value, which differs from an empty
    // text.
    EXPECT_EQ(a[0].value, nullptr);
    // Of A=B=C the last two parts are kept: B becomes the name and C the value.
    EXPECT_EQ(std::u16string(a[1].name), u"B");
    EXPECT_EQ(std::u16string(a[1].value), u"C");
    EXPECT_EQ(std::u16string(a[2].value), u"q\"x\\");
    EXPECT_EQ(a[3].name, nullptr);
    // Spaces and the remark go only outside quotes; the two spaces in "x  y" stay.
    EXPECT_EQ(CleanJobLine(u"  A = \"x  y\" ; remark"), u"A=\"x  y\"");
    // A section header keeps the space between its words and loses only the carriage return.
    EXPECT_EQ(CleanJobLine(u"[JOB PARAMETERS]\r"), u"[JOB PARAMETERS]");
}

TEST_F(TextJobTest, RefusedRecordsAndTheErrorBox) {
    dir.Write("bad.acs",
              "[POINTS]\nPT=1,X=1,Y=1\nPT=1,X=2,Y=2\nPT=2,X=1e9,Y=0\nPT=3,X=1,Y=1,ShowPointRL=\"maybe\"\n"
              "PT=4,X=3,Y=3\n");
    std::vector<std::u16string> boxes;
    win32::SetMessageBoxPolicy([&](HWND, std::u16string_view text, std::u16string_view caption, UINT type) {
        EXPECT_EQ(caption, u"File Read Error");
        EXPECT_EQ(type & MB_TYPEMASK, MB_YESNOCANCEL);
        boxes.emplace_back(text);
        return IDYES;
    });
    TextJobReport report;
    ASSERT_EQ(Open("bad.acs", &report), 0);
    // One box for each refused record: the repeated number 1, the X of 1e9, and a ShowPointRL that
    // is neither YES nor NO.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find(u"Line Number:\t3\nErrors Detected:\n  *  Point Number 1 already exists."),
              std::u16string::npos);
    EXPECT_NE(boxes[1].find(u"Point 2 has bad co-ordinates"), std::u16string::npos);
    EXPECT_NE(boxes[2].find(u"expecting YES or NO"), std::u16string::npos);
    EXPECT_EQ(report.refusals.size(), 3u);
    EXPECT_NE(GetPoint(&job, 4), nullptr);

    // No (or Cancel) fails the read and leaves the job as it was.
    win32::SetMessageBoxPolicy([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDNO; });
    TextJobReport stopped;
    EXPECT_EQ(Open("bad.acs", &stopped), 2);
    EXPECT_NE(stopped.failure.find(u":3: Point Number 1 already exists."), std::u16string::npos);
    EXPECT_NE(GetPoint(&job, 4), nullptr);  // the job of the first open
}

TEST_F(TextJobTest, ThirtyOfThirtyOneErrors) {
    std::string record = "PT=1,X=1,Y=1";
    // All 31 errors sit in one record, so they share one box; they are numbered from bad0 to
    // bad30.
    for (int i = 0; i < 31; ++i) record += ",Z=bad" + std::to_string(i);
    dir.Write("many.acs", "[POINTS]\n" + record + "\n");
    std::u16string box;
    win32::SetMessageBoxPolicy([&](HWND, std::u16string_view text, std::u16string_view, UINT) {
        box = text;
        return IDYES;
    });
    ASSERT_EQ(Open("many.acs"), 0);
    EXPECT_NE(box.find(u"31 Errors detected, only the first 30 are displayed"), std::u16string::npos);
    EXPECT_NE(box.find(u"[Z=bad29]"), std::u16string::npos);
    // Counting from 0, the thirtieth error is bad29, and bad30 is the first one left out.
    EXPECT_EQ(box.find(u"[Z=bad30]"), std::u16string::npos);
}

TEST_F(TextJobTest, ASaveCutAtAnyFileOperationKeepsTheOldFile) {
    JobGenerator g(JobGeneratorOptions{});
    std::string bytes = g.Generate();
    dir.Write("in.acs", bytes);
    ASSERT_EQ(Open("in.acs"), 0);
    dir.Write("out.acs", "old bytes");
    // Count the operations of a whole save, then fail each in turn.
    int operations = 0;
    // The hook is asked at each file operation: 0 lets it go ahead, and another value is the error
    // it fails with.
    win32::testing::SetFileFault([&](win32::FileOp, const std::u16string&) -> DWORD {
        ++operations;
        return 0;
    });
    // Saved under another name, so that out.acs still holds its old bytes when the faults begin.
    ASSERT_EQ(Save("counted.acs"), 0);
    ASSERT_GT(operations, 3);
    for (int cut = 1; cut <= operations; ++cut) {
        int seen = 0;
        win32::testing::SetFileFault([&](win32::FileOp, const std::u16string&) -> DWORD {
            // Only the operation numbered cut fails. Those after it go through, so the save can
            // still remove its temporary file.
            return ++seen == cut ? ERROR_DISK_FULL : 0;
        });
        std::u16string error;
        int rc = Save("out.acs", &error);
        win32::testing::SetFileFault(nullptr);
        std::string now = dir.Read("out.acs");
        // A save may get past a failed operation and still return 0, but then the new file must be
        // whole. Old bytes or new bytes are allowed, a mixture is not.
        if (rc == 0) {
            EXPECT_EQ(now, bytes);
        } else {
            EXPECT_EQ(now, "old bytes") << cut;
            EXPECT_FALSE(error.empty());
        }
        // The temporary file must be gone whether the save went through or not.
        EXPECT_FALSE(dir.Exists("out.acs.tmp~")) << cut;
        // Puts the old bytes back, or the next round would have nothing to compare with.
        if (rc == 0) dir.Write("out.acs", "old bytes");
    }
}

TEST_F(TextJobTest, ACharacterAbove255RefusesTheSave) {
    Put(1, 1, 1);
    // The sharp s, U+00DF, fits in one byte of the file; the euro sign, U+20AC, does not. The
    // message names the point and the character, and the save must not put a substitute in its
    // place.
    GetPoint(&job, 1)->name = DupText(u"Stra\u00DFe \u20AC");
    dir.Write("out.acs", "old");
    std::u16string error;
    EXPECT_EQ(Save("out.acs", &error), 1);
    EXPECT_NE(error.find(u"PT=1"), std::u16string::npos);
    EXPECT_NE(error.find(u"U+20AC"), std::u16string::npos);
    EXPECT_EQ(dir.Read("out.acs"), "old");
}

TEST_F(TextJobTest, JobProjection) {
    // For a numbered zone the result is a base for the datum plus the zone: 28300 + 56 = 28356,
    // 20200 + 54 = 20254, 20300 + 50 = 20350. The zone may be written as 56, Zone 55 or Zone_54. A
    // named zone gives 1, which is still above 0 and so counts as found, and -1 stands for a datum
    // or zone that gives no projection.
    struct Case {
        const char* datum;
        const char* zone;
        int result;
    } cases[] = {{"GDA94", "56", 28356},      {"GDA", "Zone 55", 28355}, {"AGD66", "Zone_54", 20254},
                 {"AGD_1984_AMG", "50", 20350}, {"GDA94", "0", -1},       {"GDA94", "101", -1},
                 {"None", "56", -1},          {"NAD_1983", "Florida_North_903", 1}, {"WGS84", "56", -1}};
    for (const Case& c : cases) {
        dir.Write("p.acs", std::string("[JOB PARAMETERS]\nJob_Datum=\"") + c.datum + "\",Job_Zone=\"" + c.zone + "\"\n");
        std::u16string wkt;
        EXPECT_EQ(ReadJobProjection(&job, dir.Win("p.acs"), wkt), c.result) << c.datum << " " << c.zone;
        if (c.result == 28356) {
            EXPECT_NE(wkt.find(u"PROJCS[\"GDA_1994_MGA_Zone_56\""), std::u16string::npos);
            // The central meridian follows from the zone: 6 * 56 - 183 = 153.
            EXPECT_NE(wkt.find(u"PARAMETER[\"Central_Meridian\",153]"), std::u16string::npos);
        }
        if (c.result == 28355) {
            // The file says "Zone 55"; the zone is given back with an underscore.
            EXPECT_EQ(std::u16string(JobProjectionZone()), u"Zone_55");
        }
    }
}

TEST_F(TextJobTest, TemplatesAreTheSystemsProjinfoIdentifies) {
    std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/cadastral/identify.txt");
    std::string key, wkt, match;
    std::getline(in, key);  // heading
    int seen = 0;
    // After the heading the data comes in groups of three lines: datum and zone, the expected
    // text, and the match. An incomplete group at the end stops the loop.
    while (std::getline(in, key) && std::getline(in, wkt) && std::getline(in, match)) {
        // The key is split at its first space, so a zone may hold spaces but a datum may not.
        std::string datum = key.substr(0, key.find(' ')), zone = key.substr(key.find(' ') + 1);
        dir.Write("t.acs", "[JOB PARAMETERS]\nJob_Datum=\"" + datum + "\",Job_Zone=\"" + zone + "\"\n");
        std::u16string text;
        EXPECT_GT(ReadJobProjection(&job, dir.Win("t.acs"), text), 0) << key;
        EXPECT_EQ(std::string(text.begin(), text.end()), wkt) << key;
        EXPECT_EQ(match.rfind("EPSG:", 0), 0u) << key;
        ++seen;
    }
    // Without this count a missing or short data file would pass, since the loop would simply not
    // run.
    EXPECT_EQ(seen, 5);
}

TEST_F(TextJobTest, JobParametersRecord) {
    dir.Write("j.acs",
              "[JOB PARAMETERS]\nUsername=\"\",Job_Units=\"usa\",DisplayParams1=\"1,2,3,4,5,6\",&\n"
              "JOB_VOSK_PROJECTION=\"A\"\n"
              "JOB_VOSK_PROJECTION=\"B\"\n");
    ASSERT_EQ(Open("j.acs"), 0);
    EXPECT_EQ(job.unitsFlag, 1);
    EXPECT_EQ(job.display[1], 1);  // six numbers change nothing
    // These lines are kept as text, the repeated one too, and joined by a line feed. The first is
    // found although it came on a continuation line.
    EXPECT_TRUE(TextEquals(job.keptProjection, u"JOB_VOSK_PROJECTION=\"A\"\nJOB_VOSK_PROJECTION=\"B\""));
    int32_t ranges[20][2];
    // The result is the number of ranges, or negative when refused: -2 for a range that runs
    // backwards, as 5-3, or reaches too far, as 1-20001, and -1 for a null text. An empty text is
    // no error and gives 0.
    EXPECT_EQ(ParsePointRanges(u"5-3", ranges, 20), -2);
    EXPECT_EQ(ParsePointRanges(u"1-10,20", ranges, 20), 2);
    // A single number is a range that begins and ends with it.
    EXPECT_EQ(ranges[1][0], 20);
    EXPECT_EQ(ranges[1][1], 20);
    EXPECT_EQ(ParsePointRanges(u"1-20001", ranges, 20), -2);
    EXPECT_EQ(ParsePointRanges(nullptr, ranges, 20), -1);
    EXPECT_EQ(ParsePointRanges(u"", ranges, 20), 0);
}

TEST_F(TextJobTest, LayersSection) {
    dir.Write("l.acs",
              "[LAYERS]\nName=\"Kerb\",Group=\"Roads\"\nName=\"Kerb\",Group=\"Roads\",Colour=\"RED\"\n"
              "Name=\"Solo\",Owner=Me\nName=\"Bad\",Colour=4227858432\nName=\"Word\",Colour=\"BYLAYER\"\n"
              "[POINTS]\nPT=1,X=1,Y=1,Layer=\"Roads~Kerb\"\nPT=2,X=1,Y=2,Layer=\"Kerb\"\nPT=3,X=1,Y=3\n");
    std::vector<std::u16string> boxes;
    win32::SetMessageBoxPolicy([&](HWND, std::u16string_view text, std::u16string_view, UINT) {
        boxes.emplace_back(text);
        return IDYES;
    });
    ASSERT_EQ(Open("l.acs"), 0);
    CurrentJobScope scope(&job);
    // The full name of a layer in a group is the group, a tilde and the name.
    LayerRecord* kerb = FindLayerByFullName(u"Roads~Kerb");
    ASSERT_NE(kerb, nullptr);
    EXPECT_EQ(kerb->colour, 0u);  // the duplicate was passed over
    // The name alone does not find a layer that is in a group, which is also why point 2 below is
    // refused.
    EXPECT_EQ(FindLayerByFullName(u"Kerb"), nullptr);
    EXPECT_EQ(FindLayerByFullName(u"Bad"), nullptr);
    EXPECT_EQ(FindLayerByFullName(u"Word")->colour, 0u);
    EXPECT_EQ(GetPoint(&job, 1)->layer, kerb);
    EXPECT_EQ(GetPoint(&job, 2), nullptr);
    // A point that names no layer gets this one, and so it also turns up in the section written
    // below.
    EXPECT_TRUE(TextEquals(GetPoint(&job, 3)->layer->name, u"Geom Points"));
    // One box is for layer Bad and one for point 2. The number given as Bad's colour draws the
    // BYLAYER message, while the word on layer Word is read as colour 0. The repeated Kerb record
    // raises no box.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(u"Layer colour cannot have value \"BYLAYER\"."), std::u16string::npos);
    Mstr* out = mstr_new();
    WriteLayersSection(out, 0);
    EXPECT_EQ(std::u16string(out->text),
              u"[LAYERS]\nName=\"Kerb\",Group=\"Roads\",FontName=\"Arial\"\n"
              u"Name=\"Solo\",FontName=\"Arial\",Owner=\"Me\"\nName=\"Word\",FontName=\"Arial\"\n"
              u"Name=\"Geom Points\",FontName=\"Arial\"\n\n");
    mstr_free(&out);
    ExtAttribute* list = nullptr;
    EXPECT_NE(SetExtendedAttribute(list, u"A", u"1", u"VT_I4"), nullptr);
    // Names match whatever their case, so "a" finds the entry "A", and its type must agree.
    // VT_BSTR is refused with null, while "3" is the number of VT_I4 and replaces the value.
    EXPECT_EQ(SetExtendedAttribute(list, u"a", u"x", u"VT_BSTR"), nullptr);
    EXPECT_NE(SetExtendedAttribute(list, u"a", u"2", u"3"), nullptr);
    EXPECT_EQ(std::u16string(list->value), u"2");
    FreeExtAttributes(list);
}

TEST_F(TextJobTest, PointRecordsLayout) {
    dir.Write("p.acs", "[POINTS]\nPT=1,X=1,Y=2\nPT=2,X=1,Y=3,Z=4,Locked=No,ExtAttName=\"A\",ExtAttValue=\"v\"\n");
    ASSERT_EQ(Open("p.acs"), 0);
    EXPECT_FALSE(GetPoint(&job, 2)->flags & pointflag::kLocked);
    // A point is locked unless the file says otherwise, so only Locked="No" is written back.
    EXPECT_TRUE(GetPoint(&job, 1)->flags & pointflag::kLocked);
    EXPECT_EQ(GetPoint(&job, 2)->extAttributes, nullptr);  // a triple without its type is dropped
    ASSERT_EQ(Save("p2.acs"), 0);
    std::string text = dir.Read("p2.acs");
    // A Z that was not given leaves no field, and lines end in CR LF although the file read had
    // bare line feeds.
    EXPECT_NE(text.find("[POINTS]\r\nPT=1,X=1.000000,Y=2.000000\r\nPT=2,X=1.000000,Y=3.000000,Z=4.000000,Locked=\"No\"\r\n"),
              std::string::npos);
    // Z of a merged point lands in Z2.
    dir.Write("m.acs", "[POINTS]\nPT=7,X=1,Y=9,Z=5\n");
    ASSERT_EQ(MergeTextJob(&job, dir.Win("m.acs"), 0, 0, 1, nullptr), 0);
    EXPECT_EQ(GetPoint(&job, 7)->z2, 5.0);
    EXPECT_FALSE(IsSet(GetPoint(&job, 7)->z));
}

}  // namespace
}  // namespace cadastral::test
