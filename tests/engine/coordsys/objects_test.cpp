// Spheroids, parameter values and datums.
#include <string>

#include <gtest/gtest.h>

#include "engine/coordsys/systems/Datum.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "engine/coordsys/systems/ProjParam.h"
#include "engine/coordsys/systems/Spheroid.h"
#include "engine/core/runtime/Exceptions.h"
#include "tests/engine/coordsys/test_util.h"

using coordsys_test::kNothing;
using coordsys_test::ThrownCode;
using coordsys_test::Throws;
using std::u16string;

namespace {

u16string S(const CWideString& s) { return s.GetString(); }

// Describes a spheroid by name and numbers, using the name as its first text too. Whether it ends
// up known or free is decided by the create call, not here.
SSpheroidDescription Free(const char16_t* name, double axis, double flattening) {
    SSpheroidDescription d;
    d.name = name;
    d.texts[0] = name;
    d.semiMajorAxis = axis;
    d.flattening = flattening;
    return d;
}

}  // namespace

TEST(SpheroidTest, KnownAndFree) {
    CMyUnkPtr<CSpheroid> s;
    // The name is matched without regard to case, and the row's own numbers replace the 1 and 0.5
    // given here.
    CreateSpheroidFromDescription(s, Free(u"wgs_1984", 1, 0.5), 0);
    LONG id = -1;
    ASSERT_TRUE(s->GetId(id));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(s->GetSemiMajorAxis(), 6378137.0);
    EXPECT_EQ(s->GetFlattening(), 1 / 298.257223563);
    EXPECT_EQ(S(s->GetName()), u"WGS_1984");
    EXPECT_EQ(S(s->GetEpsgName()), u"WGS 84");
    EXPECT_EQ(S(s->GetText(0)), u"World Geodetic System 1984");
    EXPECT_EQ(S(s->GetText(1)), u"WGS84");
    // A known spheroid never changes.
    EXPECT_FALSE(s->SetSemiMajorAxis(1));
    // Setting the value it already has counts as success, so callers may write back what they
    // read.
    EXPECT_TRUE(s->SetSemiMajorAxis(6378137.0));
    EXPECT_EQ(s->GetSemiMajorAxis(), 6378137.0);

    CMyUnkPtr<CSpheroid> sphere;
    // The last argument 1 admits a name that is not in the table; the result has no id and no EPSG
    // name.
    CreateSpheroidFromDescription(sphere, Free(u"My sphere", 6371000, 0), 1);
    EXPECT_FALSE(sphere->GetId(id));
    EXPECT_TRUE(sphere->GetEpsgName().IsEmpty());
    EXPECT_TRUE(sphere->SetFlattening(0.001));
    // A refused value leaves the object as it was, so the flattening is still 0.001 below.
    EXPECT_FALSE(sphere->SetFlattening(-0.001));
    EXPECT_FALSE(sphere->SetSemiMajorAxis(0));
    EXPECT_EQ(sphere->GetFlattening(), 0.001);

    CMyUnkPtr<CSpheroid> out;
    // The same description as the sphere above, but with 0 as the last argument an unlisted name
    // is an error.
    EXPECT_EQ(ThrownCode([&] { CreateSpheroidFromDescription(out, Free(u"My sphere", 6371000, 0), 0); }), -9);
    // Allowing free spheroids does not lift the range checks: a zero axis is still refused.
    EXPECT_EQ(ThrownCode([&] { CreateSpheroidFromDescription(out, Free(u"My sphere", 0, 0), 1); }), -9);
    EXPECT_EQ(ThrownCode([&] { CreateSpheroidById(out, 6); }), -9);
    EXPECT_EQ(ThrownCode([&] { CreateSpheroidById(out, 32001); }), -9);
    // None of the failed calls has put an object into the output pointer.
    EXPECT_TRUE(out.IsEmpty());
}

TEST(SpheroidTest, EqualityAndClone) {
    CMyUnkPtr<CSpheroid> known, free1, free2, freeOther;
    CreateSpheroidById(known, 3);
    CreateSpheroidFromDescription(free1, Free(u"Copy", 6378137.0, 1 / 298.257223563), 1);
    // Only the case of the name differs from free1, and that does not count in the comparison.
    CreateSpheroidFromDescription(free2, Free(u"COPY", 6378137.0, 1 / 298.257223563), 1);
    CreateSpheroidFromDescription(freeOther, Free(u"Copy", 6378137.0, 1 / 298.0), 1);
    EXPECT_FALSE(free1->IsEqual(*known));  // same numbers, but known
    EXPECT_FALSE(known->IsEqual(*free1));
    EXPECT_TRUE(free1->IsEqual(*free2));
    EXPECT_FALSE(free1->IsEqual(*freeOther));

    CMyUnkPtr<CSpheroid> c;
    CIMErrorInfo errors;
    ASSERT_TRUE(known->Clone(c, &errors));
    // The clone of a known spheroid keeps its id, and the clone of a free one stays free.
    EXPECT_TRUE(c->IsId(3));
    ASSERT_TRUE(free1->Clone(c, &errors));
    EXPECT_TRUE(c->IsEqual(*free1));
    EXPECT_FALSE(c->IsKnown());
}

