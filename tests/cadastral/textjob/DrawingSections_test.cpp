/*
 * Checks how string, text and control records pass between a text file and the job. Each test
 * writes a file into a temporary directory, reads it with OpenTextJob or MergeTextJob and looks at
 * the job's linked records; some also save the job and compare the text. A refused record goes
 * into the report and opening still answers 0, whereas a merge stopped by the user answers
 * otherwise and takes its records back.
 */
#include "cadastral/textjob/DrawingSections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/Text.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "platform/win32/dialog.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/cadastral/support/JobGenerator.h"
#include "tests/support/TempDir.h"

namespace cadastral::test {
namespace {

class SectionsTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ResetJobToDefaults(&job);
    }
    // Puts the corners 1 to 4 of a 10 by 10 square before the given sections, so these numbers can
    // be used and 9 is a missing point.
    int Open(const std::string& text, TextJobReport* report = nullptr) {
        dir.Write("t.acs", "[POINTS]\nPT=1,X=0,Y=0\nPT=2,X=10,Y=0\nPT=3,X=10,Y=10\nPT=4,X=0,Y=10\n" + text);
        return OpenTextJob(&job, dir.Win("t.acs"), 0, report);
    }
    std::string Saved() {
        EXPECT_EQ(SaveTextJob(&job, dir.Win("out.acs"), 0, nullptr), 0);
        return dir.Read("out.acs");
    }
    // Turns n segments into n + 1 point numbers: 1-2 and 2-3 give 1, 2, 3. It takes each segment
    // to start where the last one ended.
    static std::vector<int32_t> Points(const StringRecord* s) {
        std::vector<int32_t> v;
        for (const StringSegment* g = s->segments; g != nullptr; g = g->next) {
            if (v.empty()) v.push_back(g->from);
            v.push_back(g->to);
        }
        return v;
    }
    testsupport::TempDir dir{"cadastral-sections"};
};

