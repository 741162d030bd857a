#include "engine/geocode/writer/RowSpill.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/core/io/Coding.h"

namespace geocode {

namespace {

constexpr std::size_t kSpillBuffer = 0x10000;

}  // namespace

CRowSpill::CRowSpill(std::size_t texts) : m_texts(texts), m_buffer(kSpillBuffer) {}

void CRowSpill::Flush() {
    if (!m_used) return;
    if (!m_store) m_store = CreateTempStream(0);
    m_store->Write(m_buffer.data(), static_cast<std::uint32_t>(m_used));
    m_length += m_used;
    m_used = 0;
}

void CRowSpill::Add(const std::vector<std::u16string>& texts) {
    if (m_reading) throw std::logic_error("rows added to a spill being read");
    if (texts.size() != m_texts) throw std::invalid_argument("a row with another number of texts");
    for (const std::u16string& t : texts) {
        if (m_used + 4 > m_buffer.size()) Flush();
        decore::StoreUInt32(m_buffer.data() + m_used, static_cast<std::uint32_t>(t.size()));
        m_used += 4;
        for (std::size_t i = 0; i < t.size();) {
            if (m_used + 2 > m_buffer.size()) Flush();
            const std::size_t step = std::min(t.size() - i, (m_buffer.size() - m_used) / 2);
            std::uint8_t* out = m_buffer.data() + m_used;
            for (std::size_t k = 0; k < step; ++k) decore::StoreUInt16(out + 2 * k, t[i + k]);
            m_used += 2 * step;
            i += step;
        }
    }
    ++m_rows;
}

void CRowSpill::Rewind() {
    if (!m_reading) {
        Flush();
        m_reading = true;
    }
    if (m_store) m_store->Seek(0, CByteStreamI::kBegin);
    m_left = m_length;
    m_used = m_at = 0;
    m_read = 0;
}

const std::uint8_t* CRowSpill::Take(std::size_t n) {
    if (m_used - m_at < n) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_used - m_at);
        m_used -= m_at;
        m_at = 0;
        if (m_buffer.size() < n) m_buffer.resize(n);
        while (m_used < n) {
            const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_buffer.size() - m_used, m_left));
            const std::uint32_t got = want ? m_store->Read(m_buffer.data() + m_used, want) : 0;
            if (got == 0) throw std::runtime_error("the spilled rows end early");
            m_used += got;
            m_left -= got;
        }
    }
    const std::uint8_t* p = m_buffer.data() + m_at;
    m_at += n;
    return p;
}

bool CRowSpill::Next(std::vector<std::u16string>& texts) {
    if (!m_reading) throw std::logic_error("a spill read before it was rewound");
    if (m_read >= m_rows) return false;
    texts.resize(m_texts);
    for (std::u16string& t : texts) {
        const std::uint32_t n = decore::LoadUInt32(Take(4));
        t.resize(n);
        for (std::uint32_t i = 0; i < n;) {
            const std::size_t step = std::min<std::size_t>(n - i, kSpillBuffer / 2);
            const std::uint8_t* units = Take(2 * step);
            for (std::size_t k = 0; k < step; ++k) t[i + k] = static_cast<char16_t>(decore::LoadUInt16(units + 2 * k));
            i += static_cast<std::uint32_t>(step);
        }
    }
    ++m_read;
    return true;
}

}  // namespace geocode
