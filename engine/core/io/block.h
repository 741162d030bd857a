// Copy-on-write byte block of the decore layer.
//
// A block is one pointer to a shared BlockRep (null: an empty block without
// storage). Copies share the representation while it is shareable; handing
// out a writable pointer (GetWritableData) marks it unshareable until
// EndWrite, so copies made meanwhile take their own bytes and never see
// later writes through that pointer.
//
// Reference counts are plain integers: a block and every block sharing its
// representation must be used by one thread at a time.
//
// Sizes are 32-bit unsigned; indexes and counts that may be -1 ("none",
// "to the end") are 32-bit signed. Allocation failure throws std::bad_alloc
// from the allocator and leaves the block as it was.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace decore {

struct BlockRep;

// Allocation functions of a representation.
struct BlockAllocator {
    BYTE* (*allocate)(std::uint32_t bytes);  // throws std::bad_alloc
    void (*free)(BYTE* data);                // null is allowed
    void (*destroy)(BlockRep* rep);          // frees data through the table, then rep
};

// The heap allocator: zero-filled storage from new[], freed with delete[].
const BlockAllocator* DefaultBlockAllocator() noexcept;

struct BlockRep {
    BYTE* data;                       // null until the first growth
    std::uint32_t capacity;           // bytes allocated
    std::uint8_t shareable;           // 1 at creation; 0 while a writable pointer is out
    std::uint32_t length;             // bytes in use
    const BlockAllocator* allocator;  // never null
    std::int32_t refs;                // blocks sharing this representation; not atomic
};

class block_t {
public:
    block_t() noexcept = default;
    // A representation of n bytes (also for n = 0).
    explicit block_t(std::uint32_t n);
    // A copy of n bytes; no representation when bytes is null or n is 0.
    block_t(const void* bytes, std::uint32_t n);
    block_t(const block_t& other);
    block_t& operator=(const block_t& other);
    ~block_t();

    bool IsEmpty() const noexcept { return m_rep == nullptr || m_rep->length == 0; }
    std::uint32_t GetSize() const noexcept { return m_rep ? m_rep->length : 0; }
    std::uint32_t GetCapacity() const noexcept { return m_rep ? m_rep->capacity : 0; }
    // True when another block shares the representation.
    bool IsShared() const noexcept { return m_rep && m_rep->refs > 1; }

    // Makes the representation unique and its length n, growing the storage
    // to at least n bytes. Growth that moves the storage leaves the block
    // shareable; otherwise the mark is kept.
    void Resize(std::uint32_t n);
    // Makes the representation unique; grows the storage to n bytes when the
    // length is below n. The mark is kept as in Resize.
    void Reserve(std::uint32_t n);

    // Read pointer; null while no storage was ever allocated.
    const BYTE* GetData() const noexcept { return m_rep ? m_rep->data : nullptr; }
    // Pointer at offset; null when offset lies beyond the length.
    const BYTE* GetData(std::uint32_t offset) const noexcept;
    // Byte at offset; 0 for an offset at or beyond the length.
    BYTE GetAt(std::uint32_t offset) const noexcept;
    // Makes the representation unique and unshareable and returns the bytes
    // for writing. Call EndWrite when done so that copies share again.
    BYTE* GetWritableData();
    // Writable pointer at offset; null (and nothing marked) when offset lies
    // beyond the length.
    BYTE* GetWritableData(std::uint32_t offset);
    // Makes the representation unique and shareable again.
    void EndWrite();

    // Length 0, storage kept (nothing when already empty).
    void Clear();

    // Negative, 0 or positive, as described in block.cpp.
    int Compare(const void* bytes, std::uint32_t n) const noexcept;
    int Compare(const block_t& other) const noexcept;

    // First occurrence at or after start, or -1 (also for a null or empty
    // pattern, an empty block or a start beyond the end). A negative start
    // counts as 0.
    std::int32_t Find(const void* pattern, std::uint32_t n, std::int32_t start = 0) const noexcept;
    std::int32_t Find(const block_t& pattern, std::int32_t start = 0) const noexcept;
    bool Find(const void* pattern, std::uint32_t n, std::int32_t start, std::int32_t& index) const noexcept;
    bool Find(const block_t& pattern, std::int32_t start, std::int32_t& index) const noexcept;
    std::int32_t FindByte(BYTE value, std::int32_t start = 0) const noexcept;
    std::int32_t ReverseFindByte(BYTE value) const noexcept;

    // Bytes from start; a negative count means to the end. A start at or
    // beyond the length gives an empty block; start 0 with a count of at
    // least the length gives a copy (sharing) of the whole block.
    block_t Mid(std::int32_t start, std::int32_t count = -1) const;
    block_t Left(std::int32_t n) const;
    block_t Right(std::int32_t n) const;

    void Reverse();
    // Replaces every byte `from` by `to`; returns the count (0 when equal).
    std::int32_t ReplaceByte(BYTE from, BYTE to);
    // Replaces every occurrence of `from` by `to`, searching left to right and
    // continuing after each replacement; returns the count. Nothing happens
    // when `from` is empty or both hold the same bytes.
    std::int32_t Replace(const block_t& from, const block_t& to);

    void Append(BYTE value);
    void Append(const block_t& other);
    // Sets every byte in use to value.
    void Fill(BYTE value);

    friend block_t operator+(const block_t& a, BYTE b);
    friend block_t operator+(const block_t& a, const block_t& b);
    friend block_t operator+(BYTE a, const block_t& b);

    friend bool operator==(const block_t& a, const block_t& b) noexcept { return a.Compare(b) == 0; }
    friend bool operator!=(const block_t& a, const block_t& b) noexcept { return a.Compare(b) != 0; }
    friend bool operator<(const block_t& a, const block_t& b) noexcept { return a.Compare(b) < 0; }
    friend bool operator>(const block_t& a, const block_t& b) noexcept { return a.Compare(b) > 0; }
    friend bool operator<=(const block_t& a, const block_t& b) noexcept { return a.Compare(b) <= 0; }
    friend bool operator>=(const block_t& a, const block_t& b) noexcept { return a.Compare(b) >= 0; }

protected:
    // Makes the representation unique (creating an empty one when there is
    // none) and returns its bytes for an edit that keeps the shareable mark.
    BYTE* EditData();
    // Drops the representation: the block becomes null.
    void ReleaseRep() noexcept;

private:
    void MakeUnique();
    void Grow(std::uint32_t n);

    BlockRep* m_rep = nullptr;
};

}  // namespace decore
