// The shapefile writer: exact bytes of the worked examples, its refusals,
// and real layers written record by record and read back by shapelib and
// GDAL.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <shapefil.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/coordsys/geometry/ShapeRecord.h"
#include "engine/coordsys/shapefile/ShapefileWriter.h"
#include "engine/core/io/Coding.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace coordsys {
namespace {

namespace fs = std::filesystem;

// The whole file is read as raw bytes. If the file could not be opened the result is an empty
// vector and not an error, so check the size before indexing into it.
std::vector<unsigned char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each of the first three bytes is widened to an unsigned 32-bit value before its shift, because a
// byte of 0x80 or more shifted by 24 would not fit a signed int. The bytes 00 00 27 0A give
// 0x270A, which is 9994. There is no range check: the caller must know that at + 3 lies inside the
// vector.
std::uint32_t BigEndian(const std::vector<unsigned char>& b, size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Runs f and passes only if it throws CNotSupportedException. MFC exceptions are thrown as
// pointers and belong to whoever catches them, hence the Delete. A missing exception is recorded
// without ending the test, so the refusals that follow still run; an exception of another type is
// not caught here.
template <class F>
void ExpectNotSupported(F&& f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (CNotSupportedException* e) {
        e->Delete();
    }
}

struct Writer : ::testing::Test {
    // This member has to stay above dir, which is initialised from it; members are built in the
    // order of their declaration.
    testsupport::TempDir scratch{"shpwriter"};
    const fs::path dir{scratch.Path()};
    // Gives the UTF-16 path form the writer takes. The checks open the same file through dir, in
    // the host's own form.
    std::u16string Win(const std::string& name) const { return win32::FromHostPath((dir / name).string()); }
};

TEST_F(Writer, AFileWithoutRecords) {
    CShapeFileWriter w;
    // The extension given is not the one written: "empty.dbf" leads to empty.shp and empty.shx.
    // The next test passes a name with no extension and gets the same pair of files.
    w.Create(Win("empty.dbf").c_str(), 3, 1024, false);
    w.Close();
    for (const char* ext : {"empty.shp", "empty.shx"}) {
        const auto b = Bytes(dir / ext);
        ASSERT_EQ(b.size(), 100u) << ext;
        EXPECT_EQ(BigEndian(b, 0), 9994u);
        // Lengths in a shapefile count 16-bit words, so a bare header of 100 bytes is stored as
        // 50. The fields up to here are big-endian; version, shape type and box after them are
        // little-endian.
        EXPECT_EQ(BigEndian(b, 24), 50u);
        EXPECT_EQ(b[28], 0xE8);  // 1000 little-endian
        EXPECT_EQ(b[29], 0x03);
        EXPECT_EQ(b[32], 3);
        double box[4];
        // The box starts at byte 36, which is not a multiple of 8, so the doubles are copied out
        // and not read through a cast pointer. Their order is xmin, ymin, xmax, ymax.
        std::memcpy(box, b.data() + 36, 32);
        EXPECT_EQ(box[0], 0);
        // With xmax at -1 and xmin at 0 the box is inverted, which is how a file without records
        // shows that it has no extent.
        EXPECT_EQ(box[2], -1);
    }
}

TEST_F(Writer, OnePolylineOfTwoPoints) {
    CShapeFileWriter w;
    w.Create(Win("one").c_str(), 3, 0, false);
    w.BeginRecord(1);
    // AddPart takes x and y interleaved and a count of points, not of doubles: these four numbers
    // are the points (1,2) and (3,5).
    const double pts[] = {1, 2, 3, 5};
    w.AddPart(pts, 2, false);
    EXPECT_EQ(w.EndRecord(), 1);
    w.Close();
    const auto shp = Bytes(dir / "one.shp");
    // 100 bytes of file header, 8 of record header and 80 of content make 188 bytes, or 94 words.
    ASSERT_EQ(shp.size(), 2u * 94);
    EXPECT_EQ(BigEndian(shp, 24), 94u);
    EXPECT_EQ(BigEndian(shp, 100), 1u);   // record number
    // The 44 bytes are the shape type (4), the box (32) and the two counts (8); then come one part
    // start (4) and two points of 16 bytes each.
    EXPECT_EQ(BigEndian(shp, 104), 40u);  // (44 + 4 + 32) / 2
    EXPECT_EQ(shp[108], 3);
    double v[4];
    // Byte 112 is 100 of file header, 8 of record header and 4 of shape type.
    std::memcpy(v, shp.data() + 112, 32);  // record box
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[3], 5);
    std::int32_t counts[3];
    // The box ends at byte 144. From there follow the number of parts, the number of points and
    // the start index of the first part.
    std::memcpy(counts, shp.data() + 144, 12);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 0);
    const auto shx = Bytes(dir / "one.shx");
    // The index has the same 100-byte header and then 8 bytes for each record: its offset and its
    // content length, both in words. Offset 50 is byte 100 of the .shp, and the length repeats the
    // 40 found there.
    ASSERT_EQ(shx.size(), 108u);
    EXPECT_EQ(BigEndian(shx, 24), 54u);
    EXPECT_EQ(BigEndian(shx, 100), 50u);
    EXPECT_EQ(BigEndian(shx, 104), 40u);
}

