// Field descriptions for the Kvo writer and field map tests, and a reader
// of whole tables through the table driver, the decompressors and the
// formatters.
#pragma once

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/Released.h"
#include "platform/win32/paths.h"

namespace dda {

using namespace kvodb_utils;

// One value read back. Just the member that fits the column's type is filled; a null cell leaves
// all of them at their defaults.
struct Cell {
    bool null = false;
    std::int64_t i = 0;
    double d = 0;
    std::u16string text;
    std::uint32_t shapeType = 0;  // shapes: type, counts and first point
    int parts = 0, points = 0;
    double x = 0, y = 0;
    decore::shp_t shape;
};

// Cells run through the blocks in order without a gap: with blocks of 1000 and 500 rows, row 3 of
// the second block is cells[1003].
struct Column {
    std::u16string name;
    int type = 0;
    std::vector<Cell> cells;
    CShapeSettings shape;
};

// The extent members are filled only when hasExtent is true; extents then has one entry per block.
struct Table {
    CIndexParamSet info;
    std::vector<int> blockRows;
    std::vector<Column> columns;
    std::vector<CBlockExtent> extents;  // of logical field extentField
    CFieldExtent extent;
    bool hasExtent = false;
};

// Each column passes through three stages block by block: the driver gives the compressed bytes,
// the decompressor decodes them and the formatter lays out typed values, which are copied into
// cells. A negative extentField skips the extents. A missing formatter or decoder, or a failed
// format, throws.
inline Table ReadTable(const std::filesystem::path& path, int extentField) {
    Table t;
    Ref<CTableDriver> d(CreateTableDriver());
    const std::u16string wide = win32::FromHostPath(path.string());
    d->Open(wide.c_str(), nullptr, nullptr);
    d->GetTableInfo(&t.info);
    // Row counts are gathered first because every column needs them to decode its blocks.
    for (int b = 0; b < t.info.blockCount; ++b) {
        CBlockDescriptor bd;
        d->GetBlock(b, &bd);
        t.blockRows.push_back(bd.rowCount);
    }
    for (int l = 0; l < t.info.logicalFieldCount; ++l) {
        const CLogicalField field(*d, l);
        const CLogicalFieldDescription& desc = field.desc;
        Ref<ICdfFormatter9x0> f(CreateCdfFormatter(static_cast<int>(t.info.version), &desc, static_cast<int>(t.info.codePage), nullptr));
        if (!f) throw std::runtime_error("no formatter");
        Column c;
        c.name = desc.name.w_str();
        c.type = f->GetType();
        const bool isShape = f->GetShapeSettings(&c.shape);
        CPhysicalFieldDescriptor pd;
        // Blocks are stored per physical field, so reads below use p, while names, formats and
        // extents go by logical field.
        const int p = d->GetLogicalFieldPhysicalField(l, &pd);
        Ref<CDecompressor> dec(CreateDecompressor(&pd.compressionKind, t.info.version >= 0x900));
        if (!dec) throw std::runtime_error("no decoder");
        for (int b = 0; b < t.info.blockCount; ++b) {
            const std::int64_t size = d->GetMiniBlockSize(p, b);
            // The buffer has 20 spare bytes, but the decoder is told the true size: a block of 100
            // bytes gets a buffer of 120 and is decoded as 100.
            std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 20);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            d->ReadMiniBlock(p, b, &buf);
            CDecodedBlock block, out;
            // Row count and, for shapes, the value kind are inputs and must be set before
            // decoding.
            block.rowCount = t.blockRows[static_cast<std::size_t>(b)];
            if (isShape) block.valueKind = static_cast<int>(c.shape.shapeType);
            dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block);
            if (!f->Format(&block, &out)) throw std::runtime_error("not formatted");
            const bool allNull = (out.flags & kBlockAllNull) != 0;
            const BYTE* v = out.values.GetData();
            const int rows = block.rowCount;
            auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get());
            // Bytes from one row to the next: text takes the width the formatter reports, doubles
            // 8, and the remaining types are read as 32-bit integers.
            const int stride = c.type == kFieldText ? out.stride : c.type == kvodb_utils::kFieldDouble ? 8 : 4;
            for (int r = 0; r < rows; ++r) {
                Cell cell;
                // Null flags are one byte a row. For shapes they start the buffer; otherwise they
                // follow the values, so row 3 of 100 doubles has its flag at 100 * 8 + 3 = 803.
                const int flagAt = isShape ? r : rows * stride + r;
                cell.null = allNull || ((out.flags & kBlockHasNulls) && v[flagAt]);
                if (!cell.null) {
                    if (isShape) {
                        // The decoded shapes may view the block's memory: keep a copy of their own.
                        const decore::shp_t& shape = shapes->shapes[static_cast<std::size_t>(r)];
                        cell.shape.SetBytes(shape.GetData(), shape.GetSize());
                        cell.shapeType = shape.GetType();
                        cell.parts = shape.GetPartCount();
                        cell.points = shape.GetPointCount();
                        // A shape without points has no first point to load; x and y then stay 0.
                        if (shape.GetPoint(0)) {
                            cell.x = decore::LoadDouble(shape.GetPoint(0));
                            cell.y = decore::LoadDouble(shape.GetPointY(0));
                        }
                    }
                    else if (c.type == kFieldText) cell.text = reinterpret_cast<const char16_t*>(v + r * stride);
                    else if (c.type == kvodb_utils::kFieldDouble) std::memcpy(&cell.d, v + r * 8, 8);
                    else cell.i = decore::LoadInt32(v + r * 4);
                }
                c.cells.push_back(cell);
            }
        }
        t.columns.push_back(std::move(c));
    }
    // The sign is tested first, so the driver is not asked about a negative field.
    t.hasExtent = extentField >= 0 && d->HasExtent(extentField);
    if (t.hasExtent) {
        d->GetFieldExtent(extentField, &t.extent);
        for (int b = 0; b < t.info.blockCount; ++b) {
            CBlockExtent be;
            d->GetBlockExtent(extentField, b, &be);
            t.extents.push_back(be);
        }
    }
    return t;
}

// A shapeType of 0 means no geometry definition is attached.
inline DDAPtr<IDDAField> Field(const char16_t* name, int type, int length = 0, int precision = 0, int scale = 0,
                               int shapeType = 0) {
    auto* f = NewDDA<DDAFieldBase>();
    f->SetName(name);
    f->SetType(type);
    f->SetLength(length);
    f->SetPrecision(precision);
    f->SetScale(scale);
    if (shapeType) {
        auto* def = NewDDA<DDAGeometryDef>(shapeType);
        f->SetGeometryDef(def);
        // Gives up the creation's reference, leaving the definition to the field.
        def->Release();
    }
    // Hands the field's creation reference to the caller without adding one.
    return DDAPtr<IDDAField>::Attach(f);
}

}  // namespace dda
