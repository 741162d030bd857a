// Checks that a table reads back, through the table driver, the
// decompressors and the formatters, every value of the source it was
// written from.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/engine/table/TableTestUtil.h"

namespace tablecheck {

using namespace kvodb_utils;
namespace fs = std::filesystem;

using shptable::Ref;

// Returns paths without extension, the form shptable::Load takes. Directory order is unspecified,
// so the list is sorted to keep the order of the cases stable between runs.
inline std::vector<std::string> Shapefiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(QUILLON_TEST_DATA_DIR "/shapefiles"))
        if (e.path().extension() == ".shp") out.push_back((e.path().parent_path() / e.path().stem()).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Shapes of one block: the source's points on the field's grid.
inline void CheckShapes(const shptable::Column& c, ICdfFormatter9x0* f, const CDecodedBlock& out, int first) {
    CShapeSettings ss;
    f->GetShapeSettings(&ss);
    // A block of nulls alone may come without a shape store, so a missing store is accepted just
    // for that flag.
    auto* store = dynamic_cast<CDecodedShapes*>(out.extraStore.get());
    ASSERT_TRUE(store || (out.flags & kBlockAllNull));
    // For shapes the null flags, one byte a row, start the values buffer; the other forms keep
    // them behind the values.
    const BYTE* nulls = out.values.GetData();
    for (int r = 0; r < out.rowCount; ++r) {
        // r counts within the block, i within the source; first is the source row at which the
        // block begins.
        const std::size_t i = static_cast<std::size_t>(first + r);
        const bool isNull = (out.flags & kBlockAllNull) || ((out.flags & kBlockHasNulls) && nulls && nulls[r]);
        ASSERT_EQ(isNull, c.nulls[i] != 0) << "row " << i;
        if (isNull) continue;
        const decore::shp_t& want = c.shapes[i];
        const decore::shp_t& got = store->shapes[static_cast<std::size_t>(r)];
        // Counts are asserted before the loops below, which index both shapes by them.
        ASSERT_EQ(got.GetPointCount(), want.GetPointCount()) << "row " << i;
        ASSERT_EQ(got.GetPartCount(), want.GetPartCount()) << "row " << i;
        for (int k = 0; k < got.GetPartCount(); ++k) ASSERT_EQ(decore::LoadInt32(got.GetPart(k)), decore::LoadInt32(want.GetPart(k)));
        for (int k = 0; k < want.GetPointCount(); ++k) {
            // The source coordinates are put through the same quantisation before comparing, as
            // the table keeps grid values. With a cell of 0.5 and an origin of 100, the grid value
            // 7 reads back as 7 * 0.5 + 100 = 103.5.
            const double wx = decore::LoadDouble(want.GetPoint(k)), wy = decore::LoadDouble(want.GetPointY(k));
            // Equal after the grid quantisation of the parameter set: the
            // grid value times the cell size plus the origin.
            const double qx = static_cast<double>(Quantize32(wx, 1.0 / ss.gridSize, ss.xShift)) * ss.gridSize + ss.xShift;
            const double qy = static_cast<double>(Quantize32(wy, 1.0 / ss.gridSize, ss.yShift)) * ss.gridSize + ss.yShift;
            // Exact equality: rearranging the arithmetic above, even in a way that is equal on
            // paper, can change the last bit and fail here.
            ASSERT_EQ(decore::LoadDouble(got.GetPoint(k)), qx) << "row " << i << " point " << k;
            ASSERT_EQ(decore::LoadDouble(got.GetPointY(k)), qy) << "row " << i << " point " << k;
            if (want.HasZ()) {
                // Z may be off by up to one Z cell, while M below must come back unchanged.
                ASSERT_NEAR(decore::LoadDouble(got.GetZ(k)), decore::LoadDouble(want.GetZ(k)), ss.gridSizeZ);
            }
            if (want.HasM()) {
                ASSERT_EQ(decore::LoadDouble(got.GetM(k)), decore::LoadDouble(want.GetM(k)));
            }
        }
    }
}

// Reads every field of every row and compares it with the source.
inline void CheckTable(const shptable::Source& s, const shptable::Written& w, const std::string& path, int version) {
    const bool v9 = version >= 0x900;
    Ref<CTableDriver> d(CreateTableDriver());
    // Open reports failure by throwing text; an empty string means that nothing was thrown.
    ASSERT_EQ(tabletest::ThrownText([&] { d->Open(tabletest::Wide(path).c_str(), nullptr, nullptr); }), "");
    CIndexParamSet info;
    d->GetTableInfo(&info);
    EXPECT_EQ(info.rowCount, s.rows);
    EXPECT_EQ(info.blockCount, w.blocks);
    EXPECT_EQ(info.version, static_cast<std::uint32_t>(version));
    ASSERT_EQ(info.logicalFieldCount, static_cast<int>(s.columns.size()));
    for (int l = 0; l < info.logicalFieldCount; ++l) {
        const shptable::Column& c = s.columns[static_cast<std::size_t>(l)];
        SCOPED_TRACE(c.name);
        // desc below refers into this object, and the formatter is created from it, so the object
        // stays in scope for the whole field.
        const CLogicalField field(*d, l);
        const CLogicalFieldDescription& desc = field.desc;
        EXPECT_EQ(std::u16string(desc.name.w_str()), tabletest::Wide(c.name));
        Ref<ICdfFormatter9x0> f(CreateCdfFormatter(static_cast<int>(version), &desc, static_cast<int>(info.codePage), nullptr));
        ASSERT_TRUE(f);
        CPhysicalFieldDescriptor pd;
        const int p = d->GetLogicalFieldPhysicalField(l, &pd);
        // The physical field is reached in two ways, by the logical field's index and by the
        // identifier the formatter holds; both must lead to the same one.
        ASSERT_EQ(p, d->FindPhysicalField(*f->GetPhysicalField()));
        Ref<CDecompressor> dec(CreateDecompressor(&pd.compressionKind, v9));
        ASSERT_TRUE(dec);
        // Runs on through all blocks, since the source is one list of rows while the table
        // restarts its count in each block.
        int row = 0;
        for (int b = 0; b < info.blockCount; ++b) {
            CBlockDescriptor bd;
            d->GetBlock(b, &bd);
            const std::int64_t size = d->GetMiniBlockSize(p, b);
            ASSERT_GT(size, 0);
            // The buffer is 20 bytes longer than the mini-block, but the decoder is told the true
            // size.
            std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 20);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            d->ReadMiniBlock(p, b, &buf);
            CDecodedBlock block, out;
            block.rowCount = bd.rowCount;
            if (c.form == shptable::ValueForm::Shape) {
                // Line columns take the field's geometry kind from the caller.
                CShapeSettings ss;
                ASSERT_TRUE(f->GetShapeSettings(&ss));
                // Shapefile types carry Z and M as tens: 3, 13 and 23 are all lines, so the
                // remainder 3 selects 50. A point type such as 11 leaves 1 and falls through to
                // 52.
                const std::uint32_t t = ss.shapeType % 10;
                block.valueKind = t == 3 ? 50 : t == 5 ? 51 : t == 8 ? 53 : 52;
            }
            // The decoder returns how much it consumed, which may not exceed the mini-block.
            ASSERT_EQ(dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block) <= size, true);
            ASSERT_TRUE(f->Format(&block, &out));
            ASSERT_EQ(out.rowCount, bd.rowCount);
            const bool allNull = (out.flags & kBlockAllNull) != 0;
            const BYTE* v = out.values.GetData();
            const int rows = bd.rowCount;
            if (c.form == shptable::ValueForm::Shape) {
                CheckShapes(c, f.get(), out, row);
                // Shapes skip the row loop below, so the count is advanced by the whole block
                // here.
                row += rows;
                continue;
            }
            // Bytes from one row's value to the next. Text takes its width from the block; doubles
            // and wide integers take 8, other values 4.
            const int stride = c.form == shptable::ValueForm::Text ? out.stride : (c.form == shptable::ValueForm::Double || c.wide ? 8 : 4);
            ASSERT_TRUE(allNull || stride > 0);
            for (int r = 0; r < rows; ++r, ++row) {
                const std::size_t i = static_cast<std::size_t>(row);
                // The null flags follow the last value: with 10 rows of 4 bytes, the flag of row 3
                // is byte 43.
                const bool isNull = allNull || ((out.flags & kBlockHasNulls) && v[static_cast<std::size_t>(rows * stride + r)]);
                // Text is handled before the null comparison because its null flag need not match
                // the source; only the resulting string must.
                if (c.form == shptable::ValueForm::Text) {
                    // An empty text may travel as a null row.
                    const std::u16string got = isNull ? u"" : std::u16string(reinterpret_cast<const char16_t*>(v + r * stride));
                    ASSERT_EQ(got, c.texts[i]) << "row " << row;
                    continue;
                }
                ASSERT_EQ(isNull, c.nulls[i] != 0) << "row " << row;
                if (isNull) continue;
                if (c.form == shptable::ValueForm::Double) {
                    double got;
                    // Copied because the buffer is plain bytes and promises no alignment for a
                    // double.
                    std::memcpy(&got, v + r * 8, 8);
                    ASSERT_EQ(got, c.doubles[i]) << "row " << row;
                    continue;
                }
                std::int64_t got;
                // Narrow values are widened, so that one comparison serves both widths.
                if (c.wide) std::memcpy(&got, v + r * 8, 8);
                else got = decore::LoadInt32(v + r * 4);
                ASSERT_EQ(got, c.values[i]) << "row " << row;
            }
        }
        // The blocks together must hold exactly the source's rows.
        EXPECT_EQ(row, s.rows);
    }
    // The spatial index: grid size, and each block's box around its shapes.
    ASSERT_TRUE(d->HasExtent(w.extentField));
    CFieldExtent e;
    d->GetFieldExtent(w.extentField, &e);
    EXPECT_EQ(e.originX, w.originX);
    EXPECT_EQ(e.originY, w.originY);
    EXPECT_DOUBLE_EQ(e.gridSize, 1.0 / w.scale);
    for (int b = 0; b < w.blocks; ++b) {
        CBlockExtent be;
        d->GetBlockExtent(w.extentField, b, &be);
        ASSERT_EQ(be.kind, w.boxKinds[static_cast<std::size_t>(b)]);
        // Only boxes of kind 2 are compared by value; for the others the kind itself is the check.
        if (be.kind != 2) continue;
        // Starts inside out, so that the first valid shape replaces all four bounds.
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        // The last block may be short: 25 rows at 10 a block give block 2 the rows 20 to 24.
        for (int r = b * w.blockRows; r < std::min(s.rows, (b + 1) * w.blockRows); ++r) {
            const shptable::Bounds& o = s.shapes[static_cast<std::size_t>(r)];
            if (!o.valid) continue;
            lo[0] = std::min(lo[0], o.xmin);
            lo[1] = std::min(lo[1], o.ymin);
            hi[0] = std::max(hi[0], o.xmax);
            hi[1] = std::max(hi[1], o.ymax);
        }
        // Coordinates equal after the grid quantisation: within one cell below.
        const double cell = e.gridSize * (1 + 1e-9);
        // Turns the box's grid values back into coordinates.
        const double got[4] = {e.originX + static_cast<double>(be.xmin) * e.gridSize, e.originY + static_cast<double>(be.ymin) * e.gridSize,
                               e.originX + static_cast<double>(be.xmax) * e.gridSize, e.originY + static_cast<double>(be.ymax) * e.gridSize};
        const double want[4] = {lo[0], lo[1], hi[0], hi[1]};
        for (int k = 0; k < 4; ++k) {
            // All four sides, the upper ones too, may lie up to one cell below the true bound but
            // not above it, save for rounding. With a cell of 0.01 and a bound of 12.345, 12.34
            // passes and 12.35 fails.
            EXPECT_LE(got[k], want[k] + cell * 1e-3) << "block " << b << " value " << k;
            EXPECT_GT(got[k], want[k] - cell) << "block " << b << " value " << k;
        }
    }
}

}  // namespace tablecheck
