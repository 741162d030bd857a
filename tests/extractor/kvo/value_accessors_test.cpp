// The value accessors of the written columns and the rows they read.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "extractor/dda/Fields.h"
#include "extractor/kvo/Rows.h"
#include "extractor/kvo/ValueAccessors.h"

namespace dda {
namespace {

using decore::gis_variant_t;
using decore::ValueKind;

// The result is a copy, so it outlives v. It is built from a bare pointer and so ends at the first
// zero character, which the embedded-zero case of the AssignText test relies on.
std::u16string Text(const gis_variant_t& v) { return v.GetString().w_str(); }

// Builds a line whose vertex i is (x0 + i, y0 + 2i) and whose part k begins at point k, so parts
// must not exceed points. Polyline(3, 10, 0, 0) has parts beginning at points 0, 1 and 2, the last
// taking the remaining eight points, and covers x 0..9 and y 0..18. Tests compute their expected
// extents from this rule.
decore::shp_t Polyline(int parts, int points, double x0, double y0, std::uint32_t type = 3) {
    decore::shp_t s;
    s.Create(type, points, parts, 0);
    for (int k = 0; k < parts; ++k) decore::StoreInt32(s.GetParts() + 4 * k, k);
    std::vector<double> xs(static_cast<std::size_t>(points)), ys(xs.size());
    for (int i = 0; i < points; ++i) {
        xs[static_cast<std::size_t>(i)] = x0 + i;
        ys[static_cast<std::size_t>(i)] = y0 + 2 * i;
    }
    s.SetPoints(xs.data(), ys.data());
    // The extent follows from the coordinates, so this has to come after SetPoints.
    s.RecomputeExtent();
    return s;
}

// A point shape is created with one point and no parts, which is why a lone point leaves the
// largest part count at 0.
decore::shp_t Point(double x, double y) {
    decore::shp_t s;
    s.Create(1, 1, 0, 0);
    s.SetPoints(&x, &y);
    return s;
}

// Attach takes over the reference that NewDDA returns instead of adding one, so the returned
// pointer is the only owner. Callers that pass Field(...).get() drop that owner at the end of the
// statement, and the receiver must hold a reference of its own.
DDAPtr<IDDAFieldEdit> Field(int type, int scale) {
    auto f = DDAPtr<IDDAFieldEdit>::Attach(NewDDA<DDAFieldBase>());
    f->SetType(type);
    f->SetScale(scale);
    return f;
}

// Adds nothing to its base: the feature test only needs an object whose reference count it can
// watch.
class IDDASymbolStub : public IDDASymbol {};

// 1970-01-01 + days, in milliseconds.
constexpr std::int64_t kDay = 86400000;

// Pins down the reading loop: Rewind, then GetValue and Next in turn. Next tells whether there was
// a value to step off, not whether another follows, so with three values the third Next is still
// true and only the fourth is false. A loop must therefore go by GetCount or by GetValue's result.
TEST(ValueAccessors, ReadingProtocol) {
    direct_variant_acc empty(nullptr, true);
    gis_variant_t out;
    EXPECT_EQ(empty.GetCount(), 0);
    empty.Rewind();
    EXPECT_FALSE(empty.GetValue(&out));
    EXPECT_FALSE(empty.Next());

    direct_variant_acc acc(nullptr, true);
    acc.Add(gis_variant_t::FromInt32(7));
    acc.AddNull();
    acc.Add(gis_variant_t::FromInt32(9));
    acc.Rewind();
    // The target starts with a text in it to show that GetValue replaces both the kind and the
    // content of what it is given.
    out = gis_variant_t::FromString(u"old text");
    ASSERT_TRUE(acc.GetValue(&out));
    EXPECT_EQ(out.Kind(), ValueKind::Int32);
    EXPECT_EQ(out.GetInt32(), 7);
    EXPECT_TRUE(acc.Next());
    ASSERT_TRUE(acc.GetValue(&out));
    // A null takes up a position like any other value: GetValue succeeds and yields an empty
    // value, while false is kept for positions past the end.
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(acc.Next());
    EXPECT_TRUE(acc.Next());
    EXPECT_FALSE(acc.GetValue(&out));
    EXPECT_FALSE(acc.Next());

    // The compressors' value records: the empty value reads as no value.
    kvodb_utils::CdfValue rec;
    acc.Rewind();
    acc.Next();
    ASSERT_TRUE(acc.GetValue(&rec));
    EXPECT_EQ(rec.kind, kvodb_utils::CdfValueKind::None);
}

// A compressor sees a text or a null in place as it would through a copy;
// other kinds are left to the copy.
TEST(ValueAccessors, ViewedValuesEqualTheCopiedRecords) {
    using kvodb_utils::CdfValueKind;
    // The scale of 2 matters for the double below: the accessor holds 2.5 as the text 2.50, so it
    // can be viewed like the stored texts.
    auto field = Field(kFieldDouble, 2);
    direct_variant_acc acc(field.get(), true);
    acc.Add(gis_variant_t::FromString(u"Main St"));
    acc.Add(gis_variant_t::FromString(u""));
    acc.AddNull();
    acc.Add(gis_variant_t::FromDouble(2.5));  // as text
    acc.Add(gis_variant_t::FromInt32(4));
    acc.Add(gis_variant_t::FromGuid(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}));
    // One entry for each value added above, in the same order. The null counts as viewable
    // although it has no characters; the whole number and the GUID do not.
    const bool viewed[] = {true, true, true, true, false, false};
    acc.Rewind();
    for (int i = 0; i < acc.GetCount(); ++i, acc.Next()) {
        SCOPED_TRACE(i);
        kvodb_utils::CdfValue rec;
        ASSERT_TRUE(acc.GetValue(&rec));
        // The outputs start with values that no viewable entry here should give, so a ViewValue
        // that returned true without setting the kind would be noticed.
        CdfValueKind kind = CdfValueKind::Int32;
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 7;
        ASSERT_EQ(acc.ViewValue(kind, data, size), viewed[i]);
        if (!viewed[i]) continue;
        EXPECT_EQ(kind, rec.kind);
        if (kind == CdfValueKind::None) continue;
        // Reached for the empty text as well: a view of no characters still has to give a usable
        // pointer, which is what tells it apart from a null.
        ASSERT_NE(data, nullptr);
        // ViewValue counts bytes, not characters: the seven characters of the first text come back
        // as size 14, and halving gives the length. No terminator is counted.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2), std::u16string(rec.text.w_str()));
    }
    CdfValueKind kind = CdfValueKind::None;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    EXPECT_FALSE(acc.ViewValue(kind, data, size));  // past the last
}

TEST(ValueAccessors, CountedFlagAndRelease) {
    // Created with new because the last Release destroys the object. It starts with one reference,
    // so AddRef gives 2, and nothing may touch acc after the Release that returns 0. The accessors
    // on the stack in the other tests are never released this way.
    auto* acc = new simple_variant_acc(nullptr, true);
    EXPECT_EQ(acc->AddRef(), 2);
    EXPECT_EQ(acc->Release(), 1);
    EXPECT_EQ(acc->Release(), 0);  // destroyed
}

// Both 2.5 and -0.125 are exact in binary, so at 0 and 2 decimals they are true ties, and they go
// to the even digit: 2 rather than 3, -0.12 rather than -0.13. A conversion rounding halves away
// from zero would fail here. Missing decimals are filled with zeros up to the scale.
TEST(ValueAccessors, DoublesBecomeTextWithTheFieldsDecimals) {
    struct Case {
        int scale;
        double value;
        const char16_t* text;
    } cases[] = {
        {3, 2.5, u"2.500"}, {0, 2.5, u"2"}, {2, -0.125, u"-0.12"}, {10, 1.0, u"1.0000000000"},
    };
    for (const Case& c : cases) {
        auto field = Field(kFieldDouble, c.scale);
        direct_variant_acc acc(field.get(), true);
        acc.Add(gis_variant_t::FromDouble(c.value));
        gis_variant_t out;
        acc.Rewind();
        ASSERT_TRUE(acc.GetValue(&out));
        ASSERT_EQ(out.Kind(), ValueKind::String);
        EXPECT_EQ(Text(out), c.text) << c.value;
    }
}

TEST(ValueAccessors, DoubleTextIgnoresADecimalCommaLocaleAndHasNoLengthLimit) {
    auto field = Field(kFieldDouble, 3);
    // setlocale returns a pointer that a later call may overwrite, so the name is copied into a
    // string before the locale is changed.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    // The locale may not be installed. The test then still runs under the old one, and the failure
    // message below says which of the two it was.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    direct_variant_acc acc(field.get(), true);
    acc.Add(gis_variant_t::FromDouble(2.5));
    acc.Add(gis_variant_t::FromDouble(1e60));
    // The comma locale is in force only while the values are added. It is put back before the
    // first ASSERT, because an ASSERT that fails leaves the test at once and would carry the
    // locale into the tests that follow.
    std::setlocale(LC_NUMERIC, old.c_str());
    gis_variant_t out;
    acc.Rewind();
    ASSERT_TRUE(acc.GetValue(&out));
    EXPECT_EQ(Text(out), u"2.500") << (comma ? "with" : "without") << " a comma locale";
    acc.Next();
    ASSERT_TRUE(acc.GetValue(&out));
    const std::u16string big = Text(out);
    // The double nearest to 1e60 lies slightly below it, so its whole part has 60 digits and not
    // 61.
    EXPECT_EQ(big.size(), 60u + 4u);  // 60 digits, point, 3 decimals
    EXPECT_EQ(big.substr(big.size() - 4), u".000");
}

// Day and month carry no leading zeros, and the time of day is dropped. The last case needs
// rounding down to the day: -1 millisecond belongs to day -1, whereas division that truncates
// towards zero would give day 0 and the text 1.1.1970. No field is passed, so the format does not
// depend on one.
TEST(ValueAccessors, DatesBecomeDayMonthYearText) {
    struct Case {
        std::int64_t millis;
        const char16_t* text;
    } cases[] = {
        {13945 * kDay, u"7.3.2008"},            // 7 March 2008
        {13945 * kDay + 3600000, u"7.3.2008"},  // later that day
        {0, u"1.1.1970"},
        {-1, u"31.12.1969"},
    };
    for (const Case& c : cases) {
        direct_variant_acc acc(nullptr, true);
        acc.Add(gis_variant_t::FromDateTime(c.millis));
        gis_variant_t out;
        acc.Rewind();
        ASSERT_TRUE(acc.GetValue(&out));
        EXPECT_EQ(Text(out), c.text) << c.millis;
    }
}

// The counts are the largest found in a single shape, not sums: shapes of 1, 10 and 4 points give
// 10. The extent is the union of all shapes, here with xmin and ymax from the point and xmax and
// ymin from the last line.
TEST(ValueAccessors, ShapeCountsAndExtent) {
    direct_variant_acc acc(nullptr, true);
    acc.Add(ShapeValue(Point(-5, 100)));
    EXPECT_EQ(acc.GetMaxPointCount(), 1);
    EXPECT_EQ(acc.GetMaxPartCount(), 0);
    acc.Add(ShapeValue(Polyline(3, 10, 0, 0)));  // x 0..9, y 0..18
    acc.Add(ShapeValue(Polyline(1, 4, 20, -3, 5)));  // x 20..23, y -3..3
    EXPECT_EQ(acc.GetMaxPartCount(), 3);
    EXPECT_EQ(acc.GetMaxPointCount(), 10);
    const CDoubleBox8& e = acc.GetExtent();
    EXPECT_DOUBLE_EQ(e.xmin, -5);
    EXPECT_DOUBLE_EQ(e.xmax, 23);
    EXPECT_DOUBLE_EQ(e.ymin, -3);
    EXPECT_DOUBLE_EQ(e.ymax, 100);

    kvodb_utils::CdfValue rec;
    acc.Rewind();
    acc.Next();
    ASSERT_TRUE(acc.GetValue(&rec));
    EXPECT_EQ(rec.kind, kvodb_utils::CdfValueKind::Shape);
    EXPECT_EQ(rec.shape.GetPointCount(), 10);

    // Clear drops the values and empties the extent, but the largest part and point counts carry
    // on over the blocks that follow.
    acc.Clear();
    EXPECT_EQ(acc.GetCount(), 0);
    EXPECT_EQ(acc.GetExtent().BaseKind(), CDoubleBox8::kEmpty);
    EXPECT_EQ(acc.GetMaxPartCount(), 3);
    EXPECT_EQ(acc.GetMaxPointCount(), 10);
}

// This accessor leaves a double as a double, where the direct one turns it into text. Its point
// count stays 0 even after a shape with five points, so the counts cannot be relied on here; the
// extent can, with xmax 1 + 4 = 5.
TEST(ValueAccessors, SimpleKeepsValuesAndTracksOnlyTheExtent) {
    simple_variant_acc acc(nullptr, true);
    acc.Add(gis_variant_t::FromDouble(2.5));
    acc.Add(ShapeValue(Polyline(2, 5, 1, 1)));
    EXPECT_EQ(acc.GetMaxPointCount(), 0);
    EXPECT_DOUBLE_EQ(acc.GetExtent().xmax, 5);
    gis_variant_t out;
    acc.Rewind();
    ASSERT_TRUE(acc.GetValue(&out));
    EXPECT_EQ(out.Kind(), ValueKind::Double);
}

// Shifts x by 1000, or gives nothing when asked to fail.
class ShiftReference : public IDDASpatialReference {
public:
    // When set, ProjectShape returns without touching its target, and that is how the accessor is
    // made to see a failed projection.
    bool fail = false;
    IDDAGeometry* ProjectGeometry(IDDAGeometry*) override { return nullptr; }
    void ProjectExtent(const CDoubleBox8*, IDDASpatialReference*, CDoubleBox8*) override {}
    void ProjectShape(decore::shp_t* from, IDDASpatialReference*, decore::shp_t* to) override {
        if (fail) return;
        const double x = decore::LoadDouble(from->GetPoint(0)) + 1000, y = decore::LoadDouble(from->GetPointY(0));
        *to = Point(x, y);
    }
    bool IsEqual(IDDASpatialReference* other) override { return other == this; }
};

TEST(ValueAccessors, ReprojectProjectsShapesAndFallsBackToAnEmptyShape) {
    auto* reference = NewDDA<ShiftReference>();
    {
        // The accessor takes one reference for each of its two spatial reference arguments, even
        // when both are the same object: 1 + 2 = 3. The inner block ends both accessors before the
        // count is checked to be back at 1.
        reproject_variant_acc acc(reference, reference, 0, nullptr, true);
        EXPECT_EQ(DDARefCount(reference), 3);
        acc.Add(ShapeValue(Point(1, 2)));
        acc.Add(gis_variant_t::FromInt32(4));
        // The extent is that of the projected shape, 1 + 1000, and it is already up to date after
        // Add.
        EXPECT_DOUBLE_EQ(acc.GetExtent().xmin, 1001);
        // Set between two Adds, so the first shape is projected and the third value is not. The
        // accessor below, named typed, meets only the failing case.
        static_cast<ShiftReference*>(reference)->fail = true;
        acc.Add(ShapeValue(Point(1, 2)));
        reproject_variant_acc typed(reference, reference, 1, nullptr, true);
        typed.Add(ShapeValue(Point(1, 2)));

        kvodb_utils::CdfValue rec;
        acc.Rewind();
        acc.Next();
        acc.Next();
        ASSERT_TRUE(acc.GetValue(&rec));
        // A shape that could not be projected is neither dropped nor turned into a null: it keeps
        // its position as an empty shape. Its type is the third constructor argument, 0 here and 1
        // for the other accessor.
        EXPECT_EQ(rec.shape.GetType(), 0u);
        typed.Rewind();
        ASSERT_TRUE(typed.GetValue(&rec));
        EXPECT_EQ(rec.shape.GetType(), 1u);
    }
    EXPECT_EQ(DDARefCount(reference), 1);
    reference->Release();
}

TEST(Rows, FeatureHoldsFieldsValuesAndSymbol) {
    auto fields = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
    fields->AddField(Field(kFieldInteger, 0).get());
    fields->AddField(Field(kFieldShape, 0).get());
    auto* feature = NewDDA<DDAFeatureBase>();
    EXPECT_EQ(feature->GetOID(), -1);
    EXPECT_EQ(feature->GetShapeFieldIndex(), -1);
    // Until SetFields has run there are no values, and GetValue answers with a null pointer.
    // Afterwards it gives one empty value for each field.
    EXPECT_EQ(feature->GetValue(0), nullptr);
    feature->SetFields(fields.get());
    ASSERT_NE(feature->GetValue(1), nullptr);
    EXPECT_TRUE(feature->GetValue(1)->IsEmpty());
    // The null flag is separate from the value: a fresh value is empty without being marked null,
    // and SetNull has to be called for that.
    EXPECT_FALSE(feature->IsNull(1));
    feature->SetNull(1, true);
    feature->SetValue(0, gis_variant_t::FromInt32(-2));
    feature->SetValue(0, gis_variant_t::FromString(u"x"));  // another kind replaces the value
    feature->SetOID(12);
    auto* symbol = NewDDA<IDDASymbolStub>();
    feature->SetSymbol(symbol);
    EXPECT_TRUE(feature->IsNull(1));
    EXPECT_EQ(Text(*feature->GetValue(0)), u"x");
    EXPECT_EQ(feature->GetOID(), 12);
    // GetFields hands out a counted reference, so it is attached and released by got. GetValue, by
    // contrast, returns a plain pointer into the feature, with nothing to release.
    auto got = DDAPtr<IDDAFields>::Attach(feature->GetFields());
    EXPECT_EQ(got.get(), static_cast<IDDAFields*>(fields.get()));
    // One reference is the test's and one the feature's. Releasing the feature has to give its own
    // back, which the count of 1 below confirms.
    EXPECT_EQ(DDARefCount(symbol), 2);
    feature->Release();
    EXPECT_EQ(DDARefCount(symbol), 1);
    symbol->Release();
}

// Add takes a reference of the buffer's own, and Next returns a further one that the caller must
// release, hence 2 and then 3 for the first row. Reading does not remove rows: Reset only moves
// the read position back to the start, and Clear is what lets the rows go.
TEST(Rows, BufferHandsOutRowsInOrderFromTheReadPosition) {
    RowCursorEdit buffer;
    auto* a = NewDDA<DDAFeatureBase>();
    auto* b = NewDDA<DDAFeatureBase>();
    buffer.Add(a);
    buffer.Add(b);
    EXPECT_EQ(DDARefCount(a), 2);
    auto first = DDAPtr<IDDARow>::Attach(buffer.Next());
    EXPECT_EQ(first.get(), static_cast<IDDARow*>(a));
    EXPECT_EQ(DDARefCount(a), 3);
    first.reset();
    EXPECT_EQ(DDAPtr<IDDARow>::Attach(buffer.Next()).get(), static_cast<IDDARow*>(b));
    EXPECT_EQ(buffer.Next(), nullptr);
    buffer.Reset();
    EXPECT_EQ(DDAPtr<IDDARow>::Attach(buffer.Next()).get(), static_cast<IDDARow*>(a));
    buffer.Clear();
    EXPECT_EQ(DDARefCount(a), 1);
    EXPECT_EQ(DDARefCount(b), 1);
    a->Release();
    b->Release();
}

// Texts of doubles and dates in the accessor's reused strings: across
// blocks, short after long and long after short, every value as made anew.
// Whole numbers take a shorter way to their text: it is the general
// conversion's text, signs of zeros and the largest exact values included.
TEST(ValueAccessors, WholeNumberTextEqualsTheGeneralConversion) {
    // 9007199254740991 is 2^53 - 1, the end of the range in which doubles represent whole numbers
    // without gaps. The values around and beyond it, the fractions and -0.0, whose text keeps its
    // minus sign, test where the shorter way has to stop or take care.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 5157.0, -42.0, 1e15, 9007199254740991.0, -9007199254740991.0,
                             9007199254740992.0, 1e20, 0.5, -0.5, 143.774, 2.5e-7, 1e300};
    for (double v : values) {
        for (int decimals : {0, 1, 5, 10, 40}) {
            // The longest text is 1e300 with 40 decimals: 301 digits, a point and 40 more make 342
            // characters, which fits.
            char reference[512];
            const auto r = std::to_chars(reference, reference + sizeof reference, v, std::chars_format::fixed, decimals);
            ASSERT_EQ(r.ec, std::errc());
            // to_chars writes no terminator, so the end of the text is r.ptr. Each char is widened
            // to one char16_t.
            std::u16string want(reference, r.ptr);
            EXPECT_EQ(std::u16string(FixedText(v, decimals).w_str()), want) << v << " with " << decimals;
        }
    }
}

