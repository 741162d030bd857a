#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/FormulaEncoder.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/Bixx/ixx/IxxFileWriter.h"
#include "engine/Bixx/vexlan/VxlText.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

using namespace kvo2x0ixx;
using decore::gis_variant_t;

// Escapes a program text for an attribute value.
std::string Attr(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

struct Enc {
    explicit Enc(const std::string& builder, std::uint32_t flags = 0x08, const std::string& query = "") {
        e = static_cast<FormulaEncoder*>(CreateKeyEncoder(kFormulaEncoderId, 0));
        FieldDescription name, pop;
        name.name = "Name", name.kind = 7, name.id.Data1 = 0x11;
        pop.name = "Pop", pop.kind = 2, pop.id.Data1 = 0x22;
        const std::string params = "<params builderlang=\"$internal$\" buildertext=\"" + Attr(builder) +
                                   "\" querytext=\"" + Attr(query) + "\" iditext=\"id\"/>";
        ready = e->Setup(flags, params.c_str(), {name, pop});
    }
    ~Enc() { e->Release(); }
    struct Out {
        int outcome;
        std::int64_t key;
        std::string error;
    };
    Out Encode(const char16_t* name = u"Ottawa", int pop = 1000) {
        const gis_variant_t values[] = {gis_variant_t::FromString(name), gis_variant_t::FromInt32(pop)};
        Out o{0, -777, ""};
        std::uint64_t key = static_cast<std::uint64_t>(-777);
        decore::str_t error;
        o.outcome = e->Encode(values, 2, &key, &error);
        o.key = static_cast<std::int64_t>(key);
        o.error = error.empty() ? "" : error.c_str();
        return o;
    }
    FormulaEncoder* e;
    bool ready;
};

TEST(FormulaEncoder, ListsGiveOneKeyPerElement) {
    Enc f("var a; { a := new(3); a[0] := 3; a[1] := 5; a[2] := 8; a }");
    ASSERT_TRUE(f.ready);
    const int outcomes[] = {kKeyAndMore, kKeyAndMore, kKey, kKeyAndMore};
    const int keys[] = {3, 5, 8, 3};  // the fourth call runs the program again
    for (int i = 0; i < 4; ++i) {
        const auto o = f.Encode();
        EXPECT_EQ(o.outcome, outcomes[i]) << i;
        EXPECT_EQ(o.key, keys[i]) << i;
    }
    EXPECT_EQ(Enc("HouseRange(null, null, null, null)").Encode().outcome, kNoKey);
    // A null element gives no key; the elements after it still do.
    Enc g("var a; { a := new(3); a[0] := 4; a[1] := null; a[2] := 6; a }");
    EXPECT_EQ(g.Encode().key, 4);
    const auto last = g.Encode();
    EXPECT_EQ(last.outcome, kKey);
    EXPECT_EQ(last.key, 6);
    EXPECT_EQ(Enc("HouseRange(\"Pop\", 3, null, 7)").Encode(u"x", 5).key, 3);
}

TEST(FormulaEncoder, ResultKinds) {
    struct Case {
        const char* builder;
        std::uint32_t flags;
        int outcome;
        std::int64_t key;
    };
    const Case cases[] = {
        {"2.5", 0x08, kKey, 3},
        {"0 - 2.5", 0x08, kKey, -2},  // floor(-2.0)
        {"-2.5", 0x08, kKey, -2},
        {"'12.6'", 0x08, kKey, 13},
        {"1 = 1", 0x08, kKey, 1},
        {"null", 0x08, kNoKey, -777},
        {"\"Pop\" * 3 + strlen(\"Name\")", 0x08, kKey, 3006},
        {"SoundexFix(\"Name\", 'CENSUS-16')", 0x00, kKey, 0},
        // Keys are cut to the key width.
        {"-1", 0x00, kKey, 0xFFFF},
        {"-1", 0x04, kKey, 0xFFFFFFFF},
        {"ShiftLeft(1, 40) + 7", 0x04, kKey, 7},
    };
    for (const Case& c : cases) {
        Enc f(c.builder, c.flags);
        const auto o = f.Encode();
        EXPECT_EQ(o.outcome, c.outcome) << c.builder;
        if (c.key != 0) {
            EXPECT_EQ(o.key, c.key) << c.builder;
        }
    }
    // Ottawa: O (code 5, a letter), t 3, w ignored, a ignored.
    EXPECT_EQ(Enc("SoundexFix(\"Name\", 'CENSUS-16')", 0x00).Encode().key, (5 << 10) | (3 << 7));
}

TEST(FormulaEncoder, ErrorsBecomeOutcomes) {
    // A syntax error is reported by every Encode, not by Setup.
    Enc syntax("(1 + 2");
    ASSERT_TRUE(syntax.ready);
    for (int i = 0; i < 2; ++i) {
        const auto o = syntax.Encode();
        EXPECT_EQ(o.outcome, kNotKeyable);
        EXPECT_EQ(o.error, "Internal VM compile-time error: ')' expected.");
    }
    // A run-time error five characters in marks the text there; the
    // following characters stop before the last one.
    const auto run = Enc("1 / 0 + 1").Encode();
    EXPECT_EQ(run.outcome, kNotKeyable);
    EXPECT_EQ(run.error, "Internal VM runtime error: near [\"1 / 0<!!!> + \"] Division by zero.");
    const auto longer = Enc("strlen(7) + 100000000 + 200000000").Encode();
    EXPECT_EQ(longer.error, "Internal VM runtime error: near [\"strlen(7)<!!!> + 100000000 + 2\"] Type mismatch.");
    // An unknown field ends the program with status 1: outcome 7.
    Enc field("\"Nme\" + 'x'");
    EXPECT_EQ(field.Encode().outcome, kProgramStop);
    EXPECT_EQ(vxl::Narrow(field.e->MessageText().c_str()), "Unknown field name. \"Nme\"");
    // A reference is no key.
    const auto ref = Enc("var x; x := 5").Encode();
    EXPECT_EQ(ref.outcome, kNotKeyable);
    EXPECT_EQ(ref.error, "Results encoding error, unknown type:No errors.");
    // A value of the wrong kind for its field: outcome 6 with the message.
    Enc wrong("\"Pop\" + 1");
    const gis_variant_t values[] = {gis_variant_t::FromString(u"a"), gis_variant_t::FromString(u"b")};
    std::uint64_t key = 0;
    decore::str_t error;
    EXPECT_EQ(wrong.e->Encode(values, 2, &key, &error), kReadFailed);
    EXPECT_STREQ(error.c_str(), "gis_variant_t::Get() Invalid variant type");
    EXPECT_EQ(wrong.e->Encode(values, 0, &key, &error), kReadFailed);
    // Not ready, and parameter texts that are no document.
    IEncoder* fresh = CreateKeyEncoder(kFormulaEncoderId, 0);
    EXPECT_EQ(fresh->Encode(values, 2, &key, &error), kNotReady);
    EXPECT_FALSE(fresh->Setup(0x08, "<params buildertext='1'", {}));
    EXPECT_FALSE(fresh->Setup(0x08, "", {}));
    fresh->Release();
}

TEST(FormulaEncoder, StoredBlockGolden) {
    testsupport::TempDir dir("formulagolden");
    Enc f("upper(\"Name\")", 0x08, "q");
    // Fields count as read once a run has read them.
    ASSERT_EQ(f.Encode().outcome, kKey);  // "OTTAWA" reads as the number 0
    {
        CIxxOutput out;
        ASSERT_TRUE(out.Create(testsupport::Wide(dir.File("block.bin"))));
        f.e->Write(&out);
        out.Flush();
        out.Close();
    }
    std::ifstream in(dir.File("block.bin"), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Class GUID, L = 24, one field: 4 bytes "Name" and its GUID (Data1 0x11),
    // then the query text of 1 byte. Pop is not read and not stored.
    std::vector<std::uint8_t> want = {0x76, 0x94, 0x89, 0x9B, 0xEE, 0xB7, 0xA9, 0x40,
                                      0xA1, 0x5A, 0x07, 0x58, 0xBA, 0x27, 0xF9, 0x15, 24, 1, 4, 'N', 'a', 'm', 'e', 0x11};
    want.resize(want.size() + 15, 0);
    want.push_back(1);
    want.push_back('q');
    EXPECT_EQ(bytes, want);
}

TEST(FormulaEncoder, StoredBlockKeepsTheQueryText) {
    testsupport::TempDir dir("formulablock");
    Enc f("Soundex16(\"Name\")", 0x04, "Soundex16(\"Name\") <> 0");
    ASSERT_EQ(f.Encode().outcome, kKey);
    EXPECT_EQ(vxl::Narrow(f.e->QueryText().c_str()), "Soundex16(\"Name\") <> 0");
    EXPECT_EQ(vxl::Narrow(f.e->IdentifierText().c_str()), "id");
    GUID field;
    f.e->GetFieldId(&field);
    EXPECT_TRUE(field == GUID{});
    decore::str_t text = "kept";
    f.e->GetParameterText(&text);
    EXPECT_STREQ(text.c_str(), "kept");
    ICracker* cr = CreateKeyCracker(DivCracker::kClassId);
    ASSERT_TRUE(cr->Setup(0x04, "1000"));
    const std::u16string path = testsupport::Wide(dir.File("f.ixx"));
    CIxxFileWriter w;
    w.Open(path.c_str());
    w.SetFlags(0x04, 0);
    w.SetBlockCount(1);
    w.WritePrefix();
    w.WriteHeader(f.e, cr);
    const IxxEntry e{0, 1, 0, 1, 42};
    w.BeginBlock(e);
    w.AddEntry(e);
    w.EndBlock();
    w.WritePointers();
    w.Close();
    cr->Release();
    CIxxFileReader r;
    r.Open(path.c_str());
    ASSERT_TRUE(r.GetEncoder()->GetClassId() == kFormulaEncoderId);
    auto* back = static_cast<FormulaEncoder*>(r.GetEncoder());
    EXPECT_EQ(vxl::Narrow(back->QueryText().c_str()), "Soundex16(\"Name\") <> 0");
    r.Close();
}

}  // namespace

namespace {

// A formula whose result is read as a real NaN gives no key: a text
// constant, or a field holding the text.
TEST(FormulaEncoder, NaNCastToAnInteger) {
    for (const char* builder : {"'nan'", "'-nan'", "\"Name\""}) {
        Enc f(builder);
        ASSERT_TRUE(f.ready) << builder;
        const auto o = f.Encode(u"nan");
        EXPECT_EQ(o.outcome, kNotKeyable) << builder;
        EXPECT_EQ(o.error, "Results encoding error, not a number") << builder;
    }
}

}  // namespace
