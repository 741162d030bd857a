// Writer of a compressed Kvo table from extracted rows.
//
// The first row seen fixes the columns: one per field of its field list
// whose kind has a column coding (object ids and integers as 32-bit
// numbers; strings, doubles and dates as text; points, polylines,
// polygons and multipoints as shapes in integer coordinates over the table
// extent); other fields are left out. Every `recordsPerBlock` rows, and at
// the end of each Write, the pending rows become one block. Destruction
// writes the logical fields and the spatial index and closes the table.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <exception>
#include <memory>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/kvotypes.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/text/str_t.h"
#include "engine/table/Formatters.h"
#include "extractor/kvo/CodingCrew.h"
#include "extractor/kvo/RecordFile.h"
#include "extractor/kvo/Released.h"
#include "extractor/kvo/Rows.h"
#include "extractor/kvo/ValueAccessors.h"
#include "extractor/kvo/Worker.h"
#include "extractor/kvowriter/KVOFileWriter.h"

namespace dda {

// One output column: its field, the accessor gathering a block's values,
// the coding and, for the table writer, the formatter.
struct FieldBinding {
    DDAPtr<IDDAField> field;
    Ref<direct_variant_acc> accessor;
    Ref<kvodb_utils::ICdfCompressor> compressor;
    GUID kind{};
    std::int32_t valueSize = 0;
    Ref<kvodb_utils::CdfBufStream> stream;
    Ref<kvodb_utils::ICdfFormatter9x0> formatter;
    int index = 0;
    int type = 0;
    int shapeType = 0;
};

// A block's box on a table grid: kind (2, or 0 without shapes), x1, y1, x2, y2.
using GridBox = std::array<std::int32_t, 5>;

// The grid box of a block's shapes over the table extent at scale, worked
// in 64 bits: a side outside 32 bits (a shape far outside the table extent)
// raises decore::Exception rather than wrap.
GridBox BlockGridBox(const CDoubleBox8& shapes, const CDoubleBox8& table, double scale);

// Fills binding j's accessor with the block's values; run for the bindings
// side by side, so it touches nothing but binding j and what it only reads.
using FillBinding = std::function<void(std::size_t j)>;

// Helper threads of a writer's crew coding a block's columns beside the caller.
constexpr std::size_t kCodingHelpers = 3;

// Fills (when fill is set) and codes each binding's values (the version
// 0x900 coding, aligned, when set) into one mini-block of block `block` of
// `rows` rows, the columns side by side on the caller and the crew's
// helpers, adds the block, notes the grid box of every geometry binding
// (type kFieldShape) and empties the accessors.
void FlushBindings(kvodb_utils::IKVOFileWriter* writer, int block, int rows,
                   const std::vector<std::shared_ptr<FieldBinding>>& bindings, std::vector<std::vector<GridBox>>& extents,
                   const CDoubleBox8& table, double scale, bool aligned, CodingCrew& crew, const FillBinding& fill = {});
// FlushBindings in two steps: the coding, which touches only the bindings
// (each one's stream then holds its column's bytes, boxes[j] its grid box),
// and the writing of the block they hold.
void CodeBindings(const std::vector<std::shared_ptr<FieldBinding>>& bindings, std::vector<GridBox>& boxes,
                  const CDoubleBox8& table, double scale, bool aligned, CodingCrew& crew, const FillBinding& fill = {});
void WriteBindings(kvodb_utils::IKVOFileWriter* writer, int block, int rows,
                   const std::vector<std::shared_ptr<FieldBinding>>& bindings, const std::vector<GridBox>& boxes,
                   std::vector<std::vector<GridBox>>& extents);

// Thrown (as an int) when the output table cannot be created.
constexpr int kMsgCantCreateKvo = 12201;

// Scale (grid units per coordinate unit) of a table extent: 1000000 while
// the larger side stays within 0x7FFF0000 units, else 0x7FFF0000 / side.
double ComputeCoordinateScale(const CDoubleBox8& extent);

// Adds the formatter's logical field record over physical field p.
void AddLogicalField(kvodb_utils::IKVOFileWriter* writer, int physical, kvodb_utils::ICdfFormatter9x0* formatter);
// The spatial index of logical field l: the table extent's origin and the
// scale, then one box a block.
void AddSpatialIndex(kvodb_utils::IKVOFileWriter* writer, int logical, const CDoubleBox8& table, double scale,
                     const std::vector<GridBox>& boxes);
// Aborts the writer (nothing under the target, an older table kept); its
// own failure goes no further.
inline void AbortQuietly(kvodb_utils::IKVOFileWriter* writer) {
    try {
        writer->abort();
    } catch (...) {
    }
}

// Runs finish; any exception aborts the writer and goes no further. While
// an exception leaves the writer's scope (more uncaught than `uncaught`) the
// table is incomplete: it is aborted, never finished.
template <class F>
void FinishOrAbort(kvodb_utils::IKVOFileWriter* writer, F&& finish, int uncaught) {
    if (std::uncaught_exceptions() > uncaught) {
        AbortQuietly(writer);
        return;
    }
    try {
        finish();
    } catch (...) {
        AbortQuietly(writer);
    }
}

class KvoWriter {
public:
    // Opens the output table; throws decore::Exception when no container
    // writer can be made and kMsgCantCreateKvo when the file cannot be opened.
    KvoWriter(const WCHAR* path, const CDoubleBox8& extent, int recordsPerBlock);
    // Finishes the table; a failure, or an exception leaving the writer's
    // scope, aborts it (nothing under the target).
    ~KvoWriter();
    KvoWriter(const KvoWriter&) = delete;
    KvoWriter& operator=(const KvoWriter&) = delete;

