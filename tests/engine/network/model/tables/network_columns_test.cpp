// Network table columns: coded shapes into real coordinates, values into
// groups, shapes into lengths, the reuse of output objects, and the columns
// a field section defines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/coordsys/systems/Distance.h"
#include "engine/network/model/tables/NetworkColumns.h"
#include "platform/mfc/exceptions.h"

namespace {

CFieldValuePtr CodedShape(std::vector<CIntPoint> points, std::vector<LONG> parts = {}) {
    // The parts are point counts, not start indexes: {1, 2} splits three points into one and two.
    // Left out, they become a single part holding all points.
    if (parts.empty()) parts = {static_cast<LONG>(points.size())};
    CMyUnkPtr<CIntPolyline> shape;
    CreateCounted<CIntPolyline>(shape)->SetGeometry(false, static_cast<LONG>(parts.size()), parts.data(), points.data());
    CFieldValuePtr value;
    CreateCountedValue<CIntGeometryFieldValue>(value)->SetHandle(shape);
    return value;
}

CFieldValuePtr Geometry(LONG kind, std::vector<CDoublePoint> points, std::vector<LONG> parts) {
    // The handle owns the geometry and g is a plain pointer into it. Counts are set before the
    // contents they make room for: the point count before the points, the part count before each
    // part's own count.
    CMyUnkPtr<CGeometrySource> handle;
    auto* g = CreateCounted<CCountedPolyGeometry>(handle);
    g->SetKind(kind);
    g->SetPointCount(static_cast<LONG>(points.size()));
    g->SetPoints(0, points.data(), static_cast<LONG>(points.size()));
    g->SetPartCount(static_cast<LONG>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) g->SetPartPointCount(static_cast<LONG>(i), parts[i]);
    CFieldValuePtr value;
    CreateCountedValue<CGeometryFieldValue>(value)->SetHandle(handle);
    return value;
}

// The caller names the value class and the number type is deduced, as in
// Number<CIntFieldValue>(3). The plain Number below is a separate overload that reads a value
// back.
template <class V, class T>
CFieldValuePtr Number(T n) {
    CFieldValuePtr value;
    CreateCountedValue<V>(value)->SetValue(n);
    return value;
}

CFieldValuePtr Text(const char16_t* text) {
    CFieldValuePtr value;
    CreateCountedValue<CStringFieldValue>(value)->SetFromText(text, 0);
    return value;
}

// Returns a copy, because the point data belongs to a geometry that may be released when g goes
// out of scope. The cast is unchecked, so the value must be a geometry value.
std::vector<CDoublePoint> Points(const CFieldValuePtr& value) {
    CMyUnkPtr<CGeometrySource> g;
    EXPECT_TRUE(static_cast<const CGeometryFieldValue&>(*value).GetHandle(g));
    LONG n = 0;
    g->GetPointCount(n);
    return std::vector<CDoublePoint>(g->GetPointData(), g->GetPointData() + n);
}

double Number(const CFieldValuePtr& value) {
    // Type code 0 is a double; any other code is read as an integer value without a check, so this
    // suits only the numbers these columns give.
    if (value->GetTypeCode() == 0) return static_cast<const CDoubleFieldValue&>(*value).GetValue();
    return static_cast<const CIntFieldValue&>(*value).GetValue();
}

TEST(NetworkColumns, ShapeColumnGivesRealCoordinates) {
    CShapeColumn column;
    CFieldValuePtr out;
    EXPECT_FALSE(column.ConvertValue(CodedShape({{10, 20}}), out));  // before Init
    column.Init({5, true, 0.5, 100, 200});
    // Each coordinate becomes origin + scale * coded value: (10, 20) gives 100 + 5 = 105 and 200 +
    // 10 = 210, and (-4, 6) gives 98 and 203.
    ASSERT_TRUE(column.ConvertValue(CodedShape({{10, 20}, {0, 0}, {-4, 6}}, {1, 2}), out));
    ASSERT_EQ(out->GetTypeCode(), 4);
    const std::vector<CDoublePoint> p = Points(out);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].x, 105);
    EXPECT_EQ(p[0].y, 210);
    EXPECT_EQ(p[1].x, 100);
    EXPECT_EQ(p[2].x, 98);
    EXPECT_EQ(p[2].y, 203);
    CMyUnkPtr<CGeometrySource> g;
    static_cast<const CGeometryFieldValue&>(*out).GetHandle(g);
    LONG n = 0;
    EXPECT_EQ(g->GetPartCount(), 2);
    EXPECT_TRUE(g->GetPartPointCount(1, n));
    EXPECT_EQ(n, 2);
    // The column reports its output as kind 7 without a scale, because the coordinates are already
    // real; a reader that applied 0.5 again would get wrong places.
    EXPECT_EQ(column.ValueCoding().kind, 7);
    EXPECT_FALSE(column.ValueCoding().hasScale);
    EXPECT_EQ(column.ValueCoding().shapeType, 0);

    CFieldValuePtr null;
    CreateCountedValue<CIntGeometryFieldValue>(null);
    ASSERT_TRUE(column.ConvertValue(null, out));  // a null shape is a null value
    EXPECT_TRUE(out->IsNull());
    EXPECT_FALSE(column.ConvertValue(Number<CIntFieldValue>(3), out));  // another class
    CShapeColumn none;
    bool refused = false;
    try {
        none.Init({2});
    } catch (CNotSupportedException* e) {
        // Class-library exceptions are caught by pointer and released with their own Delete.
        e->Delete();
        refused = true;
    }
    EXPECT_TRUE(refused);
}

