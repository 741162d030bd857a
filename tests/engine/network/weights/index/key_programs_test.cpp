// Key formula texts of the stored encoder kinds, and their compilation.
#include <gtest/gtest.h>

#include "engine/network/weights/index/KeyPrograms.h"
#include "tests/engine/network/model/coders/CoderBits.h"

namespace {

using coderbits::Bits;
using coderbits::StreamOf;
using namespace keyprograms;

// The array has two entries whatever the kind; CharCode with 4 and 0 shows the first alone.
std::u16string Text(const GUID& g, std::uint32_t subtype, std::uint64_t a = 0, std::uint64_t b = 0) {
    const std::uint64_t p[2] = {a, b};
    return KeyFormulaText(g, subtype, p).GetString();
}

TEST(KeyPrograms, FormulaTexts) {
    EXPECT_EQ(Text(kUintEncoder, 0), u"\"$Input\"");
    EXPECT_EQ(Text(kStrSimpleEncoder, 0), u"StrToInt(\"$Input\")");
    EXPECT_EQ(Text(kSlEncoder, 0, 3, 10), u"FixSL(3, 10, \"$Input\")");
    EXPECT_EQ(Text(kCharCodeEncoder, 0, 4), u"CharCode(\"$Input\", 4)");
    EXPECT_EQ(Text(kSlvEncoder, 0, 20), u"VarSL(20, \"$Input\")");
    EXPECT_EQ(Text(kPostCodeEncoder, 0), u"PostalCode(\"$Input\")");
    // settled: C7: the CENSUS rule sets, under the name "SndxFix".
    EXPECT_EQ(Text(kStrSoundexEncoder, 1), u"SndxFix(\"$Input\", 'CENSUS-32')");
    EXPECT_EQ(Text(kStrSoundexEncoder, 3), u"SndxFix(\"$Input\", 'CENSUS-32')");
    EXPECT_EQ(Text(kStrSoundexEncoder, 0), u"SndxFix(\"$Input\", 'CENSUS-16')");
    EXPECT_EQ(Text(kStrSoundexEncoder, 2), u"SndxFix(\"$Input\", 'CENSUS-16')");
    // The formula kind has no fixed text; its formula is stored in the stream, as the test below
    // writes it.
    EXPECT_EQ(Text(kFormulaEncoder, 0), u"");
}

// A table of a and B that knows one GUID, Data1 = 7, as field 1. Other GUIDs are refused, which
// lets the test provoke a missing key field.
class CFields final : public INetworkTableFields {
public:
    bool FindFieldByGuid(const GUID& id, int* index) const override {
        if (id.Data1 != 7) return false;
        *index = 1;
        return true;
    }
    int GetFieldCount() const override { return 2; }
    CWideString GetFieldName(int i) const override { return CWideString(i == 0 ? u"a" : u"B"); }
};

// Reads what Ascii() writes: a V7 length, then 8 bits per character.
class CAsciiTexts final : public IIndexTextReader {
public:
    CWideString ReadText(CBitStream& s) override {
        const std::uint64_t n = ReadVarUInt(s, 7);
        std::u16string t;
        for (std::uint64_t i = 0; i < n; ++i) t.push_back(static_cast<char16_t>(s.ReadBitsValue(8)));
        return CWideString(t.c_str());
    }
};

// Writes the 128 bits of a GUID, Data1 first. The rest can stay zero, as CFields looks at Data1
// alone.
Bits Guid(std::uint32_t data1) {
    Bits b;
    b.N(data1, 32).N(0, 32).N(0, 32).N(0, 32);
    return b;
}

Bits Ascii(const char* t) {
    Bits b;
    b.V(std::string(t).size(), 7);
    for (const char* p = t; *p; ++p) b.N(static_cast<unsigned char>(*p), 8);
    return b;
}

TEST(KeyPrograms, CompiledFromTheStoredParameters) {
    CFields fields;
    CAsciiTexts texts;
    CMyUnkPtr<expr::CKeyFieldWriter> program;
    {
        // The stream holds the key field's GUID, then the encoder's parameter, the 4 that returns
        // in the text below.
        Bits b = Guid(7);
        b.V(4, 7);
        auto s = StreamOf(b);
        ASSERT_TRUE(CreateKeyProgram(0, texts, kCharCodeEncoder, *s, fields, program));
        ULONG param = 0;
        ASSERT_TRUE(program->GetParam(param));
        EXPECT_EQ(param, 1u);
        CWideString text;
        program->GetText(text);
        EXPECT_EQ(std::u16string(text.GetString()), u"CharCode(\"$Input\", 4)");
    }
    {
        // A key field the table lacks.
        auto s = StreamOf(Guid(8));
        EXPECT_FALSE(CreateKeyProgram(0, texts, kUintEncoder, *s, fields, program));
    }
    {
        // Unknown kinds read nothing.
        auto s = StreamOf(Guid(7));
        const GUID other = {1, 2, 3, {4}};
        EXPECT_FALSE(CreateKeyProgram(0, texts, other, *s, fields, program));
    }
    {
        // A formula with n = 0 naming A and b on a table of a and B.
        Bits b;
        // The names differ from the table's in case, A for a and b for B, and still resolve.
        b.V(0, 7).Append(Ascii("\"A\" * 10 + \"b\""));
        auto s = StreamOf(b);
        ASSERT_TRUE(CreateKeyProgram(0, texts, kFormulaEncoder, *s, fields, program));
        Bits c;
        // Here n is 1, so a name and a GUID come before the formula. CFields knows neither GUID 1
        // nor a field C, and no program is made.
        c.V(1, 7).Append(Ascii("x")).Append(Guid(1)).Append(Ascii("\"A\" + \"C\""));
        auto s2 = StreamOf(c);
        EXPECT_FALSE(CreateKeyProgram(0, texts, kFormulaEncoder, *s2, fields, program));
    }
    {
        // A stream that ends early.
        Bits b;
        // Just 32 of the 128 GUID bits: the shortage comes back as false, not as an exception.
        b.N(7, 32);
        auto s = StreamOf(b);
        EXPECT_FALSE(CreateKeyProgram(0, texts, kSlEncoder, *s, fields, program));
    }
}

}  // namespace
