// Ascending places in a file, such as where each record of a record file
// starts, kept in 4 bytes each: a 64-bit base per run of 4096 places and a
// 32-bit offset from it. Once a run would span `limit` bytes or more, every
// place is kept in 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace dda {

class RecordPlaces {
public:
    explicit RecordPlaces(std::uint64_t limit = std::numeric_limits<std::uint32_t>::max()) : m_limit(limit) {}

    void Clear() {
        m_base.clear();
        m_low.clear();
        m_wide.clear();
        m_isWide = false;
        m_count = 0;
    }
    // Places are pushed in ascending order.
    void Push(std::uint64_t at) {
        if (!m_isWide) {
            if (m_count % kRun == 0) m_base.push_back(at);
            const std::uint64_t low = at - m_base.back();
            if (low < m_limit) {
                m_low.push_back(static_cast<std::uint32_t>(low));
                ++m_count;
                return;
            }
            Widen();
        }
        m_wide.push_back(at);
        ++m_count;
    }
    std::uint64_t operator[](std::size_t k) const {
        return m_isWide ? m_wide[k] : m_base[k / kRun] + m_low[k];
    }
    std::size_t size() const { return m_count; }

private:
    static constexpr std::size_t kRun = 4096;

    void Widen() {
        m_wide.reserve(m_count + 1);
        for (std::size_t k = 0; k < m_count; ++k) m_wide.push_back((*this)[k]);
        m_isWide = true;
        m_base = {};
        m_low = {};
    }

    std::uint64_t m_limit;
    std::vector<std::uint64_t> m_base;
    std::vector<std::uint32_t> m_low;
    std::vector<std::uint64_t> m_wide;
    bool m_isWide = false;
    std::size_t m_count = 0;
};

}  // namespace dda
