/*
 * Drives RecodeBlock over each block of a roads table with a rectangular boundary that covers the
 * middle of the extent. RunAll gathers what becomes of the blocks: a false result leaves the block
 * to be copied whole, while a true one means it was either re-coded into the fake output or
 * dropped. Object ids of re-coded rows arrive through the fake id map and are merged with the rows
 * of copied blocks. The tests compare that set with the features each clip mode should keep, and
 * the re-coded bytes with the stored ones.
 */
#include "extractor/kvosource/RecodeBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kRoads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";

struct Rect {
    double xmin, ymin, xmax, ymax;
};

CDoubleBox8 EnvelopeOf(const decore::shp_t& s) {
    CDoubleBox8 box;
    const_cast<decore::shp_t&>(s).GetEnvelope(box);
    return box;
}

// A rectangular boundary judged on envelopes: a shape is inside when its
// envelope is, outside when its envelope misses the rectangle, and its
// clipped shape is the shape itself.
class RectBoundary : public QO::BoundaryTests {
public:
    explicit RectBoundary(Rect r) : r(r) {}
    // Edges count as inside, and a box that only touches the rectangle isn't out. With a rectangle
    // from x 3 to 7, a box from 7 to 9 whose y range lies inside is neither In nor Out.
    bool In(const CDoubleBox8& b) const { return b.xmin >= r.xmin && b.xmax <= r.xmax && b.ymin >= r.ymin && b.ymax <= r.ymax; }
    bool Out(const CDoubleBox8& b) const { return b.xmax < r.xmin || b.xmin > r.xmax || b.ymax < r.ymin || b.ymin > r.ymax; }
    bool ContainsBox(const CDoubleBox8& b) override { return In(b); }
    bool DisjointBox(const CDoubleBox8& b) override { return Out(b); }
    bool Contains(const decore::shp_t& s) override { return In(EnvelopeOf(s)); }
    bool Disjoint(const decore::shp_t& s) override { return Out(EnvelopeOf(s)); }
    bool Clip(const decore::shp_t& s, decore::shp_t* clipped) override {
        if (Out(EnvelopeOf(s))) return false;
        *clipped = s;
        return true;
    }
    Rect r;
};

class Output : public QO::RecodeOutput {
public:
    // The block number returned is the index of its row count, so the first block is 0;
    // WriteMiniblock files its bytes under the number it is given and the field.
    int AddBlock(int n) override {
        rows.push_back(n);
        return static_cast<int>(rows.size()) - 1;
    }
    void WriteMiniblock(int block, int field, const std::vector<BYTE>& bytes) override {
        written[{block, field}] = bytes;
    }
    std::vector<int> rows;
    std::map<std::pair<int, int>, std::vector<BYTE>> written;
};

class OidMap : public dda::IDDAOIDMapEdit {
public:
    int GetCount() override { return static_cast<int>(oids.size()); }
    int GetSourceOID(int i) override { return oids[static_cast<std::size_t>(i)]; }
    int GetIndex(int) override { return -1; }
    int AddOID(int oid) override {
        oids.push_back(oid);
        return GetCount() - 1;
    }
    // The map lives on RunAll's stack, so references are not counted and Release must not delete
    // it.
    void AddRef() override {}
    void Release() override {}
    std::vector<int> oids;
};

class RecodeBlockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>("recodeblock");
        folder_ = dir_->Path();
        shptable::Write(shptable::Load(kRoads, 0x900), folder_ + "/roads", 0x900, 250);
        const shptable::ReadTableData t = shptable::ReadTable(folder_ + "/roads.kvo");
        // Kept in row order, so index i is the number RunAll gives the same feature.
        for (const auto& f : t.fields)
            if (!f.shapes.empty() && f.type == 8)
                for (const auto& s : f.shapes) envelopes_.push_back(EnvelopeOf(s));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        const std::u16string path = win32::FromHostPath(folder_ + "/roads.kvo");
        table_.reset(QO::OpenSourceTable(path.c_str(), map_));
        recoder_ = std::make_unique<QO::BlockRecoder>(table_.get(), map_);
        // The middle of the roads' extent.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const auto& e : envelopes_) x0 = std::min(x0, e.xmin), y0 = std::min(y0, e.ymin), x1 = std::max(x1, e.xmax), y1 = std::max(y1, e.ymax);
        // Cuts 30 percent off each side: an extent from 0 to 10 gives 3 to 7. Some blocks then lie
        // across the edge and some outside, which the tests count on.
        rect_ = {x0 + (x1 - x0) * 0.3, y0 + (y1 - y0) * 0.3, x0 + (x1 - x0) * 0.7, y0 + (y1 - y0) * 0.7};
    }

    struct Run {
        std::set<int> features;  // re-coded and copied
        int copied = 0, recoded = 0, dropped = 0;
        Output output;
    };

    Run RunAll(int clipMode) {
        Run run;
        RectBoundary boundary(rect_);
        OidMap oids;
        std::vector<QO::RecodedBlock> blocks;
        QO::RecodeContext ctx;
        ctx.recoder = recoder_.get();
        ctx.table = table_.get();
        ctx.map = &map_;
        const int l = map_.GeometryField();
        kvodb_utils::CPhysicalFieldDescriptor pd;
        ctx.tasks = {{table_->GetLogicalFieldPhysicalField(l, &pd), l}};
        ctx.boundary = &boundary;
        ctx.clipMode = clipMode;
        ctx.oids = &oids;
        ctx.output = &run.output;
        ctx.outputBlocks = &blocks;
        kvodb_utils::CIndexParamSet info;
        table_->GetTableInfo(&info);
        // Number of the block's first feature. After a first block of 250 rows the next one starts
        // at 250, which matches the source object ids counted from 0.
        int first = 0;
        for (int b = 0; b < info.blockCount; ++b) {
            kvodb_utils::CBlockDescriptor bd;
            table_->GetBlock(b, &bd);
            // RecodeBlock returns true both for a re-coded block and for one with nothing kept; a
            // grown list of blocks tells them apart.
            const std::size_t before = blocks.size();
            const bool dealt = QO::RecodeBlock(ctx, b);
            if (!dealt) {
                ++run.copied;
                for (int i = 0; i < bd.rowCount; ++i) run.features.insert(first + i);
            } else if (blocks.size() > before) {
                ++run.recoded;
            } else {
                ++run.dropped;
            }
            first += bd.rowCount;
        }
        for (int oid : oids.oids) EXPECT_TRUE(run.features.insert(oid).second) << "object id twice: " << oid;
        EXPECT_EQ(ctx.featuresWritten, static_cast<int>(oids.oids.size()));
        return run;
    }

    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline std::string folder_;
    static inline std::vector<CDoubleBox8> envelopes_;
    // recoder_ is built from the raw table pointer and the map, so it is declared last of the
    // three and destroyed first.
    dda::KvoFieldMap map_;
    dda::Ref<kvodb_utils::CTableDriver> table_;
    std::unique_ptr<QO::BlockRecoder> recoder_;
    Rect rect_{};
};

// Each clip mode keeps exactly the features its rule names, whether their
// block is copied as stored or re-coded.
TEST_F(RecodeBlockTest, ClipModesKeepTheirFeatures) {
    RectBoundary judge(rect_);
    // Indexed by clip mode. Modes 0 and 1 share a rule here because RectBoundary's Clip gives the
    // whole shape back whenever it isn't out.
    const std::function<bool(const CDoubleBox8&)> rules[] = {
        [&](const CDoubleBox8& e) { return !judge.Out(e); },  // no clipping: meets
        [&](const CDoubleBox8& e) { return !judge.Out(e); },  // clip: inside or clipped to something
        [&](const CDoubleBox8& e) { return judge.In(e); },    // skip: inside only
    };
    for (int mode = 0; mode < 3; ++mode) {
        std::set<int> expected;
        for (std::size_t i = 0; i < envelopes_.size(); ++i)
            if (rules[mode](envelopes_[i])) expected.insert(static_cast<int>(i));
        Run run = RunAll(mode);
        EXPECT_EQ(run.features, expected) << "clip mode " << mode;
        EXPECT_GT(run.recoded, 0) << mode;
        EXPECT_GT(run.dropped, 0) << mode;
    }
}

// A clip mode that keeps every feature re-codes each cut block to its
// stored mini-blocks.
TEST_F(RecodeBlockTest, KeepingEveryFeatureGivesTheStoredBlocks) {
    Run run = RunAll(7);
    ASSERT_GT(run.recoded, 0);
    kvodb_utils::CIndexParamSet info;
    table_->GetTableInfo(&info);
    // The blocks that should have been re-coded, worked out from their boxes alone: neither wholly
    // in nor wholly out.
    std::vector<int> recodedSources;
    for (int b = 0; b < info.blockCount; ++b) {
        RectBoundary boundary(rect_);
        const int l = map_.GeometryField();
        kvodb_utils::CFieldExtent f;
        table_->GetFieldExtent(l, &f);
        kvodb_utils::CBlockExtent e;
        table_->GetBlockExtent(l, b, &e);
        CDoubleBox8 box;
        box.kind = 2;
        // Extents are stored in grid steps: with gridSize 0.5 and originX 10, a stored xmin of 4
        // becomes 12.
        box.xmin = e.xmin * f.gridSize + f.originX, box.xmax = e.xmax * f.gridSize + f.originX;
        box.ymin = e.ymin * f.gridSize + f.originY, box.ymax = e.ymax * f.gridSize + f.originY;
        if (!boundary.In(box) && !boundary.Out(box)) recodedSources.push_back(b);
    }
    // Output blocks carry no source number. They pair with the sources by order, so the counts
    // must agree before the bytes are compared.
    ASSERT_EQ(recodedSources.size(), run.output.rows.size());
    for (std::size_t o = 0; o < recodedSources.size(); ++o)
        for (int p = 0; p < info.physicalFieldCount; ++p) {
            const std::pair<int, int> at(static_cast<int>(o), p);
            EXPECT_EQ(run.output.written[at], recoder_->StoredBytes(p, recodedSources[o])) << o << " " << p;
        }
}

}  // namespace
