/*
 * Turns prefix-coded number columns in a bit stream back into values. A coder's Begin reads, in
 * stream order, a parameter record, a code tree and, unless the record says tree only, a
 * dictionary, then hands them to an integer reader. For a value, the reader takes a tree leaf,
 * maps it to a class code, adds the raw bits that class asks for and gets a signed difference from
 * a base or from the running value. Long runs are read through a window over the stream's words
 * and fall back to the stream where the window gives out. Both ways share the running value and
 * look-up table, so values must be taken in stream order.
 */
#include "engine/network/model/coders/FieldCoders.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

void ThrowDamaged(const CBitStream& stream) { AfxThrowArchiveException(CArchiveException::badIndex, stream.GetPath()); }

// Compares with a quotient because count * minBits could wrap. With 100 bits left and at least 6
// bits an item, 16 items pass and 17 raise the archive exception. The dictionary readers call it
// before sizing their storage, so a damaged count cannot ask for a huge allocation.
void RequireBits(const CBitStream& stream, std::uint64_t count, std::uint64_t minBits) {
    const std::uint64_t left = stream.GetBitsLeft();
    if (minBits != 0 && count > left / minBits) ThrowDamaged(stream);
}

// Sizes up to 65536 bytes pass untested. Above that, at most about 4 bytes are allowed for each
// bit left: 1,000,000 bytes need 250,000 bits.
void RequireValueSize(const CBitStream& stream, std::uint64_t bytes) {
    if (bytes > 65536 && bytes / 4 > stream.GetBitsLeft()) ThrowDamaged(stream);
}

// The stored number may be wider than 32 bits; such a value counts as damage rather than being cut
// to its low half.
std::uint32_t ReadV5(CBitStream& stream) {
    const std::uint64_t v = ReadVarUInt(stream, 5);
    if (v > 0xFFFFFFFFu) ThrowDamaged(stream);
    return static_cast<std::uint32_t>(v);
}

void WriteV5(CBitStream& stream, std::uint64_t value) { CVarUIntCoder(5).Write64(value, stream); }

// ---- parameter records -------------------------------------------------------

template <class T>
void CIntParamsT<T>::Write(CBitStream& s) const {
    // The order here is the stored format and must match Read step for step. A number is written
    // only after a set flag, so a changed order or a dropped flag shifts everything behind it.
    s.WriteBit(Repeat);
    s.WriteBit(HasNull);
    if (HasNull) WriteV5(s, Null);
    s.WriteBit(HasBase);
    if (HasBase) WriteV5(s, Base);
    s.WriteBit(HasScale);
    if (HasScale) WriteV5(s, Scale);
    s.WriteBit(TreeOnly);
}

// A number whose flag is clear is not touched and keeps what the record held before, so Null, Base
// and Scale mean something only together with their flags.
template <class T>
void CIntParamsT<T>::Read(CBitStream& s) {
    // 64-bit records take their numbers whole (values below 2^32 read as the
    // 32-bit record reads them).
    auto number = [&s]() -> T {
        if constexpr (sizeof(T) == 4) return ReadV5(s);
        else return ReadVarUInt(s, 5);
    };
    Repeat = s.ReadBitValue() != 0;
    HasNull = s.ReadBitValue() != 0;
    if (HasNull) Null = number();
    HasBase = s.ReadBitValue() != 0;
    if (HasBase) Base = number();
    HasScale = s.ReadBitValue() != 0;
    if (HasScale) Scale = number();
    TreeOnly = s.ReadBitValue() != 0;
}

// The members are defined in this source file, so other sources can link only against the record
// types instantiated here.
template struct CIntParamsT<std::uint32_t>;
template struct CIntParamsT<std::uint64_t>;

// ---- code dictionary -----------------------------------------------------------

void CCodeDictionary::Clear() {
    // With the count at 0, ClassCode refuses every index, which is the state a failed load must
    // leave behind.
    m_loaded = m_words = m_singleByte = false;
    m_count = 0;
    m_wordData.clear();
    m_data.clear();
    m_offsets.clear();
}

void CCodeDictionary::ReadWords(CBitStream& stream) {
    Clear();
    const std::uint32_t n = ReadV5(stream);
    // A V5 number takes at least 6 bits: five of value and one that tells whether more follow.
    RequireBits(stream, n, 6);
    m_wordData.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) m_wordData[i] = ReadV5(stream);
    // The count and the flags are set last: if a read above throws, the dictionary still counts as
    // empty and not loaded.
    m_count = n;
    m_words = true;
    m_loaded = true;
}

void CCodeDictionary::ReadTyped(CBitStream& stream) {
    Clear();
    const std::uint32_t n = ReadV5(stream);
    // The bit after the count picks the form: 1 for 32-bit words, 0 for entries of varying length.
    if (stream.ReadBitValue() != 0) {
        RequireBits(stream, n, 6);
        m_wordData.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) m_wordData[i] = ReadV5(stream);
        m_words = true;
    } else {
        // ReadVariable sets m_singleByte and fills the data before it is done, so a failure part
        // way is cleared here before the exception goes on.
        try {
            ReadVariable(stream, n);
        } catch (...) {
            Clear();
            throw;
        }
    }
    m_count = n;
    m_loaded = true;
}

