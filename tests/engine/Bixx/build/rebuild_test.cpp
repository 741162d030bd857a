// Rebuild of every index of a source descriptor on a target table, and the
// builds that must not leave an index behind: cancelled, failed, damaged.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Bixx/build/IxxBuildEntry.h"
#include "engine/Bixx/build/XmlForms.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/Bixx/build/BuildFixture.h"
#include "tests/support/TempDir.h"

namespace build_test {
namespace {

using decore::gis_variant_t;
using testsupport::TempDir;

std::vector<std::string> Listing(const std::string& folder) { return testsupport::SortedListing(folder); }

// A source data set S (roads) with the indexes Class (CLASS) and Road
// (ROAD_) entered in S.idi, and a target table T written in other blocks.
struct DataSets {
    // Must stay the first member: src and out are initialized from it in declaration order, and it
    // is destroyed after them.
    TempDir dir{"rebuild"};
    std::string src = dir.File("in"), out = dir.File("out");
    // S.idx is made here because the source indexes are built straight into it. T.idx is left out
    // on purpose, since making and removing that folder is part of what the rebuild is tested for.
    // The last argument of WriteTable is the number of rows in a block, so the same row falls into
    // different blocks in S (500) and T (300).
    DataSets() {
        fs::create_directories(src + "/S.idx");
        fs::create_directories(out);
        WriteTable(Ontario::Get().roads, src + "/S", 500);
        WriteTable(Ontario::Get().roads, out + "/T", 300);
    }
    // Wraps the field name and the encoder's parameter in the encoder text, then leaves building
    // and entering to the overload below.
    void AddSourceIndex(const char* name, const char* field, const GUID& encoder, const char* params,
                        std::uint32_t flags) {
        AddSourceIndex(name, encoder, FieldsText(field, params), flags);
    }
    // Builds one index on S and enters it in S.idi, in that order, so that a failed build is not
    // listed. The ASSERTs return from this helper alone; the calling test carries on after a
    // failure.
    void AddSourceIndex(const char* name, const GUID& encoder, const std::u16string& text, std::uint32_t flags) {
        Recorder status;
        BuildOne(src + "/S.kvo", src + "/S.idx/" + name + ".ixx", flags, encoder, text, &status);
        ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
        CIxxBuilder* b = static_cast<CIxxBuilder*>(CreateIxxBuilder());
        // The query text is empty even for a formula index, so S.idi never holds a query from
        // here. A QUERY that shows up in T.idi after a rebuild must have come from the index's own
        // settings.
        ASSERT_TRUE(b->UpdateDescriptor(W(src + "/S.idi"), u".\\S.idx\\" + W(name) + u".ixx", GUID{}, u""));
        b->Release();
    }
    // Only the two table paths are passed. The rebuild derives the rest from them: S.idi beside
    // S.kvo as its input, T.idx and T.idi beside T.kvo as its output.
    void Run(Recorder* status) {
        CIxxBuilder* b = static_cast<CIxxBuilder*>(CreateIxxBuilder());
        b->BuildAll(W(src + "/S.kvo").c_str(), W(out + "/T.kvo").c_str(), status);
        b->Release();
    }
};

TEST(IxxBuildRebuild, EveryIndexOfTheDescriptorIsBuiltOnTheTargetAndEntered) {
    DataSets d;
    // The two indexes differ in kIdTypeFlag: Class has it and stores row numbers, Road lacks it
    // and stores block numbers. The lookups at the end of the test depend on this.
    d.AddSourceIndex("Class", "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag);
    d.AddSourceIndex("Road", "ROAD_", CharCodeEncoder::kClassId, "3", kWidth32);
    Recorder status;
    d.Run(&status);
    EXPECT_EQ(status.Count(kError), 0) << status.Dump();
    EXPECT_TRUE(status.Has(kInfo, "2 indexes created")) << status.Dump();
    // The expected path mixes separators, a backslash before T.idx and a slash after it. The
    // message is matched as written, while the descriptor below has backslashes throughout.
    EXPECT_TRUE(status.Has(kInfo, "Building '" + Narrow(W(d.out)) + "\\T.idx/Class.ixx' index...")) << status.Dump();
    EXPECT_EQ(Listing(d.out + "/T.idx"), (std::vector<std::string>{"Class.ixx", "Class.xml", "Road.ixx", "Road.xml"}));
    // Neither index has a query text, so the QUERIES element is left out altogether instead of
    // being written empty.
    EXPECT_EQ(ReadText(d.out + "/T.idi"),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<KVOINDEXDESCRIPTORFILE>\n"
              "\t<ATTRIBUTEINDEXES>\n"
              "\t\t<ATTRIBUTEINDEX path = \".\\T.idx\\Class.ixx\"/>\n"
              "\t\t<ATTRIBUTEINDEX path = \".\\T.idx\\Road.ixx\"/>\n"
              "\t</ATTRIBUTEINDEXES>\n"
              "</KVOINDEXDESCRIPTORFILE>\n");
    // The rebuilt indexes keep encoder, parameters and flags, name the
    // target's field and hold the target's block numbers.
    const shptable::ReadTableData t = shptable::ReadTable(d.out + "/T.kvo");
    CIxxFileReader road;
    road.Open(W(d.out + "/T.idx/Road.ixx").c_str());
    EXPECT_EQ(road.GetEncoder()->GetClassId(), CharCodeEncoder::kClassId);
    // Only the width bits are compared, because an encoder may add flags of its own, as
    // UintEncoder does with 0x02.
    EXPECT_EQ(road.GetFlags() & kWidthMask, static_cast<std::uint32_t>(kWidth32));
    EXPECT_EQ(road.IsIdTypeClear(), 1);
    std::set<std::uint32_t> blocks;
    // A row r of the target lies in block r / 300. Row 650, for instance, is in block 2 of T but
    // would be in block 1 of S with its 500 rows, so ids carried over from the source index would
    // not match.
    for (const auto& f : t.fields)
        if (f.name == "ROAD_")
            for (int r = 0; r < t.rows; ++r)
                if (!f.nulls[static_cast<std::size_t>(r)] && f.texts[static_cast<std::size_t>(r)] == u"401")
                    blocks.insert(static_cast<std::uint32_t>(r / 300));
    // Without a matching row the lookup would compare two empty sets and prove nothing.
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(Lookup(road, gis_variant_t::FromString("401")), blocks);
    std::set<std::uint32_t> classOne;
    for (const auto& f : t.fields)
        if (f.name == "CLASS")
            for (int r = 0; r < t.rows; ++r)
                if (!f.nulls[static_cast<std::size_t>(r)] && f.integers[static_cast<std::size_t>(r)] == 1)
                    classOne.insert(static_cast<std::uint32_t>(r));
    CIxxFileReader cls;
    cls.Open(W(d.out + "/T.idx/Class.ixx").c_str());
    // The id type flag is set for this index, so the expected set holds the row numbers
    // themselves, with no division by 300.
    EXPECT_EQ(cls.IsIdTypeClear(), 0);
    EXPECT_EQ(Lookup(cls, gis_variant_t::FromInt32(1)), classOne);
}

TEST(IxxBuildRebuild, OneIndexIsReportedInTheSingular) {
    DataSets d;
    d.AddSourceIndex("Class", "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag);
    Recorder status;
    d.Run(&status);
    EXPECT_TRUE(status.Has(kInfo, "1 index created")) << status.Dump();
}

// S.idx exists here but S.idi does not. The descriptor alone decides what is rebuilt, and its
// absence is not even worth a warning: no report, no target folder, no target descriptor.
TEST(IxxBuildRebuild, WithoutADescriptorNothingHappens) {
    DataSets d;
    Recorder status;
    d.Run(&status);
    EXPECT_TRUE(status.reports.empty()) << status.Dump();
    EXPECT_FALSE(fs::exists(d.out + "/T.idx"));
    EXPECT_FALSE(fs::exists(d.out + "/T.idi"));
}

TEST(IxxBuildRebuild, AnEmptyDescriptorMakesAndRemovesTheFolder) {
    DataSets d;
    // The descriptor is valid but lists nothing, so the rebuild runs without a report and may not
    // leave an empty T.idx behind.
    WriteText(d.src + "/S.idi", "<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES/></KVOINDEXDESCRIPTORFILE>");
    Recorder status;
    d.Run(&status);
    EXPECT_TRUE(status.reports.empty()) << status.Dump();
    EXPECT_FALSE(fs::exists(d.out + "/T.idx"));
}

TEST(IxxBuildRebuild, AFailedBuildIsNeitherEnteredNorCounted) {
    DataSets d;
    d.AddSourceIndex("Class", "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag);
    d.AddSourceIndex("Road", "ROAD_", CharCodeEncoder::kClassId, "3", kWidth32);
    // Road rebuilt with options 0: its NULL values stop the build.
    std::string xml = ReadText(d.src + "/S.idx/Road.xml");
    // The searched text is 19 characters long, the count given to replace. If the layout of the
    // parameter file changes, find returns npos and replace throws, so the test cannot go on with
    // unchanged options.
    xml.replace(xml.find("Options value = \"6\""), 19, "Options value = \"0\"");
    WriteText(d.src + "/S.idx/Road.xml", xml);
    // An older file at the new path must not pass for the new index.
    fs::create_directories(d.out + "/T.idx");
    // Success must not be judged by whether a file exists at the target path, because this one is
    // there before the rebuild starts. T.idx has to be made by hand for it, as the rebuild has not
    // run yet.
    WriteText(d.out + "/T.idx/Road.ixx", "old index");
    Recorder status;
    d.Run(&status);
    // One failure gives two errors: the build names the cause and the rebuild names the index that
    // is missing. Class is still built, so one bad index does not stop the others.
    EXPECT_TRUE(status.Has(kError, "NULL values not allowed by building options")) << status.Dump();
    EXPECT_TRUE(status.Has(kError, "The index '" + Narrow(W(d.out)) + "\\T.idx/Road.ixx' not created")) << status.Dump();
    EXPECT_TRUE(status.Has(kInfo, "1 index created")) << status.Dump();
    // A failed build leaves the file at its target path untouched, neither deleted nor cut short.
    EXPECT_EQ(ReadText(d.out + "/T.idx/Road.ixx"), "old index");
    const std::string idi = ReadText(d.out + "/T.idi");
    EXPECT_NE(idi.find("Class.ixx"), std::string::npos);
    EXPECT_EQ(idi.find("Road.ixx"), std::string::npos) << idi;
}

TEST(IxxBuildRebuild, IndexesWhoseSettingsCannotBeReadAreSkipped) {
    DataSets d;
    d.AddSourceIndex("Class", "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag);
    // A non-formula index without its parameter file is rebuilt from the
    // index file alone; a listed index that does not exist is skipped.
    fs::remove(d.src + "/S.idx/Class.xml");
    CIxxBuilder* b = static_cast<CIxxBuilder*>(CreateIxxBuilder());
    // UpdateDescriptor enters a path without looking for the file, which makes it possible to list
    // an index that does not exist.
    ASSERT_TRUE(b->UpdateDescriptor(W(d.src + "/S.idi"), u".\\S.idx\\Gone.ixx", GUID{}, u""));
    b->Release();
    Recorder status;
    d.Run(&status);
    // An index whose settings cannot be read is a warning, not an error, and the count below
    // covers only what was really built.
    EXPECT_TRUE(status.Has(kWarning, "Failed to get parameters of the '" + Narrow(W(d.src)) + "\\S.idx\\Gone.ixx' index"))
        << status.Dump();
    EXPECT_TRUE(status.Has(kInfo, "1 index created")) << status.Dump();
}

TEST(IxxBuildRebuild, AFormulaIndexKeepsItsTextsAndEntersItsQuery) {
    DataSets d;
    // The text is XML, so quotes, < and & inside the formulas are escaped. Parsed once,
    // buildertext reads "CLASS" + 1 and iditext reads "CLASS" < 3 & 1.
    d.AddSourceIndex("Formula", kFormulaEncoderId,
                     u"<encoder><params buildertext=\"&quot;CLASS&quot; + 1\" builderlang=\"\" querytext=\"q\" "
                     u"iditext=\"&quot;CLASS&quot; &lt; 3 &amp; 1\"/></encoder>",
                     kWidth32 | kIdTypeFlag);
    Recorder status;
    d.Run(&status);
    ASSERT_TRUE(status.Has(kInfo, "1 index created")) << status.Dump();
    CIxxFileReader f;
    f.Open(W(d.out + "/T.idx/Formula.ixx").c_str());
    EXPECT_EQ(f.GetEncoder()->GetClassId(), kFormulaEncoderId);
    // The GUID is read back from the new index file because it is not known beforehand. The QUERY
    // in T.idi must name this GUID, otherwise the query would point to no index of the target.
    const std::string guid = Narrow(GuidTextUpper(f.IndexGuid()));
    EXPECT_EQ(ReadText(d.out + "/T.idi"),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<KVOINDEXDESCRIPTORFILE>\n"
              "\t<ATTRIBUTEINDEXES>\n"
              "\t\t<ATTRIBUTEINDEX path = \".\\T.idx\\Formula.ixx\"/>\n"
              "\t</ATTRIBUTEINDEXES>\n"
              "\t<QUERIES>\n"
              "\t\t<QUERY>\n"
              "\t\t\t<FORMULA VALUE = \"&quot;CLASS&quot; &lt; 3 &amp; 1\"/>\n"
              "\t\t\t<INDEX GUID = \"" + guid + "\"/>\n"
              "\t\t</QUERY>\n"
              "\t</QUERIES>\n"
              "</KVOINDEXDESCRIPTORFILE>\n");
    EXPECT_NE(ReadText(d.out + "/T.idx/Formula.xml").find("value = \"&quot;CLASS&quot; + 1\""), std::string::npos);

    // Without its parameter file a formula index cannot be rebuilt.
    fs::remove(d.src + "/S.idx/Formula.xml");
    // The results of the first run are cleared away, so the folder check at the end speaks for the
    // second run alone.
    fs::remove_all(d.out + "/T.idx");
    fs::remove(d.out + "/T.idi");
    Recorder again;
    d.Run(&again);
    // The index file does not stand in for the formula texts, unlike the Class index above, which
    // is rebuilt without its parameter file. With nothing built, no T.idx remains.
    EXPECT_TRUE(again.Has(kWarning, "Failed to get parameters of the '" + Narrow(W(d.src)) + "\\S.idx\\Formula.ixx' index"))
        << again.Dump();
    EXPECT_FALSE(fs::exists(d.out + "/T.idx"));
}

TEST(IxxBuildRebuild, TheExtractionEntryRebuildsAndCounts) {
    DataSets d;
    d.AddSourceIndex("Class", "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag);
    // The return value is the number of indexes built. The last argument may be null, so the entry
    // can be called without anything to receive reports.
    EXPECT_EQ(RebuildAttributeIndexes(W(d.src + "/S.kvo").c_str(), W(d.out + "/T.kvo").c_str(), nullptr), 1);
    EXPECT_TRUE(fs::exists(d.out + "/T.idx/Class.ixx"));
}

// ---- Builds that must leave no index ----------------------------------------

struct Stop {
    const char* name;
    int cancelAt;  // IsCancelled call that answers true
};

TEST(IxxBuildStop, CancelledBuildsLeaveNoOutputAndTheOldIndexAsItWas) {
    TempDir dir("cancel");
    WriteTable(Ontario::Get().roads, dir.File("roads"), 500);
    // The numbers count calls of IsCancelled: 3982 + 5 is call 3987 and 2 * 3982 is call 7964.
    // They hit the named stages only as long as the build asks equally often, so adding or
    // removing a call there means working them out again.
    const Stop stops[] = {{"first record", 1}, {"encoding", 2000}, {"counting", 3982 + 5}, {"writing", 2 * 3982}};
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.name);
        const std::string index = dir.File("Class.ixx");
        // Written anew in each round, so every stage is tested against an index that was there
        // before.
        WriteText(index, "old index");
        Recorder status(s.cancelAt);
        BuildOne(dir.File("roads.kvo"), index, kWidth32 | kIdTypeFlag, UintEncoder::kClassId, FieldsText("CLASS"),
                 &status);
        EXPECT_TRUE(status.Has(kError, "Process terminated")) << status.Dump();
        EXPECT_FALSE(status.Has(kInfo, "Attribute index created"));
        EXPECT_EQ(ReadText(index), "old index");
        // The whole folder is compared, not just the index: a temporary file or a Class.xml left
        // by the cancelled build would appear as an extra name.
        EXPECT_EQ(Listing(dir.File("")), (std::vector<std::string>{"Class.ixx", "roads.kvi", "roads.kvo", "roads.prj"}));
        ASSERT_FALSE(status.progress.empty());
        // Even a cancelled build ends by clearing the progress display, with an empty text at
        // position 0.
        EXPECT_EQ(status.progress.back(), (std::pair<std::string, int>{"", 0}));
    }
}

TEST(IxxBuildStop, FailedBuildsReportTheirCauseAndWriteNothing) {
    TempDir dir("failed");
    WriteTable(Ontario::Get().roads, dir.File("roads"), 500);
    const std::vector<char> whole = [&] {
        const std::string t = ReadText(dir.File("roads.kvo"));
        return std::vector<char>(t.begin(), t.end());
    }();
    // Damaged copies: one cut short, one with a mini-block overwritten.
    WriteText(dir.File("cut.kvo"), std::string(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    std::string bad(whole.begin(), whole.end());
    // The fill changes with the offset, so it is not one repeated byte: offset 200 gets 0xA5 ^
    // 0xC8 = 0x6D, and the cast keeps the low eight bits. The table file must be at least 2000
    // bytes long for this loop.
    for (std::size_t i = 200; i < 2000; ++i) bad[i] = static_cast<char>(0xA5 ^ i);
    WriteText(dir.File("bad.kvo"), bad);
    const GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const struct {
        const char* name;
        const char* table;
        GUID encoder;
        std::u16string text;
        std::uint32_t options;
        const char* message;  // null: any level-4 report
    } cases[] = {
        {"unknown encoder", "roads.kvo", unknown, FieldsText("CLASS"), 6, "Failed to create encoder (unknown type specified)"},
        {"formula without parameters", "roads.kvo", kFormulaEncoderId, u"<encoder/>", 6, "Unknown EncodingOutcome code"},
        {"no fields", "roads.kvo", UintEncoder::kClassId, u"<encoder><params/></encoder>", 6, "Attibute does not specified"},
        {"not xml", "roads.kvo", UintEncoder::kClassId, u"<encoder>", 6, "Failed to load parameters"},
        {"nulls refused", "roads.kvo", CharCodeEncoder::kClassId, FieldsText("ROAD_", "2"), 0,
         "NULL values not allowed by building options"},
        {"missing table", "none.kvo", UintEncoder::kClassId, FieldsText("CLASS"), 6, nullptr},
        {"cut table", "cut.kvo", UintEncoder::kClassId, FieldsText("CLASS"), 6, nullptr},
        {"damaged table", "bad.kvo", UintEncoder::kClassId, FieldsText("CLASS"), 6, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder status;
        // The cases share the output name x.ixx, which works because none of them may leave a
        // file. The empty GUID is passed only to reach the options argument after it; "nulls
        // refused" needs 0 there.
        BuildOne(dir.File(c.table), dir.File("x.ixx"), kWidth32 | kIdTypeFlag, c.encoder, c.text, &status, GUID{},
                 c.options);
        if (c.message != nullptr)
            EXPECT_TRUE(status.Has(kError, c.message)) << status.Dump();
        else
            EXPECT_GE(status.Count(kError), 1) << status.Dump();
        // Checked apart from the error, since a build that reports an error and then goes on to
        // success would pass the check above.
        EXPECT_FALSE(status.Has(kInfo, "Attribute index created")) << status.Dump();
        EXPECT_FALSE(fs::exists(dir.File("x.ixx")));
        EXPECT_FALSE(fs::exists(dir.File("x.xml")));
        // KeyRecordSort spills to a .btr file when its records exceed one run; such a file must
        // not outlive a failed build either.
        EXPECT_FALSE(fs::exists(dir.File("roads.btr")));
    }
    // A shape field is never selected: the encoder is left without a field.
    Recorder shape;
    // Leaving out the shape field is only an information. The error comes later, from an encoder
    // that has no field to work on.
    BuildOne(dir.File("roads.kvo"), dir.File("x.ixx"), kWidth32, UintEncoder::kClassId, FieldsText("SHAPE"), &shape);
    EXPECT_TRUE(shape.Has(kInfo, "Field SHAPE excluded from compilation")) << shape.Dump();
    EXPECT_TRUE(shape.Has(kError, "Unknown EncodingOutcome code")) << shape.Dump();
    EXPECT_FALSE(fs::exists(dir.File("x.ixx")));
    // A divisor of 0 leaves the cracker without parameters.
    Recorder zero;
    // The last argument is the cracker's text, the divisor that is "256" elsewhere. The build must
    // stop at setting up the cracker, before it could divide by 0.
    BuildOne(dir.File("roads.kvo"), dir.File("x.ixx"), kWidth32, UintEncoder::kClassId, FieldsText("CLASS"), &zero,
             GUID{}, 6, "0");
    EXPECT_TRUE(zero.Has(kError, "Failed to set up the key cracker")) << zero.Dump();
    EXPECT_FALSE(fs::exists(dir.File("x.ixx")));
}

// ---- The entry ----------------------------------------------------------------

struct Messages : IBuildMessages, IBuildProgress {
    // Texts with their levels, in order of arrival; the checks use 1 for information and 4 for
    // errors.
    std::vector<std::pair<std::string, int>> messages;
    std::vector<std::vector<int>> ranges;
    void Message(const std::u16string& text, int level) override { messages.push_back({Narrow(text), level}); }
    void SetRange(int kind, int low, int high) override { ranges.push_back({kind, low, high}); }
    void SetPosition(int, const std::u16string&) override {}
};

// Answers true from the first question on, so the build stops at its earliest cancel point.
struct Always : CancelChecker {
    bool IsCancelled() override { return true; }
};

TEST(IxxBuildEntry, BuildsWithOrWithoutAStatusPair) {
    TempDir dir("entry");
    WriteTable(Ontario::Get().places, dir.File("places"), 50);
    const std::u16string table = W(dir.File("places.kvo"));
    const std::u16string text = FieldsText("GEONAME");
    const GUID index = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    CIxxBuildEntry* entry = GetIxxBuildEntry();
    // Both calls return the same object, so the entry is shared and the test does not release it.
    ASSERT_EQ(entry, GetIxxBuildEntry());
    // Neither status nor cancel checker is given; the build must do without both. The GUID passed
    // here has to be stored in the index unchanged.
    entry->BuildIndex(table.c_str(), &StrSoundexEncoder::kClassId, text.c_str(), &DivCracker::kClassId, "256",
                      kWidth32 | kIdTypeFlag, 6, W(dir.File("a.ixx")).c_str(), &index, nullptr, nullptr);
    CIxxFileReader a;
    a.Open(W(dir.File("a.ixx")).c_str());
    EXPECT_EQ(a.IndexGuid(), index);

    Messages m;
    // One object plays both parts; each pointer converts to its own base class of Messages.
    BuildStatusPair pair{&m, &m};
    entry->BuildIndex(table.c_str(), &StrSoundexEncoder::kClassId, text.c_str(), &DivCracker::kClassId, "256",
                      kWidth32 | kIdTypeFlag, 6, W(dir.File("b.ixx")).c_str(), nullptr, &pair, nullptr);
    ASSERT_FALSE(m.messages.empty());
    EXPECT_EQ(m.messages.back(), (std::pair<std::string, int>{"Attribute index created", 1}));
    // Without an index GUID, or with one of all zero or all one bits, the
    // index keeps the writer's new GUID.
    GUID ones;
    std::memset(&ones, 0xFF, sizeof ones);
    entry->BuildIndex(table.c_str(), &StrSoundexEncoder::kClassId, text.c_str(), &DivCracker::kClassId, "256",
                      kWidth32 | kIdTypeFlag, 6, W(dir.File("d.ixx")).c_str(), &ones, nullptr, nullptr);
    // The file b.ixx was built with a null GUID pointer and d.ixx with one of all one bits. Both
    // results are held against both unusable values.
    for (const char* name : {"b.ixx", "d.ixx"}) {
        CIxxFileReader r;
        r.Open(W(dir.File(name)).c_str());
        EXPECT_FALSE(r.IndexGuid() == GUID{}) << name;
        EXPECT_FALSE(r.IndexGuid() == ones) << name;
    }
    // So far m was passed to the b.ixx build alone, so the first range belongs to it: kind 1, from
    // 0 to 192.
    EXPECT_EQ(m.ranges.front(), (std::vector<int>{1, 0, 192}));

    Always stop;
    // Forgets the success message of the earlier build, so the last message must come from the
    // cancelled one.
    m.messages.clear();
    entry->BuildIndex(table.c_str(), &StrSoundexEncoder::kClassId, text.c_str(), &DivCracker::kClassId, "256",
                      kWidth32 | kIdTypeFlag, 6, W(dir.File("c.ixx")).c_str(), nullptr, &pair, &stop);
    EXPECT_EQ(m.messages.back(), (std::pair<std::string, int>{"Process terminated", 4}));
    EXPECT_FALSE(fs::exists(dir.File("c.ixx")));
}

}  // namespace
}  // namespace build_test
