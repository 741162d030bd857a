// Record values of a table block: one selected field's mini-block decoded
// and formatted into a column, and each record's values taken out of the
// columns by position.
//
// Column value types (the formatter's field type code) and the values made:
//   1 int16 -> kind 1 | 2, 4, 15 int32 -> kind 2 | 3 int64 -> kind 11
//   5 float -> kind 3 | 6 double -> kind 4 | 7 text: a zero-ended UTF-16
//   slot of `stride` bytes -> kind 5 | 9 time, 64-bit ms -> kind 10
//   10, 17 GUID, 16 bytes -> kind 8 | any other type -> empty
// Column flag 1: one null byte per value after the values (a non-zero byte
// gives an empty value); flag 2: every value is empty.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/values/TypedValue.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/core/io/RawBuffer.h"
#include "engine/table/TableDriver.h"

namespace kvo2x0ixx {

// One field's values of one block.
using CDecodedColumn = kvodb_utils::CDecodedBlock;

// A selected field: its driver description, and the formatter and
// decompressor made for it at its first block and kept for the build.
class CBuildField {
public:
    CBuildField() = default;
    ~CBuildField();
    CBuildField(const CBuildField&) = delete;
    CBuildField& operator=(const CBuildField&) = delete;
    CBuildField(CBuildField&& other) noexcept;

    // Copies the description of logical field `index` out of the driver.
    void Describe(kvodb_utils::CTableDriver& driver, int index);

    // Fills `column` with the field's values of `block` (`rows` records).
    // Raises decore::Exception "Unknown formatter GUID", "Unknown physical
    // field GUID", "Unknown decompressor GUID", "Failed to get MiniBlock
    // size from DB driver", "Cannot read empty MiniBlock" or "Formatting
    // failed"; errors of the driver and the decoder pass through.
    void LoadBlock(kvodb_utils::CTableDriver& driver, const kvodb_utils::CIndexParamSet& info, int block, int rows,
                   CDecodedColumn* column);

    int Index() const noexcept { return m_index; }
    const FieldDescription& Key() const noexcept { return m_key; }

private:
    void Release();
    int m_index = -1;
    FieldDescription m_key;
    kvodb_utils::CLogicalFieldDescription m_desc;
    std::vector<BYTE> m_spec;
    kvodb_utils::ICdfFormatter9x0* m_formatter = nullptr;
    kvodb_utils::CDecompressor* m_decoder = nullptr;
    int m_physical = -1;
    CRawBuffer m_buffer;
};

// Appends one value per column for the record at `position` of the block;
// nothing when there are no columns, count <= 0 or the position is not
// below the first column's value count.
void ExtractRecordValues(const CDecodedColumn* columns, int position, int count,
                         std::vector<decore::gis_variant_t>* out);

}  // namespace kvo2x0ixx