// Reads the total byte size, then for each entry a sign bit, a step and the entry's bits. The step
// changes the previous entry's bit length, starting from 0: steps +8, +0, +8 give lengths 8, 8 and
// 16. Each entry starts on a byte of its own in m_data.
void CCodeDictionary::ReadVariable(CBitStream& stream, std::uint32_t n) {
    const std::uint32_t total = ReadV5(stream);
    // Each entry takes a sign bit and a V5 step; its bits at least fill all
    // its bytes but the last.
    RequireBits(stream, n, 7);
    const std::uint64_t left = stream.GetBitsLeft();
    // An entry of L bits fills (L + 7) / 8 bytes, so it wastes at most 7 bits; n entries can
    // therefore fill no more than left + 7n bits of storage. UINT64_MAX is kept out because the
    // sum would wrap.
    if (left != UINT64_MAX && static_cast<std::uint64_t>(total) * 8 > left + 7ull * n) ThrowDamaged(stream);
    m_data.assign(total, 0);
    // Holds as long as every entry so far fills exactly one byte. Then an entry's index is also
    // its offset, and no offset table is needed.
    m_singleByte = true;
    std::int64_t length = 0;
    std::uint64_t at = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const bool down = stream.ReadBitValue() != 0;
        const std::uint32_t step = ReadV5(stream);
        length += down ? -static_cast<std::int64_t>(step) : static_cast<std::int64_t>(step);
        if (length < 0) ThrowDamaged(stream);
        const std::uint64_t bytes = (static_cast<std::uint64_t>(length) + 7) / 8;
        // Tested before the bits are read, since ReadBits writes straight into m_data at this
        // offset.
        if (at + bytes > total) ThrowDamaged(stream);
        // The first entry of another size calls for the offset table. The entries before it took
        // one byte each, so offsets 0 .. i equal their indexes. Lengths of 8, 8 and 16 bits switch
        // at i = 2 and end with offsets 0, 1, 2, 4.
        if (m_singleByte && bytes != 1) {
            m_singleByte = false;
            m_offsets.assign(static_cast<std::size_t>(n) + 1, 0);
            for (std::uint32_t j = 0; j <= i; ++j) m_offsets[j] = j;
        }
        if (length > 0) stream.ReadBits(m_data.data() + at, static_cast<std::uint32_t>(length));
        at += bytes;
        if (!m_singleByte) m_offsets[static_cast<std::size_t>(i) + 1] = static_cast<std::uint32_t>(at);
    }
}

// Does not check the index: it must be below the count. The size given is in whole bytes, so an
// entry stored with 9 bits reports 16. The pointer leads into the dictionary's own storage and
// lasts only until that is cleared or loaded again. In the word form it shows the word in the
// machine's byte order.
const BYTE* CCodeDictionary::GetValuePosition(std::uint32_t index, std::uint32_t* bits) const {
    if (m_words) {
        *bits = 32;
        return reinterpret_cast<const BYTE*>(&m_wordData[index]);
    }
    if (m_singleByte) {
        *bits = 8;
        return m_data.data() + index;
    }
    *bits = 8 * (m_offsets[index + 1] - m_offsets[index]);
    return m_data.data() + m_offsets[index];
}

void CCodeDictionary::CopyValue(std::uint32_t index, void* dest, std::uint32_t* bits) const {
    if (m_words) {
        const std::uint32_t w = m_wordData[index];
        BYTE* d = static_cast<BYTE*>(dest);
        // Writes the low byte first whatever the machine's byte order, unlike the pointer from
        // GetValuePosition. dest needs room for the whole entry.
        for (int k = 0; k < 4; ++k) d[k] = static_cast<BYTE>(w >> (8 * k));
        *bits = 32;
        return;
    }
    const BYTE* p = GetValuePosition(index, bits);
    if (*bits != 0) std::memcpy(dest, p, *bits / 8);
}

// The checked look-up: leaf values come from the stream and may lie past the last entry, which
// gives false, as does an entry of more than four bytes. Bytes join low first, so 34 12 (hex)
// gives 0x1234, and an empty entry gives 0.
bool CCodeDictionary::ClassCode(std::uint32_t index, std::uint32_t* out) const {
    if (index >= m_count) return false;
    if (m_words) {
        *out = m_wordData[index];
        return true;
    }
    std::uint32_t bits;
    const BYTE* p = GetValuePosition(index, &bits);
    if (bits > 32) return false;
    std::uint32_t c = 0;
    for (std::uint32_t k = 0; k < bits / 8; ++k) c |= static_cast<std::uint32_t>(p[k]) << (8 * k);
    *out = c;
    return true;
}

// ---- integer value readers -------------------------------------------------------

