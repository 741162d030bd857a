/*
 * Checks the codec for shape geometry, which snaps coordinates to an integer grid given by an
 * origin and a scale. Shapes from real shapefiles are cut into blocks, encoded, decoded by the
 * table reader and compared with grid values computed here on their own. Origin and scale must be
 * set before Check and Prepare, and the shape records must outlive the block, which holds only
 * plain pointers to them. Further tests cover null shapes, coordinates too far apart and bad part
 * starts.
 */
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/columns/LineColumn.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/Decompressor/ShapeTestUtil.h"

using namespace kvcodec;
using coordsys::CShapeRecord;

namespace {

using Records = std::vector<std::unique_ptr<CShapeRecord>>;

Records LoadShapes(const std::string& path, int& shapeType) {
    Records out;
    SHPHandle h = SHPOpen(path.c_str(), "rb");
    // An unreadable file gives an empty list and leaves shapeType as it was; the caller's
    // ASSERT_FALSE on the list reports it.
    if (!h) return out;
    int n = 0;
    SHPGetInfo(h, &n, &shapeType, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        // For example, 13 and 23 both become 3. Only x and y are copied below, so the extra
        // coordinate or measure is dropped.
        const int type = o->nSHPType % 10;  // Z and M forms as their plain type
        auto r = std::make_unique<CShapeRecord>(type, o->nParts, false, o->nVertices, 2);
        for (int p = 0; p < o->nParts; ++p) r->partStarts[p] = o->panPartStart[p];
        for (int k = 0; k < o->nVertices; ++k) {
            r->x[k] = o->padfX[k];
            r->y[k] = o->padfY[k];
        }
        // The record has its own copy of the parts and points by now, so the library's object can
        // go.
        SHPDestroyObject(o);
        out.push_back(std::move(r));
    }
    SHPClose(h);
    return out;
}

std::vector<BYTE> Encode(CLineColumn& c, const std::vector<const CShapeRecord*>& shapes) {
    EXPECT_TRUE(c.Check(shapes.data(), shapes.size())) << c.Message();
    c.Prepare(shapes.data(), shapes.size());
    std::vector<BYTE> buf(static_cast<std::size_t>(c.GetBitSize() / 8), 0);
    CBitWriter w(buf.data(), buf.size());
    const std::uint64_t bits = c.WriteBits(w);
    // The buffer is sized from GetBitSize but cut to the bytes really written: 2 bits give (2 + 7)
    // / 8 = 1 byte.
    buf.resize((bits + 7) / 8);
    return buf;
}

// Halves round up, also below zero: 2.5 becomes 3 and -2.5 becomes -2. The comparisons are exact,
// so this must round just as the codec does.
std::int32_t GridOf(double v, double origin, double scale) { return static_cast<std::int32_t>(std::floor((v - origin) / scale + 0.5)); }

}  // namespace

TEST(LineColumn, RealLayersDecodeToTheirGridValues) {
    const std::string dir = QUILLON_TEST_DATA_DIR;
    const char* files[] = {"/ontario/ontdrainage.shp", "/shapefiles/world.shp", "/shapefiles/nc.shp", "/shapefiles/nybb.shp",
                           "/ontario/roads.shp", "/shapefiles/storms_xyz.shp", "/shapefiles/naturalearth_cities.shp"};
    for (const char* f : files) {
        int type = 0;
        const Records records = LoadShapes(dir + f, type);
        ASSERT_FALSE(records.empty()) << f;
        // A grid of about a thousandth of the layer's extent per step x 1e-4.
        double xmin = 1e300, ymin = 1e300, xmax = -1e300;
        for (const auto& r : records)
            for (int k = 0; k < r->pointCount; ++k) {
                xmin = std::min(xmin, r->x[k]);
                ymin = std::min(ymin, r->y[k]);
                xmax = std::max(xmax, r->x[k]);
            }
        // The layer is 1e7 steps wide, far below the int32 limit. With the origins set below, the
        // smallest x lands on grid value 17 and the smallest y on -1000.
        const double scale = (xmax - xmin) / 1e7;
        for (bool separated : {false, true}) {
            // Blocks hold up to 250 shapes, and the last takes what remains. Origin and scale come
            // from the whole layer, so they are the same for every block.
            for (std::size_t from = 0; from < records.size(); from += 250) {
                std::vector<const CShapeRecord*> block;
                for (std::size_t i = from; i < std::min(records.size(), from + 250); ++i) block.push_back(records[i].get());
                CLineColumn c(kCodecVersion, separated);
                c.Params().originX = xmin - 17 * scale;
                c.Params().originY = ymin + 1000 * scale;  // negative grid values too
                c.Params().scale = scale;
                const std::vector<BYTE> bytes = Encode(c, block);
                kvodb_utils::CDecodedBlock out;
                const int kind = type % 10;
                out.valueKind = kind == 1 ? 52 : kind == 3 ? 50 : kind == 5 ? 51 : 53;
                // The decoder kind has to follow the flag given to the column, because the two
                // forms are read by different kinds.
                const auto k = separated ? kvodb_utils::CdfKind::SepLine : kvodb_utils::CdfKind::Line;
                ASSERT_NO_THROW(codingtest::Decode(k, false, bytes, static_cast<int>(block.size()), out)) << f << " " << from;
                const auto& shapes = shapetest::Shapes(out);
                ASSERT_EQ(shapes.size(), block.size());
                for (std::size_t i = 0; i < block.size(); ++i) {
                    // The counts are asserted before the contents, so a wrong count ends the test
                    // before the loops below index past a decoded shape.
                    ASSERT_EQ(shapes[i].GetPointCount(), block[i]->pointCount) << f << " " << i;
                    if (kind != 1) {
                        // A shape stored with no parts is expected to come back as a single part.
                        ASSERT_EQ(shapes[i].GetPartCount(), std::max(1, block[i]->partCount)) << f << " " << i;
                        for (int p = 0; p < block[i]->partCount; ++p)
                            ASSERT_EQ(decore::LoadInt32(shapes[i].GetPart(p)), block[i]->partStarts[p]);
                    }
                    for (int q = 0; q < block[i]->pointCount; ++q) {
                        ASSERT_EQ(shapetest::GridX(shapes[i], q, false), GridOf(block[i]->x[q], c.Params().originX, scale));
                        ASSERT_EQ(shapetest::GridY(shapes[i], q, false), GridOf(block[i]->y[q], c.Params().originY, scale));
                    }
                }
            }
        }
    }
}