// Stored and held texts are read where they are; values of other kinds and
// the accessor's own texts keep their places around them.
TEST(ValueAccessors, StoredTextsAreViewedInPlace) {
    using kvodb_utils::CdfValueKind;
    // UTF-16 characters with the low byte first. The accessor reads these bytes where they lie, so
    // both arrays have to outlive the reading of the block.
    const std::uint8_t main[] = {'M', 0, 'a', 0, 'i', 0, 'n', 0};
    const std::uint8_t wide[] = {0xE9, 0x00, 0x3B, 0x04};  // two characters beyond ASCII
    auto field = Field(kFieldDouble, 1);
    direct_variant_acc acc(field.get(), true);
    const gis_variant_t held = gis_variant_t::FromString(u"held text");
    // The second round fills the same accessor after Clear, so places that held one kind of value
    // in the first block must not show through in the next.
    for (int block = 0; block < 2; ++block) {
        SCOPED_TRACE(block);
        acc.Add(gis_variant_t::FromInt32(3));
        // The length is given in characters, not bytes: the eight bytes of main make four
        // characters.
        acc.AddStoredText(main, 4);
        acc.AddNull();
        acc.Add(gis_variant_t::FromDouble(2.25));
        acc.Add(gis_variant_t::FromString(u"kept"));
        acc.AddStoredText(wide, 2);
        acc.Add(gis_variant_t::FromInt32(8));
        acc.AddHeld(held);
        acc.AddHeld(gis_variant_t::FromInt32(5));
        acc.AddHeld(gis_variant_t::FromString(u""));
        // Null pointers mark the positions that hold no text. The double 2.25 appears as 2.2
        // because, with one decimal, an exact tie goes to the even digit.
        const char16_t* texts[] = {nullptr, u"Main", nullptr, u"2.2", u"kept", u"\u00E9\u043B", nullptr, u"held text", nullptr, u""};
        ASSERT_EQ(acc.GetCount(), 10);
        acc.Rewind();
        for (int i = 0; i < acc.GetCount(); ++i, acc.Next()) {
            SCOPED_TRACE(i);
            gis_variant_t out;
            ASSERT_TRUE(acc.GetValue(&out));
            kvodb_utils::CdfValue rec;
            ASSERT_TRUE(acc.GetValue(&rec));
            CdfValueKind kind = CdfValueKind::Int32;
            const std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            const bool viewed = acc.ViewValue(kind, data, size);
            if (!texts[i]) {
                EXPECT_NE(out.Kind(), ValueKind::String);
                continue;
            }
            ASSERT_EQ(out.Kind(), ValueKind::String);
            EXPECT_EQ(Text(out), texts[i]);
            ASSERT_EQ(rec.kind, CdfValueKind::WideString);
            EXPECT_EQ(std::u16string(rec.text.w_str()), texts[i]);
            ASSERT_TRUE(viewed);
            EXPECT_EQ(kind, CdfValueKind::WideString);
            // The text is put together byte by byte, since stored bytes need not be aligned for
            // char16_t. The bytes 0x3B, 0x04 give 0x3B | 0x04 << 8 = 0x043B.
            std::u16string seen;
            for (std::uint32_t k = 0; k < size; k += 2)
                seen.push_back(static_cast<char16_t>(data[k] | data[k + 1] << 8));
            EXPECT_EQ(seen, texts[i]);
            if (i == 1) {
                EXPECT_EQ(data, main);  // not copied
            }
            if (i == 7) {
                // Equal addresses show that a held text is viewed in the held value's own buffer,
                // as the stored text is in its array.
                EXPECT_EQ(data, reinterpret_cast<const std::uint8_t*>(held.GetString().w_str()));
            }
        }
        acc.Clear();
        EXPECT_EQ(acc.GetCount(), 0);
    }
}