template <class T, class Params>
__attribute__((always_inline)) inline std::uint32_t CIntValueReaderT<T, Params>::ClassOfLeaf(std::uint32_t leaf, CBitStream& stream) const {
    // Without a dictionary the leaf value is itself the class code.
    if (!m_source.dictionary) return leaf;
    std::uint32_t c;
    if (!m_source.dictionary->ClassCode(leaf, &c)) ThrowDamaged(stream);
    return c;
}

template <class T, class Params>
__attribute__((always_inline)) inline T CIntValueReaderT<T, Params>::Difference(std::uint32_t c, CBitStream& stream) const {
    // A class code packs three things: bit 0 is the lowest bit of the result, bit 1 the sign, and
    // the rest n, the count of significant bits of m. The top bit of m is implied, so only n - 1
    // raw bits follow. For c = 13, n is 3; raw bits of value 2 give m = 4 + 2 = 6 and the
    // difference 2 * 6 + 1 = 13.
    const std::uint32_t n = c >> 2;
    T m = 0;
    if (n > 0) {
        const std::uint32_t e = n - 1;
        if (e > 8 * sizeof(T)) AfxThrowNotSupportedException();
        T x;
        if constexpr (sizeof(T) == 4) {
            x = stream.ReadBitsValue(e);
        } else {
            // The raw bits of a wide value come in two reads, the low 32 first.
            const std::uint32_t lo = e < 32 ? e : 32;
            x = stream.ReadBitsValue(lo);
            if (e > 32) x |= static_cast<T>(stream.ReadBitsValue(e - 32)) << 32;
        }
        // 2^e vanishes modulo 2^width when e equals the width.
        const T top = e < 8 * sizeof(T) ? static_cast<T>(T{1} << e) : T{0};
        m = static_cast<T>(top + x);
    }
    // With n = 0 the codes 0, 1, 2, 3 give 0, 1, -2, -1. With m = 6, c = 15 gives -12 - 2 + 1 =
    // -13. T is unsigned, so a negative difference is held modulo 2^width, and adding it to a base
    // or running value wraps to the right sum.
    const T low = c & 1u;
    return (c & 2u) == 0 ? static_cast<T>(2 * m + low) : static_cast<T>(T{0} - 2 * m - 2 + low);
}

template <class T, class Params>
__attribute__((always_inline)) inline T CIntValueReaderT<T, Params>::WindowDifference(std::uint32_t c,
                                                                                      CBitReadWindow::SRun& run) const {
    // The same sum as in Difference, with the raw bits taken from the run. The caller must have
    // made sure that the run holds all n - 1 of them, as nothing is topped up here.
    const std::uint32_t n = c >> 2;
    T m = 0;
    if (n > 0) {
        const std::uint32_t e = n - 1;
        if (e > 8 * sizeof(T)) AfxThrowNotSupportedException();
        const T x = static_cast<T>(run.bits & (e < 64 ? (std::uint64_t{1} << e) - 1 : ~std::uint64_t{0}));
        run.Drop(e);
        // 2^e vanishes modulo 2^width when e equals the width.
        const T top = e < 8 * sizeof(T) ? static_cast<T>(T{1} << e) : T{0};
        m = static_cast<T>(top + x);
    }
    const T low = c & 1u;
    return (c & 2u) == 0 ? static_cast<T>(2 * m + low) : static_cast<T>(T{0} - 2 * m - 2 + low);
}

