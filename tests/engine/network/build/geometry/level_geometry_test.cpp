// The geometry table of an upper level over a small hand-made street table
// and segment map, the "Fields" syntax and the segment map reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/driver/DistanceCalculator.h"
#include "engine/network/build/geometry/LevelGeometry.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/mfc/exceptions.h"
#include "shapefil.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// The parser throws its CException by pointer, so the catcher has to release it with Delete. An
// exception of another type does not count as a refusal and escapes to the test.
bool Refused(const std::u16string& text) {
    try {
        ParseLevelFields(text);
    } catch (CException* e) {
        e->Delete();
        return true;
    }
    return false;
}

}  // namespace

TEST(LevelGeometry, FieldsSyntax) {
    // Accepted forms include a leading semicolon, a blank instead of a semicolon between fields,
    // names in brackets or quotes, and type words in upper, lower or mixed case. STR, NUM and
    // FIXED become the codes 3, 4 and 5, and a width of 0 passes.
    struct Case {
        const char16_t* text;
        std::vector<SLevelFieldDef> want;
    } cases[] = {
        {u"", {}},
        {u"[NAME]:STR:40;[SPEED]:NUM:5", {{u"NAME", 3, 40, u""}, {u"SPEED", 4, 5, u""}}},
        {u";'Toll':fixed:10:\"TollBack\" [Lanes]:Num:3",
         {{u"Toll", 5, 10, u"TollBack"}, {u"Lanes", 4, 3, u""}}},
        {u"[highway.primary name]:STR:0", {{u"highway.primary name", 3, 0, u""}}},
    };
    for (const Case& c : cases) {
        std::vector<SLevelFieldDef> got;
        try {
            got = ParseLevelFields(c.text);
        } catch (CException* e) {
            e->Delete();
            // Needed for the empty text: a refusal leaves got empty, which equals what that case
            // wants, so the comparison alone would pass.
            ADD_FAILURE() << "refused";
        }
        EXPECT_EQ(got, c.want);
    }
    // Each text breaks the syntax in its own way, such as an unquoted name, an unknown type or a
    // width that is not a plain non-negative integer. A leading semicolon is accepted above, but a
    // trailing or doubled one is refused.
    for (const char16_t* bad : {u"NAME:STR:40", u"[NAME]:STR:40;", u"[NAME]:DATE:4", u"[NAME]:STR", u"[NAME]:STR:x",
                                u"[NAME]:STR:4:", u"[NAME]:STR:4:NAME", u"[A]:STR:4;;[B]:NUM:2", u"[A]STR:4",
                                u"[A]:STR:-4", u"[A]:STR:4.5"})
        EXPECT_TRUE(Refused(bad)) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
}