// Values added in a run, with nulls, empty texts, a text made empty after
// having characters, doubles and shapes among the texts, give what adding
// each one in turn gives, for runs shorter and longer than the look-ahead.
TEST(ValueAccessors, HeldValuesInARunEqualHeldOneByOne) {
    // The pool is filled completely before pointers into it are taken below; growing it after that
    // could move the values and leave the pointers dangling.
    std::vector<gis_variant_t> pool;
    for (int i = 0; i < 40; ++i) {
        switch (i % 6) {
            case 0: pool.push_back(gis_variant_t::FromString(std::u16string(1 + i % 7, static_cast<char16_t>(u'a' + i)).c_str())); break;
            case 1: pool.push_back(gis_variant_t::FromString(u"")); break;
            case 2: pool.push_back(gis_variant_t::FromInt32(i)); break;
            case 3: pool.push_back(gis_variant_t::FromDouble(i + 0.25)); break;
            case 4: pool.push_back(ShapeValue(decore::shp_t())); break;
            default: {
                // Gives an empty text that once had characters, which may be laid out differently
                // from one made empty from the start, as in case 1. Both must read the same.
                gis_variant_t v = gis_variant_t::FromString(u"gone");
                AssignText(v, u"", 0);
                pool.push_back(v);
            }
        }
    }
    auto field = Field(kFieldDouble, 2);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{9}, std::size_t{40}}) {
        SCOPED_TRACE(n);
        std::vector<const gis_variant_t*> values;
        // Every fifth entry is a null pointer, which AddHeldValues takes as a null. For n = 5 the
        // run is the first four pool values and one null; the shapes at 10, 16, 22 and 28 come in
        // only with n = 40.
        for (std::size_t k = 0; k < n; ++k) values.push_back(k % 5 == 4 ? nullptr : &pool[k]);
        direct_variant_acc run(field.get(), true), each(field.get(), true);
        run.AddHeldValues(values.data(), values.size());
        for (const gis_variant_t* v : values) {
            if (v) each.AddHeld(*v);
            else each.AddNull();
        }
        ASSERT_EQ(run.GetCount(), each.GetCount());
        run.Rewind();
        each.Rewind();
        for (int i = 0; i < run.GetCount(); ++i, run.Next(), each.Next()) {
            SCOPED_TRACE(i);
            gis_variant_t a, b;
            ASSERT_TRUE(run.GetValue(&a));
            ASSERT_TRUE(each.GetValue(&b));
            ASSERT_EQ(a.Kind(), b.Kind());
            if (a.Kind() == ValueKind::String) {
                EXPECT_EQ(Text(a), Text(b));
            }
            // Both sides start from the same kind and size, so these can still be compared when
            // neither accessor offers a view.
            kvodb_utils::CdfValueKind ka = kvodb_utils::CdfValueKind::Int32, kb = ka;
            const std::uint8_t *da = nullptr, *db = nullptr;
            std::uint32_t sa = 0, sb = 0;
            ASSERT_EQ(run.ViewValue(ka, da, sa), each.ViewValue(kb, db, sb));
            EXPECT_EQ(ka, kb);
            EXPECT_EQ(sa, sb);
        }
    }
}

