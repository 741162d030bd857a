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
#include <memory>
#include <vector>

#include "engine/core/shp.h"
#include "engine/core/str_t.h"
#include "extractor/kvo/Rows.h"

namespace kvodb_utils {
class IKVOFileWriter;
}

namespace dda {

struct FieldBinding;

// Thrown (as an int) when the output table cannot be created.
constexpr int kMsgCantCreateKvo = 12201;

// Scale (grid units per coordinate unit) of a table extent: 1000000 while
// the larger side stays within 0x7FFF0000 units, else 0x7FFF0000 / side.
double ComputeCoordinateScale(const CDoubleBox8& extent);

class KvoWriter {
public:
    // Opens the output table; throws decore::Exception when no container
    // writer can be made and kMsgCantCreateKvo when the file cannot be opened.
    KvoWriter(const WCHAR* path, const CDoubleBox8& extent, int recordsPerBlock);
    ~KvoWriter();
    KvoWriter(const KvoWriter&) = delete;
    KvoWriter& operator=(const KvoWriter&) = delete;

    // Writes every row the buffer gives from its read position, then
    // flushes the pending rows as a block.
    void Write(RowCursorEdit& rows);

    int BlocksWritten() const { return m_blocks; }
    double Scale() const { return m_scale; }

private:
    void SetUpFields(IDDARow* row);
    void FlushBlock();
    void Finish();

    decore::str_t m_path;
    bool m_first = true;
    kvodb_utils::IKVOFileWriter* m_writer = nullptr;
    CDoubleBox8 m_extent;
    double m_scale = 1.0;
    int m_blocks = 0;
    // Per binding, the grid box of each block written (geometry bindings only).
    std::vector<std::vector<std::array<std::int32_t, 5>>> m_blockExtents;
    std::vector<std::shared_ptr<FieldBinding>> m_bindings;
    int m_fieldCount = 0;
    int m_rowsInBlock = 0;
    std::vector<int> m_geometryBindings;
    int m_recordsPerBlock;
};

}  // namespace dda
