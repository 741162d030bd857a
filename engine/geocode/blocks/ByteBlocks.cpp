#include "engine/geocode/blocks/ByteBlocks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "platform/mfc/exceptions.h"

namespace geocode {
namespace {

constexpr std::uint32_t kMaxMatch = 255;  // fits SLzToken::length
constexpr std::uint32_t kMinMatch = 3;
constexpr std::uint32_t kMaxHashBits = 15;

[[noreturn]] void Damaged() { AfxThrowArchiveException(5); }

// The hash of three bytes, v = p[0] | p[1] << 8 | p[2] << 16.
std::uint32_t Hash3Of(std::uint32_t v, std::uint32_t bits) { return (v * 2654435761u) >> (32 - bits); }

std::uint32_t Hash3(const BYTE* p, std::uint32_t bits) {
    return Hash3Of(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16, bits);
}

// Eight bytes a step: the first unequal byte is the lowest one set in
// their difference read little-endian.
std::uint32_t MatchLength(const BYTE* q, const BYTE* current, std::uint32_t limit) {
    std::uint32_t i = 0;
    for (; i + 8 <= limit; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, q + i, 8);
        std::memcpy(&b, current + i, 8);
        if (const std::uint64_t x = a ^ b) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(x) : std::countl_zero(x);
            return i + static_cast<std::uint32_t>(bit) / 8;
        }
    }
    while (i < limit && q[i] == current[i]) ++i;
    return i;
}

// The offset and length columns: differences from the fixed base 1.
packed::CIntParams CoderParams() {
    packed::CIntParams p;
    p.HasBase = true;
    p.Base = 1;
    return p;
}

// l bytes from d back to at, room bytes of output left there (l <= room,
// d <= what is before at). Eight bytes a step while the source stays
// behind the target and the step stays inside the output: a step may
// write past l, bytes that later tokens write again.
inline void CopyMatch(BYTE* at, std::uint32_t d, std::uint32_t l, std::uint32_t room) {
    const BYTE* from = at - d;
    if (d >= 8 && l + 8 <= room) {
        for (std::uint32_t j = 0; j < l; j += 8) std::memcpy(at + j, from + j, 8);
        return;
    }
    if (d >= l) {
        std::memcpy(at, from, l);
        return;
    }
    for (std::uint32_t j = 0; j < l; ++j) at[j] = from[j];
}

}  // namespace

const BYTE* FindLongestMatch(const BYTE* begin, const BYTE* current, std::uint32_t limit, std::uint32_t* length) {
    std::uint32_t best = 0;
    const BYTE* result = current;
    for (const BYTE* q = current; q-- > begin;) {
        const std::uint32_t count = MatchLength(q, current, limit);
        if (count > best) {
            best = count;
            result = q;
        }
    }
    *length = best;
    return result;
}