TEST(NetworkColumns, ShapeColumnCopiesGeometriesWithTheirParts) {
    CShapeColumn unscaled;
    unscaled.Init({7, false});
    const CFieldValuePtr in = Geometry(2, {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}, {5, 6}}, {4, 2});
    CFieldValuePtr out;
    ASSERT_TRUE(unscaled.ConvertValue(in, out));
    EXPECT_EQ(unscaled.Scale(), 1.0);
    CMyUnkPtr<CGeometrySource> a, b;
    static_cast<const CGeometryFieldValue&>(*in).GetHandle(a);
    static_cast<const CGeometryFieldValue&>(*out).GetHandle(b);
    // Even with a scale of 1 the output is a geometry of its own, so later changes to it cannot
    // reach the source's value.
    EXPECT_NE(a.Object(), b.Object());
    EXPECT_EQ(b->GetKind(), 2);
    ASSERT_EQ(b->GetPartCount(), 2);
    LONG n0 = 0, n1 = 0;
    b->GetPartPointCount(0, n0);
    b->GetPartPointCount(1, n1);
    EXPECT_EQ(n0, 4);
    EXPECT_EQ(n1, 2);
    EXPECT_EQ(Points(out)[3].x, 5);

    CShapeColumn scaled;
    scaled.Init({7, true, 0.25});
    ASSERT_TRUE(scaled.ConvertValue(in, out));
    // Point 4 is (6, 5), and 6 * 0.25 = 1.5.
    EXPECT_EQ(Points(out)[4].x, 1.5);  // scale only, no origin
    // The kind given to Init decides the input class: set up with 7 the column takes geometries
    // and refuses coded shapes, which kind 5 accepts.
    EXPECT_FALSE(scaled.ConvertValue(CodedShape({{1, 1}}), out));
}

TEST(NetworkColumns, ConvertedValuesKeptByTheCallerAreNotOverwritten) {
    CShapeColumn column;
    column.Init({5, true, 1, 0, 0});
    std::vector<CFieldValuePtr> kept(6);
    // The column reuses its output objects, but must skip those the caller still holds.
    // Overwriting one would make an earlier point, say (0, 0), read as a later one.
    for (LONG i = 0; i < 6; ++i) ASSERT_TRUE(column.ConvertValue(CodedShape({{i, i}}), kept[i]));
    for (LONG i = 0; i < 6; ++i) EXPECT_EQ(Points(kept[i])[0].x, i);
    // A geometry taken out of a released value stays as it was.
    CMyUnkPtr<CGeometrySource> geometry;
    static_cast<const CGeometryFieldValue&>(*kept[0]).GetHandle(geometry);
    // Kept as a bare address for comparison only; holding a counted pointer would stop the value
    // from being reused.
    const CFieldValue* first = kept[0].Object();
    kept[0].Reset();
    CFieldValuePtr next;
    ASSERT_TRUE(column.ConvertValue(CodedShape({{9, 9}}), next));
    EXPECT_EQ(next.Object(), first);  // the released value is reused
    // The value object was free, but its geometry was still held here. So the column had to give
    // the reused value another geometry: this one still reads 0 while the new one reads 9.
    EXPECT_EQ(geometry->GetPointData()[0].x, 0);
    EXPECT_EQ(Points(next)[0].x, 9);

    CMyUnkPtr<CGroupTextList> groups;
    CreateCounted<CGroupTextList>(groups)->Append(u"0..100");
    CGroupColumn group;
    group.Init(groups);
    std::vector<CFieldValuePtr> values(6);
    for (auto& v : values) ASSERT_TRUE(group.ConvertValue(Number<CIntFieldValue>(5), v));
    const CFieldValue* reused = values[0].Object();
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_NE(values[i].Object(), values[0].Object());
    values[0].Reset();
    CFieldValuePtr again;
    // With its value released, the group column too hands out the same object again, now for 7.
    ASSERT_TRUE(group.ConvertValue(Number<CIntFieldValue>(7), again));
    EXPECT_EQ(again.Object(), reused);

    CObjectCache<CFieldValue> cache;
    cache.Add(Number<CIntFieldValue>(1));
    EXPECT_EQ(cache.GetCount(), 0u);  // limit 0 keeps nothing
}