TEST(LineColumn, NullBlocksAndRefusedShapes) {
    std::vector<const CShapeRecord*> nulls = {nullptr, nullptr};
    CLineColumn c(kCodecVersion);
    const std::vector<BYTE> bytes = Encode(c, nulls);
    EXPECT_EQ(bytes, std::vector<BYTE>{0x03});  // the bits 1, 1 and nothing else
    // The reported size is a whole 32-bit word although only two bits are written, which is why
    // Encode trims its buffer.
    EXPECT_EQ(c.GetBitSize(), 32);

    CShapeRecord twoPoints(1, 0, false, 2, 2);
    twoPoints.x[0] = twoPoints.x[1] = twoPoints.y[0] = twoPoints.y[1] = 0;
    const CShapeRecord* p[] = {&twoPoints};
    CLineColumn d(kCodecVersion);
    EXPECT_FALSE(d.Check(p, 1));
    EXPECT_EQ(d.Message(), "Shape object id = 0. Number of points = 2 for SHPT_POINT.");

    CShapeRecord far(3, 1, false, 2, 2);
    far.partStarts[0] = 0;
    far.x[0] = 0;
    // At scale 1 the two points lie 3e9 grid steps apart, more than int32 holds. Prepare runs here
    // without Check and has to throw by itself.
    far.x[1] = 3e9;
    far.y[0] = far.y[1] = 0;
    const CShapeRecord* q[] = {&far};
    CLineColumn e(kCodecVersion);
    e.Params().scale = 1;
    EXPECT_THROW(e.Prepare(q, 1), WKVO::KvoException);
}

// A shape's part starts must begin at point 0 and rise below the point count: a block
// with any other is refused, as the table reader would refuse its counts.
TEST(LineColumn, CheckRefusesBadPartStarts) {
    struct Case {
        std::vector<std::int32_t> starts;
        const char* message;  // empty: passes
    } cases[] = {
        {{0}, ""},
        {{0, 2, 4}, ""},
        {{1}, "Shape object id = 1. The part 0 starts at point 1, not 0."},
        {{0, 3, 3}, "Shape object id = 1. The part 2 starts at point 3, not after part 1's start 3."},
        {{0, 4, 2}, "Shape object id = 1. The part 2 starts at point 2, not after part 1's start 4."},
        {{0, 5}, "Shape object id = 1. The part 1 starts at point 5 of 5 points."},
        {{0, -1}, "Shape object id = 1. The part 1 starts at point -1, not after part 0's start 0."},
    };
    // A valid shape goes first, so the faulty one has id 1 and the message must name the right
    // object.
    CShapeRecord good(3, 1, false, 2, 2);
    good.partStarts[0] = 0;
    good.x[0] = good.y[0] = 0;
    good.x[1] = good.y[1] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Five points make 4 the highest start allowed; a start of 5 is already one past the end.
        CShapeRecord s(3, static_cast<std::int32_t>(c.starts.size()), false, 5, 2);
        for (std::size_t k = 0; k < c.starts.size(); ++k) s.partStarts[k] = c.starts[k];
        for (int k = 0; k < 5; ++k) s.x[k] = s.y[k] = k;
        const CShapeRecord* shapes[] = {&good, &s};
        CLineColumn col(kCodecVersion);
        EXPECT_EQ(col.Check(shapes, 2), !*c.message);
        EXPECT_EQ(col.Message(), c.message);
        // PartStartsFault must give the same verdict as Check, with an empty text for a shape that
        // passes.
        EXPECT_EQ(PartStartsFault(s).empty(), !*c.message);
    }
}
