/*
 * Checks quadrant bearings in both directions, between an angle in degrees and text such as
 * N45-30-00E°, then the failure without a suitable unit and a round trip through a stream. Each
 * test gets its format from Quadrant() and changes it through IUOMFormatEdit, which acts on the
 * same object.
 */
#include <cmath>

#include "tests/survey/uom/UomSupport.h"

using namespace uomtest;

namespace {

TEST(UnitFormatLocale, QuadrantBearingParse) {
    const auto q = Quadrant();
    struct Row {
        const char16_t* text;
        HRESULT hr;
        bool ok;
        double value;
    };
    // For an angle a, N-E gives a, S-E 180 - a, S-W 180 + a and N-W 360 - a: S20W is 200, and
    // N0-00-00W is 360, not 0. Letters may be lower case, the degree sign is required, and alone
    // it reads as 0. A fourth group is ignored, and 91 exceeds a quadrant.
    for (const Row& r : {
             Row{u"N45-30E\u00B0", S_OK, true, 45.5},
             Row{u"s45e\u00B0", S_OK, true, 135},
             Row{u"S20W\u00B0", S_OK, true, 200},
             Row{u"N60W\u00B0", S_OK, true, 300},
             Row{u"N91E\u00B0", E_FAIL, false, 0},
             Row{u"N45E", E_FAIL, false, 0},
             Row{u"\u00B0", S_OK, true, 0},
             Row{u"N\u00B0", E_FAIL, false, 0},
             Row{u"N45-30-15-10E\u00B0", S_OK, true, 45 + 30.0 / 60 + 15.0 / 3600},
             Row{u"N0-00-00W\u00B0", S_OK, true, 360},
             Row{u"X45E\u00B0", E_FAIL, false, 0},
             Row{u"N45-30-15.5E\u00B0", S_OK, true, 45 + 30.0 / 60 + 15.5 / 3600},
         }) {
        SCOPED_TRACE(Utf8(r.text));
        const Parsed p = Parse(q, Local(r.text));
        EXPECT_EQ(p.hr, r.hr);
        EXPECT_EQ(p.ok, r.ok);
        // Refused rows are checked too: their value must be 0.
        EXPECT_NEAR(p.value, r.value, 1e-9);
    }
}

TEST(UnitFormatLocale, QuadrantBearingFormat) {
    const auto q = Quadrant();
    struct Row {
        double value;
        const char16_t* text;
    };
    // Values are first brought into one turn: -30 becomes 330, or N30W, and 720.5 becomes 0.5.
    // 44.99999999 lies 0.000036 seconds below 45, so rounding carries through to 45-00-00 and
    // never shows 60 seconds. At the boundaries, 90 stays N-E, 180 is S0W and 270 is N90W.
    for (const Row& r : {
             Row{45.5, u"N45-30-00E\u00B0"}, Row{135, u"S45-00-00E\u00B0"}, Row{200, u"S20-00-00W\u00B0"},
             Row{300, u"N60-00-00W\u00B0"}, Row{-30, u"N30-00-00W\u00B0"}, Row{330, u"N30-00-00W\u00B0"},
             Row{0, u"N0-00-00E\u00B0"}, Row{360, u"N0-00-00E\u00B0"}, Row{90, u"N90-00-00E\u00B0"},
             Row{180, u"S0-00-00W\u00B0"}, Row{270, u"N90-00-00W\u00B0"}, Row{44.99999999, u"N45-00-00E\u00B0"},
             Row{720.5, u"N0-30-00E\u00B0"},
         }) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(Utf8(Format(q, r.value)), Utf8(Local(r.text)));
    }
    EXPECT_EQ(Format(q, std::nan("")), u"<error>");
    _com_ptr_t<IUOMFormatEdit> edit(q);
    ASSERT_EQ(edit->put_Precision(2), S_OK);
    // 0.5125 degrees is 30.75 minutes, and 0.75 minutes is 45 seconds; the precision counts
    // decimals of the seconds.
    EXPECT_EQ(Utf8(Format(q, 12.5125)), Utf8(Local(u"N12-30-45.00E\u00B0")));
}

TEST(QuadBearingFormat, NoCyclesNoBearing) {
    const auto q = Quadrant();
    _com_ptr_t<IScalarReferenceEnvironment> units;
    ASSERT_EQ(units.CreateInstance(CLSID_ScalarReferenceEnvironment), S_OK);
    _com_ptr_t<IScalarReference> meter;
    units->ReferenceForUnit(3, &meter);
    _com_ptr_t<IUOMFormatEdit> edit(q);
    // Replaces the format's angular unit with a length. The value and text below are otherwise
    // well formed, so both failures come from the unit.
    edit->putref_ScalarReference(meter);
    Bstr t;
    EXPECT_EQ(q->Format(45, 0, &t.b), E_FAIL);
    EXPECT_EQ(Parse(q, u"N45E\u00B0").hr, E_FAIL);
}

TEST(QuadBearingFormat, SavedFormatReadsBackEqual) {
    const auto q = Quadrant();
    _com_ptr_t<IUOMFormatEdit> edit(q);
    edit->put_Precision(3);
    _com_ptr_t<IPersistStream> persist(q);
    _com_ptr_t<IStream> stream;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &stream), S_OK);
    ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
    std::string bytes;
    com::MemoryStreamBytes(stream, bytes);
    ULARGE_INTEGER size{};
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    // The reported maximum must equal the saved size exactly, not merely bound it.
    EXPECT_EQ(size.QuadPart, bytes.size());
    // Starts without the edited precision, so the three decimals checked below can only come from
    // the stream.
    const auto loaded = Quadrant();
    _com_ptr_t<IPersistStream> loader(loaded);
    _com_ptr_t<IStream> in;
    ASSERT_EQ(com::CreateMemoryStream(bytes.data(), bytes.size(), &in), S_OK);
    ASSERT_EQ(loader->Load(in), S_OK);
    VARIANT_BOOL same = VARIANT_FALSE;
    EXPECT_EQ(loaded->IsEqual(q, &same), S_OK);
    EXPECT_TRUE(same);
    EXPECT_EQ(Utf8(Format(loaded, 12.5125)), Utf8(Local(u"N12-30-45.000E\u00B0")));
    // An inner format of any other class is refused, naming the class.
    std::string foreign = bytes;
    // One flipped bit in the inner format's class identifier is enough to name another class.
    foreign[2] ^= 0x01;
    ASSERT_EQ(com::CreateMemoryStream(foreign.data(), foreign.size(), &in), S_OK);
    EXPECT_EQ(loader->Load(in), REGDB_E_CLASSNOTREG);
}

}  // namespace