template <class T, class Params>
void CIntValueReaderT<T, Params>::BuildFastTable(std::uint32_t tb) {
    // Fills a table indexed by the next tb bits of the stream, first bit lowest. An entry gives,
    // as far as tb bits allow, the finished difference, the class with its raw bits still to be
    // read, or the tree node to go on from. A default entry sends the value to the slow path with
    // no bit taken.
    const CBitTreeDecoder& tree = *m_source.tree;
    const std::uint32_t internal = tree.GetLeafCount() - 1;
    if (internal == 0) return;  // a one-leaf tree reads no bit anyway
    // The storage of earlier columns is kept, and not cleared: every walk
    // of tb bits ends at one code end, so the ends write every entry.
    std::vector<SFastEntry>& table = m_fast;
    if (table.size() < (std::size_t{1} << tb)) table.resize(std::size_t{1} << tb);
    tree.ForEachCodeEnd(tb, [&](std::uint32_t node, std::uint32_t code, std::uint32_t length) __attribute__((always_inline)) {
        // An internal node ends a walk only at the full tb bits, so its code is already a complete
        // index and fills one entry.
        if (node < internal) {
            table[code] = {.value = node, .length = static_cast<std::uint8_t>(tb), .kind = kNode};
            return;
        }
        // A leaf reached in fewer bits owns every index that has its code in the low bits. With tb
        // = 8, a 3-bit code of value 5 fills the 32 entries 5, 13, 21 and so on.
        const std::uint32_t spread = 1u << (tb - length);
        const auto fill = [&](const SFastEntry& entry) {
            for (std::uint32_t rest = 0; rest < spread; ++rest) table[code | rest << length] = entry;
        };
        std::uint32_t c = tree.LeafOfNode(node);
        // Damage and class codes the slow path refuses go through it.
        if (m_source.dictionary && !m_source.dictionary->ClassCode(c, &c)) return fill(SFastEntry{});
        const std::uint32_t n = c >> 2;
        const std::uint32_t e = n > 0 ? n - 1 : 0;
        if (e > 8 * sizeof(T)) return fill(SFastEntry{});
        // Here code and raw bits do not fit in the index together, so the entry can hold only the
        // part of the result that does not depend on the raw bits.
        if (length + e > tb) {
            // Raw bits a window read takes whole; the rest the slow path's.
            if (e >= 32 || e >= 8 * sizeof(T)) return fill(SFastEntry{});
            const std::uint32_t negative = (c >> 1) & 1u;
            // 2^(e + 1) as a signed 32-bit number: modulo 2^32 for 32-bit
            // values, below 2^31 for wider ones.
            if (sizeof(T) > 4 && e >= 30)
                return fill(SFastEntry{.value = c,
                                       .length = static_cast<std::uint8_t>(length),
                                       .kind = kClassOnly,
                                       .raw = static_cast<std::uint8_t>(e)});
            // The part that is fixed for the class: 2m + low is 2^(e + 1) + 2x + low, and the
            // negative form -2m - 2 + low is the bitwise inverse of 2m + (1 - low). For c = 15, e
            // is 2 and the value is 8; raw bits x = 2 make it 12, and inverting all bits gives
            // -13, as Difference does.
            const std::uint32_t value = static_cast<std::uint32_t>((std::uint64_t{2} << e) + ((c & 1u) ^ negative));
            return fill(SFastEntry{.value = value,
                                   .rawMask = (1u << e) - 1,
                                   .flip = 0u - negative,
                                   .length = static_cast<std::uint8_t>(length),
                                   .kind = kValue,
                                   .raw = static_cast<std::uint8_t>(e),
                                   .total = static_cast<std::uint8_t>(length + e)});
        }
        // The raw bits are the low bits of rest: x runs through 0 .. 2^e - 1.
        const std::int64_t top = n > 0 ? std::int64_t{1} << e : 0;
        const std::int64_t low = c & 1u;
        const std::uint32_t rawMask = (1u << e) - 1;
        // Each index already contains the raw bits, so the difference is worked out in advance.
        // With tb = 8, a 5-bit code and e = 2, the 8 entries hold 4 differences twice over: the
        // top index bit belongs to the next code and is not counted in length.
        for (std::uint32_t rest = 0; rest < spread; ++rest) {
            const std::int64_t m = top + (rest & rawMask);
            const std::int64_t d = (c & 2u) == 0 ? 2 * m + low : -2 * m - 2 + low;
            table[code | rest << length] = {.value = static_cast<std::uint32_t>(static_cast<std::int32_t>(d)),
                                            .length = static_cast<std::uint8_t>(length + e),
                                            .kind = kWhole,
                                            .total = static_cast<std::uint8_t>(length + e)};
        }
    });
    // Set last, because a nonzero m_fastBits is what lets the readers use the table.
    m_fastBits = tb;
}

template <class T, class Params>
__attribute__((always_inline)) inline T CIntValueReaderT<T, Params>::NextDifference(CBitStream& stream) {
    std::uint32_t p;
    // The table is tried only when the stream can show m_fastBits bits at once; near the end of
    // the data the bit-by-bit path takes over.
    if (m_fastBits && stream.PeekBits(m_fastBits, &p)) {
        const SFastEntry& e = m_fast[p];
        switch (e.kind) {
        case kWhole:
            stream.DropBits(e.length);
            // The entry holds a signed 32-bit number, so it is widened with its sign first; a
            // direct cast would turn -3 into 4294967293 for a 64-bit T.
            return static_cast<T>(static_cast<std::int64_t>(static_cast<std::int32_t>(e.value)));
        case kValue:
            stream.DropBits(e.length);
            return ValueOf(e, e.raw ? static_cast<T>(stream.ReadBitsValue(e.raw)) : T{0});
        case kClassOnly:
            stream.DropBits(e.length);
            return Difference(e.value, stream);
        case kNode:
            stream.DropBits(e.length);
            return Difference(ClassOfLeaf(m_source.tree->WalkFrom(stream, e.value), stream), stream);
        default: break;
        }
    } else if (m_untilFast != 0 && --m_untilFast == 0) {
        BuildFastTable(kFastBits);
    }
    return Difference(ClassCode(stream), stream);
}

template <class T, class Params>
T CIntValueReaderT<T, Params>::Next(CBitStream& stream, bool* isNull) {
    // A set repeat bit stands for the whole value: no code follows, and the running value is
    // delivered once more.
    if (m_params.Repeat && stream.ReadBitValue() != 0) return Deliver(isNull);
    const T d = NextDifference(stream);
    // With a base every value stands alone. Without one, each builds on the value before: running
    // 100 and difference -3 give 97, so no value may be left out.
    m_running = m_params.HasBase ? static_cast<T>(m_params.Base + d) : static_cast<T>(m_running + d);
    return Deliver(isNull);
}

