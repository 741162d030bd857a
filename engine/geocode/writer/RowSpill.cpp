/*
 * Stores records as bytes in one 64 KiB buffer that spills to a temporary stream only when it
 * overflows, then reads them back through the same buffer. CRowSpill and CIdGroupSpill write a
 * 32-bit count before each text or group and cut long ones into pieces that fit the buffer. The
 * order is fixed: all adds, then Rewind, then Next until it answers false; a further Rewind starts
 * the reading again.
 */
#include "engine/geocode/writer/RowSpill.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>

#include "engine/core/io/Coding.h"

namespace geocode {

CSpillStream::CSpillStream() : m_buffer(kBuffer) {}

void CSpillStream::Flush() {
    if (!m_used) return;
    if (!m_store) m_store = CreateTempStream(0);  // the buffer is the window
    m_store->Write(m_buffer.data(), static_cast<std::uint32_t>(m_used));
    m_length += m_used;
    m_used = 0;
}

// The pointer is good until the next Put, which may flush the buffer and use the same bytes again.
std::uint8_t* CSpillStream::Put(std::size_t n) {
    if (m_reading) throw std::logic_error("records added to a spill being read");
    if (m_used + n > m_buffer.size()) Flush();
    std::uint8_t* p = m_buffer.data() + m_used;
    m_used += n;
    return p;
}

// The first call ends the writing: the rest goes to the store, or, without a store, stays in the
// buffer to be read from there. Later calls with a store discard the buffered bytes, which belong
// to a later part of the stream.
void CSpillStream::Rewind() {
    if (!m_reading) {
        if (m_store) Flush();  // else the buffer holds everything
        m_reading = true;
    } else if (m_store) {
        m_used = 0;
    }
    if (m_store) m_store->Seek(0, CByteStreamI::kBegin);
    m_left = m_store ? m_length : 0;
    m_at = 0;
}

const std::uint8_t* CSpillStream::Take(std::size_t n) {
    if (!m_reading) throw std::logic_error("a spill read before it was rewound");
    // The unread tail moves to the front before more is read, so a record part that straddles two
    // fills comes out in one piece. This overwrites bytes handed out earlier, so a returned
    // pointer holds only until the next Take.
    if (m_used - m_at < n) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_used - m_at);
        m_used -= m_at;
        m_at = 0;
        if (m_buffer.size() < n) m_buffer.resize(n);
        while (m_used < n) {
            const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_buffer.size() - m_used, m_left));
            // Nothing left to fetch gives want 0, and the store, which may not exist, is not
            // touched.
            const std::uint32_t got = want ? m_store->Read(m_buffer.data() + m_used, want) : 0;
            if (got == 0) throw std::runtime_error("a spill ends early");
            m_used += got;
            m_left -= got;
        }
    }
    const std::uint8_t* p = m_buffer.data() + m_at;
    m_at += n;
    return p;
}

void CRowSpill::Add(const std::u16string* texts, std::size_t n) {
    // Checked before any byte is put, so a refused row leaves the spill as it was.
    if (n != m_texts) throw std::invalid_argument("a row with another number of texts");
    for (const std::u16string& t : std::span(texts, n)) {
        decore::StoreUInt32(m_stream.Put(4), static_cast<std::uint32_t>(t.size()));
        for (std::size_t i = 0; i < t.size();) {
            // Half of kBuffer in units is a full buffer in bytes, the most Put takes. A text of
            // 40000 units goes out as 32768 and 7232.
            const std::size_t step = std::min(t.size() - i, CSpillStream::kBuffer / 2);
            std::uint8_t* out = m_stream.Put(2 * step);
            for (std::size_t k = 0; k < step; ++k) decore::StoreUInt16(out + 2 * k, t[i + k]);
            i += step;
        }
    }
    ++m_rows;
}

void CRowSpill::Rewind() {
    m_stream.Rewind();
    m_read = 0;
}

bool CRowSpill::Next(std::vector<std::u16string>& texts) {
    // Tested before the row count, so even an empty spill must be rewound first.
    if (!m_stream.Reading()) throw std::logic_error("a spill read before it was rewound");
    if (m_read >= m_rows) return false;
    texts.resize(m_texts);
    for (std::u16string& t : texts) {
        const std::uint32_t n = decore::LoadUInt32(m_stream.Take(4));
        t.resize(n);
        for (std::uint32_t i = 0; i < n;) {
            // The same piece size as in Add keeps Take from growing the buffer.
            const std::size_t step = std::min<std::size_t>(n - i, CSpillStream::kBuffer / 2);
            const std::uint8_t* units = m_stream.Take(2 * step);
            for (std::size_t k = 0; k < step; ++k) t[i + k] = static_cast<char16_t>(decore::LoadUInt16(units + 2 * k));
            i += static_cast<std::uint32_t>(step);
        }
    }
    ++m_read;
    return true;
}

void CIdGroupSpill::Add(const std::uint32_t* ids, std::size_t count) {
    if (count > 0xFFFFFFFFu) throw std::invalid_argument("a group of more than 2^32 - 1 ids");
    decore::StoreUInt32(m_stream.Put(4), static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count;) {
        // A group of 20000 ids goes out as 16384 and 3616; an empty group is its count alone.
        const std::size_t step = std::min(count - i, CSpillStream::kBuffer / 4);
        std::uint8_t* out = m_stream.Put(4 * step);
        for (std::size_t k = 0; k < step; ++k) decore::StoreUInt32(out + 4 * k, ids[i + k]);
        i += step;
    }
    ++m_groups;
}

void CIdGroupSpill::Rewind() {
    m_stream.Rewind();
    m_read = 0;
}

bool CIdGroupSpill::Next(std::vector<std::uint32_t>& ids) {
    if (!m_stream.Reading()) throw std::logic_error("a spill read before it was rewound");
    // False means the end and leaves ids alone; an empty group instead answers true with ids
    // emptied.
    if (m_read >= m_groups) return false;
    const std::uint32_t n = decore::LoadUInt32(m_stream.Take(4));
    ids.resize(n);
    for (std::uint32_t i = 0; i < n;) {
        const std::size_t step = std::min<std::size_t>(n - i, CSpillStream::kBuffer / 4);
        const std::uint8_t* p = m_stream.Take(4 * step);
        for (std::size_t k = 0; k < step; ++k) ids[i + k] = decore::LoadUInt32(p + 4 * k);
        i += static_cast<std::uint32_t>(step);
    }
    ++m_read;
    return true;
}

}  // namespace geocode
