/*
 * Keeps the entries of one index page sorted in memory and converts them to and from a compact
 * bit-coded page. An entry points into a shared byte pool and records s, the number of bytes its
 * key shares with the entry before it; running totals over the entries give the coded size without
 * coding anything. After a change, CheckFits must run before Save or SplitInto, because both use
 * the bit count it stores. Load rebuilds entries and totals but leaves the byte counts to
 * CountBytes. Coded keys carry no length: a reader ends a key at its last expected zero byte,
 * m_parts of them in all.
 */
#include "engine/index/page_utils.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/io/Bits.h"
#include "engine/core/io/Coding.h"
#include "engine/index/storage.h"

namespace kvodb_index {

namespace {

// ceil(B / 8) + H <= PAGE_BUFLEN, checked as ceil(B / 8) + H - 12 <= 8164.
constexpr std::uint64_t kFitLimit = 8164;
// Longest key text a page accepts when reading (s is a 16-bit count).
constexpr std::uint32_t kMaxKeyLength = 0xFFFF;
// Entries of one page. Keys that cost no bits at all (repeated empty keys
// with one value) would otherwise never split a page.
constexpr std::uint32_t kMaxEntries = 0xFFFF;

using decore::AppendBytes;

// The page's bit part, least significant bit first.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>* out) : m_out(out) {}
    ~BitWriter() {
        // The last byte is written only as far as it holds bits.
        std::uint8_t b;
        while (m_acc.TakeRest(&b)) m_out->push_back(b);
    }
    // w <= 32.
    void Put(std::uint64_t v, unsigned w) {
        m_acc.Put(v, w);
        std::uint8_t b;
        while (m_acc.TakeByte(&b)) m_out->push_back(b);
    }
    // Put takes at most 32 bits, so longer runs are cut: 70 ones go out as 32, 32 and 6.
    void Ones(std::uint64_t n) {
        while (n >= 32) {
            Put(0xFFFFFFFFu, 32);
            n -= 32;
        }
        Put(decore::bits::Mask64(static_cast<unsigned>(n)), static_cast<unsigned>(n));
    }

private:
    // Borrowed, and it must outlive the writer, whose destructor still appends to it.
    std::vector<std::uint8_t>* m_out;
    decore::bits::LsbAccumulator m_acc;
};

// Peek and Skip do not report the end of the input, so callers compare Left first. Get makes its
// own check and moves on only when the whole field was there.
class BitReader {
public:
    BitReader(const std::uint8_t* p, std::uint32_t n) : m_p(p), m_n(n), m_bits(static_cast<std::uint64_t>(n) * 8) {}
    std::uint64_t Left() const { return m_bits - m_bit; }
    // The next 57 bits or more, least significant first; zeros past the end.
    std::uint64_t Peek() const { return decore::bits::Peek64Within(m_p, m_n, m_bit); }
    void Skip(std::uint64_t n) { m_bit += n; }
    // w <= 32.
    bool Get(unsigned w, std::uint64_t* v) {
        if (!decore::bits::ReadChecked(m_p, m_n, m_bit, w, v)) return false;
        m_bit += w;
        return true;
    }

private:
    const std::uint8_t* m_p;
    std::size_t m_n;
    std::uint64_t m_bits;
    std::uint64_t m_bit = 0;
};

}  // namespace

// The number of bits needed to write v, with 0 for v = 0. For 300 (0x12C) the shift by 8 leaves 1
// and n = 8, and the table adds 1, giving 9.
unsigned BitLength(std::uint64_t v) {
    static const unsigned kNibble[16] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    unsigned n = 0;
    while (v >= 0x10000) {
        v >>= 16;
        n += 16;
    }
    if (v >= 0x100) {
        v >>= 8;
        n += 8;
    }
    if (v >= 0x10) {
        v >>= 4;
        n += 4;
    }
    return n + kNibble[v];
}