template <class T, class Params>
void CIntValueReaderT<T, Params>::Expect(std::size_t count) {
    // The table is built at most once: later runs find m_fastBits set, or m_untilFast at 0 where a
    // one-leaf tree left no table, and return here. Its size thus follows the first run that is
    // long enough.
    if (m_fastBits || m_untilFast == 0 || count < kFastMany || !m_source.tree) return;
    // A table of about a quarter of the run's entries: filling it costs
    // about as much per entry as decoding a value the slow way.
    std::uint32_t bits = 1;
    while (bits < kFastBits && (std::size_t{1} << bits) < count / 4) ++bits;
    m_untilFast = 0;
    BuildFastTable(bits);
}

template <class T, class Params>
__attribute__((always_inline)) inline void CIntValueReaderT<T, Params>::NextManyAt(CBitReadWindow& window,
                                                                                  CBitStream& stream, void* target,
                                                                                  std::size_t count) {
    BYTE* out = static_cast<BYTE*>(target);
    Expect(count);
    if (!m_params.Repeat) {
        // The forms apart, so that the loop tests neither.
        if (m_bulk) {
            if (m_params.HasBase) {
                if (m_params.HasScale) ManyWithout<true, true, true>(window, stream, out, count);
                else ManyWithout<true, false, true>(window, stream, out, count);
            } else {
                if (m_params.HasScale) ManyWithout<false, true, true>(window, stream, out, count);
                else ManyWithout<false, false, true>(window, stream, out, count);
            }
        } else if (m_params.HasBase) {
            if (m_params.HasScale) ManyWithout<true, true, false>(window, stream, out, count);
            else ManyWithout<true, false, false>(window, stream, out, count);
        } else {
            if (m_params.HasScale) ManyWithout<false, true, false>(window, stream, out, count);
            else ManyWithout<false, false, false>(window, stream, out, count);
        }
        return;
    }
    // In a column with repeat bits each value goes through Next, which reads the stream directly,
    // so the window is closed before and opened again after.
    window.Close();
    for (std::size_t i = 0; i < count; ++i) {
        const T v = Next(stream, nullptr);
        std::memcpy(out + i * sizeof(T), &v, sizeof v);
    }
    window.Open();
}

template <class T, class Params>
void CIntValueReaderT<T, Params>::NextMany(CBitStream& stream, void* target, std::size_t count) {
    if (m_params.Repeat) {
        BYTE* out = static_cast<BYTE*>(target);
        for (std::size_t i = 0; i < count; ++i) {
            const T v = Next(stream, nullptr);
            // Copied by bytes, as target need not be aligned for T.
            std::memcpy(out + i * sizeof(T), &v, sizeof v);
        }
        return;
    }
    CBitReadWindow window(stream);
    NextManyAt(window, stream, target, count);
}

template <class T, class Params>
template <int Form>
__attribute__((noinline)) std::size_t CIntValueReaderT<T, Params>::ShortCodes(SCursor& cursor,
                                                                            CBitReadWindow::SRun& run, BYTE* out,
                                                                            std::size_t i, std::size_t count) {
    // Works on copies and writes them back at the end: stores through a BYTE pointer may alias the
    // caller's objects, which would force them to be loaded again after each value.
    SCursor c = cursor;
    CBitReadWindow::SRun w = run;
    const SFastEntry* const table = c.table;
    const std::uint32_t mask = c.mask;
    const T base = c.base, scale = c.scale;
    BYTE* o = out + i * sizeof(T);
    BYTE* const end = out + count * sizeof(T);
    // Room for two values below it (a count of at least one).
    BYTE* const pairEnd = end - sizeof(T);
    for (;;) {
        // Two whole codes a turn: a whole code takes at most the table's
        // bits (at most kFastBits), and the run holds at least 33.
        T r = c.running;
        // The whole code at the run's low bits, delivered; false, nothing
        // taken, for any other kind.
        const auto whole = [&](const SFastEntry& e) __attribute__((always_inline)) {
            if (e.kind != kWhole) [[unlikely]]
                return false;
            w.Drop(e.length);
            const T d = static_cast<T>(static_cast<std::int64_t>(static_cast<std::int32_t>(e.value)));
            const T v = SCursor::template Step<Form>(r, d, base, scale);
            std::memcpy(o, &v, sizeof v);
            o += sizeof(T);
            return true;
        };
        // The second look-up after the first code's bits are dropped.
        while (o < pairEnd && w.Ensure(33))
            if (!whole(table[w.bits & mask]) || !whole(table[w.bits & mask])) break;
        // The pair loop keeps the running value in r. It must be back in the cursor before Next
        // uses it, also when the first code of a pair was delivered and the second refused.
        c.running = r;
        // Any other short code, or the last value, one at a time.
        T v;
        if (o == end || !c.template Next<Form>(w, &v)) break;
        std::memcpy(o, &v, sizeof v);
        o += sizeof(T);
    }
    cursor.running = c.running;
    run = w;
    // An index counted from out, not from i. Below count, it names the value the caller has to
    // decode, of which nothing has been taken.
    return static_cast<std::size_t>(o - out) / sizeof(T);
}