TEST(ValueAccessors, ReusedTextsAcrossBlocksEqualFreshOnes) {
    auto field = Field(kFieldDouble, 3);
    direct_variant_acc acc(field.get(), true);
    // Each column is one place in the accessor over three blocks. The first goes from 1e300, 305
    // characters at three decimals, to 7.000 and back to a long text, so both leftover characters
    // and a string too short would show.
    const double values[][3] = {{1e300, 2.5, -0.125}, {7, 1e-3, 123456789.25}, {-1e200, 0, 3.75}};
    for (const auto& block : values) {
        for (double v : block) acc.Add(gis_variant_t::FromDouble(v));
        acc.Add(gis_variant_t::FromDateTime(400 * kDay));
        // Takes out the block's first value for the check after Clear. Doing so moves the read
        // position, so the loop below needs its own Rewind.
        const gis_variant_t kept = [&] {
            acc.Rewind();
            gis_variant_t first;
            acc.GetValue(&first);
            return first;
        }();
        acc.Rewind();
        for (double v : block) {
            gis_variant_t out;
            ASSERT_TRUE(acc.GetValue(&out));
            EXPECT_EQ(Text(out), std::u16string(FixedText(v, 3).w_str()));
            ASSERT_TRUE(acc.Next());
        }
        gis_variant_t date;
        ASSERT_TRUE(acc.GetValue(&date));
        EXPECT_EQ(Text(date), std::u16string(DateText(400 * kDay).w_str()));
        acc.Clear();
        // A value taken out keeps its text when the next block reuses the string.
        acc.Add(gis_variant_t::FromDouble(9));
        EXPECT_EQ(Text(kept), std::u16string(FixedText(block[0], 3).w_str()));
        acc.Clear();
    }
}