// Each block has its own writer because part of what is checked happens in the destructor, when
// the block ends.
TEST_F(Writer, RefusalsContinuationAndCleanup) {
    {
        CShapeFileWriter w;
        ExpectNotSupported([&] { w.Close(); });  // never created
        w.Create(Win("parts").c_str(), 5, 0, false);
        // The number of parts must lie in 1 to 16383, both ends included. A refused call leaves
        // the writer usable, as the accepted one after it shows.
        ExpectNotSupported([&] { w.BeginRecord(0); });
        ExpectNotSupported([&] { w.BeginRecord(16384); });
        w.BeginRecord(16383);
        // Abort is allowed while a record is still open and removes what had been written.
        w.Abort();
        EXPECT_FALSE(fs::exists(dir / "parts.shp"));
    }
    {
        CShapeFileWriter w;
        w.Create(Win("cont").c_str(), 5, 0, false);
        w.BeginRecord(1);
        const double a[] = {0, 0, 1, 0};
        const double b[] = {1, 1, 0, 0};
        w.AddPart(a, 2, false);
        // The last argument continues the current part, so the record still has the one part it
        // announced, now with 2 + 2 = 4 points. The two arrays together form the closed ring
        // (0,0), (1,0), (1,1), (0,0).
        w.AddPart(b, 2, true);  // same part
        // A new part would be the second where BeginRecord announced one. The refusal does not
        // spoil the record: it can still be ended, and it reads back with four points.
        ExpectNotSupported([&] { w.AddPart(a, 2, false); });
        w.EndRecord();
        w.Close();
        SHPHandle h = SHPOpen((dir / "cont.shp").c_str(), "rb");
        ASSERT_NE(h, nullptr);
        SHPObject* o = SHPReadObject(h, 0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->nParts, 1);
        EXPECT_EQ(o->nVertices, 4);
        SHPDestroyObject(o);
        SHPClose(h);
    }
    {
        CShapeFileWriter w;
        // The writer goes out of scope without Close. With false as the last argument the
        // destructor deletes the unfinished files; with true, as in the block below, the .shp
        // stays.
        w.Create(Win("gone").c_str(), 3, 0, false);
    }
    EXPECT_FALSE(fs::exists(dir / "gone.shp"));
    EXPECT_FALSE(fs::exists(dir / "gone.shx"));
    {
        CShapeFileWriter w;
        w.Create(Win("kept").c_str(), 3, 0, true);
    }
    EXPECT_TRUE(fs::exists(dir / "kept.shp"));
}

// Reads a shapelib object into the engine's shape record.
void ToRecord(const SHPObject& o, CShapeRecord& r) {
    // Sizes the arrays for this shape before the loops fill them, so one record can serve shape
    // after shape. Only x and y are copied; Z and M values are left behind.
    r.Setup(o.nParts, false, o.nVertices, 2);
    for (int i = 0; i < o.nParts; ++i) r.partStarts[i] = o.panPartStart[i];
    for (int i = 0; i < o.nVertices; ++i) {
        r.x[i] = o.padfX[i];
        r.y[i] = o.padfY[i];
    }
}

