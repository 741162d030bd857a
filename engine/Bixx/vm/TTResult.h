// The value cell of the formula language: a type code and one 64-bit slot.
//
//   code  type       slot                     code  type       slot
//   -1    null       (zero)                   3     real       IEEE double
//   0     none       (a failed field read)    4     string     owned UTF-16 text
//   1     boolean    32-bit, nonzero true     5     reference  cell, not owned
//   2     integer    64-bit signed            6     array      owned block
//
// An array block is n + 1 cells: cell 0 the count n as an integer, cells
// 1..n the elements. Strings and arrays have value semantics (Assign copies
// deeply), references pointer semantics.
//
// File form (little-endian): int32 type; then int32 for a boolean, 8 bytes
// for an integer or real, or int32 byte length and the UTF-16LE units (no
// terminator) for a string; other types store the type alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TTResult {
public:
    enum Type : std::int32_t { kNull = -1, kNone = 0, kBool = 1, kInt = 2, kReal = 3, kString = 4, kRef = 5, kArray = 6 };
    static constexpr int kTypeMismatch = 14;

    TTResult() noexcept = default;
    TTResult(const TTResult& other) { Assign(other); }
    TTResult& operator=(const TTResult& other) {
        Assign(other);
        return *this;
    }
    virtual ~TTResult() { Clear(); }

    // Deep copy; 14 for a source of type none.
    virtual int Assign(const TTResult& source);
    virtual void SetString(const char16_t* text);
    // Frees what the cell owns; integer 0.
    virtual void Clear();
    // In-place conversions: 0, or 14 with the cell unchanged.
    virtual int ToReal();
    virtual int ToInteger();
    virtual int ToString();
    // Appends the file form; bytes written, or -1 for a type without a value
    // form (its type is still written).
    virtual int Write(std::vector<std::uint8_t>* out) const;
    // Reads a file form of at most *remaining bytes at *cursor, advancing
    // both; bytes read, or -1 (type other than 1 to 4 kept without a value,
    // or the form runs past the bytes given: the cell is then null).
    virtual int Read(const std::uint8_t** cursor, std::size_t* remaining);

    Type GetType() const noexcept { return m_type; }
    bool Bool() const noexcept { return m_bool != 0; }
    std::int64_t Int() const noexcept { return m_int; }
    double Real() const noexcept { return m_real; }
    const char16_t* String() const noexcept { return m_type == kString ? m_text : u""; }
    TTResult* Ref() const noexcept { return m_type == kRef ? m_ref : nullptr; }
    std::int64_t Count() const noexcept { return m_type == kArray ? m_array[0].m_int : 0; }
    // Element i (0-based) of an array; null for another type or index.
    TTResult* Element(std::int64_t i) const noexcept {
        return m_type == kArray && i >= 0 && i < m_array[0].m_int ? &m_array[i + 1] : nullptr;
    }

    void SetNull() { Clear(), m_type = kNull; }
    void SetNone() { Clear(), m_type = kNone; }
    void SetBool(bool v) { Clear(), m_type = kBool, m_bool = v ? 1 : 0; }
    void SetInt(std::int64_t v) { Clear(), m_int = v; }
    void SetReal(double v) { Clear(), m_type = kReal, m_real = v; }
    void SetRef(TTResult* target) { Clear(), m_type = kRef, m_ref = target; }
    // An array of n integer-0 elements.
    void SetArray(std::int64_t n);

    // While a holder is set on this thread, released array blocks are
    // appended to it instead of being freed (the holder frees them later),
    // so that a reference into an array stays valid until then. Null: freed
    // at once.
    static void DeferArrayRelease(std::vector<TTResult*>* holder) noexcept;

    // n fresh cells (argument lists, local frames); free with FreeCells.
    static TTResult* NewCells(std::size_t n) { return new TTResult[n]; }
    static void FreeCells(TTResult* cells) { delete[] cells; }
    // An array block of n elements, cell 0 holding n.
    static TTResult* NewArray(std::int64_t n);

private:
    Type m_type = kInt;
    union {
        std::int32_t m_bool;
        std::int64_t m_int = 0;
        double m_real;
        char16_t* m_text;
        TTResult* m_ref;
        TTResult* m_array;
    };
};
