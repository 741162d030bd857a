#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "survey/uom/SimpleFormat.h"
#include "tests/survey/uom/UomSupport.h"

using namespace uomtest;

namespace {

// The separator the run expects (the de_DE run sets it): checks that the
// locale tables really ran in that locale.
TEST(UnitFormatLocale, SeparatorIsTheUsers) {
    const char* expected = std::getenv("SURVEY_EXPECT_DECIMAL");
    EXPECT_EQ(survey::DecimalSeparator(), expected ? static_cast<char16_t>(expected[0]) : u'.');
}

TEST(UnitFormatLocale, OneFieldWorkedExamples) {
    const auto meter = Simple({{u"m", 1.0}}, 3);
    struct Row {
        double value;
        const char16_t* text;
    };
    for (const Row& r : {Row{0.0005, u"0.001m"}, Row{-0.0004, u"0.000m"}, Row{1234.5, u"1234.500m"},
                         Row{12.3456, u"12.346m"}, Row{-12.3456, u"-12.346m"}, Row{2.5e-3, u"0.003m"}}) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(Utf8(Format(meter, r.value)), Utf8(Local(r.text)));
    }
    // Half up, not half to even: 2.5 with no decimals is 3, 0.5 is 1.
    const auto whole = Simple({{u"m", 1.0}}, 0);
    EXPECT_EQ(Utf8(Format(whole, 2.5)), "3m");
    EXPECT_EQ(Utf8(Format(whole, 0.5)), "1m");
    EXPECT_EQ(Utf8(Format(whole, 4.5)), "5m");
}

TEST(UnitFormatLocale, SexagesimalWorkedExamples) {
    struct Row {
        double value;
        LONG precision;
        const char16_t* text;
    };
    for (const Row& r : {
             Row{12.5, 0, u"12\u00B030'00\""},
             Row{1.0001, 2, u"1\u00B000'00.36\""},
             Row{359.99999999, 4, u"360\u00B000'00.0000\""},
             Row{12.5125, 4, u"12\u00B030'45.0000\""},
             Row{12.05, 4, u"12\u00B003'00.0000\""},
             Row{-0.5, 4, u"-0\u00B030'00.0000\""},
             Row{10.99999999, 4, u"11\u00B000'00.0000\""},
             Row{-10.99999999, 4, u"-11\u00B000'00.0000\""},
             // 59.99995 seconds carry into the minutes and the degrees.
             Row{1.0 + 59.0 / 60 + 59.999951 / 3600, 4, u"2\u00B000'00.0000\""},
             Row{1.0 + 59.0 / 60 + 59.99994 / 3600, 4, u"1\u00B059'59.9999\""},
             Row{-0.0000001, 4, u"-0\u00B000'00.0004\""},
             Row{-0.00000001, 4, u"0\u00B000'00.0000\""},
         }) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(Utf8(Format(Dms(r.precision), r.value)), Utf8(Local(r.text)));
    }
}

TEST(UnitFormatLocale, ParseWorkedExamples) {
    const auto dms = Dms(4);
    struct Row {
        const char16_t* text;
        HRESULT hr;
        double value;
    };
    for (const Row& r : {
             Row{u"12\u00B030'45.5\"", S_OK, 12.0 + 30.0 / 60 + 45.5 / 3600},
             Row{u"  12\u00B030'45.5\" and more", S_OK, 12.0 + 30.0 / 60 + 45.5 / 3600},
             Row{u"12 \u00B030'45.5\"", S_FALSE, 0},
             Row{u"12\u00B030'", S_FALSE, 0},
             Row{u"-0\u00B030'00.0000\"", S_OK, -0.5},
         }) {
        SCOPED_TRACE(Utf8(r.text));
        const Parsed p = Parse(dms, Local(r.text));
        EXPECT_EQ(p.hr, r.hr);
        EXPECT_EQ(p.ok, r.hr == S_OK);
        EXPECT_NEAR(p.value, r.value, 1e-12);
    }
    // The text Format writes reads back.
    for (double v : {-0.5, 12.5125, 359.25, -10.75}) {
        const Parsed p = Parse(dms, Format(dms, v));
        EXPECT_EQ(p.hr, S_OK);
        EXPECT_NEAR(p.value, v, 0.5e-4 / 3600);
    }
    // An empty abbreviation takes no digits.
    const auto bare = Simple({{u"", 1.0}, {u"m", 60.0}}, 0);
    const Parsed later = Parse(bare, u"5m");
    EXPECT_EQ(later.hr, S_OK);
    EXPECT_DOUBLE_EQ(later.value, 5.0 / 60);
    const Parsed none = Parse(Simple({{u"", 1.0}}, 0), u"5");
    EXPECT_EQ(none.hr, S_OK);
    EXPECT_EQ(none.value, 0.0);
    // A '.' is not the separator where the user's is another.
    if (survey::DecimalSeparator() != u'.') {
        EXPECT_EQ(Parse(Simple({{u"m", 1.0}}, 3), u"1.5m").hr, S_FALSE);
    }
}

