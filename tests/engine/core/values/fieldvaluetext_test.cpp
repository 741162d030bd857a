#include "engine/core/values/FieldValueText.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/values/DateTime.h"
#include "tests/engine/core/thread_locale.h"

namespace {

std::u16string ExtractText(const CFieldValue& value, size_t size, bool* ok = nullptr) {
    std::u16string buffer(size + 1, u'#');
    CTextExtractor extractor;
    const bool result = extractor.Extract(value, buffer.data(), size);
    if (ok) *ok = result;
    return std::u16string(buffer.c_str());
}

struct CSlotRecorder : CFieldValueVisitor {
    ULONG version = 1;
    int calls = 0;
    ULONG GetVersion() const override { return version; }
    void VisitOther(const CFieldValue&) override { ++calls; }
};

TEST(FieldValueTextTest, AcceptChecksTheVisitorVersion) {
    CDoubleFieldValue d;
    CStringBufferFieldValue b;
    CDateTimeFieldValue dt;
    const CFieldValue* values[] = {&d, &b, &dt};
    for (const CFieldValue* v : values) {
        CSlotRecorder old;
        old.version = 0;
        EXPECT_FALSE(v->Accept(old));
        EXPECT_EQ(old.calls, 0);
        CSlotRecorder current;
        current.version = 7;
        EXPECT_TRUE(v->Accept(current));
        EXPECT_EQ(current.calls, 1);
    }
}

class FieldValueTextLocaleTest : public ::testing::TestWithParam<PinnedLocale> {};

TEST_P(FieldValueTextLocaleTest, ExtractNumbers) {
    const PinnedLocale& loc = GetParam();
    ScopedThreadLocale pin(loc.language, loc.country);
    CDoubleFieldValue tenth, big, nullDouble;
    tenth.SetValue(0.1);
    big.SetValue(-1234.5);
    CFixedFieldValue f1500, f1234, fNeg;
    f1500.Set(1500, 2);
    f1234.Set(1234, 2);
    fNeg.Set(-5, 3);
    CIntFieldValue i;
    i.SetValue(-42);
    CKind5FieldValue u;
    u.SetValue(4294967295u);
    struct Case {
        const CFieldValue* value;
        std::u16string text;
    } cases[] = {
        {&tenth, u"0.1"}, {&big, u"-1234.5"}, {&nullDouble, u""}, {&f1500, u"15"}, {&f1234, u"12.34"},
        {&fNeg, u"-0.005"}, {&i, u"-42"}, {&u, u"4294967295"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(ExtractText(*c.value, 64, &ok), WithSeparator(c.text, loc.decimal));
        EXPECT_TRUE(ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, FieldValueTextLocaleTest, ::testing::ValuesIn(kPinnedLocales), LocaleName);

TEST(FieldValueTextTest, ExtractBounds) {
    ScopedThreadLocale pin("en", "US");
    CIntFieldValue i;
    i.SetValue(12345);
    CStringFieldValue s;
    s.SetText(u"abcdef");
    bool ok = false;
    EXPECT_EQ(ExtractText(i, 1, &ok), u"");  // only the terminator
    EXPECT_TRUE(ok);
    EXPECT_EQ(ExtractText(i, 3), u"12");
    EXPECT_EQ(ExtractText(s, 4), u"abc");

    WCHAR untouched[2] = {u'#', 0};
    CTextExtractor extractor;
    EXPECT_FALSE(extractor.Extract(i, untouched, 0));
    EXPECT_EQ(untouched[0], u'#');
}

TEST(FieldValueTextTest, ExtractOtherKinds) {
    ScopedThreadLocale pin("en", "US");
    CStringFieldValue nullText;
    bool ok = true;
    EXPECT_EQ(ExtractText(nullText, 16, &ok), u"");
    EXPECT_FALSE(ok);  // a text value that gives no text

    CGeometryFieldValue g;
    CIntGeometryFieldValue ig;
    CObjectFieldValue o;
    CDateFieldValue nullDate;
    const CFieldValue* empties[] = {&g, &ig, &o, &nullDate};
    for (const CFieldValue* v : empties) {
        EXPECT_EQ(ExtractText(*v, 16, &ok), u"");
        EXPECT_TRUE(ok);
    }

    // A date-time without a date is written as a time only.
    CDateTimeFieldValue timeOnly;
    ASSERT_TRUE(timeOnly.SetTime(13, 5, 7000));
    WCHAR expected[64];
    ASSERT_TRUE(FormatDateParts(64, 0, expected, u"%X", 0, 0, 13, 5, 7));
    EXPECT_EQ(ExtractText(timeOnly, 64, &ok), std::u16string(expected));
    EXPECT_TRUE(ok);

    CDateTimeFieldValue full;
    ASSERT_TRUE(full.SetDateTime(2001, 2, 4, 13, 5, 7000));
    ASSERT_TRUE(FormatDateParts(64, 2001, expected, u"%c", 2, 4, 13, 5, 7));
    EXPECT_EQ(ExtractText(full, 64, &ok), std::u16string(expected));

    CDateFieldValue date;
    ASSERT_TRUE(date.SetDate(2001, 2, 4));
    ASSERT_TRUE(FormatDateParts(64, 2001, expected, u"%x", 2, 4, 0, 0, 0));
    EXPECT_EQ(ExtractText(date, 64, &ok), std::u16string(expected));
    EXPECT_NE(std::u16string(expected).find(u"01"), std::u16string::npos) << std::string(expected, expected + 8);
}

TEST(FieldValueTextTest, NumericTextSetters) {
    ScopedThreadLocale pin("en", "US");
    struct IntCase {
        const char16_t* text;
        DWORD flags;
        bool ok;
        LONG value;
    } ints[] = {
        {u"12a", kFieldTextStrict, false, 0}, {u"12a", 0, true, 12},
        {u"-17", kFieldTextStrict, true, -17}, {u"99999999999", kFieldTextStrict, false, 0},
        {u"99999999999", 0, true, 2147483647},
    };
    for (const IntCase& c : ints) {
        CIntFieldValue v;
        EXPECT_EQ(v.SetFromText(c.text, c.flags), c.ok) << std::u16string(c.text).size();
        EXPECT_EQ(v.IsNull(), !c.ok);
        EXPECT_EQ(v.GetValue(), c.value);
    }

    struct DoubleCase {
        const char16_t* text;
        DWORD flags;
        bool ok;
        double value;
    } doubles[] = {{u"1.5x", kFieldTextStrict, false, 0}, {u"1.5x", 0, true, 1.5}, {u"-2.25", kFieldTextStrict, true, -2.25}};
    for (const DoubleCase& c : doubles) {
        CDoubleFieldValue v;
        EXPECT_EQ(v.SetFromText(c.text, c.flags), c.ok);
        EXPECT_EQ(v.GetValue(), c.value);
    }

    struct FixedCase {
        ULONG scale;
        const char16_t* text;
        DWORD flags;
        bool ok;
        LONGLONG value;
    } fixeds[] = {
        {2, u"1.235", kFieldTextStrict, true, 124},  // rounded half away from zero
        {2, u"-1.235", kFieldTextStrict, true, -124},
        {2, u"7", kFieldTextStrict, true, 700},
        {2, u"1.2x", kFieldTextStrict, false, 0},
        {2, u"1.2x", 0, true, 120},
        {0, u"12.5", kFieldTextStrict, true, 13},
    };
    for (const FixedCase& c : fixeds) {
        CFixedFieldValue v;
        EXPECT_EQ(v.SetFromText(c.scale, c.text, c.flags), c.ok);
        EXPECT_EQ(v.GetValue(), c.value);
        if (c.ok) {
            EXPECT_EQ(v.GetScale(), c.scale);
        }
    }
    // The virtual setter parses at the value's own scale.
    CFixedFieldValue v;
    v.Set(0, 3);
    CFieldValue& base = v;
    ASSERT_TRUE(base.SetFromText(u"2.5", kFieldTextStrict));
    EXPECT_EQ(v.GetValue(), 2500);

    CStringBufferFieldValue b;
    const std::u16string longText(80, u'z');
    ASSERT_TRUE(b.SetFromText(longText.c_str(), kFieldTextStrict));
    LPCWSTR text = nullptr;
    ASSERT_TRUE(b.GetText(text));
    EXPECT_EQ(std::u16string(text).size(), 64u);
    CDateFieldValue date;
    EXPECT_FALSE(date.SetFromText(u"2001", 0));
}

TEST(FieldValueTextTest, Casts) {
    CDoubleFieldValue d;
    CIntFieldValue i;
    CStringBufferFieldValue s;
    CIntGeometryFieldValue g3;
    CGeometryFieldValue g4;
    CKind5FieldValue u;
    CFixedFieldValue f;
    CDateFieldValue date;
    CFieldValue* all[] = {&d, &i, &s, &g3, &g4, &u, &f, &date};
    // Each cast answers the value itself for its own code only.
    auto check = [&](auto cast, CFieldValue* wanted, auto* typedNull) {
        for (CFieldValue* v : all) {
            auto* out = typedNull;
            EXPECT_EQ(cast(v, out), v == wanted);
            EXPECT_EQ(static_cast<CFieldValue*>(out), v == wanted ? v : nullptr);
        }
    };
    check([](CFieldValue* v, CDoubleFieldValue*& o) { return CastToDoubleValue(v, o); }, &d,
          static_cast<CDoubleFieldValue*>(nullptr));
    check([](CFieldValue* v, CIntFieldValue*& o) { return CastToIntValue(v, o); }, &i,
          static_cast<CIntFieldValue*>(nullptr));
    check([](CFieldValue* v, CTextFieldValue*& o) { return CastToStringValue(v, o); }, &s,
          static_cast<CTextFieldValue*>(nullptr));
    check([](CFieldValue* v, CIntGeometryFieldValue*& o) { return CastToKind3Value(v, o); }, &g3,
          static_cast<CIntGeometryFieldValue*>(nullptr));
    check([](CFieldValue* v, CGeometryFieldValue*& o) { return CastToObjectValue(v, o); }, &g4,
          static_cast<CGeometryFieldValue*>(nullptr));
    check([](CFieldValue* v, CKind5FieldValue*& o) { return CastToKind5Value(v, o); }, &u,
          static_cast<CKind5FieldValue*>(nullptr));
    check([](CFieldValue* v, CFixedFieldValue*& o) { return CastToFixedValue(v, o); }, &f,
          static_cast<CFixedFieldValue*>(nullptr));
    CDoubleFieldValue* pd = nullptr;
    EXPECT_FALSE(CastToDoubleValue(nullptr, pd));
}

}  // namespace