TEST(NetworkColumns, GroupColumnNumbersTheGroupAValueFallsInto) {
    CMyUnkPtr<CGroupTextList> groups;
    auto* list = CreateCounted<CGroupTextList>(groups);
    list->Append(u"1..10");
    list->Append(u"11..20,25");
    list->Append(u"30..40");
    CGroupColumn column;
    // Groups count from 0 in the order appended, and a text may join ranges and single numbers: 25
    // falls into "11..20,25", group 1. Both ends belong to a range, so 40 is in group 2. The
    // number 22 is in no group and gets 0, the same as the first group, not a null.
    column.Init(groups);
    const struct {
        CFieldValuePtr in;
        double group;
    } cases[] = {
        {Number<CIntFieldValue>(15), 1}, {Number<CIntFieldValue>(25), 1}, {Number<CDoubleFieldValue>(35.5), 2},
        {Number<CIntFieldValue>(3), 0},  {Number<CIntFieldValue>(22), 0}, {Number<CKind5FieldValue>(40u), 2},
    };
    for (const auto& c : cases) {
        CFieldValuePtr out;
        ASSERT_TRUE(column.ConvertValue(c.in, out));
        EXPECT_FALSE(out->IsNull());
        EXPECT_EQ(Number(out), c.group);
    }
}

TEST(NetworkColumns, LengthColumnMeasuresTheFirstPart) {
    CLengthColumn column;
    // Without a calculator the length is the plain distance in the plane: 5 from (0, 0) to (3, 4),
    // then 6 to (3, 10), and 11 * 0.001 = 0.011.
    column.Init({}, 1, 0, 0, 0.001);
    CFieldValuePtr out;
    ASSERT_TRUE(column.ConvertValue(CodedShape({{0, 0}, {3, 4}, {3, 10}}), out));
    EXPECT_DOUBLE_EQ(Number(out), 0.011);
    ASSERT_TRUE(column.ConvertValue(CodedShape({{0, 0}, {3, 4}, {3, 10}, {50, 50}}, {3, 1}), out));
    EXPECT_DOUBLE_EQ(Number(out), 0.011);  // only the first part
    ASSERT_TRUE(column.ConvertValue(CodedShape({{7, 7}}), out));
    EXPECT_EQ(Number(out), 0.0);
    EXPECT_FALSE(column.ConvertValue(Text(u"12"), out));
    CFieldValuePtr null;
    CreateCountedValue<CIntGeometryFieldValue>(null);
    // Unlike the shape column, which turns a null shape into a null value, this one refuses it.
    EXPECT_FALSE(column.ConvertValue(null, out));

    CLengthColumn doubled;
    doubled.Init({}, 2, 100, 0, 2);
    ASSERT_TRUE(doubled.ConvertValue(Number<CIntFieldValue>(250), out));
    // A number is taken as a length already and just multiplied by the factor: 250 * 2. The scale
    // of 2 and the origin of 100 apply to shapes.
    EXPECT_EQ(Number(out), 500.0);
    ASSERT_TRUE(doubled.ConvertValue(Geometry(1, {{0, 0}, {0, 5}}, {2}), out));
    EXPECT_EQ(Number(out), 20.0);  // 5 scaled by 2, then factor 2
}

// A field section as a key map.
struct Section {
    std::map<std::u16string, std::u16string> keys;
    // An absent key returns false and leaves out as it was, which is how a missing key is told
    // apart from an empty one.
    bool operator()(const std::u16string& key, std::u16string& out) const {
        auto it = keys.find(key);
        if (it == keys.end()) return false;
        out = it->second;
        return true;
    }
};

