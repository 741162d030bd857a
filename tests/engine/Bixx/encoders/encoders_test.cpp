/*
 * Checks that field values turn into the expected integer keys and that an encoder's set-up
 * survives being stored in an index file. A test makes an encoder by class id, calls Setup with
 * key-width flags, a parameter document and one field, then encodes single values and compares
 * outcome, key and error text. Setup has to come before Encode or Crack, and encoders and crackers
 * are given back with Release. The round trip sends keys through a cracker and the index writer,
 * then searches with the encoder the reader rebuilt. Parameter documents are also parsed directly,
 * with accepted and refused texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/encoders/Soundex.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/Bixx/ixx/IxxFileWriter.h"
#include "engine/Bixx/values/ParameterDocument.h"
#include "engine/Bixx/vexlan/VxlText.h"
#include "engine/core/runtime/Exceptions.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

using namespace kvo2x0ixx;
using decore::gis_variant_t;

// Holds the one reference that CreateKeyEncoder handed out and releases it at the end of the
// enclosing block, so a test that stops early at a failed ASSERT still gives the encoder back.
struct Made {
    IEncoder* e;
    ~Made() { e->Release(); }
    IEncoder* operator->() const { return e; }
};

// Sets up an encoder over a single field. The default kind 7 goes with text values; the numeric
// tests pass their own kind. expectReady is the value Setup must return, so the same helper serves
// the refused set-ups. An exception from Setup is not caught here; RaisedBySetup is for those.
Made Encoder(const GUID& id, std::uint32_t flags, const char* params, int kind = 7, bool expectReady = true) {
    Made m{CreateKeyEncoder(id, 0)};
    FieldDescription f;
    f.name = "F";
    f.kind = kind;
    EXPECT_EQ(m->Setup(flags, params, {f}), expectReady);
    return m;
}

struct Result {
    int outcome;
    std::uint64_t key;
    std::string error;
};

Result Key(IEncoder* e, const gis_variant_t& v) {
    Result r{0, 0, ""};
    decore::str_t error;
    r.outcome = e->Encode(&v, 1, &r.key, &error);
    // An empty message takes the literal, so the std::string is not built from whatever c_str()
    // returns for an empty str_t.
    r.error = error.empty() ? "" : error.c_str();
    return r;
}
gis_variant_t Text(const char* s) { return gis_variant_t::FromString(s); }

std::string RaisedBySetup(const GUID& id, std::uint32_t flags, const char* params) {
    IEncoder* e = CreateKeyEncoder(id, 0);
    FieldDescription f;
    f.kind = 7;
    std::string message = "<none>";
    try {
        e->Setup(flags, params, {f});
    } catch (const decore::Exception& x) {
        message = x.Message().c_str();
    }
    e->Release();
    return message;
}

TEST(KeyEncoders, GoldenKeys) {
    {
        auto sl = Encoder(SlEncoder::kClassId, 0x04, "<params>4;99999</params>");
        // Each character moves the key left by 4 bits and adds the low 4 bits of its code: 1, then
        // 1*16+2 = 18, then A (0x41) gives 18*16+1 = 289, then B gives 289*16+2 = 4626.
        EXPECT_EQ(Key(sl.e, Text("12AB")).key, 4626u);
    }
    {
        auto sl = Encoder(SlEncoder::kClassId, 0x04, "<params>4;100</params>");
        // The limit is compared after a character has been added, so the result may exceed it: 18
        // is not above 100, the 3 makes 291, and the 4 is not used.
        EXPECT_EQ(Key(sl.e, Text("1234")).key, 291u);  // 1, 18, 291 > 100 stops
        decore::str_t p;
        sl->GetParameterText(&p);
        EXPECT_STREQ(p.c_str(), "4;100");
    }
    {
        // Ten characters: one bit each.
        auto slv = Encoder(SlvEncoder::kClassId, 0x08, "<params>1000000</params>");
        // Text length decides how many bits a character gets under one and the same limit. Ten
        // ones at one bit each make 2^10 - 1 = 1023, while a text of two characters keeps 4 bits
        // each.
        EXPECT_EQ(Key(slv.e, Text("1111111111")).key, 1023u);
        EXPECT_EQ(Key(slv.e, Text("12")).key, 0x12u);  // 4 bits each
    }
    {
        auto pc = Encoder(PostCodeEncoder::kClassId, 0x04, "");
        EXPECT_EQ(Key(pc.e, Text("90210")).key, 0x90210u);
        // A digit adds 4 bits and a letter adds the 8 bits of its capital. K gives 0x4B, the 1
        // makes 0x4B1, and A makes 0x4B141, so lower-case input meets the same key as upper-case.
        EXPECT_EQ(Key(pc.e, Text("k1a")).key, (0x4Bu * 16 + 1) * 256 + 0x41);
        auto pc16 = Encoder(PostCodeEncoder::kClassId, 0x00, "");
        // The full key 0x90210 does not fit 16 bits; the leading 9 is cut off without an error.
        EXPECT_EQ(Key(pc16.e, Text("90210")).key, 0x0210u);
        EXPECT_EQ(Key(pc16.e, gis_variant_t()).outcome, kNoKey);
    }
    {
        auto ss = Encoder(StrSimpleEncoder::kClassId, 0x04, "");
        // The encoder reports a flag bit of its own, although only the width 0x04 was passed to
        // Setup.
        EXPECT_EQ(ss->GetFlags(), 0x02u);
        // The fraction is dropped here, whereas UintEncoder rounds: its 2.5 becomes 3.
        EXPECT_EQ(Key(ss.e, Text("12.5")).key, 12u);
        const Result bad = Key(ss.e, Text("12a"));
        EXPECT_EQ(bad.outcome, kReadFailed);
        EXPECT_EQ(bad.error, "StrSimpleEncoder error: Not digital value");
        EXPECT_EQ(Key(ss.e, gis_variant_t::FromInt32(3)).error, "StrSimpleEncoder error: Inconsistent data type");
    }
    {
        auto u = Encoder(UintEncoder::kClassId, 0x00, "", 3);
        // Reals are rounded before the range check. 65535.4 goes down to the largest 16-bit key,
        // and 65535.5 goes up to 65536, one too many.
        EXPECT_EQ(Key(u.e, gis_variant_t::FromDouble(65535.4)).key, 65535u);
        const Result over = Key(u.e, gis_variant_t::FromDouble(65535.5));
        EXPECT_EQ(over.outcome, kNotKeyable);
        EXPECT_EQ(over.error, "The numeric field value does not fit into a 16-bit key");
        // All one bits, as many as the key has.
        EXPECT_EQ(Key(u.e, gis_variant_t::FromInt32(-1)).key, 0xFFFFu);
        auto u32 = Encoder(UintEncoder::kClassId, 0x04, "", 2);
        EXPECT_EQ(Key(u32.e, gis_variant_t::FromInt32(-2)).key, 0xFFFFFFFEu);
        auto u64 = Encoder(UintEncoder::kClassId, 0x08, "", 2);
        EXPECT_EQ(Key(u64.e, gis_variant_t::FromInt64(-2)).key, ~1ull);
        // Negative integers are taken as bit patterns, but a negative real is refused, even -0.5,
        // which rounding half up would have brought to 0.
        EXPECT_EQ(Key(u.e, gis_variant_t::FromDouble(-0.5)).error, "The numeric field value is negative");
        // The value's own type counts, not the field's kind: this encoder was set up for kind 3
        // and still reads a number from text.
        EXPECT_EQ(Key(u.e, Text("17")).key, 17u);
    }
    {
        auto sx = Encoder(StrSoundexEncoder::kClassId, 0x00, "");
        // The 16-bit layout is one flag bit, five bits for the first character and three codes of
        // three bits, with the lowest bit unused. R is 25, B is 1, R is 6, T is 3: 25*1024 + 1*128
        // + 6*16 + 3*2 = 25830. Rupert agrees because P shares its code with B.
        EXPECT_EQ(Key(sx.e, Text("Robert")).key, 25830u);
        EXPECT_EQ(Key(sx.e, Text("Rupert")).key, 25830u);
        const std::uint64_t first = Key(sx.e, Text("1st")).key;
        // The top bit marks a first character that is no letter; the five bits below then hold the
        // digit itself.
        EXPECT_EQ(first >> 15, 1u);
        EXPECT_EQ((first >> 10) & 31, 1u);
        auto sx32 = Encoder(StrSoundexEncoder::kClassId, 0x04, "");
        // The same fields start 16 bits higher, so this key equals 25830 shifted left by 16.
        EXPECT_EQ(Key(sx32.e, Text("Robert")).key, (25u << 26) | (1u << 23) | (6u << 20) | (3u << 17));
        auto sx64 = Encoder(StrSoundexEncoder::kClassId, 0x08, "");
        // The 64-bit width passes Setup and is only refused when a value is encoded.
        EXPECT_EQ(Key(sx64.e, Text("Robert")).error, "StrSoundexEncoder error: Unsupported key size");
    }
    {
        auto s2 = Encoder(StrSoundexIIEncoder::kClassId, 0x00, "<params>CENSUS-16</params>");
        EXPECT_EQ(Key(s2.e, Text("Robert")).key, 25830u);
        auto fr = Encoder(StrSoundexIIEncoder::kClassId, 0x00, "<params>EXT-FR-16</params>");
        // This variant spends six bits on the first letter: 0 011011 011 001 011 is 0x36CB.
        EXPECT_EQ(Key(fr.e, Text("Robert")).key, 0x36CBu);
        // Variants wider than the key are cut to the key width.
        auto wide = Encoder(StrSoundexIIEncoder::kClassId, 0x00, "<params>CENSUS-32</params>");
        const std::uint64_t full = St_Soundex::GetSoundexFixValue(u"Washington", "CENSUS-32");
        // Without a value above 16 bits the next check could not tell a cut key from a whole one.
        // Here the lower half is 3<<14 plus 5<<11, which is 0xE800.
        ASSERT_GT(full, 0xFFFFu);
        EXPECT_EQ(Key(wide.e, Text("Washington")).key, full & 0xFFFF);
    }
}

// Setup fails in two ways, and callers must handle both: a bad parameter value or width flag
// raises an exception with a message, while a malformed document or an unsuitable field returns
// false.
TEST(KeyEncoders, SetupErrors) {
    struct Case {
        GUID id;
        std::uint32_t flags;
        const char* params;
        const char* message;
    };
    // Each row breaks one rule. Three characters of 8 bits need 24 bits and overflow a 16-bit key,
    // variant names are case-sensitive, a missing separator and an empty limit have different
    // messages, 70000 is above 65535, and 0x0C sets both width bits at once.
    const Case cases[] = {
        {CharCodeEncoder::kClassId, 0x00, "<params>3</params>", "CharCodeEncoder error: Too many characters required for that key size"},
        {StrSoundexIIEncoder::kClassId, 0x00, "<params>census-16</params>", "StrSoundexIIEncoder error: Invalid Encoder parameter string"},
        {SlEncoder::kClassId, 0x04, "<params>4</params>", "SlEncoder error: Invalid Encoder parameter string (number conversion failed)"},
        {SlEncoder::kClassId, 0x04, "<params>4;</params>", "SlEncoder error: Invalid Encoder parameter string (no UpperLimit)"},
        {SlEncoder::kClassId, 0x04, "<params>4;0</params>", "SlEncoder error: Invalid Encoder parameter string (UpperLimit is zero)"},
        {SlEncoder::kClassId, 0x00, "<params>4;70000</params>", "SlEncoder error: Invalid Encoder parameter string (UpperLimit is greater than max key)"},
        {SlvEncoder::kClassId, 0x00, "<params>0</params>", "SlvEncoder error: Invalid Encoder parameter string (UpperLimit is zero)"},
        {SlEncoder::kClassId, 0x0C, "<params>4;5</params>", "SlEncoder error: Unknown key size flag value"},
    };
    for (const Case& c : cases) EXPECT_EQ(RaisedBySetup(c.id, c.flags, c.params), c.message) << c.params;
    // Not well-formed parameter documents and wrong fields give false.
    Encoder(SlEncoder::kClassId, 0x04, "<params>4;5</param>", 7, false);
    Encoder(SlEncoder::kClassId, 0x04, "<params>4;5</params>", 2, false);
    Encoder(UintEncoder::kClassId, 0x04, "", 7, false);
    // An unknown class id gives a null pointer rather than an exception, so callers must test the
    // result.
    EXPECT_EQ(CreateKeyEncoder(GUID{}, 0), nullptr);
    EXPECT_EQ(CreateKeyCracker(GUID{}), nullptr);
}

TEST(KeyEncoders, FactoriesTakeTheCodePageAndStartNotReady) {
    const GUID ids[] = {UintEncoder::kClassId, StrSimpleEncoder::kClassId, StrSoundexEncoder::kClassId,
                        CharCodeEncoder::kClassId, SlEncoder::kClassId, SlvEncoder::kClassId,
                        StrSoundexIIEncoder::kClassId, PostCodeEncoder::kClassId};
    for (const GUID& id : ids) {
        IEncoder* e = CreateKeyEncoder(id, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->GetClassId() == id);
        // Code page 0 asks for the default; any other value is kept as given, as the second half
        // of the loop shows.
        EXPECT_EQ(e->CodePage(), 0x04E40409u);
        const gis_variant_t v = Text("12");
        std::uint64_t key = 0;
        // Before Setup, Encode reports kNotReady and must accept a null error pointer.
        EXPECT_EQ(e->Encode(&v, 1, &key, nullptr), kNotReady);
        e->Release();
        e = CreateKeyEncoder(id, 0x04E30409);
        EXPECT_EQ(e->CodePage(), 0x04E30409u);
        e->Release();
    }
    ICracker* c = CreateKeyCracker(DivCracker::kClassId);
    // The sevens are markers: a cracker that is not ready must leave both outputs untouched.
    std::uint64_t high = 7, low = 7;
    c->Crack(5, &high, &low);  // not ready: nothing
    EXPECT_EQ(high, 7u);
    EXPECT_EQ(low, 7u);
    EXPECT_FALSE(c->Setup(0x04, "-1"));
    EXPECT_FALSE(c->Setup(0x04, ""));
    // Leading blanks are skipped and reading stops at the first character that is no digit. The
    // refused calls before this one do not spoil the cracker, and the text given back is the plain
    // number 250.
    ASSERT_TRUE(c->Setup(0x04, "  250x"));
    decore::str_t text;
    c->GetParameterText(&text);
    EXPECT_STREQ(text.c_str(), "250");
    c->Release();
}

TEST(KeyEncoders, CrackerAndStoredBlocksRoundTrip) {
    ICracker* c = CreateKeyCracker(DivCracker::kClassId);
    // A divisor needs at least one digit and must not be 0, since Crack divides by it: 123456 by
    // 1000 gives high 123 and low 456.
    EXPECT_FALSE(c->Setup(0x04, "abc"));
    EXPECT_FALSE(c->Setup(0x04, "0"));
    ASSERT_TRUE(c->Setup(0x04, "1000"));
    std::uint64_t high = 0, low = 0;
    c->Crack(123456, &high, &low);
    EXPECT_EQ(high, 123u);
    EXPECT_EQ(low, 456u);
    c->Release();

    // Every encoder written into an index Header and read back keys alike.
    testsupport::TempDir dir("encblocks");
    struct Case {
        GUID id;
        std::uint32_t flags;
        const char* params;
        const char* value;
    };
    const Case cases[] = {
        {SlEncoder::kClassId, 0x04, "<params>4;99999</params>", "12AB"},
        {SlvEncoder::kClassId, 0x04, "<params>99999</params>", "12AB"},
        {PostCodeEncoder::kClassId, 0x04, "", "K1A0B1"},
        {StrSimpleEncoder::kClassId, 0x04, "", "4711"},
        {StrSoundexEncoder::kClassId, 0x04, "", "Robert"},
        {StrSoundexIIEncoder::kClassId, 0x04, "<params>EXT-FR-32</params>", "Robert"},
        {CharCodeEncoder::kClassId, 0x04, "<params>3</params>", "Ottawa"},
    };
    int n = 0;
    for (const Case& k : cases) {
        auto enc = Encoder(k.id, k.flags, k.params);
        ICracker* cr = CreateKeyCracker(DivCracker::kClassId);
        ASSERT_TRUE(cr->Setup(k.flags, "1000"));
        const gis_variant_t v = Text(k.value);
        std::uint64_t key = 0;
        ASSERT_EQ(enc->Encode(&v, 1, &key, nullptr), kKey);
        // Only borrows the new cracker; the earlier one is already released, and cr->Release() at
        // the end of the loop gives this one back.
        c = cr;
        c->Crack(key, &high, &low);
        const std::u16string path = testsupport::Wide(dir.File("e" + std::to_string(n++) + ".ixx"));
        CIxxFileWriter w;
        w.Open(path.c_str());
        w.SetFlags(k.flags, 0);
        w.SetBlockCount(1);
        w.WritePrefix();
        w.WriteHeader(enc.e, cr);
        // One block with one key and one record, 42. The halves are cut to 32 bits because all
        // rows use the 32-bit key width.
        const IxxEntry e{0, 1, high & 0xFFFFFFFF, low & 0xFFFFFFFF, 42};
        w.BeginBlock(e);
        w.AddEntry(e);
        w.EndBlock();
        w.WritePointers();
        w.Close();
        CIxxFileReader r;
        r.Open(path.c_str());
        EXPECT_TRUE(r.GetEncoder()->GetClassId() == k.id);
        decore::str_t before, after;
        enc->GetParameterText(&before);
        r.GetEncoder()->GetParameterText(&after);
        EXPECT_EQ(before.empty() ? std::string() : std::string(before.c_str()),
                  after.empty() ? std::string() : std::string(after.c_str()));
        // The search encodes the value with the encoder rebuilt from the file, so it finds the
        // record only if parameters and cracker came back intact.
        EXPECT_EQ(r.Search(&v, 1), 1) << k.value;
        r.Close();
        cr->Release();
    }
}

}  // namespace

namespace {

TEST(KeyEncoders, ParameterDocuments) {
    using kvo2x0ixx::ParameterElement;
    struct Case {
        const char16_t* document;
        bool ok;
        const char* text;
        const char* attribute;  // value of "a", or null
    };
    // The accepted form is a single element with attributes and text, optionally after a
    // declaration and a comment. Character references work in decimal and hex: &#65; is A and
    // &#x42; is B. Nested elements, a DOCTYPE, repeated or unquoted attributes, unknown entities
    // and a second root are refused.
    const Case cases[] = {
        {u"<params>4;99999</params>", true, "4;99999", nullptr},
        {u"<?xml version=\"1.0\"?>\r\n<!-- c --><params a='x &amp; &lt;y&gt; &#65;&#x42;'/> ", true, "", "x & <y> AB"},
        {u"<params a=\"&quot;N&quot;\" b='2'>t</params>", true, "t", "\"N\""},
        {u"<params>4;5</param>", false, "", nullptr},
        {u"<params><x/></params>", false, "", nullptr},
        {u"<!DOCTYPE p [<!ENTITY e 'x'>]><p>&e;</p>", false, "", nullptr},
        {u"<params a='1' a='2'/>", false, "", nullptr},
        {u"<params a=1/>", false, "", nullptr},
        {u"<params>&unknown;</params>", false, "", nullptr},
        {u"<params/><more/>", false, "", nullptr},
        {u"", false, "", nullptr},
    };
    for (const Case& c : cases) {
        ParameterElement e;
        const bool ok = kvo2x0ixx::ParseParameterElement(c.document, &e);
        EXPECT_EQ(ok, c.ok) << vxl::Narrow(c.document);
        if (!ok) continue;
        EXPECT_EQ(vxl::Narrow(e.text.c_str()), c.text);
        std::u16string value;
        // A null in the attribute column means the lookup itself must return false.
        EXPECT_EQ(e.Attribute(u"a", &value), c.attribute != nullptr);
        if (c.attribute != nullptr) {
            EXPECT_EQ(vxl::Narrow(value.c_str()), c.attribute);
        }
    }
}

}  // namespace

namespace {

// A real that is NaN is not keyable, at every width and from every kind
// that is read as a real; infinities are refused as before.
TEST(KeyEncoders, NaNCastToAnInteger) {
    const gis_variant_t reals[] = {gis_variant_t::FromDouble(std::nan("")), gis_variant_t::FromFloat(std::nanf("")),
                                   Text("nan"), Text("-nan")};
    for (std::uint32_t width : {0x00u, 0x04u, 0x08u}) {
        auto u = Encoder(UintEncoder::kClassId, width, "", 6);
        for (const gis_variant_t& v : reals) {
            const Result r = Key(u.e, v);
            EXPECT_EQ(r.outcome, kNotKeyable) << width;
            EXPECT_EQ(r.error, "The numeric field value is not a number");
        }
        EXPECT_EQ(Key(u.e, gis_variant_t::FromDouble(HUGE_VAL)).outcome, kNotKeyable);
        EXPECT_EQ(Key(u.e, gis_variant_t::FromDouble(-HUGE_VAL)).outcome, kNotKeyable);
        // An ordinary value after the refused ones shows that the encoder stays usable; 2.5 rounds
        // up to 3.
        EXPECT_EQ(Key(u.e, gis_variant_t::FromDouble(2.5)).key, 3u);
    }
}

}  // namespace

namespace {

// A bit count below 0 or past the key shifts every character out, as one of
// 64 does; one beyond the 32-bit range is held to it.
TEST(KeyEncoders, SlEncoderShiftExponentNegative) {
    // With all earlier characters shifted out, only the last one remains, and the low 4 bits of B
    // are 2. The limit is large enough not to stop the loop early, and as it exceeds the greatest
    // 32-bit key, the test has to use the 64-bit width.
    const struct {
        const char* params;
        std::uint64_t key;
    } cases[] = {
        {"<params>-1;99999999999</params>", 2},
        {"<params>5777777777777777777777777;99999999999</params>", 2},
        {"<params>64;99999999999</params>", 2},
        {"<params>4;99999999999</params>", 4626},
    };
    for (const auto& c : cases) {
        auto sl = Encoder(SlEncoder::kClassId, 0x08, c.params);
        EXPECT_EQ(Key(sl.e, Text("12AB")).key, c.key) << c.params;
    }
}

}  // namespace