// Decodes values from the window while it lasts, then takes one value through the stream and opens
// the window again. Each turn of the outer loop that does not end the run thus delivers at least
// that one value, so damage or the end of the buffered words cannot stall it.
template <class T, class Params>
template <bool HasBase, bool HasScale, bool Bulk>
void CIntValueReaderT<T, Params>::ManyWithout(CBitReadWindow& window, CBitStream& stream, BYTE* out,
                                              std::size_t count) {
    // The common case in one loop: a short code with its raw bits.
    std::size_t i = 0;
    T running = m_running;
    const T base = static_cast<T>(m_params.Base);
    const T scale = static_cast<T>(m_params.Scale);
    // Codes are read from a register window over the buffered words, in a
    // scope that calls nothing on the way of a value, so that the window
    // stays in registers; what the window cannot hold goes through the
    // stream, one value at a time.
    const std::uint32_t tb = m_fastBits;
    // Bits, mask and table are read once. If there is no table yet and NextDifference builds one
    // during this call, tb stays 0 here and the pointer is not used; the next call picks the table
    // up.
    const std::uint32_t mask = (1u << tb) - 1;
    const SFastEntry* const table = m_fast.data();
    const CBitTreeDecoder* const tree = m_source.tree;
    const std::uint32_t internal = tree ? tree->GetLeafCount() - 1 : 0;
    // The running value stays unscaled and only the stored copy is multiplied: scale 10, running 7
    // and difference 2 keep 9 and store 90.
    const auto put = [&](T d) {
        if constexpr (HasBase) running = static_cast<T>(base + d);
        else running = static_cast<T>(running + d);
        T v = running;
        if constexpr (HasScale) v = static_cast<T>(running * scale);
        std::memcpy(out + i * sizeof(T), &v, sizeof v);
        ++i;
    };
    while (i < count) {
        // Where the window gave out inside a value: a class code read, its
        // raw bits not (pendingClass), or a long code's walk at an internal
        // node (pendingNode).
        bool pendingClass = false, pendingNode = false;
        std::uint32_t pending = 0;
        if (tb) {
            CBitReadWindow::SRun w = window.Take();
            SCursor cursor;
            cursor.table = table;
            cursor.mask = mask;
            cursor.base = base;
            cursor.scale = scale;
            while (i < count && w.Ensure(tb)) {
                if constexpr (!Bulk) {
                    // The short codes in a loop of their own; what they
                    // leave (the end of the words, a long code) below.
                    cursor.running = running;
                    i = ShortCodes<SCursor::FormOf(HasBase, HasScale)>(cursor, w, out, i, count);
                    running = cursor.running;
                    if (i == count || !w.Ensure(tb)) break;
                }
                if constexpr (Bulk) {
                    // Stretches in which every value tops the window up
                    // once without a branch (SCursor::BulkLong); what they
                    // leave (a code at the end of the words or past its
                    // stretch, damage) below,
                    // with the window topped up.
                    cursor.running = running;
                    i = cursor.template BulkLong<SCursor::FormOf(HasBase, HasScale)>(w, out, i, count, m_source);
                    running = cursor.running;
                    if (i == count || !w.Ensure(tb)) break;
                }
                const SFastEntry& e = table[w.bits & mask];
                T d;
                if (e.kind == kWhole) {
                    w.Drop(e.length);
                    d = static_cast<T>(static_cast<std::int64_t>(static_cast<std::int32_t>(e.value)));
                } else if (e.kind == kValue) {
                    // The code and its raw bits from one read where the
                    // window holds both; else through the stream.
                    const std::uint32_t total = e.length + e.raw;
                    // Nothing has been dropped yet, so leaving here needs no pending state: the
                    // stream decodes this value again from its first bit.
                    if (!w.Ensure(total)) [[unlikely]]
                        break;
                    const T x = static_cast<T>((w.bits >> e.length) & ((std::uint64_t{1} << e.raw) - 1));
                    w.Drop(total);
                    d = ValueOf(e, x);
                } else if (e.kind == kClassOnly) {
                    // The code and its raw bits from one read where the
                    // window holds both.
                    const std::uint32_t c = e.value, raw = e.raw, total = e.length + raw;
                    const std::uint64_t rawMask = (std::uint64_t{1} << raw) - 1;
                    T x;
                    if (w.Ensure(total)) [[likely]] {
                        x = static_cast<T>((w.bits >> e.length) & rawMask);
                        w.Drop(total);
                    } else {
                        // Dropping the code first makes room in the window for the raw bits. If
                        // they still do not fit, the code is gone from the window, so its class
                        // must be carried over to the stream.
                        w.Drop(e.length);
                        if (!w.Ensure(raw)) {
                            pendingClass = true;
                            pending = c;
                            break;
                        }
                        x = static_cast<T>(w.bits & rawMask);
                        w.Drop(raw);
                    }
                    // A class-only code has significant bits: m = 2^raw + x.
                    // Its sign without a branch: -2m - 2 + low = ~(2m + 1 - low).
                    const T m = static_cast<T>(T{1} << raw | x);
                    const T negative = static_cast<T>(T{0} - ((c >> 1) & 1u));
                    d = static_cast<T>((2 * m + ((c & 1u) ^ (negative & 1u))) ^ negative);
                } else if (e.kind == kNode) {
                    // A code longer than the table: the walk goes on from
                    // the node it reached, a bit at a time.
                    w.Drop(e.length);
                    std::uint32_t a = e.value;
                    // Numbers from internal on are leaves. The walk stops at one, or at an
                    // internal node when the window has no bit left.
                    while (a < internal && w.Ensure(1)) {
                        a = tree->Child(a, static_cast<std::uint32_t>(w.bits & 1u));
                        w.Drop(1);
                    }
                    if (a < internal) {
                        pendingNode = true;
                        pending = a;
                        break;
                    }
                    // The leaf's class may be refused by the dictionary, which raises the archive
                    // exception.
                    const std::uint32_t c = ClassOfLeaf(tree->LeafOfNode(a), stream);
                    const std::uint32_t n = c >> 2;
                    // Counts of 64 and more go to Difference, which handles the full width or
                    // refuses it. The code's bits are already consumed, so only the class is
                    // carried over.
                    if (n > 1 && (n - 1 >= 64 || !w.Ensure(n - 1))) {
                        pendingClass = true;
                        pending = c;
                        break;
                    }
                    d = WindowDifference(c, w);
                } else {
                    // An entry of the slow path: no bit was dropped, and NextDifference below
                    // decodes the whole value.
                    break;
                }
                put(d);
            }
            // Hands back the position reached before Close, so that the stream goes on exactly
            // behind the last bit taken.
            window.Give(w);
        }
        if (!pendingClass && !pendingNode && i == count) break;
        window.Close();
        // A value begun in the window is finished from where it stopped, with the raw bits or the
        // rest of the walk; starting it over would read its code from the wrong bit.
        if (pendingClass) put(Difference(pending, stream));
        else if (pendingNode) put(Difference(ClassOfLeaf(tree->WalkFrom(stream, pending), stream), stream));
        else {
            m_running = running;
            put(NextDifference(stream));
        }
        window.Open();
    }
    m_running = running;
}

