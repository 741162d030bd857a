// B-tree page: the ordered entries of one tree page, the statistics that give
// its exact coded size, and its coding into one storage page.
//
// A key text is the key's parts, each ended by a zero byte; L counts the
// bytes before the last zero, so a text has L + 1 bytes. s(i) is the number
// of leading bytes entry i shares with entry i - 1 (s(0) = 0); M is the
// smallest s(i) for i >= 1 (L(0) + 1 for a single entry).
//
// Coded page (big-endian numbers):
//   +0  4  count              (a page of count 0 is these 8 bytes only)
//   +4  4  level              (0 leaf; else height above the leaves)
//   +8  4  B, bits of the stream as last measured (readers ignore it)
//   +12 1  V, bits of (value - minimum value)
//   +13 8  minimum value (high 32 bits 0)
//   +21 1  A, alphabet size, or 0xFF when A > 128
//   +22 A  the byte values in use, ascending (code k = k-th of them); with
//          0xFF no table and the codes are the bytes themselves, C = 8
//   +   2  M
//   +   ceil(B / 8) bit stream, least significant bit first:
//        entry 0: codes of its L + 1 bytes (C bits each), value - min (V bits)
//        entry i: s(i) - M one-bits; when s(i) <= L(i) a zero bit and the
//          codes of bytes s(i)..L(i); value - min (V bits)
//   C = bit length of (A - 1);
//   B = X + count * V + (T - S) * C + S - (count - 1) * M, where T = sum of
//   L + 1, S = sum of s, X = entries i >= 1 with s(i) <= L(i).
//   The page fits when ceil(B / 8) + H <= 8176, H = 24 + A (A <= 128) or 24.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvodb_index {

// Bit length of v: 0 for 0, 1 for 1, 2 for 2 and 3, ...
unsigned BitLength(std::uint64_t v);

// Unsigned byte order of two key texts (lengths include the last zero):
// the first differing byte decides, then the length.
int CompareKeys(const std::uint8_t* a, std::uint32_t la, const std::uint8_t* b, std::uint32_t lb);

// The first eight bytes of a key text as a big-endian number, zeros past its
// end. Two heads that differ order their keys as CompareKeys does.
inline std::uint64_t KeyHead(const std::uint8_t* key, std::uint32_t length) {
    std::uint64_t h = 0;
    for (std::uint32_t i = 0; i < 8; ++i) h = h << 8 | (i < length ? key[i] : 0);
    return h;
}

// Asks for the cache lines of n bytes at p at once: a look-up's next reads
// are data of a page not touched lately, and loads that wait on each other
// (a binary search) then wait only once.
inline void PrefetchBytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const char*>(p);
    for (std::size_t at = 0; at < n; at += 64) __builtin_prefetch(b + at);
    if (n != 0) __builtin_prefetch(b + n - 1);
}

// The part of a coded page before its bit stream.
struct CodedHead {
    std::uint32_t count = 0, level = 0, minValue = 0, alphabet = 256, minShared = 0;
    std::uint32_t stream = 0;  // offset of the bit stream
    unsigned v = 0, c = 8;
    std::uint8_t table[256];  // byte of each code
};
// False for damaged data; a page of count 0 has only its count and level.
bool ReadCodedHead(const std::uint8_t* data, std::uint32_t size, CodedHead* h);

class Page {
public:
    // parts: zero bytes that end every key of the tree.
    explicit Page(int parts) : m_parts(parts) { Clear(); }

    struct Entry {
        std::uint32_t offset;  // into the key bytes
        std::uint32_t length;  // L + 1
        std::uint32_t value;
        std::uint32_t s;
    };

    std::uint32_t Count() const noexcept { return static_cast<std::uint32_t>(m_entries.size()); }
    std::uint32_t GetLevel() const noexcept { return m_level; }
    void SetLevel(std::uint32_t level) noexcept { m_level = level; }
    const std::uint8_t* Key(std::uint32_t i) const { return m_bytes.data() + m_entries[i].offset; }
    std::uint32_t KeyLength(std::uint32_t i) const { return m_entries[i].length; }
    std::uint32_t Value(std::uint32_t i) const { return m_entries[i].value; }
    std::uint32_t Shared(std::uint32_t i) const { return m_entries[i].s; }
    std::uint32_t StoredBits() const noexcept { return m_storedBits; }
    std::uint32_t Alphabet() const {
        CountBytes();
        return m_alphabet;
    }
    std::uint32_t MinShared() const noexcept { return m_minShared; }
    // Bytes the decoded page occupies.
    std::size_t MemoryBytes() const noexcept {
        return sizeof(Page) + m_entries.capacity() * sizeof(Entry) + m_bytes.capacity() +
               m_heads.capacity() * sizeof(std::uint64_t);
    }