TEST(ValueAccessors, AssignTextReusesOnlyWhatNoOneElseHolds) {
    gis_variant_t v = gis_variant_t::FromInt32(4);
    const std::u16string long1(300, u'x'), short1 = u"ab";
    AssignText(v, long1.data(), long1.size());
    EXPECT_EQ(Text(v), long1);
    // From here the long text has two holders. The next AssignText must give v a text of its own
    // and not write into the shared one, or copy would change too.
    const gis_variant_t copy = v;
    AssignText(v, short1.data(), short1.size());
    EXPECT_EQ(Text(v), short1);
    EXPECT_EQ(Text(copy), long1);
    // The length of 3 reaches past the zero, but a text read through its pointer ends there, so
    // only the first character is seen.
    const char16_t withZero[] = {u'a', 0, u'b'};
    AssignText(v, withZero, 3);
    EXPECT_EQ(Text(v), u"a");
    // A null pointer is accepted with length 0 and gives an empty text, not an empty value.
    AssignText(v, nullptr, 0);
    EXPECT_EQ(Text(v), u"");
}

// Whole numbers and doubles set over values of every kind a slot may hold
// give the value a fresh one is; a copy made before keeps its own.
TEST(ValueAccessors, AssignedNumbersEqualFreshValues) {
    const gis_variant_t before[] = {gis_variant_t(), gis_variant_t::FromInt32(-4), gis_variant_t::FromDouble(0.5),
                                    gis_variant_t::FromInt16(3), gis_variant_t::FromString(u"text"),
                                    ShapeValue(Polyline(1, 2, 0, 0))};
    for (const gis_variant_t& b : before) {
        SCOPED_TRACE(static_cast<int>(b.Kind()));
        gis_variant_t v = b;
        // v, copy and b may share one text or shape block at this point. Setting a number over v
        // must let go of that share without disturbing the other holders.
        const gis_variant_t copy = v;
        AssignInt32(v, 2147483647);
        EXPECT_EQ(gis_variant_t::Compare(v, gis_variant_t::FromInt32(2147483647)), 0);
        EXPECT_EQ(gis_variant_t::Compare(copy, b), 0);
        AssignInt32(v, -7);
        EXPECT_EQ(gis_variant_t::Compare(v, gis_variant_t::FromInt32(-7)), 0);
        gis_variant_t w = b;
        AssignDouble(w, -0.0);
        ASSERT_EQ(w.Kind(), ValueKind::Double);
        // -0.0 compares equal to 0.0, so only the sign bit can show that the value was stored
        // unchanged.
        EXPECT_TRUE(std::signbit(w.GetDouble()));
        AssignDouble(w, 143.774);
        EXPECT_EQ(gis_variant_t::Compare(w, gis_variant_t::FromDouble(143.774)), 0);
    }
}