TEST(SpheroidTest, FromCoordSys) {
    CCoordSys cs;
    CMyUnkPtr<CSpheroid> s;
    // A coordinate system that was never filled has no spheroid to read, so this throws even with
    // free ones allowed.
    EXPECT_EQ(ThrownCode([&] { CreateSpheroidFromCoordSys(s, cs, 1); }), -9);
    ParsePrjText(u"GEOGCS['x',DATUM['d',SPHEROID['Clarke_1866',1,2]],PRIMEM['Greenwich',0],UNIT['Degree',1]]", cs);
    CreateSpheroidFromCoordSys(s, cs, 0);
    EXPECT_TRUE(s->IsId(0));  // the name decides, the numbers are ignored
}

namespace {

// Plays the owner of a parameter list: it vetoes negative values and records the last accepted
// change and the number of changes.
class CRecordingListener : public IProjParamListener {
public:
    bool ValidateParam(LONG, double value) override { return value >= 0; }
    void ParamChanged(LONG id, double value) override {
        lastId = id;
        lastValue = value;
        ++changes;
    }
    LONG lastId = -1;
    double lastValue = 0;
    int changes = 0;
};

}  // namespace

TEST(ProjParamTest, ValuesAndListener) {
    CRecordingListener listener;
    // The listener is declared before the list and the list before the values, so destruction runs
    // the other way and neither is gone while something still points to it.
    CProjParamList list(&listener);
    CMyUnkPtr<CProjParamValue> fixed, edit, other;
    CreateProjParamValue(fixed, 0, 0, 500000, &list);
    // The third argument makes the value editable (1) or fixed (0). The starting -96 is kept
    // although the listener refuses negatives: the veto applies to later SetValue calls.
    CreateProjParamValue(edit, 2, 1, -96, &list);
    EXPECT_EQ(list.First(), edit.Object());  // linked at the head

    // The listener would accept 1, but a fixed value refuses the change anyway.
    EXPECT_FALSE(fixed->SetValue(1));
    EXPECT_EQ(fixed->Value(), 500000);
    EXPECT_FALSE(edit->SetValue(-1));  // refused by the listener
    EXPECT_EQ(edit->Value(), -96);
    // Neither refusal was reported; ParamChanged follows only a change that was accepted.
    EXPECT_EQ(listener.changes, 0);
    EXPECT_TRUE(edit->SetValue(10));
    EXPECT_EQ(edit->Value(), 10);
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(listener.lastId, 2);
    EXPECT_EQ(listener.lastValue, 10);

    EXPECT_EQ(u16string(edit->GetWktName()), u"Central_Meridian");
    EXPECT_EQ(u16string(fixed->GetEpsgName()), u"False easting");
    EXPECT_EQ(S(fixed->GetText(0)), u"False Easting (Meters)");
    CWideString name;
    EXPECT_TRUE(GetEpsgParameterName(5, name));
    EXPECT_EQ(S(name), u"Scale factor at natural origin");
    // Parameter 2 has a WKT name, as seen above, but no EPSG name, so the two lookups can differ
    // for one id.
    EXPECT_FALSE(GetEpsgParameterName(2, name));
    EXPECT_FALSE(GetEpsgParameterName(39, name));
    EXPECT_TRUE(GetWktParameterName(32000, name));
    EXPECT_EQ(S(name), u"Prime_Meridian");

    CMyUnkPtr<CProjParamValue> copy;
    ASSERT_TRUE(edit->Clone(copy, nullptr));
    EXPECT_TRUE(copy->IsEqual(*edit));
    // The listener would have vetoed -5, so success shows that the clone did not join the
    // original's list.
    EXPECT_TRUE(copy->SetValue(-5));  // in no list: no listener asked
    EXPECT_FALSE(copy->IsEqual(*edit));

    EXPECT_EQ(ThrownCode([&] { CreateProjParamValue(other, 39, 0, 0, nullptr); }), -9);
    // A third argument other than 0 or 1 is refused.
    EXPECT_EQ(ThrownCode([&] { CreateProjParamValue(other, 1, 2, 0, nullptr); }), -9);

    // Destroying a value unlinks it; the list's destructor unlinks the rest.
    edit.Reset();
    // The head was the destroyed value, so the list must step on to the next one instead of
    // keeping a dangling pointer.
    EXPECT_EQ(list.First(), fixed.Object());
}