// Bytes compare as unsigned values, and a key that is a prefix of another sorts before it. Only
// the sign of the result has a meaning.
int CompareKeys(const std::uint8_t* a, std::uint32_t la, const std::uint8_t* b, std::uint32_t lb) {
    const int c = std::memcmp(a, b, std::min(la, lb));
    if (c != 0) return c;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// Also resets the level to 0, so callers that reuse a page of a tree level save the level first.
// m_parts is left as it is.
void Page::Clear() {
    m_counted = true;
    m_heads.clear();
    m_entries.clear();
    m_bytes.clear();
    std::memset(m_freq, 0, sizeof m_freq);
    m_alphabet = 0;
    m_minValue = m_maxValue = 0;
    m_total = m_sumShared = m_suffixes = 0;
    m_minShared = 0;
    m_level = 0;
    m_storedBits = 0;
}

void Page::ResetHeader() {
    Clear();
}

std::uint32_t Page::SharedPrefix(std::uint32_t a, std::uint32_t b) const {
    const std::uint8_t* x = Key(a);
    const std::uint8_t* y = Key(b);
    const std::uint32_t n = std::min(KeyLength(a), KeyLength(b));
    std::uint32_t k = 0;
    while (k < n && x[k] == y[k]) ++k;
    return k;
}

// The key must not lie in this page's own bytes, because they are dropped before it is copied.
void Page::StartWith(const std::uint8_t* key, std::uint32_t length, std::uint32_t value) {
    const std::uint32_t level = m_level;
    Clear();
    m_level = level;
    InsertAt(0, key, length, value);
}

// Narrows the range for a binary search to the entries whose head equals the key's. Entries before
// lo have a smaller head and those from hi on a larger one, so whole keys need comparing only in
// between.
void Page::HeadRange(const std::uint8_t* key, std::uint32_t length, std::uint32_t* lo, std::uint32_t* hi) const {
    // Internal pages are searched by every look-up and insert: the heads
    // settle all but the entries whose head is the key's.
    const std::uint32_t n = Count();
    // On a leaf or a page of fewer than two entries lo and hi stay as they were, so callers must
    // set them to the full range beforehand.
    if (m_level == 0 || n < 2) return;
    // The heads are a cache filled on first use, even from const methods. Whatever changes a key
    // or the entries must clear it: a replaced key leaves the count equal, and this size test
    // alone would not notice.
    if (m_heads.size() != n) {
        m_heads.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) m_heads[i] = KeyHead(Key(i), KeyLength(i));
    }
    const std::uint64_t h = KeyHead(key, length);
    // Without branches to mispredict, and with the lines of both possible
    // next steps asked for at each step.
    const std::uint64_t* heads = m_heads.data();
    const std::uint64_t* base = heads;
    std::uint32_t len = n;
    while (len > 1) {
        // The number of steps depends on n alone: 5 entries go 5, 3, 2, 1. Dropping only half,
        // rounded down, keeps the answer in range on either side.
        const std::uint32_t half = len / 2;
        __builtin_prefetch(base + half / 2);
        __builtin_prefetch(base + half + half / 2);
        base = base[half] < h ? base + half : base;
        len -= half;
    }
    // The loop ends on one candidate without having settled whether it is below h, so this last
    // comparison decides. The result is n when all heads are smaller.
    std::uint32_t first = static_cast<std::uint32_t>(base - heads) + (*base < h ? 1 : 0);
    *lo = first;
    // Heads are mostly distinct: the run equal to the key's is short.
    std::uint32_t last = first;
    while (last < n && last < first + 8 && heads[last] == h) ++last;
    // Keys with a long common start can share one head many times over. After eight equal heads a
    // binary search finds the end of the run.
    if (last == first + 8)
        last = static_cast<std::uint32_t>(std::upper_bound(heads + last, heads + n, h) - heads);
    *hi = last;
}