// Pooled features: a row with fewer fields after one with more, long texts
// after short ones; each row's values as set, none left from an earlier row.
TEST(ValueAccessors, PooledFeaturesStartEachRowAnew) {
    // The pool is held by a shared_ptr because features still in use keep it alive: the test gives
    // up its own share at the end and goes on using one.
    auto pool = std::make_shared<FeaturePool>();
    auto wide = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
    auto narrow = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
    for (int i = 0; i < 3; ++i) wide->AddField(Field(kFieldString, 0).get());
    narrow->AddField(Field(kFieldString, 0).get());
    const std::u16string texts[] = {u"a", std::u16string(500, u'q'), u"bc"};
    DDAPtr<DDAFeatureBase> held;
    for (int round = 0; round < 3; ++round) {
        auto f = DDAPtr<DDAFeatureBase>::Attach(pool->Take(wide.get()));
        for (int i = 0; i < 3; ++i) {
            // The texts rotate by one each round, so a given field gets lengths 1, 500 and 2 in
            // turn, and a text left from an earlier row would differ from the expected one.
            const std::u16string& t = texts[static_cast<std::size_t>((i + round) % 3)];
            AssignText(*f->GetValue(i), t.data(), t.size());
        }
        // These three settings must be gone from the next feature taken. Marking a value null does
        // not erase it, as the text of field 2 is still read below.
        f->SetNull(2, true);
        f->SetOID(round);
        f->SetShapeFieldIndex(1);
        // A second reference keeps this feature out through the reset below, so its values must
        // survive everything later rounds do with the pool.
        if (round == 0) held = f;  // kept out of the pool
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(*f->GetValue(i)), texts[static_cast<std::size_t>((i + round) % 3)]);
        f.reset();
        auto g = DDAPtr<DDAFeatureBase>::Attach(pool->Take(narrow.get()));
        EXPECT_FALSE(g->IsNull(0));
        EXPECT_EQ(g->GetOID(), -1);
        EXPECT_EQ(g->GetShapeFieldIndex(), -1);
        // The narrow row has one field. Index 1 must give a null pointer even if the feature
        // served a row of three fields before.
        EXPECT_EQ(g->GetValue(1), nullptr);
        AssignText(*g->GetValue(0), texts[1].data(), texts[1].size());
        EXPECT_EQ(Text(*g->GetValue(0)), texts[1]);
    }
    pool.reset();  // the features out keep it
    EXPECT_EQ(Text(*held->GetValue(1)), texts[1]);
    EXPECT_EQ(held->GetOID(), 0);
}