TEST(LevelGeometry, SegmentMapReaderWalksAStretchBothWays) {
    testsupport::TempDir dir("segmentmap");
    // Handle 0: edges 4 (0-25 %), 5 (25-75 %, against), 6 (75-100 %); handle 1: edge 2.
    WriteSegmentMap(dir.Win("a.lsm"),
                    {{6, 0, 75, 100, 1}, {4, 0, 0, 25, 1}, {2, 1, 0, 100, 1}, {5, 0, 25, 75, 0}});
    CSegmentMapReader map;
    map.Open(dir.Win("a.lsm"));
    EXPECT_EQ(map.GetHandleCount(), 2u);
    EXPECT_EQ(map.GetEntryCount(), 4u);
    // start and end are percentages of the edge's own span, while share is the piece's fraction of
    // the stretch asked for, so the shares of a fully covered stretch add up to 1.
    struct Want {
        std::uint32_t edge, reversed;
        float start, end, share;
    };
    // Traced for handle 0 from 10 to 50: edge 4 covers 0-25, so the walk enters it at 10 / 25 = 40
    // % and takes 15 of the 40 units, a share of 0.375. Edge 5 covers 25-75 and is left at 25 / 50
    // = 50 %, with 25 / 40 = 0.625. With reversed set, from and to count from the handle's far
    // end.
    auto walk = [&](std::uint32_t handle, float from, float to, bool reversed) {
        std::vector<Want> got;
        map.Start(handle, from, to, reversed);
        CSegmentMapReader::SPiece p;
        float share = 0;
        while (map.Next(p, &share)) got.push_back({p.edge, p.reversed, p.start, p.end, share});
        return got;
    };
    // ASSERT_EQ returns from this lambda only: a wrong piece count prevents the indexing below,
    // and the later walks are still checked.
    auto expect = [](const std::vector<Want>& got, const std::vector<Want>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].edge, want[i].edge) << i;
            EXPECT_EQ(got[i].reversed, want[i].reversed) << i;
            EXPECT_NEAR(got[i].start, want[i].start, 1e-4) << i;
            EXPECT_NEAR(got[i].end, want[i].end, 1e-4) << i;
            EXPECT_NEAR(got[i].share, want[i].share, 1e-6) << i;
        }
    };
    // Edge 5 reports reversed = 1 in both directions of the walk: the flag relates the edge to its
    // handle, not to the walk.
    expect(walk(0, 0, 100, false), {{4, 0, 0, 100, 0.25f}, {5, 1, 0, 100, 0.5f}, {6, 0, 0, 100, 0.25f}});
    // Reversed over the whole handle: last to first, each mirrored.
    expect(walk(0, 0, 100, true), {{6, 0, 0, 100, 0.25f}, {5, 1, 0, 100, 0.5f}, {4, 0, 0, 100, 0.25f}});
    // 10-50 %: the second half of edge 4 ... the first half of edge 5.
    expect(walk(0, 10, 50, false), {{4, 0, 40, 100, 0.375f}, {5, 1, 0, 50, 0.625f}});
    // Reversed, 50-90 % of the turned handle is 10-50 % of it, each piece's
    // stretch mirrored.
    expect(walk(0, 50, 90, true), {{5, 1, 50, 100, 0.625f}, {4, 0, 0, 60, 0.375f}});
    expect(walk(1, 0, 100, false), {{2, 0, 0, 100, 1.0f}});

    // A wrong tag and a handle past the count.
    WriteLevelMap(dir.Win("b.lsm"), {1, 2});
    // The exception is released and swapped for an int, because EXPECT_THROW would swallow the
    // pointer without calling Delete.
    EXPECT_THROW(
        {
            try {
                CSegmentMapReader().Open(dir.Win("b.lsm"));
            } catch (CException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);
    EXPECT_THROW(
        {
            try {
                map.Start(2, 0, 100, false);
            } catch (CException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);
}

TEST(LevelGeometry, SegmentMapReaderFindsEveryHandleInAnyOrder) {
    // More entries than one read-ahead holds; handle h has 1 + h % 3 edges,
    // edge 4h + k from k * 25 %, every other one against the handle.
    testsupport::TempDir dir("segmentmap");
    constexpr std::uint32_t kHandles = 20000;
    std::vector<SSegmentMapEntry> entries;
    // Handles get one, two or three edges in turn, 39999 entries in all. The last quarter of every
    // handle stays uncovered, so a walk over 0 to 100 has to end after the last entry rather than
    // at 100 %.
    for (std::uint32_t h = 0; h < kHandles; ++h)
        for (std::uint32_t k = 0; k <= h % 3; ++k)
            entries.push_back({4 * h + k, h, 25.0f * k, 25.0f * (k + 1), static_cast<std::uint8_t>(k % 2 ? 0 : 1)});
    WriteSegmentMap(dir.Win("many.lsm"), entries);
    CSegmentMapReader map;
    map.Open(dir.Win("many.lsm"));
    ASSERT_EQ(map.GetHandleCount(), kHandles);
    ASSERT_EQ(map.GetEntryCount(), entries.size());
    auto check = [&](std::uint32_t h) {
        map.Start(h, 0, 100, false);
        CSegmentMapReader::SPiece p;
        float share = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got, want;
        while (map.Next(p, &share)) got.emplace_back(p.edge, p.reversed);
        for (std::uint32_t k = 0; k <= h % 3; ++k) want.emplace_back(4 * h + k, k % 2);
        EXPECT_EQ(got, want) << h;
    };
    // Forward, backward and scattered access: each Start must find its handle whatever the
    // previous walk left buffered. The scattered numbers include both ends of the map and
    // neighbours of 8192 and 16384.
    for (std::uint32_t h = 0; h < kHandles; ++h) check(h);
    for (std::uint32_t h = kHandles; h-- > 0;) check(h);
    for (std::uint32_t h : {19999u, 0u, 10000u, 8191u, 8192u, 16383u, 3u, 19998u, 16384u, 8190u}) check(h);
}

namespace {

// A small line table near Berlin (0.001° grid steps): record r has the
// points given, or no shape when empty.
struct SLine {
    // In grid steps from the origin (kX, kY), so {4, 0} lies at 13.504, 52.4.
    std::vector<std::pair<double, double>> points;
    std::string name, back;
    int speed;
    std::string time;
};

constexpr double kX = 13.5, kY = 52.4, kStep = 0.001;

// Writes a shapefile with its attribute table, then converts it to the table the build reads. A
// failed ASSERT ends only this function, not the fixture that calls it.
void WriteLines(testsupport::TempDir& dir, const std::vector<SLine>& lines) {
    const std::string stem = dir.File("lines_src");
    SHPHandle shp = SHPCreate(stem.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(stem.c_str());
    ASSERT_TRUE(shp && dbf);
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    DBFAddField(dbf, "NAME_BACK", FTString, 20, 0);
    DBFAddField(dbf, "SPEED", FTInteger, 5, 0);
    DBFAddField(dbf, "TT", FTString, 10, 0);
    for (const SLine& l : lines) {
        std::vector<double> x, y;
        for (const auto& [px, py] : l.points) x.push_back(kX + kStep * px), y.push_back(kY + kStep * py);
        // A line without points still gets a null shape, which keeps record numbers equal to
        // positions in the list; the segment maps refer to edges by that number.
        SHPObject* o = l.points.empty()
                           ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                           : SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
        // Passing -1 appends the shape and returns its number; writing the attributes under the
        // same number keeps shape and row paired.
        const int id = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(dbf, id, 0, l.name.c_str());
        DBFWriteStringAttribute(dbf, id, 1, l.back.c_str());
        DBFWriteIntegerAttribute(dbf, id, 2, l.speed);
        DBFWriteStringAttribute(dbf, id, 3, l.time.c_str());
    }
    // Both files are closed before the load, because their headers are completed on closing.
    SHPClose(shp);
    DBFClose(dbf);
    const std::string prj = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets.prj";
    std::filesystem::copy_file(prj, stem + ".prj");
    auto table = shptable::Load(stem, 0x200);
    shptable::Write(table, dir.File("lines"), 0x200, 2);
    std::filesystem::copy_file(prj, dir.File("lines.prj"), std::filesystem::copy_options::overwrite_existing);
}

// Haversine great-circle distance, x being longitude and y latitude in degrees. One grid step is
// about 111 m north-south but only about 68 m east-west at this latitude.
double Metres(double x1, double y1, double x2, double y2) {
    constexpr double r = 6371008.8, d = 3.14159265358979323846 / 180;
    const double a = std::sin((y2 - y1) * d / 2), b = std::sin((x2 - x1) * d / 2);
    return 2 * r * std::asin(std::sqrt(a * a + std::cos(y1 * d) * std::cos(y2 * d) * b * b));
}

// dir is declared first, so it exists before the constructor writes into it and is destroyed after
// the other members.
struct Fixture {
    testsupport::TempDir dir{"levelgeometry"};
    buildtest::ParameterScope params;
    buildtest::LogScope log;

    Fixture() {
        WriteLines(dir, {
                            {{{0, 0}, {1, 0}, {2, 0}}, "A", "A back", 30, "1.5"},
                            {{{4, 0}, {3, 0}, {2, 0}}, "B", "B back", 50, "2.25"},
                            {{{4, 0}, {5, 1}}, "C", "C back", 70, "0.25"},
                            {{}, "D", "D back", 10, "100"},
                            {{{10, 10}, {11, 10}, {11, 12}}, "E", "E back", 90, "3"},
                        });
        EXPECT_TRUE(SetUpDistanceCalculator(dir.Win("lines.kvo").c_str()));
        // Handle 0: 0, 1 against, 2; handle 1: the shapeless 3, then 4 against.
        WriteSegmentMap(dir.Win("lines.lsm"), {{0, 0, 0, 20, 1},
                                               {1, 0, 20, 60, 0},
                                               {2, 0, 60, 100, 1},
                                               {3, 1, 0, 10, 1},
                                               {4, 1, 10, 100, 0}});
    }

    bool Run() {
        CRouteBuildContext context;
        return context.BuildLevelGeometry(2, dir.Win("lines.kvo"), dir.Win("lines.lsm"), dir.Win("lines2.kvr"),
                                          nullptr);
    }

    // Posts with code 0 are left out; the rest keep the order in which they were posted.
    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const auto& p : log.sink.posts)
            if (std::get<1>(p)) out.push_back(std::get<1>(p));
        return out;
    }
};

// After reporting a missing name it falls back to the first field to have something to refer to;
// at(0) throws if the table has no fields.
const shptable::ReadField& FieldOf(const shptable::ReadTableData& t, const std::string& name) {
    for (const auto& f : t.fields)
        if (f.name == name) return f;
    ADD_FAILURE() << "no field " << name;
    return t.fields.at(0);
}

// Reads part 0 only and turns degrees back into grid steps, so results compare directly with the
// SLine points.
std::vector<std::pair<double, double>> Points(const decore::shp_t& shape) {
    std::vector<std::pair<double, double>> out;
    for (std::int32_t i = 0; i < shape.GetPartPointCount(0); ++i) {
        double xy[2];
        std::memcpy(xy, shape.GetPoint(i), sizeof xy);
        out.emplace_back((xy[0] - kX) / kStep, (xy[1] - kY) / kStep);
    }
    return out;
}

}  // namespace

TEST(LevelGeometry, RowsJoinTheirPiecesInHandleOrder) {
    Fixture f;
    // NAME has a second field for pieces that run against the handle; SPEED has none and is read
    // the same in both directions.
    f.params.set.SetParam(u"Main", u"Fields", u"[NAME]:STR:20:[NAME_BACK];[SPEED]:NUM:5");
    f.params.set.SetParam(u"FieldNames", u"TimeField", u"TT");
    f.params.set.SetParam(u"FieldNames", u"TimeFieldType", u"4");
    f.params.set.SetParam(u"FieldNames", u"TimeFieldLenght", u"10");
    ASSERT_TRUE(f.Run());
    // The shapeless piece: one warning naming edge 3, and the row from the other.
    EXPECT_EQ(f.Codes(), std::vector<int>({232, 2003}));
    bool warned = false, counted = false;
    for (const auto& [level, code, text] : f.log.sink.posts) {
        if (code == 2003) warned = text == u"Unable to merge shape 3 [0:3]";
        if (text == u"Level 2 contains 2 shape(s)") counted = true;
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(counted);

    const shptable::ReadTableData t = shptable::ReadTable(f.dir.File("lines2.kvr"));
    ASSERT_EQ(t.rows, 2);
    std::vector<std::string> names;
    for (const auto& field : t.fields) names.push_back(field.name);
    EXPECT_EQ(names, std::vector<std::string>({"SHAPE", "SHAPE1", "LENGTH", "TT", "NAME", "SPEED"}));

    const auto& shapes = FieldOf(t, "SHAPE").shapes;
    ASSERT_EQ(shapes.size(), 2u);
    using P = std::vector<std::pair<double, double>>;
    // A point shared by two pieces appears once: 3 + 3 + 2 points less two joints make the 6 of
    // row 0.
    auto near = [](const P& got, const P& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, want[i].first, 1e-3) << i;
            EXPECT_NEAR(got[i].second, want[i].second, 1e-3) << i;
        }
    };
    // The middle piece turned to run with the handle.
    near(Points(shapes[0]), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}});
    near(Points(shapes[1]), {{11, 12}, {11, 10}, {10, 10}});
    // SHAPE1 keeps just the first and last point of the joined line.
    near(Points(FieldOf(t, "SHAPE1").shapes[0]), {{0, 0}, {5, 1}});
    near(Points(FieldOf(t, "SHAPE1").shapes[1]), {{11, 12}, {10, 10}});

    // Length in miles x 10000, measured independently on the sphere.
    const auto& length = FieldOf(t, "LENGTH").integers;
    // The divisor is about 1609.347 metres to the mile. Testing i + 1 < size also holds up for an
    // empty list, where size - 1 would wrap round.
    auto miles = [](const P& p) {
        double m = 0;
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            m += Metres(kX + kStep * p[i].first, kY + kStep * p[i].second, kX + kStep * p[i + 1].first,
                        kY + kStep * p[i + 1].second);
        return m / (6336000.0 / 3937.0);
    };
    // The inner points of the first stretch can be left out because they lie on one parallel,
    // where the difference is far below the 0.5 % tolerance.
    EXPECT_NEAR(length[0] / 1e4, miles({{0, 0}, {4, 0}, {5, 1}}), 0.005 * miles({{0, 0}, {4, 0}, {5, 1}}));
    EXPECT_NEAR(length[1] / 1e4, miles({{11, 12}, {11, 10}, {10, 10}}), 0.005 * miles({{11, 12}, {11, 10}, {10, 10}}));

    // The time sum as "%f" text; the shapeless piece's time is not counted.
    EXPECT_EQ(shptable::Utf8(FieldOf(t, "TT").texts[0]), "4.000000");
    // Edge 3 carries a time of 100, so counting it would give 103. Row 0 is 1.5 + 2.25 + 0.25.
    EXPECT_EQ(shptable::Utf8(FieldOf(t, "TT").texts[1]), "3.000000");
    // The last piece decides: run along (the name), run against (the second name).
    EXPECT_EQ(shptable::Utf8(FieldOf(t, "NAME").texts[0]), "C");
    EXPECT_EQ(shptable::Utf8(FieldOf(t, "NAME").texts[1]), "E back");
    EXPECT_EQ(FieldOf(t, "SPEED").integers, std::vector<std::int64_t>({70, 90}));
}