template <class T, class Params>
void CIntValueReaderT<T, Params>::ReadValue(CCodedValue& value, CBitStream& stream) {
    bool isNull = false;
    const T v = Next(stream, &isNull);
    BYTE* d = static_cast<BYTE*>(value.dest);
    // Stored low byte first on any machine. dest needs sizeof(T) bytes, and they are written for a
    // null as well.
    for (std::size_t k = 0; k < sizeof(T); ++k) d[k] = static_cast<BYTE>(v >> (8 * k));
    value.bits = 8 * sizeof(T);
    value.isNull = isNull;
}

template <class T, class Params>
void CIntValueReaderT<T, Params>::SkipValue(CBitStream& stream) {
    // Without a base the running value must stay in step; with repeat a
    // later repeat bit delivers the skipped value, so both decode in full.
    if (!m_params.HasBase || m_params.Repeat) {
        Next(stream, nullptr);
        return;
    }
    // Here each value depends on the base alone, so reading the class code and passing over its
    // raw bits is enough. Classes 0 to 7 have none (n is 0 or 1).
    const std::uint32_t c = ClassCode(stream);
    const std::uint32_t n = c >> 2;
    if (n > 1) {
        if (n - 1 > 8 * sizeof(T)) AfxThrowNotSupportedException();
        stream.SkipBits(n - 1);
    }
}

template class CIntValueReaderT<std::uint32_t, CIntCoderParams>;
template class CIntValueReaderT<std::uint64_t, CInt64CoderParams>;

// ---- decoders ------------------------------------------------------------------

void CFieldCoder::Read(CCodedValue& value) {
    // Engine exception -16 before a successful Begin and after End, when there is no reader.
    if (!m_reader || !m_stream) ThrowIMException(-16);
    m_reader->ReadValue(value, *m_stream);
}

void CFieldCoder::ReadMany(BYTE* out, std::uint32_t count, std::uint32_t size) {
    for (std::uint32_t i = 0; i < count; ++i, out += size) {
        // A fresh value for each element, at a stride of size bytes. Whether it was null is not
        // passed on, so callers who need that must use Read.
        CCodedValue v;
        v.dest = out;
        Read(v);
    }
}

