// Row texts kept in a temporary stream instead of memory: rows are appended
// once and read back in order, as often as asked. A row is its texts, each
// a 32-bit unit count and the units (little-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geocode/streams/ByteStreams.h"

namespace geocode {

class CRowSpill {
public:
    // texts per row (the same for every row).
    explicit CRowSpill(std::size_t texts);

    void Add(const std::vector<std::u16string>& texts);
    std::uint32_t RowCount() const { return m_rows; }

    // Reads the rows from the first; the spill takes no more rows.
    void Rewind();
    // The next row's texts; false after the last row.
    bool Next(std::vector<std::u16string>& texts);

private:
    void Flush();
    const std::uint8_t* Take(std::size_t n);

    std::size_t m_texts;
    CMyUnkPtr<CByteStreamI> m_store;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;      // writing: bytes buffered
    std::size_t m_at = 0;        // reading: next byte in the buffer
    std::uint64_t m_length = 0;  // bytes in the store
    std::uint64_t m_left = 0;    // reading: store bytes not yet buffered
    std::uint32_t m_rows = 0, m_read = 0;
    bool m_reading = false;
};

}  // namespace geocode