TEST_F(Writer, RealLayersReadBackEqual) {
    const fs::path data = fs::path(QUILLON_TEST_DATA_DIR) / "ontario";
    if (!fs::exists(data / "roads.shp")) GTEST_SKIP() << "no Ontario data";
    GDALAllRegister();
    for (const char* layer : {"roads", "ontdrainage", "boundaries", "boundaries_l"}) {
        SHPHandle in = SHPOpen((data / layer).c_str(), "rb");
        ASSERT_NE(in, nullptr) << layer;
        int count = 0, type = 0;
        SHPGetInfo(in, &count, &type, nullptr, nullptr);
        // For example 13 and 23 become 3, and 15 and 25 become 5.
        const int base = type % 10;  // Z and M forms are written as their plain type
        ASSERT_TRUE(base == 3 || base == 5) << layer;
        CShapeFileWriter w;
        w.Create(Win(layer).c_str(), base, 1024, false);
        CShapeRecord record(base, 1, false, 0, 2);
        int written = 0;
        for (int i = 0; i < count; ++i) {
            SHPObject* o = SHPReadObject(in, i);
            ASSERT_NE(o, nullptr);
            // Null and empty shapes are not written, so the output can hold fewer records than the
            // input.
            if (o->nParts > 0 && o->nVertices > 0) {
                ToRecord(*o, record);
                w.BeginRecord(record.partCount);
                for (int p = 0; p < record.partCount; ++p) {
                    const int start = record.partStarts[p];
                    // A part has no stored end: it runs to the start of the next part, and the
                    // last one to the end of the points. Starts 0 and 5 with 9 points give parts
                    // of 5 and 4 points.
                    const int end = p + 1 < record.partCount ? record.partStarts[p + 1] : record.pointCount;
                    std::vector<double> pts;
                    for (int k = start; k < end; ++k) pts.insert(pts.end(), {record.x[k], record.y[k]});
                    w.AddPart(pts.data(), end - start, false);
                }
                w.EndRecord();
                ++written;
            }
            SHPDestroyObject(o);
        }
        w.Close();

        SHPHandle out = SHPOpen((dir / layer).c_str(), "rb");
        ASSERT_NE(out, nullptr);
        int outCount = 0;
        SHPGetInfo(out, &outCount, nullptr, nullptr, nullptr);
        EXPECT_EQ(outCount, written) << layer;
        // i walks the source and j the output. j moves only for shapes that were written, which
        // keeps the pairs matched across skipped ones.
        for (int i = 0, j = 0; i < count; ++i) {
            SHPObject* a = SHPReadObject(in, i);
            if (a->nParts == 0 || a->nVertices == 0) {
                SHPDestroyObject(a);
                continue;
            }
            SHPObject* b = SHPReadObject(out, j++);
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(a->nParts, b->nParts);
            ASSERT_EQ(a->nVertices, b->nVertices);
            for (int k = 0; k < a->nParts; ++k) EXPECT_EQ(a->panPartStart[k], b->panPartStart[k]);
            for (int k = 0; k < a->nVertices; ++k) {
                // Compared exactly: the coordinates are copied as doubles and no arithmetic is
                // done on them on the way.
                EXPECT_EQ(a->padfX[k], b->padfX[k]);
                EXPECT_EQ(a->padfY[k], b->padfY[k]);
            }
            // The writer was given only points, so a matching box is one it worked out itself.
            EXPECT_EQ(a->dfXMin, b->dfXMin);
            EXPECT_EQ(a->dfYMax, b->dfYMax);
            SHPDestroyObject(a);
            SHPDestroyObject(b);
        }
        SHPClose(out);
        SHPClose(in);

        // GDAL reads the same file (with a copied .dbf so that it has attributes).
        fs::copy_file(data / (std::string(layer) + ".dbf"), dir / (std::string(layer) + ".dbf"),
                      fs::copy_options::overwrite_existing);
        // The copied .dbf has the rows of the source layer. If shapes were skipped, rows and
        // shapes would no longer correspond, so GDAL is asked only when nothing was left out.
        if (written == count) {
            GDALDatasetH ds = GDALOpenEx((dir / (std::string(layer) + ".shp")).c_str(), GDAL_OF_VECTOR, nullptr,
                                         nullptr, nullptr);
            ASSERT_NE(ds, nullptr) << layer;
            OGRLayerH l = GDALDatasetGetLayer(ds, 0);
            EXPECT_EQ(OGR_L_GetFeatureCount(l, TRUE), written) << layer;
            OGR_L_ResetReading(l);
            long long points = 0, expectedPoints = 0;
            while (OGRFeatureH f = OGR_L_GetNextFeature(l)) {
                OGRGeometryH g = OGR_F_GetGeometryRef(f);
                ASSERT_NE(g, nullptr);
                // Points are held at the innermost level: a multipolygon has polygons and these
                // have rings, while a plain line has no children. max(1, ...) makes a childless
                // geometry count once as its own part. The geometries belong to the feature, so
                // only the feature is destroyed.
                for (int k = 0; k < std::max(1, OGR_G_GetGeometryCount(g)); ++k) {
                    OGRGeometryH part = OGR_G_GetGeometryCount(g) ? OGR_G_GetGeometryRef(g, k) : g;
                    for (int m = 0; m < std::max(1, OGR_G_GetGeometryCount(part)); ++m) {
                        OGRGeometryH ring = OGR_G_GetGeometryCount(part) ? OGR_G_GetGeometryRef(part, m) : part;
                        points += OGR_G_GetPointCount(ring);
                    }
                }
                OGR_F_Destroy(f);
            }
            SHPHandle again = SHPOpen((dir / layer).c_str(), "rb");
            for (int i = 0; i < written; ++i) {
                SHPObject* o = SHPReadObject(again, i);
                expectedPoints += o->nVertices;
                SHPDestroyObject(o);
            }
            SHPClose(again);
            EXPECT_EQ(points, expectedPoints) << layer;
            GDALClose(ds);
        }
    }
}