// The process's own conventions stay C after formatting and parsing.
TEST(ProcessLocale, FormattingLeavesTheProcessLocale) {
    const auto meter = Simple({{u"m", 1.0}}, 3);
    EXPECT_EQ(Utf8(Format(meter, 1.5)), Utf8(Local(u"1.500m")));
    Parse(meter, Local(u"2.5m"));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%f", 1.5);
    EXPECT_STREQ(buffer, "1.500000");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(SimpleFormat, RefusesUnusableFactorsAndFieldCounts) {
    const auto f = Simple({{u"m", 1.0}}, 3);
    _com_ptr_t<IUOMFormatEdit> edit(f);
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(edit->put_UnitsPerMasterUnit(0, bad), E_INVALIDARG) << bad;
    EXPECT_EQ(edit->put_FieldCount(0), E_INVALIDARG);
    EXPECT_EQ(edit->put_FieldCount(17), E_INVALIDARG);
    EXPECT_EQ(edit->put_FieldCount(16), S_OK);
    EXPECT_EQ(edit->put_Precision(-1), E_INVALIDARG);
    EXPECT_EQ(edit->put_Abbreviation(16, nullptr), E_INVALIDARG);
}

TEST(SimpleFormat, FieldCountResizes) {
    const auto f = Dms(4);
    _com_ptr_t<IUOMFormatEdit> edit(f);
    ASSERT_EQ(edit->put_FieldCount(2), S_OK);
    LONG n = 0;
    f->get_FieldCount(&n);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(edit->put_FieldCount(4), S_OK);
    double factor = 0;
    Bstr a;
    EXPECT_EQ(f->get_UnitsPerMasterUnit(3, &factor), S_OK);
    EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(f->get_Abbreviation(3, &a.b), S_OK);
    EXPECT_TRUE(a.Text().empty());
    EXPECT_EQ(f->get_UnitsPerMasterUnit(1, &factor), S_OK);
    EXPECT_EQ(factor, 60.0);
    EXPECT_EQ(f->get_Abbreviation(4, nullptr), E_POINTER);
    EXPECT_EQ(f->get_Abbreviation(4, &a.b), E_INVALIDARG);
}

TEST(SimpleFormat, SplitDigitsAndRounding) {
    EXPECT_EQ(survey::DigitCount(1), 0);
    EXPECT_EQ(survey::DigitCount(10), 1);
    EXPECT_EQ(survey::DigitCount(60), 2);
    EXPECT_EQ(survey::DigitCount(100), 2);
    EXPECT_EQ(survey::DigitCount(3600), 4);
    EXPECT_EQ(survey::RoundValue(0.125, 2), 0.13);
    EXPECT_EQ(survey::RoundValue(2.5, 0), 3.0);
    // A huge value prints into a bounded buffer.
    const auto meter = Simple({{u"m", 1.0}}, 3);
    EXPECT_LE(Format(meter, 1e300).size(), 256u);
}

TEST(SimpleFormat, SavedFormatReadsBackEqual) {
    const auto f = Dms(4);
    _com_ptr_t<IPersistStream> persist(f);
    ASSERT_TRUE(persist);
    _com_ptr_t<IStream> stream;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &stream), S_OK);
    ASSERT_EQ(persist->Save(stream, FALSE), S_OK);
    std::string bytes;
    ASSERT_EQ(com::MemoryStreamBytes(stream, bytes), S_OK);
    ULARGE_INTEGER size{};
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, bytes.size() + 2);  // a null name counts 6, writes 4
    // Version 1, empty name, type 1, precision 4, three null objects, 3 fields.
    ASSERT_GE(bytes.size(), 2u + 4 + 8 + 48 + 4);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(bytes.substr(62, 4), std::string("\x03\x00\x00\x00", 4));

    _com_ptr_t<IStream> in;
    ASSERT_EQ(com::CreateMemoryStream(bytes.data(), bytes.size(), &in), S_OK);
    const auto g = Simple({{u"x", 1.0}}, 0);
    _com_ptr_t<IPersistStream> loader(g);
    ASSERT_EQ(loader->Load(in), S_OK);
    EXPECT_EQ(Utf8(Format(g, 12.5125)), Utf8(Format(f, 12.5125)));

    // A newer version is refused before anything else is read.
    std::string newer = bytes;
    newer[0] = 2;
    ASSERT_EQ(com::CreateMemoryStream(newer.data(), newer.size(), &in), S_OK);
    EXPECT_EQ(loader->Load(in), E_FAIL);
    // A factor of NaN or a field count of 17 in a stream is refused.
    std::string nan = bytes;
    const double q = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&nan[66], &q, 8);
    ASSERT_EQ(com::CreateMemoryStream(nan.data(), nan.size(), &in), S_OK);
    EXPECT_EQ(loader->Load(in), E_INVALIDARG);
    std::string many = bytes;
    many[62] = 17;
    ASSERT_EQ(com::CreateMemoryStream(many.data(), many.size(), &in), S_OK);
    EXPECT_EQ(loader->Load(in), E_INVALIDARG);
    // Every shorter stream fails without reading past its end.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        ASSERT_EQ(com::CreateMemoryStream(bytes.data(), n, &in), S_OK);
        EXPECT_TRUE(FAILED(loader->Load(in))) << n;
    }
}

