/*
 * Splits each byte block of a column into two 32-bit numbers and hands the flat list, with null
 * marks per number, to the inherited CompressNumbers.
 */
#include "engine/Compressor/zips.h"

#include <algorithm>
#include <cstring>

namespace kvodb_utils {

void CdfZipCompressor::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    const int n = values ? std::max(0, values->GetCount()) : 0;
    // Row r owns slots 2r and 2r + 1, so row 3 fills 6 and 7. Slots of null rows keep the 0 set
    // here.
    m_numbers.assign(2 * static_cast<std::size_t>(n), 0);
    m_numberNulls.assign(2 * static_cast<std::size_t>(n), 0);
    const bool byValue = (nullValue >> 32) < 0;
    const std::int32_t nullLow = static_cast<std::int32_t>(nullValue);
    auto take = [&](int row, const decore::blob_t* blob, bool isNull) {
        const std::size_t at = 2 * static_cast<std::size_t>(row);
        // Bytes past the eighth of a longer block are not read and so are not stored.
        if (isNull || !blob || blob->GetSize() < 8) {
            m_numberNulls[at] = m_numberNulls[at + 1] = 1;
            return;
        }
        const BYTE* p = blob->GetData();
        std::int32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + 4, 4);
        m_numbers[at] = a;
        m_numbers[at + 1] = b;
        if (byValue) {
            // Each half is tested by itself, so one number of a pair can be null while the other
            // is kept. With nullValue -1, the pair (-1, 7) gives a null and a 7.
            m_numberNulls[at] = a == nullLow;
            m_numberNulls[at + 1] = b == nullLow;
        }
    };
    decore::blob_t* arr = nullptr;
    bool flags = false;
    if (auto* typed = dynamic_cast<CTypeAccessor<decore::blob_t>*>(values)) {
        arr = typed->GetArray();
        flags = arr && typed->HasNullFlags();
    }
    if (arr) {
        const auto* nullBytes = reinterpret_cast<const std::uint8_t*>(arr + n);
        for (int i = 0; i < n; ++i) take(i, &arr[i], flags && nullBytes[i]);
    } else if (values) {
        values->Rewind();
        CdfValue rec;
        for (int i = 0; i < n; ++i) {
            rec.kind = CdfValueKind::None;
            const bool got = values->GetValue(&rec) && rec.kind == CdfValueKind::Bytes;
            // take copies both numbers out at once, so rec can be reused for the next row.
            take(i, got ? &rec.bytes : nullptr, !got);
            values->Next();
        }
    }
    bool anyNull = false;
    for (std::uint8_t b : m_numberNulls) anyNull |= b != 0;
    // The null marks are passed only if at least one is set; the count is in numbers, twice the
    // rows.
    CompressNumbers(m_numbers.data(), anyNull ? m_numberNulls.data() : nullptr, 2 * n, newFormat, out);
}

}  // namespace kvodb_utils