    // Writes every row the buffer gives from its read position, then
    // flushes the pending rows as a block.
    void Write(RowCursorEdit& rows);

    // Keeps the table's records in `records` as well, as its reader would
    // decode them: each block is decoded and appended there on a thread of
    // its own while the next one is coded. A block that cannot be kept
    // marks the file broken; the table is written all the same. Set before
    // the first row; the file outlives the writer.
    void KeepRecords(RecordFile* records) { m_records = records; }

    int BlocksWritten() const { return m_blocks; }
    double Scale() const { return m_scale; }

private:
    void SetUpFields(IDDARow* row);
    // Writes rows [from, from + n) of m_pending as one block.
    void FlushRows(std::size_t from, int n);
    // Hands the block just coded, of `rows` rows, to the keeping thread.
    void KeepBlock(int rows);
    // The shape settings the table's formatter of binding b is given.
    kvodb_utils::CShapeSettings ShapeSettings(const FieldBinding& b) const;
    void Finish();

    decore::str_t m_path;
    bool m_first = true;
    kvodb_utils::IKVOFileWriter* m_writer = nullptr;
    CDoubleBox8 m_extent;
    double m_scale = 1.0;
    int m_blocks = 0;
    // Per binding, the grid box of each block written (geometry bindings only).
    std::vector<std::vector<GridBox>> m_blockExtents;
    std::vector<std::shared_ptr<FieldBinding>> m_bindings;
    int m_fieldCount = 0;
    int m_rowsInBlock = 0;
    std::vector<int> m_geometryBindings;
    std::vector<DDAPtr<IDDARow>> m_pending;  // the rows of one Write
    int m_recordsPerBlock;
    int m_uncaught = std::uncaught_exceptions();
    CodingCrew m_crew{kCodingHelpers};
    // The records kept, and per binding a geometry binding's formatter as
    // the table's reader makes it.
    RecordFile* m_records = nullptr;
    std::vector<Ref<kvodb_utils::ICdfFormatter9x0>> m_readBack;
    Worker m_keeping;  // last: waited for before the rest goes
};

}  // namespace dda
