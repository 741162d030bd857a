#include "engine/geocode/blocks/ByteBlocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "platform/mfc/exceptions.h"

namespace geocode {
namespace {

constexpr std::uint32_t kMaxMatch = 255;  // fits SLzToken::length
constexpr std::uint32_t kMinMatch = 3;
constexpr std::uint32_t kMaxHashBits = 15;

[[noreturn]] void Damaged() { AfxThrowArchiveException(5); }

std::uint32_t Hash3(const BYTE* p, std::uint32_t bits) {
    const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - bits);
}

std::uint32_t MatchLength(const BYTE* q, const BYTE* current, std::uint32_t limit) {
    std::uint32_t i = 0;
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

std::vector<SLzToken> Tokenize(const BYTE* data, std::uint32_t n, bool exhaustive) {
    std::vector<SLzToken> tokens;
    std::vector<std::int32_t> head, previous;
    // A table of about a quarter of the block's positions: the chains hold
    // every earlier position of equal hash, so the table size changes only
    // the speed (a larger one, held by each coding worker at once, raised
    // the writer's peak for no gain in time).
    const std::uint32_t hashBits = std::clamp<std::uint32_t>(std::bit_width(n) - 2, 8, kMaxHashBits);
    if (!exhaustive) {
        head.assign(std::size_t(1) << hashBits, -1);
        previous.assign(n, -1);
    }
    std::uint32_t inserted = 0;  // positions below this are in the chains
    auto insertUpTo = [&](std::uint32_t end) {
        for (; inserted < end; ++inserted) {
            if (inserted + kMinMatch > n) continue;
            const std::uint32_t h = Hash3(data + inserted, hashBits);
            previous[inserted] = head[h];
            head[h] = static_cast<std::int32_t>(inserted);
        }
    };
    std::uint32_t pos = 0;
    while (pos < n) {
        const std::uint32_t limit = std::min(n - pos, kMaxMatch);
        std::uint32_t length = 0, start = pos;
        if (exhaustive) {
            start = static_cast<std::uint32_t>(FindLongestMatch(data, data + pos, limit, &length) - data);
        } else if (limit >= kMinMatch) {
            insertUpTo(pos);
            for (std::int32_t q = head[Hash3(data + pos, hashBits)]; q >= 0; q = previous[q]) {
                // Only a start that also matches at the current length can
                // give a longer match.
                if (length && data[q + length] != data[pos + length]) continue;
                const std::uint32_t count = MatchLength(data + q, data + pos, limit);
                if (count > length) {
                    length = count;
                    start = static_cast<std::uint32_t>(q);
                    if (count == limit) break;  // nothing nearer can be longer
                }
            }
        }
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