TEST(LevelGeometry, FailuresLeaveNoTable) {
    struct Case {
        const char16_t *section, *key, *value;
        std::vector<int> codes;
    } cases[] = {
        {u"Main", u"Fields", u"NAME:STR:40", {91, 226}},
        {u"Main", u"Fields", u"[NAME]:STR:40;", {91, 226}},
        {u"Main", u"Fields", u"[NOSUCH]:STR:40", {91, 226}},
        {u"Main", u"Fields", u"[SPEED]:FIXED:40", {91, 226}},  // not a fixed decimal
        {u"FieldNames", u"TimeField", u"TT", {91, 226}},       // no TimeFieldType
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
        // A fresh fixture for each case keeps its posts and files apart from those of the case
        // before.
        Fixture f;
        f.params.set.SetParam(c.section, c.key, c.value);
        EXPECT_FALSE(f.Run());
        EXPECT_EQ(f.Codes(), c.codes);
        EXPECT_FALSE(f.dir.Exists("lines2.kvr"));
    }
    // A missing segment map and a missing source: 93 naming the file.
    for (const char* missing : {"lines.lsm", "lines.kvo"}) {
        Fixture f;
        // Removed only after the fixture has set up the distance calculator with the table in
        // place, so the failure comes from the build itself.
        std::filesystem::remove(f.dir.File(missing));
        EXPECT_FALSE(f.Run());
        EXPECT_EQ(f.Codes(), std::vector<int>({93, 226}));
        EXPECT_NE(std::get<2>(f.log.sink.posts.at(0)).find(u"lines"), std::u16string::npos);
        EXPECT_FALSE(f.dir.Exists("lines2.kvr"));
    }
}