// A pooled feature's texts serve its next row: written over in place when
// no one else holds them, left to a consumer's copy otherwise. Its shapes
// are let go with the last reference.
TEST(ValueAccessors, PooledFeaturesReuseTheTextsNoOneElseHolds) {
    auto pool = std::make_shared<FeaturePool>();
    auto fields = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
    for (int i = 0; i < 2; ++i) fields->AddField(Field(kFieldString, 0).get());
    fields->AddField(Field(kFieldShape, 0).get());
    // The lengths matter: 30 characters fit into the buffer made for 40, while 60 do not and need
    // a new one.
    const std::u16string first(40, u'a'), second(30, u'b'), third(60, u'c');
    auto f = DDAPtr<DDAFeatureBase>::Attach(pool->Take(fields.get()));
    AssignText(*f->GetValue(0), first.data(), first.size());
    AssignText(*f->GetValue(1), first.data(), first.size());
    *f->GetValue(2) = ShapeValue(Polyline(1, 3, 0, 0));
    // This copy shares the text of field 1, so that text may not be overwritten, unlike the one of
    // field 0, whose buffer address is noted next.
    const gis_variant_t kept = *f->GetValue(1);  // a consumer's copy
    const char16_t* buffer = f->GetValue(0)->GetString().w_str();
    f.reset();
    auto g = DDAPtr<DDAFeatureBase>::Attach(pool->Take(fields.get()));
    // The small shape no one else holds stays for the next row's shape.
    EXPECT_EQ(g->GetValue(2)->Kind(), ValueKind::Shape);
    AssignText(*g->GetValue(0), second.data(), second.size());
    AssignText(*g->GetValue(1), second.data(), second.size());
    EXPECT_EQ(Text(*g->GetValue(0)), second);
    // The same address as before the release proves both that the pool gave the feature back and
    // that the shorter text was written into the old buffer.
    EXPECT_EQ(g->GetValue(0)->GetString().w_str(), buffer);
    EXPECT_EQ(Text(*g->GetValue(1)), second);
    EXPECT_EQ(Text(kept), first);
    // A longer text than the buffer holds, and an empty one.
    AssignText(*g->GetValue(0), third.data(), third.size());
    AssignText(*g->GetValue(1), nullptr, 0);
    EXPECT_EQ(Text(*g->GetValue(0)), third);
    EXPECT_EQ(Text(*g->GetValue(1)), u"");
}