// Puts the texts one behind the other from the start of data and notes where each ends: texts of
// 3, 0 and 5 bytes give ends 3, 3, 8. data is left larger than the last end, so its size is not
// the length of the texts.
void CFieldCoder::ReadTexts(std::vector<BYTE>& data, std::uint32_t* ends, std::uint32_t count,
                            std::vector<bool>* nulls) {
    const std::size_t room = static_cast<std::size_t>(GetMaxValueBytes()) + 16;
    std::uint64_t used = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Makes room for the longest possible value before it is read, at least doubling the
        // storage so that many small texts cause few moves. dest is taken afresh below because a
        // resize may move the data.
        if (data.size() - used < room) data.resize(std::max<std::size_t>(2 * data.size(), used + room));
        CCodedValue v;
        v.dest = data.data() + used;
        Read(v);
        if (v.isNull && nulls) MarkNull(*nulls, i, count);
        used += v.bits / 8;
        // Ends are stored in 32 bits, so a larger sum is refused before the cast could cut it.
        if (used > 0xFFFFFFF0u) ThrowDamaged(*m_stream);
        ends[i] = static_cast<std::uint32_t>(used);
    }
}

void CFieldCoder::Skip() {
    if (!m_reader || !m_stream) ThrowIMException(-16);
    m_reader->SkipValue(*m_stream);
}

namespace {

template <class Params>
void LoadIntColumn(CBitStream& s, Params& params, CBitTreeDecoder& tree, CCodeDictionary& dictionary, bool fixedTree,
                   CCodeSource& source) {
    // Parameters, tree and dictionary lie in this order, and TreeOnly decides whether the last is
    // there at all. The tree header with 32-bit words goes with the typed dictionary, the V5
    // header with plain words. source only points to the caller's tree and dictionary, which must
    // stay in place while it is used.
    params.Read(s);
    if (fixedTree) tree.ReadFixed(s);
    else tree.ReadVar(s);
    // Also done when no dictionary follows, so that entries of an earlier column do not linger.
    dictionary.Clear();
    source.tree = &tree;
    source.dictionary = nullptr;
    if (!params.TreeOnly) {
        if (fixedTree) dictionary.ReadTyped(s);
        else dictionary.ReadWords(s);
        source.dictionary = &dictionary;
    }
}

}  // namespace

void CIntFieldCoder::Begin() {
    // Cleared first and set last: if loading the column throws, no reader is left and the read
    // methods raise -16 instead of using a half-loaded tree.
    m_reader = nullptr;
    if (!m_stream) ThrowIMException(-16);
    CCodeSource source;
    LoadIntColumn(*m_stream, m_params, m_tree, m_dictionary, m_fixedTree, source);
    m_intReader.Init(m_params, source);
    m_intReader.Reset();
    m_reader = &m_intReader;
}

bool CIntFieldCoder::End() {
    // A second call finds no reader and just returns true.
    if (m_reader) m_reader->Finish();
    m_reader = nullptr;
    return true;
}

void CIntFieldCoder::ThrowNotBegun() { ThrowIMException(-16); }

std::uint32_t CIntFieldCoder::ReadUInt32Through(CBitReadWindow& window) {
    // ReadUInt32 takes its bits from the stream, so the window is closed around it and then opened
    // at the new position.
    window.Close();
    const std::uint32_t v = ReadUInt32();
    window.Open();
    return v;
}

void CIntFieldCoder::ReadUInt32s(std::uint32_t* out, std::size_t count) {
    if (!m_reader || !m_stream) ThrowIMException(-16);
    m_intReader.NextMany(*m_stream, out, count);
}

// For a caller that already has a window open on this coder's stream; ReadUInt32s opens one of its
// own for the run.
void CIntFieldCoder::ReadUInt32sAt(CBitReadWindow& window, std::uint32_t* out, std::size_t count) {
    if (!m_reader || !m_stream) ThrowIMException(-16);
    m_intReader.NextManyAt(window, *m_stream, out, count);
}

void CIntFieldCoder::ReadMany(BYTE* out, std::uint32_t count, std::uint32_t size) {
    if (!m_reader || !m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    // Values packed without gaps can be decoded as one run. With any other stride they are taken
    // singly and stored low byte first, and the bytes of a wider slot past the fourth are left as
    // they were.
    if (size == 4) {
        m_intReader.NextMany(s, out, count);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i, out += size) {
        const std::uint32_t v = m_intReader.Next(s, nullptr);
        out[0] = static_cast<BYTE>(v);
        out[1] = static_cast<BYTE>(v >> 8);
        out[2] = static_cast<BYTE>(v >> 16);
        out[3] = static_cast<BYTE>(v >> 24);
    }
}

void CRawFieldCoder::Begin() {
    // The same order as in CIntFieldCoder::Begin, so a failed load leaves no reader. The tree
    // header is read in the V5 form in every case.
    m_reader = nullptr;
    if (!m_stream) ThrowIMException(-16);
    CCodeSource source;
    LoadIntColumn(*m_stream, m_params, m_tree, m_dictionary, false, source);
    m_intReader.Init(m_params, source);
    m_intReader.Reset();
    m_reader = &m_intReader;
}

bool CRawFieldCoder::End() {
    if (m_reader) m_reader->Finish();
    m_reader = nullptr;
    return true;
}

}  // namespace netcoders