TEST(LevelGeometry, EmptyAndBatchBoundaryMaps) {
    // 2049 is one more than 2048, so rows 2047 and 2048 fall on either side of that boundary. An
    // empty map must still succeed and leave a readable table without rows.
    for (std::uint32_t handles : {0u, 2049u}) {
        SCOPED_TRACE(handles);
        Fixture f;
        std::vector<SSegmentMapEntry> entries;
        // Even handles use edge 0 and odd ones edge 4, which makes neighbouring rows
        // distinguishable.
        for (std::uint32_t h = 0; h < handles; ++h) entries.push_back({h % 2 == 0 ? 0u : 4u, h, 0, 100, 1});
        WriteSegmentMap(f.dir.Win("lines.lsm"), entries);
        ASSERT_TRUE(f.Run());
        bool counted = false;
        for (const auto& p : f.log.sink.posts)
            counted |= std::get<2>(p) == u"Level 2 contains " + std::u16string(handles ? u"2049" : u"0") + u" shape(s)";
        EXPECT_TRUE(counted);
        const shptable::ReadTableData t = shptable::ReadTable(f.dir.File("lines2.kvr"));
        EXPECT_EQ(t.rows, static_cast<int>(handles));
        EXPECT_EQ(t.blocks, handles ? 3 : 0);
        if (handles) {
            EXPECT_EQ(Points(FieldOf(t, "SHAPE").shapes[2048]).size(), 3u);
            EXPECT_EQ(Points(FieldOf(t, "SHAPE").shapes[2047]).size(), 3u);
            // Both edges have three points, so the count cannot tell them apart; a first x of 10
            // shows that odd row 2047 really holds edge 4.
            EXPECT_NEAR(Points(FieldOf(t, "SHAPE").shapes[2047])[0].first, 10, 1e-3);
        }
    }
}
