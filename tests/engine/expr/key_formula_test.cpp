/*
 * Compiles key formulas with CKeyFieldWriter and compares the keys they yield with known numbers.
 * A writer is used in a fixed order: Write compiles the formula, parameters or record fields are
 * bound, EvaluateFirst or EvaluateRecord starts the evaluation, and NextKey64 or NextKey32 is
 * called until it returns false. Keys runs this sequence for formulas without fields; the later
 * tests take the steps one at a time to check what happens when one is missing.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/expr/expression/KeyFieldWriter.h"

using namespace expr;

namespace {

// "$Input" (and other parameters) from a name -> value table.
class Values : public CKeyValueSourceI {
public:
    // Names are stored with their leading dollar sign, as the formula spells them.
    std::map<std::u16string, CFieldValuePtr> values;
    // CreateCountedValue puts the new object in v and returns it under its own type, so the text
    // can be set before v is stored. An earlier value of the same name is replaced.
    void SetText(const char16_t* name, const char16_t* text) {
        CFieldValuePtr v;
        CreateCountedValue<CStringFieldValue>(v)->SetText(text);
        values[name] = v;
    }
    void SetInt(const char16_t* name, LONG n) {
        CFieldValuePtr v;
        CreateCountedValue<CIntFieldValue>(v)->SetValue(n);
        values[name] = v;
    }
    // Returning false for an unknown name is what makes BindParameters fail.
    bool GetValue(const WCHAR* name, CFieldValuePtr& out) override {
        auto it = values.find(name);
        if (it == values.end()) return false;
        out = it->second;
        return true;
    }
};

// A formula that does not compile gives 0xDEAD and a failed binding 0xBEEF, so neither can pass
// for the empty list, which means that evaluation produced no key.
std::vector<ULONGLONG> Keys(const char16_t* formula, Values* values = nullptr) {
    CMyUnkPtr<CKeyFieldWriter> writer;
    CreateCounted<CKeyFieldWriter>(writer);
    std::vector<ULONGLONG> keys;
    if (!writer->Write(formula, false)) return {0xDEAD};
    if (values && !writer->BindParameters(*values)) return {0xBEEF};
    if (!writer->EvaluateFirst()) return keys;
    ULONGLONG k;
    while (writer->NextKey64(k)) keys.push_back(k);
    return keys;
}

using K = std::vector<ULONGLONG>;

}  // namespace

TEST(KeyFormula, HouseRangeExamples) {
    // The expected keys keep the four highest bits of a number: 17 is 10001 and becomes 10000, or
    // 16, and 19 becomes 18. Numbers up to 16 are unchanged, and the repeated keys stay in the
    // output.
    EXPECT_EQ(Keys(u"HouseRange(10, 20, 0, 0)"), (K{10, 11, 12, 13, 14, 15, 16, 16, 18, 18, 20}));
    EXPECT_EQ(Keys(u"HouseRange(0, 0, 0, 0)"), K{});
    const K second = Keys(u"HouseRange(0, 0, 100, 120)");
    ASSERT_EQ(second.size(), 21u);
    // 100 is 1100100 in binary, and its four highest bits leave 1100000, or 96.
    EXPECT_EQ(second.front(), 96u);
    EXPECT_EQ(second.back(), 120u);
    EXPECT_EQ(Keys(u"Combine(5, 7, 9)"), (K{5, 7, 9}));
    EXPECT_EQ(Keys(u"House(17) + House(100) * 256"), K{16 + 96 * 256});
}

TEST(KeyFormula, FunctionResults) {
    // Shifting by the full width gives 0. ShiftLeft(5, 61) puts the bits 101 at the very top,
    // where MajorBits with 3 reads them back as 5. CharCode places the first character highest and
    // stops after four, so 'ABCDE' gives the codes of ABCD. PostalCode gives a digit four bits,
    // which turns 'A1' into 0x41 * 16 + 1.
    const struct {
        const char16_t* formula;
        K keys;
    } cases[] = {
        {u"ShiftLeft(1, 64)", {0}},
        {u"ShiftLeft(1, 4)", {16}},
        {u"ShiftRight(256, 4)", {16}},
        {u"MajorBits(255, 0)", {0}},
        {u"MinorBits(255, 70)", {255}},
        {u"MinorBits(255, 4)", {15}},
        {u"MajorBits(ShiftLeft(5, 61), 3)", {5}},
        {u"CharCode('AB', 4)", {0x4142}},
        {u"CharCode('ABCDE', 9)", {0x41424344}},
        {u"PostalCode(12345)", {0x12345}},
        {u"PostalCode('A1')", {0x41 * 16 + 1}},
        {u"FixSL(4, 255, '1234')", {0x123}},
        {u"FixSL(4, 65535, '1234')", {0x1234}},
        {u"VarSL(65535, '1234')", {0x1234}},
        {u"StrToInt('-42x')", {static_cast<ULONGLONG>(-42LL)}},
        {u"CharCode(StrMid('abcde', 1, 2), 4)", {0x6263}},
        {u"CharCode(StrMid('abcde', 7, 2), 4)", {0}},
        {u"CharCode(StrLeft('abc', 2), 4)", {0x6162}},
        {u"CharCode(StrRight('abc', 2), 4)", {0x6263}},
        {u"CharCode(TrimAllSp('  ab  '), 4)", {0x6162}},
        {u"CharCode(ExcludeSpaces(' a b '), 4)", {0x6162}},
        {u"CharCode(MakeUpper('ab'), 4)", {0x4142}},
        {u"IsEqualUncertain('MARTHA', 'MARTHA', 900)", {1}},
        {u"IsEqualUncertain('ABC', 'XYZ', 1)", {0}},
        {u"Hash32(Sndx('BOB', 'CENSUS-32'))", {0}},  // filled below
        {u"SndxFix('Saint-Jérôme', 'CENSUS-EUR-16')", {0x46BE}},
        {u"SndxFix('BOB', 'CENSUS-32')", {0x20800000}},
        {u"SndxFix('BOB', 'NO-SUCH-SET')", {}},
        {u"StrLeft('abc', 1)", {}},  // a text yields no key
        {u"Sndx('BOB', 'CENSUS-32')", {}},
    };
    for (const auto& c : cases) {
        // This row's expected key is only a filler; the real check follows the loop.
        if (std::u16string(c.formula).rfind(u"Hash32(Sndx", 0) == 0) continue;
        EXPECT_EQ(Keys(c.formula), c.keys) << std::string(c.formula, c.formula + std::u16string(c.formula).size());
    }
    // The code of BOB as bytes. SndxFix above places the same two bytes at the top of a 32-bit
    // key, 0x20800000, while the hashes take just the two bytes.
    const BYTE bob[2] = {0x20, 0x80};
    EXPECT_EQ(Keys(u"Hash32(Sndx('BOB', 'CENSUS-32'))"), K{Hash32(bob, 2)});
    EXPECT_EQ(Keys(u"HashedSndx64('BOB', 'CENSUS-32')"), K{Hash64(bob, 2)});
}

TEST(KeyFormula, HashesAndSimilarity) {
    const BYTE abc[3] = {'a', 'b', 'c'};
    EXPECT_EQ(Hash32(abc, 3), 0x648CBB73u);
    EXPECT_EQ(Hash64(abc, 3), 0x7ACD4210709E8C17ull);
    // The score is the Jaro similarity times 900, so equal texts reach 900 and 0.944... gives 850.
    EXPECT_FLOAT_EQ(SimilarityScore(u"MARTHA", u"MARTHA"), 900.0f);
    // Jaro of MARTHA / MARHTA is 0.944...: m = 6, t = 2.
    EXPECT_NEAR(SimilarityScore(u"MARHTA", u"MARTHA"), 850.0f, 0.01f);
    EXPECT_EQ(SimilarityScore(u"ABC", u"XYZ"), 0.0f);
    EXPECT_EQ(HouseBucket(255), 240u);
    // Numbers above 255 share the top bucket, so 1000 gives the same 240.
    EXPECT_EQ(HouseBucket(1000), 240u);
}

TEST(KeyFormula, ProtocolAndParameters) {
    CMyUnkPtr<CKeyFieldWriter> writer;
    CreateCounted<CKeyFieldWriter>(writer);
    // Nothing is compiled yet, so evaluation must fail, and GetParam fails until SetParam has been
    // called.
    EXPECT_FALSE(writer->EvaluateFirst());
    ULONG param = 0;
    EXPECT_FALSE(writer->GetParam(param));
    ASSERT_TRUE(writer->Write(u"CharCode(\"$Input\", 4)", false));
    EXPECT_TRUE(writer->Write(u"garbage ((", false));  // compiled once, not parsed again
    writer->SetParam(4);
    ASSERT_TRUE(writer->GetParam(param));
    EXPECT_EQ(param, 4u);
    // Double quotes mark a parameter, while single quotes mark a text, so only "$Input" is
    // counted.
    ASSERT_EQ(writer->GetParameterCount(), 1);
    CWideString name;
    ASSERT_TRUE(writer->GetParameterName(0, name));
    EXPECT_TRUE(name == u"$Input");

    Values values;
    values.SetText(u"$Input", u"ON");
    ASSERT_TRUE(writer->BindParameters(values));
    ASSERT_TRUE(writer->EvaluateFirst());
    ULONG key32 = 0;
    ASSERT_TRUE(writer->NextKey32(key32));
    // O is 0x4F and N is 0x4E, with the first character in the higher byte.
    EXPECT_EQ(key32, 0x4F4Eu);
    EXPECT_FALSE(writer->NextKey32(key32));

    Values none;
    // The source knows no "$Input", so binding must report the missing value.
    EXPECT_FALSE(writer->BindParameters(none));

    // The low 32 bits of a wide key.
    CMyUnkPtr<CKeyFieldWriter> wide;
    CreateCounted<CKeyFieldWriter>(wide);
    ASSERT_TRUE(wide->Write(u"ShiftLeft(1, 33) + 7", false));
    ASSERT_TRUE(wide->EvaluateFirst());
    ASSERT_TRUE(wide->NextKey32(key32));
    EXPECT_EQ(key32, 7u);

    // Generators restart with each EvaluateFirst.
    CMyUnkPtr<CKeyFieldWriter> range;
    CreateCounted<CKeyFieldWriter>(range);
    ASSERT_TRUE(range->Write(u"HouseRange(\"$Input\", 3, 0, 0)", false));
    // With the input 1 the range runs from 1 to 3. It is bound once and evaluated twice, so a
    // generator that kept its position would return nothing in the second round.
    values.SetInt(u"$Input", 1);
    ASSERT_TRUE(range->BindParameters(values));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(range->EvaluateFirst());
        K keys;
        ULONGLONG k;
        while (range->NextKey64(k)) keys.push_back(k);
        EXPECT_EQ(keys, (K{1, 2, 3}));
    }
}

namespace {

// First of three links from a field name to its value: the list turns NAME into the id 70, the
// source turns 70 into position 3, and the record returns its value at position 3. The numbers
// differ so that mixing up id and position fails.
struct FieldList : CKeyFieldListI {
    bool GetFieldId(const WCHAR* name, LONG& id) override {
        if (std::u16string(name) == u"NAME") {
            id = 70;
            return true;
        }
        return false;
    }
};
struct FieldSource : CKeyFieldSourceI {
    bool Find(const LONG* id, LONG& position) override {
        if (*id != 70) return false;
        position = 3;
        return true;
    }
};
struct Record : CKeyRecordI {
    CFieldValuePtr value;
    bool GetValue(LONG position, CFieldValuePtr& out) override {
        if (position != 3) return false;
        out = value;
        return true;
    }
};

}  // namespace

TEST(KeyFormula, RecordFields) {
    CMyUnkPtr<CKeyFieldWriter> writer;
    CreateCounted<CKeyFieldWriter>(writer);
    ASSERT_TRUE(writer->Write(u"SndxFix(NAME, 'CENSUS-16')", false));
    // The name must be bound to an id before Prepare can ask the source for its position.
    EXPECT_FALSE(writer->EvaluateFirst());  // fields, not prepared
    FieldList list;
    ASSERT_TRUE(writer->BindFieldNames(list));
    FieldSource source;
    ASSERT_TRUE(writer->Prepare(source));
    Record record;
    CreateCountedValue<CStringFieldValue>(record.value)->SetText(u"Lloyd");
    // Reads the field at the prepared position and starts the keys that NextKey64 then returns.
    ASSERT_TRUE(writer->EvaluateRecord(record));
    ULONGLONG key = 0;
    ASSERT_TRUE(writer->NextKey64(key));
    EXPECT_EQ(key, 0x6180u);  // upper-cased: LLOYD
}
