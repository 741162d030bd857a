/*
 * Tests single field kinds of CKviWriter and the text encoding identifiers. The writer tests go
 * through AddItem, RegisterItem, BeginRecord, AddToIndex, EndRecord and Write, then open the table
 * with ReadTable and compare the values; some stop earlier, at a call that has to refuse. The
 * encoding tests turn names into identifiers and back without a file. Line builds input shapes and
 * PointsOf flattens the shapes read back, so both sides compare as lists of points.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/codecs/kvi/KviEncodings.h"
#include "engine/codecs/kvi/KviWriter.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/support/TempDir.h"

using namespace kvcodec;
using coordsys::CShapeRecord;

namespace {

// A one-part polyline through the points.
std::unique_ptr<CShapeRecord> Line(const std::vector<std::pair<double, double>>& points) {
    const auto n = static_cast<std::int32_t>(points.size());
    auto s = std::make_unique<CShapeRecord>(3, 1, false, n, 2);
    s->partStarts[0] = 0;
    // The box starts inside out, so the first point replaces all four sides; with no points it
    // would stay that way.
    s->xmin = s->ymin = 1e300;
    s->xmax = s->ymax = -1e300;
    for (std::int32_t i = 0; i < n; ++i) {
        s->x[i] = points[static_cast<std::size_t>(i)].first;
        s->y[i] = points[static_cast<std::size_t>(i)].second;
        s->xmin = std::min(s->xmin, s->x[i]);
        s->ymin = std::min(s->ymin, s->y[i]);
        s->xmax = std::max(s->xmax, s->x[i]);
        s->ymax = std::max(s->ymax, s->y[i]);
    }
    return s;
}

std::vector<std::pair<double, double>> PointsOf(const decore::shp_t& s) {
    std::vector<std::pair<double, double>> out;
    for (std::int32_t i = 0; i < s.GetPointCount(); ++i) {
        double xy[2];
        // Each point's x and y are copied as bytes into real doubles, which asks nothing of the
        // alignment of the stored data.
        std::memcpy(xy, s.GetPoint(i), sizeof xy);
        out.emplace_back(xy[0], xy[1]);
    }
    return out;
}

}  // namespace

TEST(KviItems, EndPointItemStoresTheLineFromFirstToLastPoint) {
    testsupport::TempDir dir("kviitems");
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(2));
    SKviFieldDesc ends, full;
    ends.name = u"Ends";
    // Type 2 keeps just the end points and type 1 the whole line. Both columns get the same
    // shapes, so any difference on reading comes from the type.
    ends.type = 2;
    full.name = u"Shape";
    full.type = 1;
    ends.resolution = full.resolution = 0.001;
    ASSERT_TRUE(w.RegisterItem(0, ends));
    ASSERT_TRUE(w.RegisterItem(1, full));
    const auto three = Line({{1, 1}, {5, 9}, {3, 2}});
    const auto two = Line({{10, 10}, {12, 11}});
    ASSERT_TRUE(w.BeginRecord(2));
    ASSERT_TRUE(w.AddToIndex(0, 0, three.get()));
    ASSERT_TRUE(w.AddToIndex(1, 0, three.get()));
    ASSERT_TRUE(w.AddToIndex(0, 1, two.get()));
    ASSERT_TRUE(w.AddToIndex(1, 1, two.get()));
    ASSERT_TRUE(w.EndRecord()) << w.Error();
    ASSERT_TRUE(w.Write(dir.File("ends.kvo"))) << w.Error();
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("ends.kvo"));
    ASSERT_EQ(t.rows, 2);
    using P = std::vector<std::pair<double, double>>;
    // The middle point {5, 9} is gone in the first column and kept in the second.
    EXPECT_EQ(PointsOf(t.fields[0].shapes[0]), (P{{1, 1}, {3, 2}}));
    EXPECT_EQ(PointsOf(t.fields[1].shapes[0]), (P{{1, 1}, {5, 9}, {3, 2}}));
    // A line of two points is already its own end-point line and comes back unchanged.
    EXPECT_EQ(PointsOf(t.fields[0].shapes[1]), (P{{10, 10}, {12, 11}}));
}

TEST(KviItems, PolylineItemRefusesAPoint) {
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(1));
    SKviFieldDesc d;
    d.name = u"Shape";
    d.type = 2;
    ASSERT_TRUE(w.RegisterItem(0, d));
    // Registering the field succeeds; the refusal comes when a shape of the wrong kind is added.
    CShapeRecord point(1, 0, false, 1, 2);
    point.x[0] = point.y[0] = 1;
    ASSERT_TRUE(w.BeginRecord(1));
    EXPECT_FALSE(w.AddToIndex(0, 0, &point));
}

TEST(KviItems, NumberItemKeepsTheLargestDecimalScale) {
    testsupport::TempDir dir("kviitems");
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(2));
    SKviFieldDesc d;
    d.name = u"Shift";
    d.type = 5;
    ASSERT_TRUE(w.RegisterItem(0, d));
    // The same description is reused for the next field, which works because the first
    // registration does not follow later changes to d.
    d.name = u"Code";
    d.type = 4;
    ASSERT_TRUE(w.RegisterItem(1, d));
    ASSERT_TRUE(w.SetMaxScale(0, 3));
    ASSERT_TRUE(w.SetMaxScale(0, 1));  // smaller: the scale stays 3
    // A writer without items has no field 0 to set a scale on.
    EXPECT_FALSE(CKviWriter().SetMaxScale(0, 1));
    ASSERT_TRUE(w.BeginRecord(2));
    ASSERT_TRUE(w.AddToIndex(0, 0, 1.23456));
    ASSERT_TRUE(w.AddToIndex(0, 1, -7.5));
    ASSERT_TRUE(w.AddToIndex(1, 0, std::int32_t{1}));
    ASSERT_TRUE(w.AddToIndex(1, 1, std::int32_t{2}));
    ASSERT_TRUE(w.EndRecord());
    ASSERT_TRUE(w.Write(dir.File("scale.kvo"))) << w.Error();
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("scale.kvo"));
    EXPECT_EQ(t.fields[0].decimals, 3);
    // At three decimals 1.23456 is 1234.56 units, which rounds to 1235.
    EXPECT_DOUBLE_EQ(t.fields[0].doubles[0], 1.235);
    EXPECT_DOUBLE_EQ(t.fields[0].doubles[1], -7.5);

    CKviWriter other;
    ASSERT_TRUE(other.AddItem(1));
    // d still describes the integer field "Code" from above.
    ASSERT_TRUE(other.RegisterItem(0, d));
    EXPECT_FALSE(other.SetMaxScale(0, 3));  // an integer field has no scale
}

TEST(KviItems, TextEncodingNamesAndIdentifiers) {
    std::uint32_t id = 0;
    ASSERT_TRUE(GetTextEncodingKey(&id));
    // The default key is the identifier listed below for UTF-16LE.
    EXPECT_EQ(id, 1023u);
    const std::vector<std::pair<const char*, std::uint32_t>> names = {
        {"UTF-8", 511}, {"UTF-16BE", 767}, {"UTF-16LE", 1023}, {"UTF-32BE", 1279}, {"UTF-32LE", 1535}};
    // Each pair is looked up in both directions, so the two functions have to agree.
    for (const auto& [name, want] : names) {
        ASSERT_TRUE(EncodingIdOfName(name, &id)) << name;
        EXPECT_EQ(id, want);
        std::string back;
        int lo = 0, hi = 0;
        ASSERT_TRUE(EncodingNameOfId(want, &back, &lo, &hi));
        EXPECT_EQ(back, name);
    }
    EXPECT_FALSE(EncodingIdOfName("utf-8", &id));  // compared exactly
    EXPECT_FALSE(EncodingIdOfName("windows-1252", &id));

    std::string name;
    int lo = 0, hi = 0;
    // A code page number sits in the upper 16 bits. For this single-byte page both lo and hi are
    // 1, while UTF-16LE reports a lo of 2.
    ASSERT_TRUE(EncodingNameOfId(1252u << 16, &name, &lo, &hi));
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 1);
    ASSERT_TRUE(EncodingNameOfId(1023, &name, &lo, &hi));
    EXPECT_EQ(name, "UTF-16LE");
    EXPECT_EQ(lo, 2);
    // 5 is neither a listed identifier nor a page number in the high half.
    EXPECT_FALSE(EncodingNameOfId(5, &name, &lo, &hi));
}

// A code page in the high half is named as tables name their encodings
// (437 "cp437" ... 1252 "windows-1252"), not by the converter behind it.
TEST(KviItems, CodePageIdentifiersGiveCharsetNames) {
    const struct {
        std::uint32_t page;
        const char* name;  // null: no name
    } cases[] = {
        {1252, "windows-1252"}, {1250, "windows-1250"}, {437, "cp437"}, {850, "cp850"}, {936, "GB2312"},
        {20866, "KOI8-R"}, {28592, "ISO-8859-2"}, {65001, "UTF-8"}, {1100, nullptr}, {858, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // A marker value, to show that a failed lookup leaves the caller's string alone.
        std::string name = "unchanged";
        int lo = 0, hi = 0;
        ASSERT_EQ(EncodingNameOfId(c.page << 16, &name, &lo, &hi), c.name != nullptr);
        if (!c.name) {
            EXPECT_EQ(name, "unchanged");
            // Leaves before the comparison below, which would otherwise build a string from a null
            // pointer.
            continue;
        }
        EXPECT_EQ(name, c.name);
        EXPECT_GE(lo, 1);
        EXPECT_GE(hi, lo);
    }
    std::string name;
    int lo = 0, hi = 0;
    ASSERT_TRUE(EncodingNameOfId((1252u << 16) | 0x12, &name, &lo, &hi));  // the low half plays no part
    EXPECT_EQ(name, "windows-1252");
    EXPECT_EQ(hi, 1);
}
