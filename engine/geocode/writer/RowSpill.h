// Records kept in a temporary stream instead of memory: appended once,
// then read back in order, as often as asked (little-endian throughout).
//
// CSpillStream is the buffered byte stream under them. CRowSpill holds
// rows of texts (each a 32-bit unit count and the units); CIdGroupSpill
// groups of 32-bit ids (a count and the ids).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geocode/streams/ByteStreams.h"

namespace geocode {

class CSpillStream {
public:
    CSpillStream();

    // Room for n bytes at the end (n at most 64 KiB).
    std::uint8_t* Put(std::size_t n);
    // Reads from the first byte; nothing can be put after it.
    void Rewind();
    bool Reading() const { return m_reading; }
    // The next n bytes.
    const std::uint8_t* Take(std::size_t n);

    static constexpr std::size_t kBuffer = 0x10000;

private:
    void Flush();

    CMyUnkPtr<CByteStreamI> m_store;  // made when the buffer first overflows
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;      // bytes in the buffer
    std::size_t m_at = 0;        // reading: next byte in the buffer
    std::uint64_t m_length = 0;  // bytes in the store
    std::uint64_t m_left = 0;    // reading: store bytes not yet buffered
    bool m_reading = false;
};

class CRowSpill {
public:
    // texts per row (the same for every row).
    explicit CRowSpill(std::size_t texts) : m_texts(texts) {}

    void Add(const std::vector<std::u16string>& texts) { Add(texts.data(), texts.size()); }
    // A row of the first n texts from texts.
    void Add(const std::u16string* texts, std::size_t n);
    std::uint32_t RowCount() const { return m_rows; }

    // Reads the rows from the first; the spill takes no more rows.
    void Rewind();
    // The next row's texts; false after the last row.
    bool Next(std::vector<std::u16string>& texts);

private:
    std::size_t m_texts;
    CSpillStream m_stream;
    std::uint32_t m_rows = 0, m_read = 0;
};

class CIdGroupSpill {
public:
    void Add(const std::uint32_t* ids, std::size_t count);
    std::size_t GroupCount() const { return m_groups; }

    void Rewind();
    // The next group's ids; false after the last group.
    bool Next(std::vector<std::uint32_t>& ids);

private:
    CSpillStream m_stream;
    std::size_t m_groups = 0, m_read = 0;
};

}  // namespace geocode