TEST(DatumTest, KnownFreeAndRefused) {
    SDatumDescription d;
    // As with spheroids, case is ignored in the lookup and the table's spelling is what GetName
    // returns.
    d.name = u"d_wgs_1984";
    CreateSpheroidById(d.spheroid, 3);
    CMyUnkPtr<CDatum> datum;
    CreateDatumByName(datum, d, false);
    LONG code = -1;
    ASSERT_TRUE(datum->GetCode(code));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(S(datum->GetName()), u"D_WGS_1984");
    EXPECT_EQ(S(datum->GetEpsgName()), u"World Geodetic System 1984");
    EXPECT_EQ(S(datum->GetText(1)), u"WGS84");

    // A known name with another spheroid is refused, free datums or not.
    SDatumDescription wrong;
    wrong.name = u"D_North_American_1983";
    CreateSpheroidById(wrong.spheroid, 0);
    CMyUnkPtr<CDatum> out;
    // Passing true does not turn a known name into a free datum when its spheroid disagrees.
    EXPECT_EQ(ThrownCode([&] { CreateDatumByName(out, wrong, true); }), -9);

    SDatumDescription free;
    free.name = u"D_Somewhere";
    CreateSpheroidFromDescription(free.spheroid, Free(u"Somewhere", 6378000, 0.003), 1);
    // An unlisted name needs the last argument true; the same description succeeds on the next
    // call.
    EXPECT_EQ(ThrownCode([&] { CreateDatumByName(out, free, false); }), -9);
    CreateDatumByName(out, free, true);
    EXPECT_FALSE(out->GetCode(code));

    // The empty name is listed under row 5, whose names it never matches.
    SDatumDescription empty;
    CreateSpheroidById(empty.spheroid, 4);
    EXPECT_EQ(ThrownCode([&] { CreateDatumByName(out, empty, true); }), -9);
    SDatumDescription noSpheroid;
    noSpheroid.name = u"D_Nowhere";
    // A free datum still needs a spheroid, so a name alone is not enough.
    EXPECT_EQ(ThrownCode([&] { CreateDatumByName(out, noSpheroid, true); }), -9);
    EXPECT_EQ(ThrownCode([&] { CreateDatumByCode(out, 7); }), -9);
}

TEST(DatumTest, SpheroidEqualityAndClone) {
    CMyUnkPtr<CDatum> nad27;
    CreateDatumByCode(nad27, 0);
    CMyUnkPtr<CSpheroid> clarke, grs;
    CreateSpheroidById(clarke, 0);
    CreateSpheroidById(grs, 1);
    // A known datum accepts only the spheroid it already has. The call with the other one returns
    // false and changes nothing, as the check of the kept spheroid shows.
    EXPECT_TRUE(nad27->SetSpheroid(*clarke));
    EXPECT_FALSE(nad27->SetSpheroid(*grs));
    CMyUnkPtr<CSpheroid> kept;
    nad27->GetSpheroid(kept);
    EXPECT_TRUE(kept->IsId(0));

    SDatumDescription a, b;
    a.name = b.name = u"D_Free";
    CreateSpheroidFromDescription(a.spheroid, Free(u"s", 6378000, 0.003), 1);
    // Same names, but flattening 0.0031 against 0.003: the spheroid takes part in datum equality.
    CreateSpheroidFromDescription(b.spheroid, Free(u"s", 6378000, 0.0031), 1);
    CMyUnkPtr<CDatum> fa, fb;
    CreateDatumByName(fa, a, true);
    CreateDatumByName(fb, b, true);
    EXPECT_FALSE(fa->IsEqual(*fb));
    // A free datum does take a new spheroid, and sharing a's makes the two datums equal.
    EXPECT_TRUE(fb->SetSpheroid(*a.spheroid));
    EXPECT_TRUE(fa->IsEqual(*fb));

    CMyUnkPtr<CDatum> copy;
    CIMErrorInfo errors;
    ASSERT_TRUE(fa->Clone(copy, &errors));
    EXPECT_TRUE(copy->IsEqual(*fa));
    ASSERT_TRUE(nad27->Clone(copy, &errors));
    EXPECT_TRUE(copy->IsCode(0));
    EXPECT_TRUE(copy->IsEqual(*nad27));
}

TEST(DatumTest, FromProjectionText) {
    CCoordSys cs;
    ParsePrjText(u"GEOGCS['GCS_North_American_1927',DATUM['D_North_American_1927',SPHEROID['Clarke_1866',6378206.4,"
                 u"294.9786982]],PRIMEM['Greenwich',0],UNIT['Degree',0.0174532925199433]]",
                 cs);
    CMyUnkPtr<CDatum> datum;
    // Free datums are not allowed here, so the datum name and the spheroid must both match the
    // table's row 0.
    CreateDatumFromWkt(datum, cs, false);
    EXPECT_TRUE(datum->IsCode(0));
    CCoordSys empty;
    EXPECT_EQ(ThrownCode([&] { CreateDatumFromWkt(datum, empty, true); }), -9);
}
