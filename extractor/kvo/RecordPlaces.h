// Ascending places in a file, such as where each record of a record file
// starts, kept in about 2.3 bytes each: the first place of every group of
// 32 in 8 bytes, every other place as its distance from the one before in
// 2 bytes (a distance of 0xFFFF or more is noted apart, in full).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace dda {

class RecordPlaces {
public:
    void Clear() {
        m_base.clear();
        m_steps.clear();
        m_far.clear();
        m_count = 0;
    }
    // Places are pushed in ascending order.
    void Push(std::uint64_t at) {
        if (m_count / kChunk == m_steps.size()) m_steps.emplace_back(new std::uint16_t[kChunk]);
        if (m_count % kGroup == 0) {
            m_base.push_back(at);
        } else {
            const std::uint64_t step = at - m_last;
            std::uint16_t& slot = m_steps[m_count / kChunk][m_count % kChunk];
            if (step < kFar) {
                slot = static_cast<std::uint16_t>(step);
            } else {
                slot = kFar;
                m_far.emplace_back(m_count, step);
            }
        }
        m_last = at;
        ++m_count;
    }
    std::uint64_t operator[](std::size_t k) const {
        const std::size_t first = k - k % kGroup;
        std::uint64_t at = m_base[k / kGroup];
        const std::uint16_t* steps = m_steps[k / kChunk].get();
        for (std::size_t i = first + 1; i <= k; ++i) {
            const std::uint16_t s = steps[i % kChunk];
            at += s != kFar ? s : Far(i);
        }
        return at;
    }
    // Places k and k + 1, in one walk.
    std::pair<std::uint64_t, std::uint64_t> Pair(std::size_t k) const {
        const std::uint64_t at = (*this)[k];
        const std::size_t n = k + 1;
        if (n % kGroup == 0) return {at, m_base[n / kGroup]};
        const std::uint16_t s = m_steps[n / kChunk][n % kChunk];
        return {at, at + (s != kFar ? s : Far(n))};
    }
    std::size_t size() const { return m_count; }

private:
    static constexpr std::size_t kGroup = 32;
    // Steps are kept in chunks of this many (a multiple of kGroup): no
    // chunk is ever moved, and at most one is partly used.
    static constexpr std::size_t kChunk = 32768;
    static constexpr std::uint16_t kFar = 0xFFFF;

    std::uint64_t Far(std::size_t k) const {
        const auto it = std::lower_bound(m_far.begin(), m_far.end(), k,
                                         [](const std::pair<std::size_t, std::uint64_t>& f, std::size_t i) { return f.first < i; });
        return it->second;
    }

    std::vector<std::uint64_t> m_base;
    std::vector<std::unique_ptr<std::uint16_t[]>> m_steps;
    std::vector<std::pair<std::size_t, std::uint64_t>> m_far;  // by place number
    std::uint64_t m_last = 0;
    std::size_t m_count = 0;
};

}  // namespace dda