// A released feature lets go of exactly the values that hold blocks others
// share: shapes a consumer shares and bytes go, texts and plain values stay
// for the next row.
TEST(ValueAccessors, PooledFeaturesLetGoOfShapesAndBytesOnly) {
    auto pool = std::make_shared<FeaturePool>();
    auto fields = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
    for (int i = 0; i < 5; ++i) fields->AddField(Field(kFieldString, 0).get());
    auto f = DDAPtr<DDAFeatureBase>::Attach(pool->Take(fields.get()));
    AssignText(*f->GetValue(0), u"text", 4);
    *f->GetValue(1) = gis_variant_t::FromInt32(7);
    *f->GetValue(2) = gis_variant_t::FromDouble(2.5);
    *f->GetValue(3) = ShapeValue(Polyline(1, 3, 0, 0));
    gis_variant_t carrier;
    // The block is built by hand inside the carrier's payload for Convert to read, so it also has
    // to be destroyed by hand, after Convert is done with it.
    auto* bytes = new (carrier.Payload()) decore::block_t("abc", 3);
    f->GetValue(4)->Convert(ValueKind::Bytes, carrier);
    bytes->~block_t();
    // This copy is what makes the shape shared and so forces the feature to let go of it; a small
    // shape held by the feature alone would stay.
    const gis_variant_t shape = *f->GetValue(3);  // a consumer's copy stays whole
    f.reset();
    auto g = DDAPtr<DDAFeatureBase>::Attach(pool->Take(fields.get()));
    const ValueKind want[] = {ValueKind::String, ValueKind::Int32, ValueKind::Double, ValueKind::None, ValueKind::None};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g->GetValue(i)->Kind(), want[i]) << i;
    EXPECT_EQ(Text(*g->GetValue(0)), u"text");
    EXPECT_EQ(g->GetValue(1)->GetInt32(), 7);
    ASSERT_EQ(shape.Kind(), ValueKind::Shape);
    // ShapeSlot takes a value it may change, hence the cast; here it is only read, to show that
    // the consumer's shape is still whole.
    EXPECT_EQ(ShapeSlot(const_cast<gis_variant_t&>(shape)).GetPointCount(), 3);
}

// A released feature keeps a small shape whose block it alone holds: the
// next row taking it writes its shape into that storage. A shape a
// consumer still shares, or a large one, goes.
TEST(ValueAccessors, PooledFeaturesKeepSmallShapesNoOneElseHolds) {
    auto pool = std::make_shared<FeaturePool>();
    auto fields = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
    for (int i = 0; i < 3; ++i) fields->AddField(Field(kFieldShape, 0).get());
    auto f = DDAPtr<DDAFeatureBase>::Attach(pool->Take(fields.get()));
    ShapeSlot(*f->GetValue(0)) = Polyline(1, 3, 0, 0);
    // A point takes 16 bytes for its two doubles, so one point more than the limit divided by 16
    // exceeds it by the coordinates alone. For a limit of 1600 that would be 101 points, or 1616
    // bytes.
    const int large = static_cast<int>(DDAFeatureBase::kKeptShapeBytes / 16) + 1;
    ShapeSlot(*f->GetValue(1)) = Polyline(1, large, 0, 0);
    ASSERT_GT(ShapeSlot(*f->GetValue(1)).GetCapacity(), DDAFeatureBase::kKeptShapeBytes);
    ShapeSlot(*f->GetValue(2)) = Polyline(1, 2, 5, 5);
    // Field 2 holds a shape as small as the kept one; only this second holder makes the feature
    // drop it.
    const gis_variant_t shared = *f->GetValue(2);  // a consumer's copy
    const BYTE* kept = ShapeSlot(*f->GetValue(0)).GetData();
    f.reset();
    auto g = DDAPtr<DDAFeatureBase>::Attach(pool->Take(fields.get()));
    ASSERT_EQ(g->GetValue(0)->Kind(), ValueKind::Shape);
    decore::shp_t& slot = ShapeSlot(*g->GetValue(0));
    EXPECT_EQ(slot.GetData(), kept);
    EXPECT_EQ(g->GetValue(1)->Kind(), ValueKind::None);
    EXPECT_EQ(g->GetValue(2)->Kind(), ValueKind::None);
    EXPECT_EQ(ShapeSlot(const_cast<gis_variant_t&>(shared)).GetPointCount(), 2);
    // The next row's shape, no larger, is written where the last one was.
    const decore::shp_t next = Polyline(1, 2, 7, 7);
    // The slot must have the new size before the bytes are copied in, and CommitWrite follows once
    // they are all there. Two points need less room than the three held before, so the storage
    // need not move.
    slot.Resize(next.GetSize());
    std::copy(next.GetData(), next.GetData() + next.GetSize(), slot.GetWritableData());
    slot.CommitWrite();
    EXPECT_EQ(slot.GetData(), kept);
    EXPECT_TRUE(slot == next);
}

}  // namespace
}  // namespace dda