    void Clear();
    // Count, level and stored size 0 (an empty root).
    void ResetHeader();
    // The entry as the only one of an empty page.
    void StartWith(const std::uint8_t* key, std::uint32_t length, std::uint32_t value);
    // Index of the first entry whose key is above the given one.
    std::uint32_t UpperBound(const std::uint8_t* key, std::uint32_t length) const;
    // Index of the first entry whose key is not below the given one.
    std::uint32_t LowerBound(const std::uint8_t* key, std::uint32_t length) const;
    // Places an entry at index pos (keeping key order is the caller's task).
    void InsertAt(std::uint32_t pos, const std::uint8_t* key, std::uint32_t length, std::uint32_t value);
    // Replaces the key of entry 0.
    void ReplaceFirstKey(const std::uint8_t* key, std::uint32_t length);

    // Exact bits of the stream for the entries held.
    std::uint64_t MeasureBits() const;
    // True when a stream of `bits` fits beside the header of an alphabet.
    static bool Fits(std::uint64_t bits, std::uint32_t alphabet);
    // Measures the page, records the size and tells whether it fits.
    bool CheckFits();
    // Keeps about three quarters of the coded bits and moves the rest to
    // `right` (an empty page of the same tree); the separator is right's
    // first key. The page must not fit (CheckFits false) and hold two
    // entries or more.
    void SplitInto(Page* right);

    void Save(std::vector<std::uint8_t>* out) const;
    // The lower bound of a key in a coded page without decoding it: the
    // index of the first entry whose key is not below the given one (Count()
    // when none is), with that entry's key and value. `data` holds `size`
    // coded bytes and 8 readable bytes after them. Exact for pages whose keys
    // are in order; false where the data is damaged (Load tells how).
    struct Found {
        std::uint32_t index = 0, count = 0, value = 0;
        std::vector<std::uint8_t> key;
    };
    // Where a search may start in a coded page: every kMarkEvery-th entry
    // that searches passed (keys of at most kMarkParts parts), with the
    // first eight bytes of its key as a big-endian number (zeros past its
    // end) and what reading the next entry needs.
    static constexpr std::uint32_t kMarkEvery = 16;
    static constexpr int kMarkParts = 4;
    struct Mark {
        std::uint64_t head;
        std::uint32_t next;  // bit of the next entry in the stream
        std::uint32_t index, length;
        std::uint32_t zeroAt[kMarkParts];
    };
    // With marks (those of this page from earlier searches, in entry order,
    // or empty), the search starts at the last mark below the key and adds
    // the marks it passes beyond the last one.
    static bool SeekCoded(const std::uint8_t* data, std::uint32_t size, int parts, const std::uint8_t* key,
                          std::uint32_t length, Found* found, std::vector<Mark>* marks = nullptr);
    // Rebuilds the page from coded data; false for damaged data.
    bool Load(const std::uint8_t* data, std::uint32_t size);

private:
    // Narrows [*lo, *hi) (all entries) of an internal page to the entries
    // whose head is the key's: those before are below it, those after above.
    void HeadRange(const std::uint8_t* key, std::uint32_t length, std::uint32_t* lo, std::uint32_t* hi) const;
    void AddStats(std::uint32_t i);
    // Byte counts and alphabet of the keys held, when Load left them unmade.
    void CountBytes() const;
    std::uint32_t SharedPrefix(std::uint32_t a, std::uint32_t b) const;
    void Append(const Entry& from, const std::uint8_t* key);
    // Scalar statistics, to take the last appended entry back out.
    struct Snapshot {
        std::size_t bytes;
        std::uint32_t alphabet, minValue, maxValue;
        std::uint64_t total, sumShared, suffixes;
        std::uint32_t minShared;
    };
    Snapshot Take() const;
    void Restore(const Snapshot& s);

    int m_parts;
    std::uint32_t m_level = 0;
    std::uint32_t m_storedBits = 0;
    std::vector<Entry> m_entries;
    std::vector<std::uint8_t> m_bytes;
    // KeyHead of every entry of an internal page, made by its first
    // LowerBound after a change (empty: not made).
    mutable std::vector<std::uint64_t> m_heads;
    mutable bool m_counted = true;
    mutable std::uint32_t m_freq[256];
    mutable std::uint32_t m_alphabet = 0;
    std::uint32_t m_minValue = 0, m_maxValue = 0;
    std::uint64_t m_total = 0;    // T
    std::uint64_t m_sumShared = 0;  // S
    std::uint64_t m_suffixes = 0;   // X
    std::uint32_t m_minShared = 0;  // M
};

}  // namespace kvodb_index
