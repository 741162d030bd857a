/*
 * Keeps a zero-filled array and the bit width needed for its values side by side. Set and Add grow
 * the array through Resize and raise the width; Clear, Fill and Assign start the width afresh.
 */
#include "engine/codecs/object/WidthArray.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kvcodec {

unsigned BitLength(std::uint32_t v) noexcept { return v ? static_cast<unsigned>(std::bit_width(v)) : 1u; }

void CWidthArray::Clear() {
    m_data.reset();
    m_count = 0;
    m_width = 0;
}

void CWidthArray::Resize(std::size_t n, bool keep) {
    std::unique_ptr<std::uint32_t[]> fresh;
    try {
        if (n) fresh = std::make_unique<std::uint32_t[]>(n);  // zero-filled
    } catch (...) {
        m_data.reset();
        m_count = 0;
        throw;
    }
    // Elements past the old count keep the zeros of the new block.
    if (keep && m_data) std::memcpy(fresh.get(), m_data.get(), std::min(n, m_count) * sizeof(std::uint32_t));
    m_data = std::move(fresh);
    m_count = n;
}

void CWidthArray::Set(std::size_t index, std::uint32_t value) {
    if (index >= m_count) Resize(index + 1, true);
    m_data[index] = value;
    // The width does not fall here: replacing 255 by 1 leaves it at 8.
    m_width = std::max(m_width, BitLength(value));
}

std::size_t CWidthArray::Fill(std::uint32_t value) {
    m_width = 0;
    if (value == 0) {
        if (m_count) std::memset(m_data.get(), 0, m_count * sizeof(std::uint32_t));
        return 0;
    }
    std::fill(m_data.get(), m_data.get() + m_count, value);
    m_width = BitLength(value);
    return m_count;
}

std::uint32_t CWidthArray::Add(std::size_t index, std::uint32_t delta) {
    if (index >= m_count) {
        Resize(index + 1, true);
        m_width = std::max(m_width, 1u);
    }
    m_data[index] += delta;
    m_width = std::max(m_width, BitLength(m_data[index]));
    return m_data[index];
}

void CWidthArray::Assign(const CWidthArray& source) {
    // Resize without keep would wipe the source before it was copied.
    if (&source == this) return;
    Resize(source.m_count, false);
    m_width = 0;
    // Going through Set rebuilds the width from the values themselves.
    for (std::size_t i = 0; i < source.m_count; ++i) Set(i, source.m_data[i]);
}

}  // namespace kvcodec