TEST_F(SectionsTest, StringSegmentsTakeTheSettingsBeforeTheirPoint) {
    ASSERT_EQ(Open("[STRINGS]\nName=\"K\",Type=\"Kerb\",PT=1,PT=2,Colour=RED,PT=3\n"
                   "Name=\"L\",Type=\"Lot\",PT=1,PT=2,PT=3\n"
                   "Name=\"R\",Type=\"Road\",PT=1,PT=2,PT=3\n"),
              0);
    StringRecord* k = FindString(&job, u"k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->type, 6);
    EXPECT_EQ(Points(k), (std::vector<int32_t>{1, 2, 3}));
    // Colour stands between PT=2 and PT=3, so it reaches segment 2-3 but not 1-2.
    EXPECT_EQ(k->segments->colour, kColourByString);
    EXPECT_EQ(k->segments->next->colour, 0x0000FFu);
    EXPECT_EQ(Points(FindString(&job, u"L")), (std::vector<int32_t>{1, 2, 3, 1}));  // closed
    EXPECT_EQ(Points(FindString(&job, u"R")), (std::vector<int32_t>{1, 2, 3}));
    // The lot had no label point: its centroid, and its area.
    StringRecord* lot = FindString(&job, u"L");
    // Triangle (0, 0), (10, 0), (10, 10): the mean of the corners is (20/3, 10/3), and half of 10
    // times 10 is 50.
    EXPECT_NEAR(lot->x, 20.0 / 3.0, 1e-9);
    EXPECT_NEAR(lot->y, 10.0 / 3.0, 1e-9);
    EXPECT_NEAR(lot->area, 50.0, 1e-9);
    std::string saved = Saved();
    EXPECT_NE(saved.find("Name=\"K\",Type=\"Kerb\",PT=1,PT=2,Colour=\"RED\",PT=3\r\n"), std::string::npos) << saved;
    // The closing segment 3-1 is written out, though the file that was read had left it to the
    // type.
    EXPECT_NE(saved.find("Name=\"L\",Type=\"Lot\",PT=1,PT=2,PT=3,PT=1\r\n"), std::string::npos);
}

TEST_F(SectionsTest, RefusedStringsAndTexts) {
    TextJobReport report;
    ASSERT_EQ(Open("[STRINGS]\nName=\"K\",Type=\"Fence\",PT=1,PT=2\nType=\"Kerb\",PT=1,PT=2\n"
                   "Name=\"K\",Type=\"Kerb\",PT=1\nName=\"K\",Type=\"Kerb\",PT=1,PT=9\n"
                   "[TEXT]\nPT=1\nX=1e12,Y=0,Text=\"far\"\nPT=1,Text=\"a\",Angle=abc\n",
                   &report),
              0);
    // A record is dropped whole: PT=1 was good before PT=9 failed, yet no string is left.
    EXPECT_EQ(FirstString(&job), nullptr);
    EXPECT_EQ(FirstText(&job), nullptr);
    std::u16string all;
    for (const std::u16string& r : report.refusals) all += r + u"\n";
    for (const char16_t* m : {u"Unable to determine string type.", u"String is required to have a name.",
                              u"String does not contain any line segments.", u"Point Number 9 does not exist.",
                              u"No text string to display.", u"Invalid co-ordinates for text.",
                              u"Cannot read text rotation angle."})
        EXPECT_NE(all.find(m), std::u16string::npos) << std::string(m, m + TextLength(m));
}

TEST_F(SectionsTest, TextsKeepLineBreaksAndTheirPoint) {
    ASSERT_EQ(Open("[TEXT]\nPT=2,Text=\"two\\\\nlines\\\\r\"\nX=5,Y=5,Text=\"free\",Angle=30\n"), 0);
    TextRecord* t = FirstText(&job);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->point, 2);
    EXPECT_EQ(std::u16string(t->text), u"two\nlines\r");
    // Font and layer were not given, so these are the defaults, and saving leaves them out again.
    EXPECT_TRUE(TextEquals(t->fontName, u"Arial"));
    EXPECT_TRUE(TextEquals(t->layer->name, u"Text"));
    ASSERT_NE(t->next, nullptr);
    EXPECT_EQ(t->next->angle, 30.0);
    std::string saved = Saved();
    EXPECT_NE(saved.find("[TEXT]\r\nPT=2,Text=\"two\\\\nlines\\\\r\"\r\nX=5.000000,Y=5.000000,Text=\"free\",Angle=30.000000\r\n"),
              std::string::npos)
        << saved;
    // One backslash each here, but two in the file above, so the second one is not the work of
    // these functions. An unknown escape such as \x stays as it is.
    EXPECT_EQ(EscapeLineBreaks(u"a\r\nb"), u"a\\r\\nb");
    EXPECT_EQ(UnescapeLineBreaks(u"a\\r\\nb\\x"), u"a\r\nb\\x");
}

TEST_F(SectionsTest, ControlRecordsRoundTrip) {
    TextJobReport report;
    ASSERT_EQ(Open("[CONTROL]\nPT=1,X=1,Y=2,NAME=\"A\",ACTIVE=Y,Locked=\"No\"\nPT=2,X=3,Y=4,Z=5,NAME=\"B\",LOTPLANID=\"1/DP1\"\n"
                   "PT=3,X=3,Y=4,NAME=\"A\"\nPT=3,X=3,NAME=\"C\"\nPT=3,X=3,Y=3\n",
                   &report),
              0);
    ControlPointRecord* a = job.controlPoints();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->number, 1);
    EXPECT_NE(a->flags & controlflag::kActive, 0u);
    EXPECT_EQ(a->flags & controlflag::kLocked, 0u);
    ASSERT_NE(a->next, nullptr);
    EXPECT_EQ(a->next->next, nullptr);  // the second "A" changes nothing, C is refused, no name passes
    // Only C, which has no Y, is reported; the second A and the nameless record are dropped
    // silently.
    EXPECT_EQ(report.refusals.size(), 1u);
    std::string saved = Saved();
    // [CONTROL] is written before [POINTS], so a saved file names point numbers ahead of the
    // points themselves. B gave neither ACTIVE nor Locked and gets neither.
    EXPECT_NE(saved.find("[CONTROL]\r\nPT=1,X=1.000000,Y=2.000000,NAME=\"A\",ACTIVE=Y,Locked=\"No\"\r\n"
                         "PT=2,X=3.000000,Y=4.000000,Z=5.000000,NAME=\"B\",LOTPLANID=\"1/DP1\"\r\n\r\n[POINTS]"),
              std::string::npos)
        << saved;
}

