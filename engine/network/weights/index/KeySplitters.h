// Key splitters: a 64-bit index key cut into a quotient (bucket) and a
// remainder (entry) by a stored divisor, and joined again.
#pragma once

#include <cstdint>
#include <memory>

class CKeySplitter {
public:
    virtual ~CKeySplitter() = default;
    virtual std::uint32_t GetDivisor() const = 0;
    virtual bool Split(std::uint64_t key, std::uint64_t* quotient, std::uint64_t* remainder) const = 0;
    virtual bool Join(std::uint64_t quotient, std::uint64_t remainder, std::uint64_t* key) const = 0;
};

// Divisor 1: both parts are the key.
class CSameKeySplitter final : public CKeySplitter {
public:
    std::uint32_t GetDivisor() const override { return 1; }
    bool Split(std::uint64_t key, std::uint64_t* q, std::uint64_t* r) const override {
        *q = *r = key;
        return true;
    }
    bool Join(std::uint64_t q, std::uint64_t r, std::uint64_t* key) const override {
        if (q != r) return false;
        *key = r;
        return true;
    }
};

// Powers of two. The fixed shifts (4, 6, 8, 12, 16) join the remainder
// unmasked; the general form masks it.
class CShiftKeySplitter final : public CKeySplitter {
public:
    CShiftKeySplitter(std::uint32_t shift, bool masksJoin)
        : m_shift(shift), m_mask((std::uint64_t{1} << shift) - 1), m_masksJoin(masksJoin) {}
    std::uint32_t GetDivisor() const override { return std::uint32_t{1} << m_shift; }
    bool Split(std::uint64_t key, std::uint64_t* q, std::uint64_t* r) const override {
        *q = key >> m_shift;
        *r = key & m_mask;
        return true;
    }
    bool Join(std::uint64_t q, std::uint64_t r, std::uint64_t* key) const override {
        *key = (q << m_shift) | (m_masksJoin ? r & m_mask : r);
        return true;
    }
    std::uint32_t Shift() const { return m_shift; }
    std::uint64_t Mask() const { return m_mask; }

private:
    std::uint32_t m_shift;
    std::uint64_t m_mask;
    bool m_masksJoin;
};

// Any other divisor (100 among them): unsigned division.
class CDivKeySplitter final : public CKeySplitter {
public:
    explicit CDivKeySplitter(std::uint32_t divisor) : m_divisor(divisor) {}
    std::uint32_t GetDivisor() const override { return m_divisor; }
    bool Split(std::uint64_t key, std::uint64_t* q, std::uint64_t* r) const override {
        *q = key / m_divisor;
        *r = key % m_divisor;
        return true;
    }
    bool Join(std::uint64_t q, std::uint64_t r, std::uint64_t* key) const override {
        *key = m_divisor * q + r;
        return true;
    }

private:
    std::uint32_t m_divisor;
};

// The splitter of a divisor; 0 raises the engine exception -9.
std::unique_ptr<CKeySplitter> CreateKeySplitter(std::uint32_t divisor);
// The divisor of a name-index type code; 0 (refused) for an unknown code.
std::uint32_t GetKeySplitterDivisor(std::uint32_t typeCode);