// ---- Writing through shapelib ----

TEST(ShapeObjects, EachFormGivesShapelibItsRecord) {
    decore::shp_t line;
    line.Create(3, 2, 1, 0);
    double x[] = {1, 2}, y[] = {3, 4};
    line.SetPoints(x, y);
    // SetPoints covers only the coordinates; the start index of the single part has to be stored
    // separately.
    decore::StoreInt32(line.GetParts(), 0);
    const struct {
        const char* name;
        bool empty;
        int fileType;
        // With the default form an empty shape becomes a null shape; with the first member false
        // it keeps the type of the file. The other two ask for Z and M even where the source has
        // none.
        ShapeObjectForm form;
        int type, vertices, measured;
    } cases[] = {
        {"empty as null", true, SHPT_ARC, {}, SHPT_NULL, 0, 0},
        {"empty of the file's type", true, SHPT_ARC, {false, true, true}, SHPT_ARC, 0, 0},
        {"line", false, SHPT_ARC, {}, SHPT_ARC, 2, 0},
        {"line in a Z file", false, SHPT_ARCZ, {}, SHPT_ARCZ, 2, 0},
        {"line in a Z file with Z and M always", false, SHPT_ARCZ, {false, true, true}, SHPT_ARCZ, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapeObject o = MakeShapeObject(c.fileType, c.empty ? decore::shp_t() : line, c.form);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->nSHPType, c.type);
        EXPECT_EQ(o->nVertices, c.vertices);
        EXPECT_EQ(o->bMeasureIsUsed, c.measured);
        // An empty shape has no second vertex to look at, so the coordinate is checked only for
        // the line.
        if (c.vertices) {
            EXPECT_EQ(o->padfY[1], 4);
        }
    }
}

// The limit counts bytes. In "a\xC3\xA9b" the accented letter takes bytes 1 and 2, so a limit of 2
// would split it and only "a" is kept, while 3 lets it in whole. The three-byte euro sign with a
// limit of 2 leaves an empty text. The literals are split before "b" because b would otherwise be
// read as another hex digit.
TEST(ShapeObjects, TextsAreCutAtACharacterBoundary) {
    const struct {
        const char* text;
        std::size_t limit;
        const char* cut;
    } cases[] = {{"abc", 5, "abc"}, {"abc", 2, "ab"}, {"a\xC3\xA9" "b", 2, "a"}, {"a\xC3\xA9" "b", 3, "a\xC3\xA9"}, {"\xE2\x82\xAC", 2, ""}};
    for (const auto& c : cases) EXPECT_EQ(CutUtf8(c.text, c.limit), c.cut) << c.text << " " << c.limit;
}

}  // namespace
}  // namespace coordsys