TEST_F(SectionsTest, GeneratedSectionsAreRead) {
    JobGenerator g(JobGeneratorOptions{});
    dir.Write("g.acs", g.Generate());
    ASSERT_EQ(OpenTextJob(&job, dir.Win("g.acs"), 0, nullptr), 0);
    int controls = 0;
    for (ControlPointRecord* c = job.controlPoints(); c != nullptr; c = c->next) ++controls;
    EXPECT_EQ(controls, 3);
    EXPECT_TRUE(TextEquals(job.controlPoints()->next->name, u"PM\"2"));
    TextRecord* t = FirstText(&job);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::u16string(t->text), u"Peg\nfound");
    StringRecord* drain = FindString(&job, u"Drain");
    ASSERT_NE(drain, nullptr);
    EXPECT_EQ(drain->segments->centre, g.CentrePoint());
    EXPECT_NE(drain->flags & stringflag::kDiscontinuity, 0u);
    // Sections the reader does not know are kept here; null shows that it knew every section of
    // the generated file.
    EXPECT_EQ(job.keptUnknownSections, nullptr);
}

TEST_F(SectionsTest, MergeReadsControlAndTextAndUndoesThemWhenStopped) {
    ASSERT_EQ(Open("[CONTROL]\nPT=1,X=1,Y=2,NAME=\"OLD\"\n[TEXT]\nPT=1,Text=\"old\"\n"), 0);
    dir.Write("m.acs", "[CONTROL]\nPT=2,X=1,Y=2,NAME=\"NEW\"\n[TEXT]\nPT=2,Text=\"new\"\n");
    ASSERT_EQ(MergeTextJob(&job, dir.Win("m.acs"), 1, 1, 0, nullptr), 0);
    EXPECT_TRUE(TextEquals(job.controlPoints()->next->name, u"NEW"));
    EXPECT_TRUE(TextEquals(FirstText(&job)->next->text, u"new"));
    // Without the two switches neither section is read.
    dir.Write("n.acs", "[CONTROL]\nPT=2,X=1,Y=2,NAME=\"SKIP\"\n");
    ASSERT_EQ(MergeTextJob(&job, dir.Win("n.acs"), 0, 0, 0, nullptr), 0);
    EXPECT_EQ(job.controlPoints()->next->next, nullptr);
    // The user stops at a refused record: what the merge added goes again.
    win32::SetMessageBoxPolicy([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDNO; });
    // LATE and late are good and come before the bad PT=3, so the merge has accepted them by the
    // time the message box answers No, and must take them out again.
    dir.Write("s.acs", "[CONTROL]\nPT=3,X=1,Y=2,NAME=\"LATE\"\n[TEXT]\nPT=3,Text=\"late\"\nPT=3\n");
    EXPECT_NE(MergeTextJob(&job, dir.Win("s.acs"), 1, 1, 0, nullptr), 0);
    // The policy outlives the test and this fixture does not clear it, so it is cleared here. The
    // check above is an EXPECT so that this line is reached even when it fails.
    win32::SetMessageBoxPolicy(nullptr);
    EXPECT_EQ(job.controlPoints()->next->next, nullptr);
    EXPECT_EQ(FirstText(&job)->next->next, nullptr);
}

}  // namespace
}  // namespace cadastral::test