namespace {

// The eight bytes at p, the first lowest.
std::uint64_t Load8(const BYTE* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

std::uint32_t Hash8Of(std::uint64_t v, std::uint32_t bits) {
    return static_cast<std::uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

std::uint32_t Hash8(const BYTE* p, std::uint32_t bits) { return Hash8Of(Load8(p), bits); }

// The greedy parse: at each position the match that find(position, limit,
// start) answers (its length, start set), a literal when shorter than
// kMinMatch; limit is what a match there may take.
template <class Find>
void Parse(const BYTE* data, std::uint32_t n, std::vector<SLzToken>& tokens, Find find) {
    std::uint32_t pos = 0;
    while (pos < n) {
        const std::uint32_t limit = std::min(n - pos, kMaxMatch);
        std::uint32_t start = pos;
        std::uint32_t length = find(pos, limit, start);
        SLzToken t;
        if (length >= kMinMatch) {
            t.match = true;
            t.distance = pos - start;
            t.length = static_cast<std::uint8_t>(length);
        } else {
            t.literal = data[pos];
            length = 1;
        }
        tokens.push_back(t);
        pos += length;
    }
}

// Earlier positions chained by a hash of their first bytes.
template <class Index>
struct SChains {
    static constexpr Index kNone = static_cast<Index>(-1);
    std::vector<Index> head;
    std::unique_ptr<Index[]> previous;  // set as each position goes in, read only after
    SChains(std::uint32_t hashBits, std::uint32_t n)
        : head(std::size_t(1) << hashBits, kNone), previous(std::make_unique_for_overwrite<Index[]>(n)) {}
    void Insert(std::uint32_t h, std::uint32_t at) {
        previous[at] = head[h];
        head[h] = static_cast<Index>(at);
    }
};

// The greedy parse with the longest match at each step, the nearest of
// equally long ones. Earlier positions are chained two ways: by their first
// eight bytes, which hold every match of eight or more, and by their first
// three, walked for the longest match of three to seven when there is none
// longer. Each walk goes from the nearest start back. With 16-bit positions
// the two chains take the memory of one with 32-bit ones.
template <class Index>
void TokenizeChained(const BYTE* data, std::uint32_t n, std::vector<SLzToken>& tokens) {
    constexpr Index kNone = SChains<Index>::kNone;
    constexpr std::uint32_t kLong = 8;
    // Tables of about a quarter of the block's positions: the chains hold
    // every earlier position of equal hash, so the table size changes only
    // the speed (a larger one, held by each coding worker at once, raised
    // the writer's peak for no gain in time).
    const std::uint32_t hashBits = std::clamp<std::uint32_t>(std::bit_width(n) - 2, 8, kMaxHashBits);
    SChains<Index> by3(hashBits, n), by8(hashBits, n);
    std::uint32_t inserted = 0;  // positions below this are in the chains
    auto insertUpTo = [&](std::uint32_t end) {
        // Both hashes from one load where eight bytes are left.
        for (const std::uint32_t both = std::min(end, n - std::min(n, kLong - 1)); inserted < both; ++inserted) {
            const std::uint64_t v = Load8(data + inserted);
            by3.Insert(Hash3Of(static_cast<std::uint32_t>(v) & 0xFFFFFFu, hashBits), inserted);
            by8.Insert(Hash8Of(v, hashBits), inserted);
        }
        for (; inserted < end; ++inserted)
            if (inserted + kMinMatch <= n) by3.Insert(Hash3(data + inserted, hashBits), inserted);
    };
    // The longest match of at least `least` bytes along a chain from q
    // (shorter ones are collisions of the hash), at most `most`; 0: none.
    auto longest = [&](Index q, const SChains<Index>& chains, std::uint32_t pos, std::uint32_t least,
                       std::uint32_t most, std::uint32_t& start) {
        std::uint32_t length = least - 1;
        for (; q != kNone; q = chains.previous[q]) {
            // Only a start that also matches at the current length can
            // give a longer match.
            if (data[q + length] != data[pos + length]) continue;
            const std::uint32_t count = MatchLength(data + q, data + pos, most);
            if (count > length) {
                length = count;
                start = q;
                if (count == most) break;  // nothing nearer can be longer
            }
        }
        return length >= least ? length : 0;
    };
    Parse(data, n, tokens, [&](std::uint32_t pos, std::uint32_t limit, std::uint32_t& start) {
        if (limit < kMinMatch) return 0u;
        insertUpTo(pos);
        std::uint32_t length = 0;
        if (limit >= kLong) length = longest(by8.head[Hash8(data + pos, hashBits)], by8, pos, kLong, limit, start);
        if (length == 0)
            length = longest(by3.head[Hash3(data + pos, hashBits)], by3, pos, kMinMatch, std::min(limit, kLong - 1),
                             start);
        return length;
    });
}

}  // namespace

std::vector<SLzToken> Tokenize(const BYTE* data, std::uint32_t n, bool exhaustive) {
    std::vector<SLzToken> tokens;
    if (!exhaustive) {
        if (n < 0xFFFFu)
            TokenizeChained<std::uint16_t>(data, n, tokens);
        else
            TokenizeChained<std::uint32_t>(data, n, tokens);
        return tokens;
    }
    Parse(data, n, tokens, [&](std::uint32_t pos, std::uint32_t limit, std::uint32_t& start) {
        std::uint32_t length = 0;
        start = static_cast<std::uint32_t>(FindLongestMatch(data, data + pos, limit, &length) - data);
        return length;
    });
    return tokens;
}

void CLzBlockCompressor::Compress(const BYTE* data, std::uint32_t n, CBitStream& stream) {
    CVarUIntCoder(5).Write(n, stream);
    packed::CPackedIntColumn offsets, lengths;
    offsets.Attach(CoderParams(), &stream);
    lengths.Attach(CoderParams(), &stream);
    offsets.BeginScan();
    lengths.BeginScan();
    const std::vector<SLzToken> tokens = Tokenize(data, n, m_exhaustive);
    for (const SLzToken& t : tokens)
        if (t.match) {
            offsets.ScanInt(static_cast<std::int32_t>(t.distance));
            lengths.ScanInt(static_cast<std::int32_t>(t.length));
        }
    offsets.ScanInt(0);
    if (offsets.EndScan() != 1 || lengths.EndScan() != 1) AfxThrowPlainException();
    offsets.BeginWrite();
    lengths.BeginWrite();
    for (const SLzToken& t : tokens) {
        stream.WriteBit(t.match ? 1 : 0);
        if (t.match) {
            offsets.WriteInt(static_cast<std::int32_t>(t.distance));
            lengths.WriteInt(static_cast<std::int32_t>(t.length));
        } else {
            stream.WriteBits(&t.literal, 8);
        }
    }
    stream.WriteBit(1);
    offsets.WriteInt(0);
    if (!offsets.EndWrite() || !lengths.EndWrite()) AfxThrowPlainException();
}

std::uint32_t CLzBlockDecompressor::ReadSize(CBitStream& stream) {
    const std::uint64_t n = CVarUIntCoder(5).Read(stream);
    if (n > 0xFFFFFFFFu) Damaged();
    return static_cast<std::uint32_t>(n);
}

void CLzBlockDecompressor::Decompress(CBitStream& stream, BYTE* out, std::uint32_t n) {
    netcoders::CDeltaFieldCoder offsets, lengths;
    offsets.SetStream(&stream);
    lengths.SetStream(&stream);
    offsets.Begin();
    lengths.Begin();
    std::uint32_t produced = 0;
    for (;;) {
        // A literal is a 0 flag and 8 bits: one look at 9 bits when held.
        std::uint32_t token;
        bool copy;
        if (stream.PeekBits(9, &token)) {
            copy = (token & 1u) != 0;
            if (!copy) {
                if (produced >= n) Damaged();
                stream.DropBits(9);
                out[produced++] = static_cast<BYTE>(token >> 1);
                continue;
            }
            stream.DropBits(1);
        } else {
            copy = stream.ReadBitValue() != 0;
        }
        if (copy) {
            const std::uint32_t d = offsets.ReadUInt32();
            if (d == 0) break;
            const std::uint32_t l = lengths.ReadUInt32();
            if (d > produced || l > n - produced) Damaged();
            CopyMatch(out + produced, d, l, n - produced);
            produced += l;
        } else {
            if (produced >= n) Damaged();
            out[produced++] = static_cast<BYTE>(stream.ReadBitsValue(8));
        }
    }
    offsets.End();
    lengths.End();
    if (produced != n) Damaged();
}

void WriteByteBlock(const BYTE* data, std::uint32_t n, CByteBlockCompressorI& compressor, CBitStream& stream) {
    CBitStream temp(0);
    const std::uint32_t grow = std::max<std::uint32_t>(n, 256);
    temp.OpenMemory(grow, std::max<std::uint32_t>(n / 4, 64));
    compressor.Compress(data, n, temp);
    const std::uint32_t pending = temp.GetPendingBits();
    const std::uint32_t flushed = temp.Finish();
    const std::uint64_t bits = pending ? (std::uint64_t(flushed) - 4) * 8 + pending : std::uint64_t(flushed) * 8;
    const std::uint64_t size = (bits + 7) / 8;
    if (size < n) {
        stream.WriteBit(1);
        temp.RewindForRead();
        temp.Seek(0);
        std::uint64_t left = bits;
        for (; left >= 32; left -= 32) stream.WriteUInt32(temp.ReadUInt32());
        if (left) {
            std::uint32_t tail = 0;
            temp.ReadBits(&tail, static_cast<std::uint32_t>(left));
            stream.WriteBits(&tail, static_cast<std::uint32_t>(left));
        }
    } else {
        stream.WriteBit(0);
        CVarUIntCoder(7).Write(n, stream);
        for (std::uint32_t i = 0; i < n; ++i) stream.WriteBits(data + i, 8);
    }
    temp.Release();
}

std::uint32_t ReadByteBlock(CBitStream& stream, CByteBlockDecompressorI& decompressor,
                            std::vector<char16_t>& buffer) {
    const bool compressed = stream.ReadBitValue() != 0;
    std::uint32_t n;
    const std::uint64_t left = stream.GetBitsLeft();
    if (compressed) {
        n = decompressor.ReadSize(stream);
        // A copy codes at most 255 bytes and costs at least one bit.
        if (left != UINT64_MAX && n > (left + 1) * kMaxMatch) Damaged();
    } else {
        const std::uint64_t raw = CVarUIntCoder(7).Read(stream);
        if (raw > 0xFFFFFFFFu || (left != UINT64_MAX && raw * 8 > left)) Damaged();
        n = static_cast<std::uint32_t>(raw);
    }
    if (buffer.size() < n) buffer.resize(n);
    BYTE* out = reinterpret_cast<BYTE*>(buffer.data());
    if (compressed) {
        decompressor.Decompress(stream, out, n);
    } else {
        for (std::uint32_t i = 0; i < n; ++i) stream.ReadBits(out + i, 8);
    }
    return n;
}

}  // namespace geocode
