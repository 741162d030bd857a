// Array of unsigned 32-bit values that tracks the bit width of its widest
// value (the bit length of v: its significant bits, 1 for 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kvcodec {

unsigned BitLength(std::uint32_t v) noexcept;

class CWidthArray {
public:
    CWidthArray() = default;
    CWidthArray(const CWidthArray& other) { Assign(other); }
    CWidthArray& operator=(const CWidthArray& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    virtual ~CWidthArray() = default;

    virtual std::size_t GetCount() const { return m_count; }
    virtual std::uint32_t Get(std::size_t index) const { return m_data[index]; }
    unsigned GetWidth() const { return m_width; }
    const std::uint32_t* Data() const { return m_data.get(); }

    // Frees the data; count and width 0.
    void Clear();
    // n zero-filled values, the first min(n, count) old ones kept when keep
    // is set. On an allocation failure the array is left empty and the
    // exception passes on.
    void Resize(std::size_t n, bool keep);
    // Grows (keeping) when index >= count; width takes the value's length.
    void Set(std::size_t index, std::uint32_t value);
    // Every element set to value; width 0 for 0 (answers 0), else value's
    // length (answers count).
    std::size_t Fill(std::uint32_t value);
    // Element += delta (32-bit wrap), growing when needed (a new element is
    // 0 and the width at least 1); answers the new value.
    std::uint32_t Add(std::size_t index, std::uint32_t delta);
    void Assign(const CWidthArray& source);

private:
    std::unique_ptr<std::uint32_t[]> m_data;
    std::size_t m_count = 0;
    unsigned m_width = 0;
};

}  // namespace kvcodec
