/*
 * Implements a byte block whose copies share one counted representation until one of them is
 * edited. Edits work on a representation with refs 1: MakeUnique gives a shared block its own
 * bytes, while Clear and Replace may swap in a new representation. ShareOrCopy reads the shareable
 * mark to decide whether a copy adds a reference or duplicates the bytes. The mark is 0 only at
 * refs 1, because GetWritableData makes the block unique before clearing it. Storage is obtained
 * and freed through the allocator table that each representation carries.
 */
#include "engine/core/io/block.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

namespace decore {

namespace {

// The empty parentheses zero-fill the array, so bytes that Resize exposes in new storage read as 0
// until written.
BYTE* HeapAllocate(std::uint32_t bytes) { return new BYTE[bytes](); }

void HeapFree(BYTE* data) { delete[] data; }

void HeapDestroy(BlockRep* rep) {
    rep->allocator->free(rep->data);
    delete rep;
}

constexpr BlockAllocator kHeapAllocator{&HeapAllocate, &HeapFree, &HeapDestroy};

// The caller owns the single reference; data stays null until storage is allocated for it.
BlockRep* NewEmptyRep() {
    return new BlockRep{nullptr, 0, 1, 0, &kHeapAllocator, 1};
}

// A representation holding a copy of n bytes (capacity = length = n).
BlockRep* NewRep(const BYTE* bytes, std::uint32_t n) {
    if (n == 0) return NewEmptyRep();
    const BlockAllocator* alloc = &kHeapAllocator;
    BYTE* data = alloc->allocate(n);
    // Nothing else owns data until the representation exists, so the guard frees it if the next
    // allocation throws.
    std::unique_ptr<BYTE, void (*)(BYTE*)> guard(data, alloc->free);
    auto* rep = new BlockRep{data, n, 1, n, alloc, 1};
    guard.release();
    std::memcpy(data, bytes, n);
    return rep;
}

void Unref(BlockRep* rep) noexcept {
    // Null is a normal block state and is skipped; the last reference destroys the representation
    // through its own table.
    if (rep && --rep->refs == 0) rep->allocator->destroy(rep);
}

// Shares a shareable representation, copies an unshareable one.
BlockRep* ShareOrCopy(BlockRep* rep) {
    if (!rep) return nullptr;
    if (rep->shareable) {
        ++rep->refs;
        return rep;
    }
    // The copy has capacity equal to length, so spare capacity of the source is not carried over.
    return NewRep(rep->data, rep->length);
}

std::int32_t FindIn(const BYTE* data, std::uint32_t length, const BYTE* pattern, std::uint32_t n,
                    std::int32_t start) noexcept {
    if (!pattern || n == 0 || !data || length == 0) return -1;
    const std::uint32_t from = start < 0 ? 0 : static_cast<std::uint32_t>(start);
    // Testing from first keeps the subtraction from wrapping. With length 10, from 8 and n 3 only
    // 2 bytes remain, so the result is -1 without a search.
    if (from >= length || n > length - from) return -1;
    const BYTE* end = data + length;
    const BYTE* hit = std::search(data + from, end, pattern, pattern + n);
    return hit == end ? -1 : static_cast<std::int32_t>(hit - data);
}

}  // namespace

const BlockAllocator* DefaultBlockAllocator() noexcept { return &kHeapAllocator; }

block_t::block_t(std::uint32_t n) : m_rep(NewEmptyRep()) {
    // The destructor does not run for a constructor that throws, so the representation made in the
    // initializer list must be dropped here.
    try {
        Resize(n);
    } catch (...) {
        ReleaseRep();
        throw;
    }
}

block_t::block_t(const void* bytes, std::uint32_t n) {
    if (bytes && n) m_rep = NewRep(static_cast<const BYTE*>(bytes), n);
}

block_t::block_t(const block_t& other) : m_rep(ShareOrCopy(other.m_rep)) {}

block_t& block_t::operator=(const block_t& other) {
    if (this != &other && m_rep != other.m_rep) {
        // The new reference is taken before the old one is dropped; if copying throws, this block
        // still holds its former bytes.
        BlockRep* rep = ShareOrCopy(other.m_rep);
        Unref(m_rep);
        m_rep = rep;
    }
    return *this;
}

block_t::~block_t() { Unref(m_rep); }

void block_t::ReleaseRep() noexcept {
    Unref(m_rep);
    m_rep = nullptr;
}

void block_t::MakeUnique() {
    if (!m_rep) {
        m_rep = NewEmptyRep();
    } else if (m_rep->refs != 1) {
        BlockRep* copy = NewRep(m_rep->data, m_rep->length);
        Unref(m_rep);
        m_rep = copy;
    }
}

// Needs a non-null, unique m_rep, as MakeUnique leaves it. Storage grows to exactly n bytes with
// no reserve, so repeated single-byte appends to full storage reallocate each time.
void block_t::Grow(std::uint32_t n) {
    if (m_rep->capacity >= n) return;
    BYTE* data = m_rep->allocator->allocate(n);
    if (m_rep->length) std::memcpy(data, m_rep->data, m_rep->length);
    m_rep->allocator->free(m_rep->data);
    m_rep->data = data;
    m_rep->capacity = n;
    // A writable pointer handed out earlier referred to the storage just freed, so it no longer
    // stands in the way of sharing.
    m_rep->shareable = 1;
}

BYTE* block_t::EditData() {
    MakeUnique();
    return m_rep->data;
}

void block_t::Resize(std::uint32_t n) {
    MakeUnique();
    Grow(n);
    // Shrinking only lowers the length. On a new unshared block, Resize(8), Resize(2), Resize(8)
    // allocates once and brings the old bytes 2 to 7 back, not zeros.
    m_rep->length = n;
}

void block_t::Reserve(std::uint32_t n) {
    MakeUnique();
    if (m_rep->length < n) Grow(n);
}

const BYTE* block_t::GetData(std::uint32_t offset) const noexcept {
    // An offset equal to the length passes and gives the one-past-the-end pointer, which must not
    // be read.
    if (offset > GetSize() || !GetData()) return nullptr;
    return GetData() + offset;
}

BYTE block_t::GetAt(std::uint32_t offset) const noexcept {
    assert(offset < GetSize());
    return offset < GetSize() ? m_rep->data[offset] : 0;
}

BYTE* block_t::GetWritableData() {
    MakeUnique();
    // Must follow MakeUnique: on a shared representation, writes through the returned pointer
    // would show in the other blocks.
    m_rep->shareable = 0;
    return m_rep->data;
}

BYTE* block_t::GetWritableData(std::uint32_t offset) {
    // Checked first because the call below would already copy shared bytes and clear the mark.
    if (offset > GetSize() || !GetData()) return nullptr;
    return GetWritableData() + offset;
}

void block_t::EndWrite() {
    MakeUnique();
    m_rep->shareable = 1;
}

void block_t::Clear() {
    if (IsEmpty()) return;
    if (m_rep->refs != 1) {
        // Unique without copying bytes that are dropped at once.
        BlockRep* rep = NewEmptyRep();
        Unref(m_rep);
        m_rep = rep;
    }
    // A block that was already unique keeps its capacity and its mark.
    m_rep->length = 0;
}

// bytes null or n = 0 stand for an empty other: 0 when this is empty too,
// else 1. An empty this is below any non-empty other. Otherwise memcmp of the
// common prefix decides, then the shorter is less.
int block_t::Compare(const void* bytes, std::uint32_t n) const noexcept {
    if (!bytes || n == 0) return IsEmpty() ? 0 : 1;
    if (IsEmpty()) return -1;
    const std::uint32_t len = m_rep->length;
    // memcmp compares unsigned bytes, so 0x80 sorts above 0x7F. For {1,2} against {1,2,3} the two
    // common bytes are equal and the lengths give -1.
    const int c = std::memcmp(m_rep->data, bytes, std::min(len, n));
    if (c != 0) return c;
    if (len == n) return 0;
    return len < n ? -1 : 1;
}

int block_t::Compare(const block_t& other) const noexcept {
    if (other.IsEmpty()) return IsEmpty() ? 0 : 1;
    return Compare(other.m_rep->data, other.m_rep->length);
}

std::int32_t block_t::Find(const void* pattern, std::uint32_t n, std::int32_t start) const noexcept {
    return FindIn(GetData(), GetSize(), static_cast<const BYTE*>(pattern), n, start);
}

std::int32_t block_t::Find(const block_t& pattern, std::int32_t start) const noexcept {
    return Find(pattern.GetData(), pattern.GetSize(), start);
}

bool block_t::Find(const void* pattern, std::uint32_t n, std::int32_t start, std::int32_t& index) const noexcept {
    index = Find(pattern, n, start);
    return index >= 0;
}

bool block_t::Find(const block_t& pattern, std::int32_t start, std::int32_t& index) const noexcept {
    index = Find(pattern, start);
    return index >= 0;
}

std::int32_t block_t::FindByte(BYTE value, std::int32_t start) const noexcept {
    return FindIn(GetData(), GetSize(), &value, 1, start);
}

std::int32_t block_t::ReverseFindByte(BYTE value) const noexcept {
    // The test happens before the decrement, so the body sees size - 1 down to 0, and an empty
    // block never touches m_rep.
    for (std::uint32_t i = GetSize(); i-- > 0;)
        if (m_rep->data[i] == value) return static_cast<std::int32_t>(i);
    return -1;
}

block_t block_t::Mid(std::int32_t start, std::int32_t count) const {
    const std::uint32_t len = GetSize();
    const std::uint32_t from = start < 0 ? 0 : static_cast<std::uint32_t>(start);
    if (from >= len) return block_t();
    std::uint32_t n = len - from;
    // With length 10, Mid(7, 5) has n = 3 left and keeps it, while Mid(7, 2) lowers n to 2.
    if (count >= 0 && static_cast<std::uint32_t>(count) < n) n = static_cast<std::uint32_t>(count);
    if (from == 0 && n == len) return *this;
    return block_t(m_rep->data + from, n);
}

// A negative n becomes 0, since Mid would take it as "to the end".
block_t block_t::Left(std::int32_t n) const { return Mid(0, n < 0 ? 0 : n); }

block_t block_t::Right(std::int32_t n) const {
    const std::uint32_t len = GetSize();
    if (n <= 0) return block_t();
    if (static_cast<std::uint32_t>(n) >= len) return *this;
    return Mid(static_cast<std::int32_t>(len - static_cast<std::uint32_t>(n)));
}

void block_t::Reverse() {
    if (GetSize() < 2) return;
    BYTE* d = EditData();
    std::reverse(d, d + m_rep->length);
}

std::int32_t block_t::ReplaceByte(BYTE from, BYTE to) {
    if (from == to) return 0;
    // Searching before EditData spares a shared block the copy when nothing matches.
    const std::int32_t first = FindByte(from);
    if (first < 0) return 0;
    BYTE* d = EditData();
    std::int32_t count = 0;
    for (std::uint32_t i = static_cast<std::uint32_t>(first); i < m_rep->length; ++i) {
        if (d[i] == from) {
            d[i] = to;
            ++count;
        }
    }
    return count;
}

std::int32_t block_t::Replace(const block_t& from, const block_t& to) {
    if (from.IsEmpty() || from.Compare(to) == 0 || IsEmpty()) return 0;
    // Local copies keep the patterns alive and unchanged when either is this
    // block or shares its representation.
    const block_t f(from.GetData(), from.GetSize());
    const block_t t(to.GetData(), to.GetSize());
    const std::uint32_t fn = f.GetSize();
    const std::uint32_t tn = t.GetSize();

    std::int32_t count = 0;
    if (fn == tn) {
        // Only the first hit can copy the representation. Resuming after the replaced bytes keeps
        // them from matching again: "aa" to "ba" turns "aaaa" into "baba" with count 2.
        for (std::int32_t at = Find(f, 0); at >= 0; at = Find(f, at + static_cast<std::int32_t>(fn))) {
            std::memcpy(EditData() + at, t.GetData(), tn);
            ++count;
        }
        return count;
    }

    for (std::int32_t at = Find(f, 0); at >= 0; at = Find(f, at + static_cast<std::int32_t>(fn))) ++count;
    if (count == 0) return 0;
    const std::uint32_t len = m_rep->length;
    // For 10 bytes with two matches of 2 bytes, each replaced by 3, this gives 10 - 4 + 6 = 12.
    const std::uint32_t n = len - static_cast<std::uint32_t>(count) * fn + static_cast<std::uint32_t>(count) * tn;
    BlockRep* rep = NewEmptyRep();
    try {
        if (n) {
            rep->data = rep->allocator->allocate(n);
            rep->capacity = n;
        }
    } catch (...) {
        Unref(rep);
        throw;
    }
    const BYTE* src = m_rep->data;
    BYTE* dst = rep->data;
    std::uint32_t done = 0;
    // done is the first source byte not yet handled. The source is unchanged since the counting
    // pass, so the same matches return and the output fills exactly n bytes.
    for (std::int32_t at = Find(f, 0); at >= 0; at = Find(f, static_cast<std::int32_t>(done))) {
        const std::uint32_t pos = static_cast<std::uint32_t>(at);
        if (pos > done) std::memcpy(dst, src + done, pos - done);
        dst += pos - done;
        if (tn) std::memcpy(dst, t.GetData(), tn);
        dst += tn;
        done = pos + fn;
    }
    if (len > done) std::memcpy(dst, src + done, len - done);
    rep->length = n;
    rep->shareable = m_rep->shareable;
    Unref(m_rep);
    m_rep = rep;
    return count;
}

void block_t::Append(BYTE value) {
    MakeUnique();
    const std::uint32_t len = m_rep->length;
    Grow(len + 1);
    m_rep->data[len] = value;
    m_rep->length = len + 1;
}

void block_t::Append(const block_t& other) {
    if (other.IsEmpty()) return;
    const block_t keep(other);  // stays valid when other is this block
    const std::uint32_t add = keep.GetSize();
    // When keep shares this representation, this block moves to its own copy here, so Grow cannot
    // free the bytes that keep reads.
    MakeUnique();
    const std::uint32_t len = m_rep->length;
    Grow(len + add);
    std::memcpy(m_rep->data + len, keep.GetData(), add);
    m_rep->length = len + add;
}

void block_t::Fill(BYTE value) {
    if (IsEmpty()) return;
    BYTE* d = EditData();
    std::memset(d, value, m_rep->length);
}

block_t operator+(const block_t& a, BYTE b) {
    // r owns its bytes from the start, so the MakeUnique inside Append has none to copy.
    block_t r(a.GetData(), a.GetSize());
    r.Append(b);
    return r;
}

block_t operator+(const block_t& a, const block_t& b) {
    block_t r(a.GetData(), a.GetSize());
    r.Append(b);
    return r;
}

block_t operator+(BYTE a, const block_t& b) {
    block_t r(&a, 1);
    r.Append(b);
    return r;
}

}  // namespace decore