TEST(NetworkColumns, FieldSectionDefinesDirectGroupAndLengthColumns) {
    const std::vector<SSourceFieldInfo> fields = {
        {u"Name", {}}, {u"Class", {}}, {u"SHAPE", {5, true, 0.5, 100, 200}}};
    // The letter before the field name picks the column's type. Letter and field name match in any
    // case, as "d name" finds Name. A group column also reads keys that start with its own name,
    // such as KindGroupsNum and KindGroup1.
    Section section{{{u"Street", u"d name"},
                     {u"Geom", u"D shape"},
                     {u"Kind", u"G Class"},
                     {u"KindGroupsNum", u"2"},
                     {u"KindGroup1", u"1..3"},
                     {u"KindGroup2", u"4..9"},
                     {u"Empty", u"g class"},
                     {u"EmptyGroupsNum", u"0"},
                     {u"Len", u"EL SHAPE 0.001"},
                     {u"Plain", u"L shape"},
                     {u"Bad", u"X name"},
                     {u"Missing", u"D nothing"},
                     {u"NoGroups", u"G class"}}};
    CMyUnkPtr<CDistanceCalcI> none;
    const SSectionColumn street = DefineSectionColumn(u"Street", section, fields, none, none);
    EXPECT_EQ(street.sourceField, 0);
    CFieldValuePtr out;
    const CFieldValuePtr name = Text(u"Adlergestell");
    ASSERT_TRUE(street.column->ConvertValue(name, out));
    // For a field without a shape coding, D passes the very same value object through, with no
    // copy.
    EXPECT_EQ(out.Object(), name.Object());

    const SSectionColumn geom = DefineSectionColumn(u"Geom", section, fields, none, none);
    EXPECT_EQ(geom.sourceField, 2);
    ASSERT_TRUE(geom.column->ConvertValue(CodedShape({{10, 20}}), out));
    EXPECT_EQ(Points(out)[0].x, 105);
    EXPECT_EQ(Points(out)[0].y, 210);

    const SSectionColumn kind = DefineSectionColumn(u"Kind", section, fields, none, none);
    EXPECT_EQ(kind.sourceField, 1);
    ASSERT_TRUE(kind.column->ConvertValue(Number<CIntFieldValue>(5), out));
    // The keys count from 1 but the results from 0: 5 lies in KindGroup2, "4..9", and gives 1.
    EXPECT_EQ(Number(out), 1);
    const SSectionColumn empty = DefineSectionColumn(u"Empty", section, fields, none, none);
    // A group count of 0 is valid and 5 then gives 0, whereas the missing count of NoGroups throws
    // below.
    ASSERT_TRUE(empty.column->ConvertValue(Number<CIntFieldValue>(5), out));
    EXPECT_EQ(Number(out), 0);

    // EL measures with the converter, L with the distance calculator; both
    // in real coordinates (scale 0.5).
    struct Doubling final : CDistanceCalcI {
        bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const override {
            out = 2 * std::hypot(b.x - a.x, b.y - a.y);
            return true;
        }
    };
    CMyUnkPtr<CDistanceCalcI> doubling;
    CreateCounted<Doubling>(doubling);
    const SSectionColumn len = DefineSectionColumn(u"Len", section, fields, none, doubling);
    ASSERT_TRUE(len.column->ConvertValue(CodedShape({{0, 0}, {6, 8}, {6, 20}}), out));
    // Scaled by 0.5 the points are (0, 0), (3, 4) and (3, 10), 5 + 6 = 11 apart. The converter
    // doubles that to 22, and the factor 0.001 makes it 0.022.
    EXPECT_DOUBLE_EQ(Number(out), 0.022);
    const SSectionColumn plain = DefineSectionColumn(u"Plain", section, fields, none, doubling);
    ASSERT_TRUE(plain.column->ConvertValue(CodedShape({{0, 0}, {6, 8}}), out));
    // The converter is passed here too, yet the result is 5 and not 10: L ignores it and, given no
    // distance calculator, measures in the plane.
    EXPECT_DOUBLE_EQ(Number(out), 5);

    // 1: the archive exception, 2: another class-library exception.
    const auto refusal = [&](const char16_t* key) {
        // CArchiveException derives from CException, so its handler has to stand first; in the
        // other order both kinds would return 2.
        try {
            DefineSectionColumn(key, section, fields, none, none);
        } catch (CArchiveException* e) {
            e->Delete();
            return 1;
        } catch (CException* e) {
            e->Delete();
            return 2;
        }
        return 0;
    };
    // An unknown letter and an unknown field give the archive exception; a group column without
    // its count and a key absent from the section give the other kind.
    EXPECT_EQ(refusal(u"Bad"), 1);
    EXPECT_EQ(refusal(u"Missing"), 1);
    EXPECT_EQ(refusal(u"NoGroups"), 2);
    EXPECT_EQ(refusal(u"Absent"), 2);
}

}  // namespace