// The first position whose key is greater than the given one, so a new entry placed there follows
// those with an equal key.
std::uint32_t Page::UpperBound(const std::uint8_t* key, std::uint32_t length) const {
    // The usual feed of an external sort is ascending: try the end first.
    const std::uint32_t n = Count();
    if (n == 0 || CompareKeys(key, length, Key(n - 1), KeyLength(n - 1)) >= 0) return n;
    std::uint32_t lo = 0, hi = n;
    HeadRange(key, length, &lo, &hi);
    while (lo < hi) {
        const std::uint32_t mid = (lo + hi) / 2;
        if (CompareKeys(key, length, Key(mid), KeyLength(mid)) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The first position whose key is not below the given one, or Count() when there is none. Among
// equal keys it is the first.
std::uint32_t Page::LowerBound(const std::uint8_t* key, std::uint32_t length) const {
    std::uint32_t lo = 0, hi = Count();
    HeadRange(key, length, &lo, &hi);
    while (lo < hi) {
        const std::uint32_t mid = (lo + hi) / 2;
        if (CompareKeys(Key(mid), KeyLength(mid), key, length) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void Page::AddStats(std::uint32_t i) {
    CountBytes();
    const Entry& e = m_entries[i];
    const std::uint8_t* k = Key(i);
    for (std::uint32_t j = 0; j < e.length; ++j)
        if (m_freq[k[j]]++ == 0) ++m_alphabet;
    m_total += e.length;
    // The first entry must set the range outright: taking the minimum with the 0 that Clear left
    // would hold m_minValue at 0.
    if (Count() == 1) {
        m_minValue = m_maxValue = e.value;
    } else {
        m_minValue = std::min(m_minValue, e.value);
        m_maxValue = std::max(m_maxValue, e.value);
    }
}

// The key bytes go to the end of the pool wherever the entry lands, so the pool is not in key
// order and only the offsets are. The caller must pass a pos that keeps the entries sorted.
void Page::InsertAt(std::uint32_t pos, const std::uint8_t* key, std::uint32_t length, std::uint32_t value) {
    const std::uint32_t offset = static_cast<std::uint32_t>(m_bytes.size());
    AppendBytes(m_bytes, key, length);
    m_entries.insert(m_entries.begin() + pos, Entry{offset, length, value, 0});
    m_heads.clear();
    AddStats(pos);
    // Adds or removes one entry's share of the totals. Entry 0 is never passed in, as it has no
    // predecessor and is coded in full. An entry with s equal to its length repeats the key before
    // it and has no suffix.
    auto account = [this](std::uint32_t i, int sign) {
        const Entry& e = m_entries[i];
        m_sumShared += sign * static_cast<std::int64_t>(e.s);
        if (e.s < e.length) m_suffixes += sign;
    };
    if (pos > 0) {
        m_entries[pos].s = SharedPrefix(pos - 1, pos);
        account(pos, 1);
    }
    if (pos + 1 < Count()) {
        if (pos > 0) account(pos + 1, -1);  // as first entry it was not counted
        // The follower now has a new predecessor, so its shared length must be measured again.
        m_entries[pos + 1].s = SharedPrefix(pos, pos + 1);
        account(pos + 1, 1);
    }
    // In sorted order the first and last key share exactly the smallest prefix that any two
    // neighbours share, so one comparison replaces a scan. For abc, abd, ax the neighbours share 2
    // and 1, and abc and ax share 1.
    m_minShared = Count() == 1 ? length : SharedPrefix(0, Count() - 1);
}

// Keeps the entry's value and position. The new key must not sort above entry 1, as nothing is
// reordered here.
void Page::ReplaceFirstKey(const std::uint8_t* key, std::uint32_t length) {
    // The counts must exist before the pool changes: the old key's bytes stay in it, and a later
    // count over the pool would include them.
    CountBytes();
    const std::uint8_t* old = Key(0);
    for (std::uint32_t j = 0; j < KeyLength(0); ++j)
        if (--m_freq[old[j]] == 0) --m_alphabet;
    m_total -= KeyLength(0);
    const std::uint32_t offset = static_cast<std::uint32_t>(m_bytes.size());
    AppendBytes(m_bytes, key, length);
    m_entries[0].offset = offset;
    m_entries[0].length = length;
    m_heads.clear();
    for (std::uint32_t j = 0; j < length; ++j)
        if (m_freq[key[j]]++ == 0) ++m_alphabet;
    m_total += length;
    if (Count() > 1) {
        Entry& e = m_entries[1];
        // Only entry 1 measures itself against the first key, so its share is taken out of the
        // totals and put back with the new s.
        m_sumShared -= e.s;
        if (e.s < e.length) --m_suffixes;
        e.s = SharedPrefix(0, 1);
        m_sumShared += e.s;
        if (e.s < e.length) ++m_suffixes;
    }
    m_minShared = Count() == 1 ? length : SharedPrefix(0, Count() - 1);
}

// The exact length of what Save writes after the header: a zero bit for each suffix, a value field
// for each entry, the codes of unshared bytes and the one-bits beyond m_minShared. Two keys ab and
// ac, each with a closing zero byte, and values 5 and 9 have 4 distinct bytes, so c = 2 and v = 3,
// giving 1 + 2*3 + (6-1)*2 + 1 - 1 = 17.
std::uint64_t Page::MeasureBits() const {
    CountBytes();
    const std::uint64_t count = Count();
    if (count == 0) return 0;
    const std::uint64_t v = BitLength(m_maxValue - m_minValue);
    const std::uint64_t c = m_alphabet > 128 ? 8 : BitLength(m_alphabet - 1);
    return m_suffixes + count * v + (m_total - m_sumShared) * c + m_sumShared - (count - 1) * m_minShared;
}

// Save writes 24 header bytes plus the byte table, and the limit has 12 of them taken off already.
// With 20 distinct bytes the header counts as 32, which leaves 8132 bytes for the bits. Above 128
// distinct bytes no table is written.
bool Page::Fits(std::uint64_t bits, std::uint32_t alphabet) {
    const std::uint64_t header = alphabet <= 128 ? alphabet + 12 : 12;
    return (bits + 7) / 8 + header <= kFitLimit;
}

bool Page::CheckFits() {
    // MeasureBits has to come first, since it makes the byte counts that m_alphabet in the test
    // below relies on. The result is stored even when the page does not fit, because SplitInto
    // derives its target from it.
    const std::uint64_t bits = MeasureBits();
    m_storedBits = static_cast<std::uint32_t>(bits);
    return Fits(bits, m_alphabet) && Count() <= kMaxEntries;
}

// Adds an entry at the end and reuses its s instead of comparing keys. That holds only if entries
// are appended in their old order without gaps; the first one gets 0, as its old predecessor is
// not on this page.
void Page::Append(const Entry& from, const std::uint8_t* key) {
    const std::uint32_t offset = static_cast<std::uint32_t>(m_bytes.size());
    AppendBytes(m_bytes, key, from.length);
    const bool first = m_entries.empty();
    m_entries.push_back(Entry{offset, from.length, from.value, first ? 0 : from.s});
    m_heads.clear();
    AddStats(Count() - 1);
    if (first) {
        m_minShared = from.length;
    } else {
        const Entry& e = m_entries.back();
        m_sumShared += e.s;
        if (e.s < e.length) ++m_suffixes;
        m_minShared = Count() == 2 ? e.s : std::min(m_minShared, e.s);
    }
}

Page::Snapshot Page::Take() const {
    return Snapshot{m_bytes.size(), m_alphabet, m_minValue, m_maxValue, m_total, m_sumShared, m_suffixes, m_minShared};
}

// Undoes exactly one Append made since Take. The byte counts are not in the snapshot, so they are
// taken back from the last key, which must happen before its bytes are cut off the pool.
void Page::Restore(const Snapshot& s) {
    const Entry& e = m_entries.back();
    const std::uint8_t* k = Key(Count() - 1);
    for (std::uint32_t j = 0; j < e.length; ++j) --m_freq[k[j]];
    m_entries.pop_back();
    m_heads.clear();
    m_bytes.resize(s.bytes);
    m_alphabet = s.alphabet;
    m_minValue = s.minValue;
    m_maxValue = s.maxValue;
    m_total = s.total;
    m_sumShared = s.sumShared;
    m_suffixes = s.suffixes;
    m_minShared = s.minShared;
}

// Moves the tail of the page to right, whose old contents are dropped. Both pages keep the level
// and end up with fresh bit counts. The page must not be empty, and m_storedBits must match its
// present entries.
void Page::SplitInto(Page* right) {
    const std::vector<Entry> old = std::move(m_entries);
    const std::vector<std::uint8_t> bytes = std::move(m_bytes);
    // Three quarters of the bits, rounded up, stay on the left: 1001 bits give (3003 + 3) / 4 =
    // 751. Pages filled in ascending order thus stay fuller than after an even split.
    const std::uint64_t target = (3 * static_cast<std::uint64_t>(m_storedBits) + 3) / 4;
    CountBytes();
    const std::uint32_t alphabetBefore = m_alphabet;
    const std::uint32_t level = m_level;
    Clear();
    m_level = level;
    Append(old[0], bytes.data() + old[0].offset);
    std::size_t kept = 1;
    // Entries are taken while the page stays below the target; one that
    // would overflow the page goes to the right instead.
    while (kept + 1 < old.size()) {
        const Page::Snapshot before = Take();
        Append(old[kept], bytes.data() + old[kept].offset);
        const std::uint64_t bits = MeasureBits();
        if (!Fits(bits, alphabetBefore) || Count() > kMaxEntries) {
            Restore(before);
            break;
        }
        ++kept;
        if (bits >= target) break;
    }
    m_storedBits = static_cast<std::uint32_t>(MeasureBits());
    right->Clear();
    right->m_level = level;
    // The first entry moved loses its shared prefix and is coded in full, so the two bit counts
    // need not add up to the old one.
    for (std::size_t i = kept; i < old.size(); ++i) right->Append(old[i], bytes.data() + old[i].offset);
    right->m_storedBits = static_cast<std::uint32_t>(right->MeasureBits());
}

void Page::Save(std::vector<std::uint8_t>* out) const {
    CountBytes();
    out->clear();
    decore::AppendUInt32BE(*out, Count());
    decore::AppendUInt32BE(*out, m_level);
    if (Count() == 0) return;
    // Taken from the last CheckFits, Load or SplitInto and not measured again here.
    decore::AppendUInt32BE(*out, m_storedBits);
    const unsigned v = BitLength(m_maxValue - m_minValue);
    out->push_back(static_cast<std::uint8_t>(v));
    decore::AppendUInt32BE(*out, 0);
    decore::AppendUInt32BE(*out, m_minValue);
    std::uint8_t code[256];
    unsigned c = 8;
    if (m_alphabet <= 128) {
        out->push_back(static_cast<std::uint8_t>(m_alphabet));
        std::uint32_t rank = 0;
        // Codes are ranks in ascending byte order, so the table itself is all a reader needs to
        // undo them.
        for (unsigned b = 0; b < 256; ++b) {
            if (m_freq[b] == 0) continue;
            code[b] = static_cast<std::uint8_t>(rank++);
            out->push_back(static_cast<std::uint8_t>(b));
        }
        c = BitLength(m_alphabet - 1);
    } else {
        // 0xFF cannot be mistaken for a table size, which is at most 128. Bytes then stand for
        // themselves.
        out->push_back(0xFF);
        for (unsigned b = 0; b < 256; ++b) code[b] = static_cast<std::uint8_t>(b);
    }
    decore::AppendUInt16BE(*out, static_cast<std::uint16_t>(m_minShared));
    BitWriter bits(out);  // flushes its last byte when it goes out of scope
    for (std::uint32_t i = 0; i < Count(); ++i) {
        const Entry& e = m_entries[i];
        const std::uint8_t* k = Key(i);
        std::uint32_t from = 0;
        if (i > 0) {
            // Only the sharing beyond the page's minimum is written. With m_minShared 2 and s 5
            // this is three ones, then a zero bit and the codes from byte 5 on.
            bits.Ones(e.s - m_minShared);
            // A repeated key needs no closing zero bit: the reader stops when it reaches the
            // previous key's length.
            if (e.s >= e.length) {
                bits.Put(e.value - m_minValue, v);
                continue;
            }
            bits.Put(0, 1);
            from = e.s;
        }
        for (std::uint32_t j = from; j < e.length; ++j) bits.Put(code[k[j]], c);
        bits.Put(e.value - m_minValue, v);
    }
}

// Checks and unpacks the header that Save writes. For an empty page it returns true with only
// count and level set, so callers must look at count before the other fields.
bool ReadCodedHead(const std::uint8_t* data, std::uint32_t size, CodedHead* h) {
    if (size < 8) return false;
    h->count = decore::LoadUInt32BE(data);
    h->level = decore::LoadUInt32BE(data + 4);
    if (h->count == 0) return true;
    if (h->count > kMaxEntries || size < 22 || h->level >= 32) return false;
    h->v = data[12];
    if (h->v > 32 || decore::LoadUInt32BE(data + 13) != 0) return false;
    h->minValue = decore::LoadUInt32BE(data + 17);
    std::uint32_t pos = 22;
    if (data[21] == 0xFF) {
        for (unsigned b = 0; b < 256; ++b) h->table[b] = static_cast<std::uint8_t>(b);
        h->alphabet = 256;
        h->c = 8;
    } else {
        h->alphabet = data[21];
        if (h->alphabet == 0 || h->alphabet > 128 || size < pos + h->alphabet + 2) return false;
        for (std::uint32_t k = 0; k < h->alphabet; ++k) {
            h->table[k] = data[pos + k];
            // The listed bytes must ascend strictly and begin with 0. Code 0 is therefore the zero
            // byte, which the search over coded pages relies on to find the ends of key parts.
            if (k > 0 ? h->table[k] <= h->table[k - 1] : h->table[k] != 0) return false;
        }
        pos += h->alphabet;
        h->c = BitLength(h->alphabet - 1);
    }
    if (size < pos + 2) return false;
    h->minShared = decore::LoadUInt16BE(data + pos);
    h->stream = pos + 2;
    return true;
}

// Rebuilds full keys, totals and shared lengths from the coded form. On false the page may hold
// only part of the entries and must not be used.
bool Page::Load(const std::uint8_t* data, std::uint32_t size) {
    Clear();
    CodedHead head;
    const bool sound = ReadCodedHead(data, size, &head);
    m_level = head.level;
    if (!sound || head.count == 0) return sound;
    const std::uint32_t count = head.count, minValue = head.minValue, alphabet = head.alphabet;
    const std::uint32_t minShared = head.minShared, pos = head.stream;
    const unsigned v = head.v, c = head.c;
    const std::uint8_t* table = head.table;
    BitReader in(data + pos, size - pos);
    // Appends codes to the key bytes until `zeros` zero bytes came.
    auto readCodes = [&](int zeros, std::uint32_t length) {
        const std::uint64_t mask = (std::uint64_t{1} << c) - 1;
        while (zeros > 0) {
            if (in.Left() < c || length >= kMaxKeyLength) return false;
            const std::uint64_t code = in.Peek() & mask;
            in.Skip(c);
            // The code width can express more than the table holds: 5 distinct bytes take 3 bits,
            // which leaves 5 to 7 without a meaning.
            if (code >= alphabet) return false;
            m_bytes.push_back(table[code]);
            ++length;
            if (table[code] == 0) --zeros;
        }
        return true;
    };
    m_entries.reserve(count);
    m_bytes.reserve(static_cast<std::size_t>(count) * 16);
    std::uint32_t prevOffset = 0, prevLength = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto offset = static_cast<std::uint32_t>(m_bytes.size());
        std::uint32_t k = 0;
        int zeros = m_parts;
        bool suffix = true;
        if (i > 0) {
            k = minShared;
            if (k > prevLength) return false;
            // One-bits, one more shared byte each, up to a zero bit or the
            // whole previous key.
            suffix = false;
            while (k < prevLength) {
                const std::uint64_t left = in.Left();
                if (left == 0) return false;
                const unsigned avail = left < 57 ? static_cast<unsigned>(left) : 57;
                // Bits past the end are masked off, and 57 is the most that Peek promises at any
                // bit position.
                const auto ones = static_cast<unsigned>(std::countr_one(in.Peek() & ((std::uint64_t{1} << avail) - 1)));
                // Ones past the previous key's end belong to the value. If 2 bytes remain and 6
                // ones follow, 2 are taken and 4 are left for the value field.
                const std::uint32_t take = std::min<std::uint32_t>(ones, prevLength - k);
                in.Skip(take);
                k += take;
                if (k == prevLength) break;
                if (ones < avail) {
                    in.Skip(1);
                    suffix = true;
                    break;
                }
            }
            // The pool may move when it grows, so both keys are addressed by offset after the
            // resize.
            m_bytes.resize(offset + k);
            std::memcpy(m_bytes.data() + offset, m_bytes.data() + prevOffset, k);
            if (suffix) {
                // Zero bytes in the shared part already close some key parts. If they close them
                // all, no suffix can follow and the page is rejected.
                zeros -= static_cast<int>(std::count(m_bytes.data() + offset, m_bytes.data() + offset + k, std::uint8_t{0}));
                if (zeros <= 0) return false;
            }
        }
        if (suffix && !readCodes(zeros, k)) return false;
        std::uint64_t delta;
        if (!in.Get(v, &delta) || delta + minValue > 0xFFFFFFFFull) return false;
        const auto length = static_cast<std::uint32_t>(m_bytes.size() - offset);
        const auto value = static_cast<std::uint32_t>(delta + minValue);
        // The true shared length: the first suffix byte may repeat the
        // previous key's in a file not written here.
        std::uint32_t shared = 0;
        if (i > 0) {
            const std::uint32_t n = std::min(length, prevLength);
            shared = std::min(k, n);
            while (shared < n && m_bytes[offset + shared] == m_bytes[prevOffset + shared]) ++shared;
            m_sumShared += shared;
            if (shared < length) ++m_suffixes;
            m_minShared = i == 1 ? shared : std::min(m_minShared, shared);
            m_minValue = std::min(m_minValue, value);
            m_maxValue = std::max(m_maxValue, value);
        } else {
            // The first entry sets the ranges, and m_minShared holds its length only until the
            // second entry replaces it.
            m_minShared = length;
            m_minValue = m_maxValue = value;
        }
        m_total += length;
        m_entries.push_back(Entry{offset, length, value, shared});
        prevOffset = offset;
        prevLength = length;
    }
    m_storedBits = decore::LoadUInt32BE(data + 8);
    // At this point the pool holds each key once and nothing else, so a plain count over it gives
    // the right numbers. A page that is only searched never pays for it.
    m_counted = false;  // the byte counts are made when first needed
    return true;
}

// Const because it only fills in counts that Load put off. Further calls return at once until
// another Load.
void Page::CountBytes() const {
    if (m_counted) return;
    m_counted = true;
    std::memset(m_freq, 0, sizeof m_freq);
    for (const std::uint8_t b : m_bytes) ++m_freq[b];
    m_alphabet = static_cast<std::uint32_t>(std::count_if(m_freq, m_freq + 256, [](std::uint32_t n) { return n != 0; }));
}

}  // namespace kvodb_index
