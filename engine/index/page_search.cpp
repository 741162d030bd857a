// Lower-bound search in a coded page (Page::SeekCoded).
//
// Entries are read in order while they stay below the key, keeping only m,
// the bytes the last one shares with the key: an entry sharing more than m
// bytes with its predecessor is below the key as well, and its suffix is
// skipped by finding its zero codes a word at a time, never decoded beyond
// its first eight bytes (kept for the marks).
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/io/Coding.h"
#include "engine/index/page_utils.h"

namespace kvodb_index {

namespace {

constexpr std::uint32_t kMaxKeyLength = 0xFFFF;
constexpr int kMaxParts = 32;

// Unchecked reader over a stream followed by 8 readable bytes.
struct Stream {
    const std::uint8_t* p;
    std::uint64_t bit = 0, end;
    // The next 57 bits or more, least significant first.
    std::uint64_t Peek() const { return decore::LoadUInt64(p + bit / 8) >> (bit % 8); }
};

// kFieldOf[c][b]: the C-bit field that bit b of a word falls in.
struct FieldTables {
    std::uint8_t of[9][64];
    constexpr FieldTables() : of{} {
        for (unsigned c = 1; c <= 8; ++c)
            for (unsigned b = 0; b < 64; ++b) of[c][b] = static_cast<std::uint8_t>(b / c);
    }
};
constexpr FieldTables kFields;

}  // namespace

bool Page::SeekCoded(const std::uint8_t* data, std::uint32_t size, int parts, const std::uint8_t* key,
                     std::uint32_t length, Found* found, std::vector<Mark>* marks) {
    found->key.clear();
    found->index = found->count = found->value = 0;
    if (marks != nullptr) PrefetchBytes(marks->data(), marks->size() * sizeof(Mark));
    CodedHead head;
    if (parts < 1 || parts >= kMaxParts || !ReadCodedHead(data, size, &head)) return false;
    const std::uint32_t count = head.count, minValue = head.minValue, alphabet = head.alphabet;
    const std::uint32_t minShared = head.minShared, pos = head.stream;
    const unsigned v = head.v, c = head.c;
    const std::uint8_t* table = head.table;
    found->count = count;
    if (count == 0) return true;
    Stream in{data + pos, 0, static_cast<std::uint64_t>(size - pos) * 8};
    const std::uint64_t mask = (std::uint64_t{1} << c) - 1;
    const std::uint64_t vmask = v == 0 ? 0 : (std::uint64_t{1} << v) - 1;
    // Zero-code test of the fields of one word: the low bit and the high bit
    // of each of the `fields` C-bit fields; the first zero field is exact.
    const unsigned fields = 57 / c;
    std::uint64_t low = 0;
    for (unsigned f = 0; f < fields; ++f) low |= std::uint64_t{1} << (f * c);
    const std::uint64_t high = low << (c - 1);
    const std::uint64_t fieldMask = (std::uint64_t{1} << (fields * c)) - 1;
    const std::uint8_t* fieldOf = kFields.of[c];
    // Skips codes up to and including the next zero code; its index among them.
    auto skipToZero = [&](std::uint32_t* skipped) {
        std::uint32_t n = 0;
        for (;;) {
            if (in.bit >= in.end || n >= kMaxKeyLength) return false;
            const std::uint64_t x = in.Peek() & fieldMask;
            const std::uint64_t t = c == 1 ? ~x & fieldMask : (x - low) & ~x & high;
            if (t != 0) {
                // t's lowest bit is the high bit of the zero field.
                const unsigned top = static_cast<unsigned>(std::countr_zero(t));
                in.bit += top + 1;
                *skipped = n + fieldOf[top];
                return true;
            }
            in.bit += static_cast<std::uint64_t>(fields) * c;
            n += fields;
        }
    };
    std::uint32_t zeroAt[kMaxParts];  // the zero bytes of the last entry
    std::uint32_t prevLength = 0, m = 0, first = 0;
    std::uint64_t entryHead = 0;
    const std::uint64_t keyHead = KeyHead(key, length);
    if (parts > kMarkParts) marks = nullptr;
    if (marks != nullptr && !marks->empty() && marks->front().head < keyHead) {
        // The last mark below the key: its entry is the last one read.
        const auto at = std::partition_point(marks->begin(), marks->end(),
                                             [keyHead](const Mark& k) { return k.head < keyHead; });
        const Mark& mark = at[-1];
        in.bit = mark.next;
        PrefetchBytes(in.p + in.bit / 8, 4 * 64);
        first = mark.index + 1;
        prevLength = mark.length;
        std::copy(mark.zeroAt, mark.zeroAt + parts, zeroAt);
        entryHead = mark.head;
        m = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::countl_zero(mark.head ^ keyHead)) / 8, prevLength);
    }
    // Marks are added past the last one (they may be sparser before it).
    std::uint32_t nextMark = marks == nullptr     ? count
                             : marks->empty() ? kMarkEvery - 1
                                              : marks->back().index + kMarkEvery;
    std::vector<std::uint8_t>& out = found->key;
    for (std::uint32_t i = first; i < count; ++i) {
        std::uint32_t k = 0;
        bool suffix = true;
        if (i > 0) {
            // M + n shared bytes: n one-bits, then a zero bit unless they
            // reach the previous key's length (the previous key again). The
            // zeros after the stream end a run there; the value's check
            // below finds a stream overrun.
            if (minShared > prevLength) return false;
            const std::uint32_t most = prevLength - minShared;
            std::uint32_t run = 0;
            for (;;) {
                const unsigned real = 64 - static_cast<unsigned>(in.bit % 8);  // bits Peek gives
                const auto ones = static_cast<unsigned>(std::countr_one(in.Peek()));
                if (run + ones >= most) {
                    in.bit += most - run;
                    run = most;
                    suffix = false;
                    break;
                }
                run += ones;
                in.bit += ones;
                if (ones < real) {
                    ++in.bit;
                    break;
                }
                if (in.bit > in.end) return false;
            }
            k = minShared + run;
        }
        bool below = true;  // this entry is below the key
        if (suffix) {
            int z = 0;  // zero bytes of the shared prefix
            while (z < parts && zeroAt[z] < k && i > 0) ++z;
            if (z >= parts) return false;
            if (k < 8) entryHead &= k == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * k);
            // Sharing more with its predecessor than that did with the key,
            // the entry is below the key; else its suffix is compared.
            const bool compare = k <= m;
            int order = compare ? 0 : -1;  // the entry against the key, once decided
            if (compare) m = k;
            std::uint32_t at = k;
            while (z < parts && (order >= 0 || at < 8)) {
                if (in.bit >= in.end || at >= kMaxKeyLength) return false;
                const std::uint64_t code = in.Peek() & mask;
                in.bit += c;
                if (code >= alphabet) return false;
                const std::uint8_t b = table[code];
                if (at < 8) entryHead |= static_cast<std::uint64_t>(b) << (56 - 8 * at);
                if (order == 0) {
                    if (at >= length || b > key[at]) {
                        order = 1;
                        out.assign(key, key + at);  // the bytes so far are the key's
                    } else if (b < key[at]) {
                        order = -1;
                    } else {
                        m = at + 1;
                    }
                }
                if (order > 0) out.push_back(b);
                if (b == 0) zeroAt[z++] = at;
                ++at;
            }
            for (; z < parts; ++z) {
                std::uint32_t skipped = 0;
                if (!skipToZero(&skipped)) return false;
                at += skipped;
                zeroAt[z] = at++;
            }
            if (compare) {
                if (order == 0) {
                    order = at < length ? -1 : 1;  // a prefix of the key, or the key
                    if (order > 0) out.assign(key, key + at);
                }
                if (order < 0) m = std::min(m, at);
            }
            below = order < 0;
            prevLength = at;
        }
        if (in.bit + v > in.end) return false;
        if (!below) {
            const std::uint64_t delta = v == 0 ? 0 : in.Peek() & vmask;
            if (delta + minValue > 0xFFFFFFFFull) return false;
            found->index = i;
            found->value = static_cast<std::uint32_t>(delta + minValue);
            return true;
        }
        in.bit += v;
        if (i == nextMark) {
            Mark mark{entryHead, static_cast<std::uint32_t>(in.bit), i, prevLength, {}};
            std::copy(zeroAt, zeroAt + parts, mark.zeroAt);
            if (marks->empty()) marks->reserve(count / kMarkEvery);
            marks->push_back(mark);
            nextMark += kMarkEvery;
        }
    }
    found->index = count;
    out.clear();
    return true;
}

}  // namespace kvodb_index