TEST(SimpleFormat, EqualityIgnoresNameAndType) {
    Classes();
    const auto a = Dms(4);
    _com_ptr_t<IUOMFormatEdit> edit(a);
    _com_ptr_t<IUID> id;
    ASSERT_EQ(id.CreateInstance(CLSID_UID), S_OK);
    id->Generate();
    edit->putref_ID(id);
    _com_ptr_t<IUOMFormatCategory> c;
    ASSERT_EQ(c.CreateInstance(CLSID_UOMFormatCategory), S_OK);
    c->putref_ID(id);
    edit->putref_Category(c);
    _com_ptr_t<IScalarReferenceEnvironment> units;
    ASSERT_EQ(units.CreateInstance(CLSID_ScalarReferenceEnvironment), S_OK);
    _com_ptr_t<IScalarReference> degree;
    units->ReferenceForUnit(14, &degree);
    edit->putref_ScalarReference(degree);
    _com_ptr_t<IUOMFormat> b;
    ASSERT_EQ(a->Clone(&b), S_OK);
    _com_ptr_t<IUOMFormatEdit> bEdit(b);
    Bstr other(u"Other");
    bEdit->put_Name(other.b);
    bEdit->put_UOMType(7);
    VARIANT_BOOL same = VARIANT_FALSE;
    EXPECT_EQ(a->IsEqual(b, &same), S_OK);
    EXPECT_TRUE(same);
    bEdit->put_Precision(2);
    EXPECT_EQ(a->IsEqual(b, &same), S_OK);
    EXPECT_FALSE(same);
    EXPECT_EQ(a->IsEqual(nullptr, &same), E_INVALIDARG);
    // The renderer information answers through the format.
    _com_ptr_t<IUOMFormatRendererInfo> info(a);
    ASSERT_TRUE(info);
    Bstr name;
    info->get_Name(&name.b);
    EXPECT_EQ(Utf8(name.Text()), "Simple UOM Format Renderer");
}

}  // namespace
