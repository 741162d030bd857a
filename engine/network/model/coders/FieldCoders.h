// Column value decoders: the field-coder interface, the integer parameter
// records, the code dictionary and the three integer decoders.
//
// Integer parameter record (CIntCoderParams; CInt64CoderParams the same
// with 64-bit numbers), V5 = CVarUIntCoder of width 5:
//
//   Repeat 1 bit | HasNull 1 bit [Null V5] | HasBase 1 bit [Base V5]
//   | HasScale 1 bit [Scale V5] | TreeOnly 1 bit
//
// settled: S5, see design/geocoding.md. The writers name the same bits
// repeat, parameter (= Null), base, divisor (= Scale: the writer divides,
// the reader multiplies back) and dense (= TreeOnly).
//
// An integer column: its parameter record, a code tree (CBitTreeDecoder),
// unless TreeOnly a code dictionary, then per value:
//
//   [repeat bit: 1 = the previous value again, nothing follows]
//   tree code -> class code c (the leaf itself with TreeOnly, else the
//   dictionary entry the leaf indexes); n = c / 4 significant bits of m,
//   the top one implied, the n - 1 below it raw; bit 1 of c the sign:
//   d = 2m + (c & 1), or -2m - 2 + (c & 1). With Base the value is Base + d,
//   else the previous value + d (from 0); with Scale it is delivered times
//   Scale; Null marks the delivered value that stands for null.
//
// Code dictionary: V5 count n; NL32 and NL64 columns then n V5 words; the
// first-version integer column (code 1) first a bit (1 = words), and for
// variable entries a V5 total T in bytes, then per entry a sign bit and a V5
// step of its bit length (from 0) and its bits.
//
// Failures: damaged data (a count or table that cannot fit in the stream, a
// tree index outside the dictionary, an entry over 32 bits as a class code)
// raises the archive exception, cause 5, naming the stream's file; a class
// code with more extra bits than the value width CNotSupportedException; a
// read past the end the bit stream's own exception.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/model/coders/BitTreeDecoder.h"

namespace netcoders {

// One value handed out by a decoder: the caller's storage in dest, the bit
// length delivered and the null flag out; record coders add an extra value.
struct CCodedValue {
    std::uint32_t bits = 0;
    void* dest = nullptr;
    bool isNull = false;
    std::uint32_t extra = 0;
};

// A coder parameter record: written ahead of its column, read back before it.
class CCoderParams {
public:
    virtual ~CCoderParams() = default;
    virtual void Write(CBitStream& stream) const = 0;
    virtual void Read(CBitStream& stream) = 0;
};

// Absent fields keep their value on read.
template <class T>
struct CIntParamsT : CCoderParams {
    bool Repeat = false;
    bool HasNull = false;
    T Null = 0;
    bool HasBase = false;
    T Base = 0;
    bool HasScale = false;
    T Scale = 0;
    bool TreeOnly = false;

    void Write(CBitStream& stream) const override;
    void Read(CBitStream& stream) override;
};
struct CIntCoderParams final : CIntParamsT<std::uint32_t> {};
struct CInt64CoderParams final : CIntParamsT<std::uint64_t> {};

// V5 numbers; a number over 32 bits in a 32-bit field is damage.
std::uint32_t ReadV5(CBitStream& stream);
void WriteV5(CBitStream& stream, std::uint64_t value);
// Raises the archive exception (cause 5) naming the stream's file.
[[noreturn]] void ThrowDamaged(const CBitStream& stream);
// Damage unless count items of at least minBits each fit in the stream.
void RequireBits(const CBitStream& stream, std::uint64_t count, std::uint64_t minBits);
// Damage unless a value of the given largest size could be read from the
// stream (a unit of up to 4 bytes costs at least a bit); 64 KiB are free.
// Buffers sized from stored maxima are checked so before they are made.
void RequireValueSize(const CBitStream& stream, std::uint64_t bytes);

// A table of bit-string values indexed from 0 (code dictionaries, value
// lists). Indexes must be below GetItemCount.
class CValueTable {
public:
    virtual ~CValueTable() = default;
    virtual std::uint32_t GetItemCount() const = 0;
    // Copies value index to dest and answers its bit length.
    virtual void CopyValue(std::uint32_t index, void* dest, std::uint32_t* bits) const = 0;
    // The value's bytes inside the table, and its bit length.
    virtual const BYTE* GetValuePosition(std::uint32_t index, std::uint32_t* bits) const = 0;
};

class CCodeDictionary final : public CValueTable {
public:
    // NL32 and NL64: count, then that many V5 words.
    void ReadWords(CBitStream& stream);
    // First version: count, a words bit, then the words or variable entries.
    void ReadTyped(CBitStream& stream);
    void Clear();

    bool Loaded() const { return m_loaded; }
    bool WordEntries() const { return m_words; }
    std::uint32_t GetItemCount() const override { return m_count; }
    void CopyValue(std::uint32_t index, void* dest, std::uint32_t* bits) const override;
    const BYTE* GetValuePosition(std::uint32_t index, std::uint32_t* bits) const override;
    // Entry index as a class code; false when index is not below the count
    // or the entry is longer than 32 bits.
    bool ClassCode(std::uint32_t index, std::uint32_t* out) const;

private:
    void ReadVariable(CBitStream& stream, std::uint32_t n);

    bool m_loaded = false;
    bool m_words = false;
    bool m_singleByte = false;
    std::uint32_t m_count = 0;
    std::vector<std::uint32_t> m_wordData;
    std::vector<BYTE> m_data;
    std::vector<std::uint32_t> m_offsets;  // n + 1, empty for words and single bytes
};

// The code tree with its dictionary, or the tree alone (TreeOnly).
struct CCodeSource {
    CBitTreeDecoder* tree = nullptr;
    const CCodeDictionary* dictionary = nullptr;
};

// Decodes the values of one column.
class CValueReader {
public:
    virtual ~CValueReader() = default;
    virtual void Reset() = 0;
    virtual void ReadValue(CCodedValue& value, CBitStream& stream) = 0;
    virtual void SkipValue(CBitStream& stream) = 0;
    virtual void Finish() {}
};

template <class T, class Params>
class CIntValueReaderT final : public CValueReader {
public:
    void Init(const Params& params, const CCodeSource& source) {
        m_params = params;
        m_source = source;
        m_fastBits = 0;
        m_untilFast = kFastWarmup;
    }
    // For columns whose values mostly carry raw bits past the look-up table
    // (line coordinates): runs then top the window up once per value
    // without a branch, where a refill branch would often mispredict.
    // Kept over Init; off by default.
    void SetBulk(bool on) { m_bulk = on; }
    void Reset() override { m_running = 0; }
    void ReadValue(CCodedValue& value, CBitStream& stream) override;
    void SkipValue(CBitStream& stream) override;
    // The next value as delivered (scaled); sets *isNull when given.
    T Next(CBitStream& stream, bool* isNull);
    // About count values are to be read: a run long enough builds the
    // look-up table at once.
    void Expect(std::size_t count);
    // count values of Next(stream, nullptr), the same bits read, stored
    // one after the other in host order at out.
    void NextMany(CBitStream& stream, void* out, std::size_t count);
    // NextMany at a window open over the stream: the values it holds are
    // read from it, the rest through the stream (the window closed around
    // those reads). The window stays open.
    void NextManyAt(CBitReadWindow& window, CBitStream& stream, void* out, std::size_t count);
    // Next(stream, nullptr) from a window open over the stream, when the
    // look-up table decodes the value from the bits the window holds;
    // else false, nothing consumed (then read through the stream).
    bool NextFromWindow(CBitReadWindow& window, T* out) { return NextFrom(window, out); }
    // NextFromWindow at a run taken from the window: a loop over many
    // items keeps the run (and so the window's bits) in locals across
    // them, and gives it back before it uses the window otherwise. It also
    // takes a code longer than the table whose walk and raw bits lie within
    // the bits the run holds.
    bool NextFromRun(CBitReadWindow::SRun& run, T* out) { return NextFrom(run, out); }

private:
    struct SFastEntry;

public:
    // NextFromRun's state as a plain value, for a loop that reads several
    // columns in turn from one run: the loop keeps it in locals with the
    // run, across its stores. Taken from the reader and given back (its
    // running value) before the reader is used otherwise. Without a look-up
    // table, or with repeat bits, Next always answers false.
    struct SCursor {
        const SFastEntry* table = &kNoEntry;
        std::uint32_t mask = 0;
        T running = 0;
        // The forms without a branch: running := (running & keep) + base
        // + d (keep 0 with a base, all ones without), delivered times
        // scale (1 without).
        T keep = 0, base = 0, scale = 1;

        // The forms as a number, 2 x base + scale, for Next to know them
        // at compile time; kAnyForm: read from the cursor.
        static constexpr int kAnyForm = -1;
        static constexpr int FormOf(bool hasBase, bool hasScale) { return 2 * hasBase + hasScale; }
        int Form() const { return FormOf(keep == 0, scale != 1); }
        // NextFromRun for a short code (with its raw bits, when not in the
        // table); the rest answer false, nothing consumed. Form: the
        // cursor's Form(), or kAnyForm.
        template <int Form = kAnyForm>
        bool Next(CBitReadWindow::SRun& run, T* out) {
            // Bits for any table (a table's own size is not kept in a
            // register); short only at the end of the buffered words.
            if (!run.Ensure(kFastBits)) return false;
            T d;
            if (!TakeDifference(table[run.bits & mask], run, &d)) return false;
            if constexpr (Form == kAnyForm) {
                running = static_cast<T>((running & keep) + base + d);
                *out = static_cast<T>(running * scale);
            } else {
                *out = Step<Form>(running, d, base, scale);
            }
            return true;
        }
        // The running value r after difference d, and the value it
        // delivers, in a form known at compile time (not kAnyForm).
        template <int Form>
        __attribute__((always_inline)) static T Step(T& r, T d, T base, T scale) {
            r = Form & 2 ? static_cast<T>(base + d) : static_cast<T>(r + d);
            return Form & 1 ? static_cast<T>(r * scale) : r;
        }
        // The difference of a whole or value entry's code at the low bits
        // of bits (its raw bits after its length), the bits checked held.
        __attribute__((always_inline)) static T DifferenceAt(const SFastEntry& e, std::uint64_t bits) {
            return ValueOf(e, static_cast<T>((bits >> e.length) & e.rawMask));
        }
        // Values i, i + 1, .. below count into out (host order) while
        // their codes and raw bits are in the table and the run's words:
        // the values from a register of the words' bits (SBitRegister),
        // refilled without a branch. Answers the next i, the run at the
        // bit after the last value read. Form as Next's, known here.
        template <int Form>
        __attribute__((always_inline)) std::size_t Bulk(CBitReadWindow::SRun& run, BYTE* out, std::size_t i,
                                                        std::size_t count) {
            return BulkOf<Form, false>(run, out, i, count, nullptr);
        }
        // Bulk that also takes codes longer than the table, walking the
        // source's tree on from the node the table gives, when the code and
        // its raw bits lie within the two words at its position. Anything
        // else (a damaged class code, more than 31 raw bits) ends the run
        // there, for the stream's way to read or refuse.
        template <int Form>
        __attribute__((always_inline)) std::size_t BulkLong(CBitReadWindow::SRun& run, BYTE* out, std::size_t i,
                                                            std::size_t count, const CCodeSource& source) {
            return BulkOf<Form, true>(run, out, i, count, &source);
        }

    private:
        template <int Form, bool Long>
        __attribute__((always_inline)) std::size_t BulkOf(CBitReadWindow::SRun& run, BYTE* out, std::size_t i,
                                                          std::size_t count, const CCodeSource* source) {
            static_assert(Form != kAnyForm);
            // The bits held are the last ones of the words before next.
            const std::uint64_t start = std::uint64_t{run.next} * 32 - run.have;
            const std::size_t end = std::size_t{run.limit} * 4;  // the words' bytes
            if (i >= count || (start >> 3) + 8 > end) return i;
            // The values take their bits from a register refilled before
            // one and the next when its bits are held too, so that a look-up
            // waits on a shift.
            SBitRegister reg = SBitRegister::At(run.words, start);
            const SFastEntry* const t = table;
            const std::uint32_t m = mask;
            T r = running;
            BYTE* o = out + i * sizeof(T);
            BYTE* const last = out + count * sizeof(T);
            const auto put = [&](T d) __attribute__((always_inline)) {
                const T v = Step<Form>(r, d, base, scale);
                std::memcpy(o, &v, sizeof v);
                o += sizeof(T);
            };
            while (o != last && reg.next + 8 <= end) {
                reg.Refill();
                const SFastEntry& e = t[reg.bits & m];
                T d{};
                std::uint32_t taken = e.total;
                if (taken > reg.held) [[unlikely]] {
                    taken = 0;
                    if constexpr (Long) taken = LongCode(e, reg.bits, reg.held, *source, &d);
                    if (taken == 0) break;
                } else {
                    d = DifferenceAt(e, reg.bits);
                }
                reg.Drop(taken);
                put(d);
                if (o == last) break;
                const SFastEntry& f = t[reg.bits & m];
                if (f.total > reg.held) continue;  // after a refill
                const T g = DifferenceAt(f, reg.bits);
                reg.Drop(f.total);
                put(g);
            }
            const std::size_t done = static_cast<std::size_t>(o - out) / sizeof(T);
            if (done == i) return i;
            running = r;
            RunAt(run, reg.Position());
            return done;
        }
    };
    SCursor TakeCursor() const {
        SCursor c;
        if (!m_params.Repeat && m_fastBits) {
            c.table = m_fast.data();
            c.mask = (1u << m_fastBits) - 1;
        }
        c.running = m_running;
        c.keep = m_params.HasBase ? T{0} : static_cast<T>(~T{0});
        c.base = m_params.HasBase ? static_cast<T>(m_params.Base) : T{0};
        c.scale = m_params.HasScale ? static_cast<T>(m_params.Scale) : T{1};
        return c;
    }
    void GiveCursor(const SCursor& c) { m_running = c.running; }
    // The code tree and dictionary the values are read with (SCursor::BulkLong).
    const CCodeSource& Source() const { return m_source; }

private:
    std::uint32_t ClassCode(CBitStream& stream) const { return ClassOfLeaf(m_source.tree->Decode(stream), stream); }
    std::uint32_t ClassOfLeaf(std::uint32_t leaf, CBitStream& stream) const;
    T Difference(std::uint32_t c, CBitStream& stream) const;
    T NextDifference(CBitStream& stream);
    // NextFromWindow over a window or a run of its bits.
    template <class Source>
    bool NextFrom(Source& w, T* out) {
        if (m_params.Repeat || m_fastBits == 0 || !w.Ensure(m_fastBits)) return false;
        const SFastEntry& e = m_fast[w.Bits() & ((1u << m_fastBits) - 1)];
        T d;
        if (e.kind == kWhole) {
            w.Drop(e.length);
            d = static_cast<T>(static_cast<std::int64_t>(static_cast<std::int32_t>(e.value)));
        } else if (e.kind == kValue && w.Ensure(e.length + e.raw)) {
            const T x = static_cast<T>((w.Bits() >> e.length) & ((std::uint64_t{1} << e.raw) - 1));
            w.Drop(e.length + e.raw);
            d = ValueOf(e, x);
        } else if (e.kind == kClassOnly && w.Ensure(e.length + e.raw)) {
            // m = 2^raw + the raw bits; d = 2m + low, or -2m - 2 + low.
            const std::uint32_t c = e.value;
            const T x = static_cast<T>((w.Bits() >> e.length) & ((std::uint64_t{1} << e.raw) - 1));
            w.Drop(e.length + e.raw);
            const T m = static_cast<T>(T{1} << e.raw | x);
            const T low = c & 1u;
            d = (c & 2u) == 0 ? static_cast<T>(2 * m + low) : static_cast<T>(T{0} - 2 * m - 2 + low);
        } else if constexpr (std::is_same_v<Source, CBitReadWindow::SRun>) {
            // A code longer than the table, within the bits the run holds.
            if (e.kind != kNode || !LongFromRun(e, w, &d)) return false;
        } else {
            return false;
        }
        m_running = m_params.HasBase ? static_cast<T>(m_params.Base + d) : static_cast<T>(m_running + d);
        *out = Deliver(nullptr);
        return true;
    }
    // A code longer than the table at the low bits of bits, avail of
    // them given: its difference and the bits it takes with its raw
    // bits; 0 when e is no walk from a node, the walk or the raw bits
    // go past avail, or the class code is one the stream's way refuses
    // or reads in parts.
    __attribute__((always_inline)) static std::uint32_t LongCode(const SFastEntry& e, std::uint64_t bits,
                                                                 std::uint32_t avail, const CCodeSource& source,
                                                                 T* d) {
        if (e.kind != kNode || !source.tree) return 0;
        const CBitTreeDecoder& tree = *source.tree;
        const std::uint32_t internal = tree.GetLeafCount() - 1;
        std::uint32_t a = e.value, p = e.length;
        while (a < internal) {
            if (p >= avail) return 0;
            a = tree.Child(a, static_cast<std::uint32_t>(bits >> p) & 1u);
            ++p;
        }
        std::uint32_t c = tree.LeafOfNode(a);
        if (source.dictionary && !source.dictionary->ClassCode(c, &c)) return 0;
        const std::uint32_t n = c >> 2;
        const std::uint32_t raw = n > 0 ? n - 1 : 0;
        if (raw >= 32 || raw >= 8 * sizeof(T) || p + raw > avail) return 0;
        const T x = raw > 0 ? static_cast<T>((bits >> p) & ((std::uint64_t{1} << raw) - 1)) : T{0};
        const T m = n > 0 ? static_cast<T>((T{1} << raw) + x) : T{0};
        const T low = c & 1u;
        *d = (c & 2u) == 0 ? static_cast<T>(2 * m + low) : static_cast<T>(T{0} - 2 * m - 2 + low);
        return p + raw;
    }
    // NextFrom's long code e at the run: its difference, the run past it;
    // false, nothing dropped, when LongCode cannot give it or it takes all
    // 64 bits the run holds (a run drops fewer at once). Out of line, so
    // that NextFrom stays small enough to inline.
    __attribute__((noinline)) bool LongFromRun(const SFastEntry& e, CBitReadWindow::SRun& run, T* d) const {
        run.Ensure(64);
        const std::uint32_t taken = LongCode(e, run.bits, run.have, m_source, d);
        if (taken == 0 || taken >= 64) return false;
        run.Drop(taken);
        return true;
    }
    // Difference(c, stream) from a window run holding the raw bits of c.
    T WindowDifference(std::uint32_t c, CBitReadWindow::SRun& run) const;
    void BuildFastTable(std::uint32_t bits);
    // NextMany without repeat bits, of the given base and scale forms;
    // Bulk: the branch-free stretches first (see SetBulk).
    template <bool HasBase, bool HasScale, bool Bulk>
    void ManyWithout(CBitReadWindow& window, CBitStream& stream, BYTE* out, std::size_t count);
    // Values of short codes from the run at out, from value i on, until a
    // code that is not (or the run or the count ends); answers the next i.
    // Out of line, so that its loop has the registers to itself.
    template <int Form>
    static std::size_t ShortCodes(SCursor& cursor, CBitReadWindow::SRun& run, BYTE* out, std::size_t i,
                                  std::size_t count);

    // A long column decodes through one look-up of its next kFastBits bits:
    // a short code gives its difference from the raw bits after it (none
    // when the table holds them too), a long one the tree node to walk on
    // from.
    // Built after kFastWarmup values, so that short columns (the byte
    // blocks' copy columns) do not pay for the table, or at once for a run
    // of NextMany long enough to repay it, its size fitted to the run.
    static constexpr std::uint32_t kFastBits = 11;
    static constexpr std::uint32_t kFastWarmup = 2048;
    static constexpr std::size_t kFastMany = 64;
    // kWhole: value is the difference (signed), its raw bits inside the
    // table. kValue: the difference is (value + 2x) ^ flip, value and flip
    // taken as signed 32-bit numbers, x the raw bits after the length bits
    // (value = 2^(raw + 1) + the low bit, flipped when negative; flip all
    // ones when negative, else 0).
    // kClassOnly: value is the class code, for 64-bit class codes whose
    // value form would not fit.
    // A whole or value entry also has its raw bits' mask and the bits it
    // takes in all (length + raw); the other kinds a total above any
    // window's bits, so that a run tests one field.
    enum : std::uint8_t { kSlow, kWhole, kValue, kClassOnly, kNode };
    static constexpr std::uint8_t kNoTotal = 0xFF;
    struct SFastEntry {
        std::uint32_t value = 0;  // see above, or the node
        std::uint32_t rawMask = 0;
        std::uint32_t flip = 0;
        std::uint8_t length = 0;  // bits consumed before the raw bits
        std::uint8_t kind = kSlow;
        std::uint8_t raw = 0;     // raw bits (below 32 and the width)
        std::uint8_t total = kNoTotal;
    };
    static T ValueOf(const SFastEntry& e, T x) {
        const T v = static_cast<T>(static_cast<std::int64_t>(static_cast<std::int32_t>(e.value)));
        const T flip = static_cast<T>(static_cast<std::int64_t>(static_cast<std::int32_t>(e.flip)));
        return static_cast<T>((v + 2 * x) ^ flip);
    }
    // The difference of code e at the run's low bits, its bits dropped
    // with its raw bits; false, nothing dropped, for a code the table does
    // not give or raw bits the run cannot.
    __attribute__((always_inline)) static bool TakeDifference(const SFastEntry& e, CBitReadWindow::SRun& run, T* d) {
        if (e.kind == kWhole) [[likely]] {
            run.Drop(e.length);
            *d = static_cast<T>(static_cast<std::int64_t>(static_cast<std::int32_t>(e.value)));
            return true;
        }
        if (e.kind != kValue || !run.Ensure(e.total)) return false;
        const T x = static_cast<T>((run.bits >> e.length) & e.rawMask);
        run.Drop(e.total);
        *d = ValueOf(e, x);
        return true;
    }
    // The one entry of a cursor without a table: slow.
    static constexpr SFastEntry kNoEntry{};

public:
    // Two columns read one after the other from one run, both as running
    // differences without a base or scale (Form 0): where the first
    // column's code is whole and the second's code follows within
    // kPairBits bits, one look-up of those bits gives the first's
    // difference and the second's code. The entries are 8 bytes, so that
    // the table stays in the first-level cache beside the other columns'
    // tables: differences and raw-bit masks of 16 bits; other codes are
    // left to the columns' own tables.
    class CPairTable {
    public:
        static constexpr std::uint32_t kPairBits = 10;
        // From both cursors' tables; empty when either has none.
        void Make(const SCursor& a, const SCursor& b) {
            m_entries.clear();
            if (a.mask == 0 || b.mask == 0) return;
            m_entries.assign(std::size_t{1} << kPairBits, SEntry{});
            for (std::uint32_t w = 0; w < m_entries.size(); ++w) {
                // Bits past kPairBits taken as zeros: a code that fits in
                // them has the same entry whatever they are.
                const SFastEntry& ea = a.table[w & a.mask];
                if (ea.kind != kWhole || ea.length >= kPairBits || !Fits16(ea.value)) continue;
                const SFastEntry& eb = b.table[(w >> ea.length) & b.mask];
                if ((eb.kind != kWhole && eb.kind != kValue) || ea.length + eb.length > kPairBits) continue;
                SEntry& p = m_entries[w];
                if (eb.kind == kWhole) {
                    // A whole code is a value code without raw bits.
                    if (!Fits16(eb.value)) continue;
                    p.second = static_cast<std::int16_t>(static_cast<std::int32_t>(eb.value));
                    p.rawMask = 0;
                } else {
                    // (value + 2x) ^ flip, value at least 4 and below
                    // 2^15: stored as value, or when negative as 1 - value
                    // (that adds 2 (x ^ flip)).
                    if (eb.raw > kMaxRaw) continue;
                    p.second = static_cast<std::int16_t>(eb.flip ? 1 - static_cast<std::int32_t>(eb.value)
                                                                 : static_cast<std::int32_t>(eb.value));
                    p.rawMask = static_cast<std::uint16_t>(eb.rawMask);
                }
                p.first = static_cast<std::int16_t>(static_cast<std::int32_t>(ea.value));
                p.length = static_cast<std::uint8_t>((ea.length + eb.length) |
                                                     (eb.kind == kValue && eb.flip ? kFlipped : 0));
                p.total = static_cast<std::uint8_t>(ea.length + eb.total);
            }
        }
        bool Empty() const { return m_entries.empty(); }
        void Clear() { m_entries.clear(); }
        // a's and b's next values as Next<0> gives them; false, nothing
        // read, when the two codes are not in the table or the run cannot
        // give their bits.
        __attribute__((always_inline)) bool Next(SCursor& a, SCursor& b, CBitReadWindow::SRun& run, T* x,
                                                 T* y) const {
            return NextAt(m_entries.data(), a, b, run, x, y);
        }
        struct SEntry {
            std::int16_t first = 0;
            std::int16_t second = 0;
            // Not in the table: raw bits, and more than any run holds.
            std::uint16_t rawMask = 0xFFFF;
            // The bits before the second's raw bits (kLengthBits), and
            // kFlipped for a negative value code.
            std::uint8_t length = 0;
            std::uint8_t total = kNoTotal;
        };
        static_assert(sizeof(SEntry) == 8);
        // The entries, for a loop that keeps them in a local across its
        // stores (NextAt); null when empty.
        const SEntry* Entries() const { return m_entries.empty() ? nullptr : m_entries.data(); }
        __attribute__((always_inline)) static bool NextAt(const SEntry* entries, SCursor& a, SCursor& b,
                                                          CBitReadWindow::SRun& run, T* x, T* y) {
            if (!run.Ensure(kPairBits)) return false;
            const SEntry& p = entries[run.bits & ((std::uint64_t{1} << kPairBits) - 1)];
            std::int32_t d = p.second;
            if (p.rawMask == 0) [[likely]] {
                run.Drop(p.total);
            } else {
                if (!run.Ensure(p.total)) return false;
                d = static_cast<std::int32_t>(SecondAt(p, run.bits));
                run.Drop(p.total);
            }
            *x = a.running = static_cast<T>(a.running + static_cast<T>(static_cast<std::int64_t>(p.first)));
            *y = b.running = static_cast<T>(b.running + static_cast<T>(static_cast<std::int64_t>(d)));
            return true;
        }

        static constexpr std::uint8_t kFlipped = 0x80, kLengthBits = 0x3F;
        // The second's difference of entry p at the low bits of bits, the
        // bits checked held: the store plus twice the raw bits, flipped
        // (kFlipped, the length byte's sign) for a negative value code; a
        // whole code has neither.
        __attribute__((always_inline)) static std::uint32_t SecondAt(const SEntry& p, std::uint64_t bits) {
            const auto store = static_cast<std::uint32_t>(std::int32_t{p.second});
            const std::uint32_t raw = static_cast<std::uint32_t>(bits >> (p.length & kLengthBits)) & p.rawMask;
            const auto flip = static_cast<std::uint32_t>(std::int32_t{static_cast<std::int8_t>(p.length)} >> 7);
            return store + 2 * (raw ^ flip);
        }

    private:
        // Raw bits of a second code with a value below 2^15.
        static constexpr std::uint32_t kMaxRaw = 13;
        static bool Fits16(std::uint32_t value) {
            const auto v = static_cast<std::int32_t>(value);
            return v >= -32768 && v <= 32767;
        }
        std::vector<SEntry> m_entries;
    };

private:
    std::vector<SFastEntry> m_fast;
    std::uint32_t m_fastBits = 0;
    std::uint32_t m_untilFast = kFastWarmup;
    T Deliver(bool* isNull) const {
        const T v = m_params.HasScale ? static_cast<T>(m_running * m_params.Scale) : m_running;
        if (isNull) *isNull = m_params.HasNull && v == m_params.Null;
        return v;
    }

    Params m_params;
    CCodeSource m_source;
    T m_running = 0;
    bool m_bulk = false;
};
using CIntValueReader = CIntValueReaderT<std::uint32_t, CIntCoderParams>;
using CInt64ValueReader = CIntValueReaderT<std::uint64_t, CInt64CoderParams>;

// The values of one integer column decoded one at a time beside another
// decode loop, whose own chain of look-ups they do not wait on: from the
// eight bytes at each value's bit position of a window's words. A value whose code the cursor's table does not give goes
// through slow; one that cannot, or the words' end, ends the steps (end
// then stands at out), and the column's reader takes the rest from pos on.
struct SValueSteps {
    const BYTE* bytes = nullptr;
    // The bit position, and the first one whose eight bytes pass the words.
    std::uint64_t pos = 0, stop = 0;
    CIntValueReader::SCursor cursor;
    std::uint32_t* out = nullptr;
    std::uint32_t* end = nullptr;
    // A value the table does not give, from its bit position and the
    // running value before it: the position after it, the running value
    // and the value; not ok when it cannot be read so (the steps end).
    struct SSlow {
        bool ok = false;
        std::uint64_t pos = 0;
        std::uint32_t running = 0, value = 0;
    };
    SSlow (*slow)(void* context, std::uint64_t pos, std::uint32_t running) = nullptr;
    void* context = nullptr;

    // One value; a code the table does not give through slow.
    __attribute__((always_inline)) void Step() {
        if (!StepShort()) SlowStep();
    }
    // One value while its code is in the table: false, nothing taken, when
    // it is not (Step takes it then).
    __attribute__((always_inline)) bool StepShort() {
        if (out == end) return true;
        if (pos >= stop) [[unlikely]] {
            end = out;
            return true;
        }
        const std::uint64_t b = SBitRegister::Load(bytes + (pos >> 3)) >> (pos & 7);
        const auto& e = cursor.table[b & cursor.mask];
        // At least 57 bits from the position: a code of the table takes at
        // most 32.
        if (e.total > 32) [[unlikely]]
            return false;
        // Either form (with a base or without) without a branch; no scale.
        const std::uint32_t d = CIntValueReader::SCursor::DifferenceAt(e, b);
        cursor.running = (cursor.running & cursor.keep) + cursor.base + d;
        *out++ = cursor.running;
        pos += e.total;
        return true;
    }
    __attribute__((noinline)) void SlowStep() {
        const SSlow r = slow ? slow(context, pos, cursor.running) : SSlow{};
        if (!r.ok) {
            end = out;
            return;
        }
        cursor.running = r.running;
        *out++ = r.value;
        pos = r.pos;
    }
};

// Base of every column decoder. Use: SetStream, position the stream at the
// column (CBitStream::Seek), Begin, one Read or Skip per record, End.
class CFieldCoder {
public:
    virtual ~CFieldCoder() = default;
    virtual void SetStream(CBitStream* stream) { m_stream = stream; }
    virtual void Begin() {
        if (m_reader) m_reader->Reset();
    }
    // Without a begun reader: engine exception -16.
    virtual void Read(CCodedValue& value);
    virtual void Skip();
    virtual bool End() {
        if (m_reader) m_reader->Finish();
        return true;
    }
    // count values into out, size bytes apart (size at least
    // GetMaxValueBytes); the integer decoders read them in one loop.
    virtual void ReadMany(BYTE* out, std::uint32_t count, std::uint32_t size);
    // count values of varying length back to back into data, grown as
    // needed (room for the largest value is kept after the bytes used);
    // ends[i] the running end of value i. A sum over 32 bits is damage.
    // nulls, when given, is made (count flags) at the first null value.
    virtual void ReadTexts(std::vector<BYTE>& data, std::uint32_t* ends, std::uint32_t count,
                           std::vector<bool>* nulls = nullptr);
    // Flags value i of count in nulls, made at the first null.
    static void MarkNull(std::vector<bool>& nulls, std::uint32_t i, std::uint32_t count) {
        if (nulls.empty()) nulls.assign(count, false);
        nulls[i] = true;
    }
    CBitStream* Stream() const { return m_stream; }
    // The most bytes one Read writes to dest, once begun (the caller's
    // buffer size).
    virtual std::uint32_t GetMaxValueBytes() const { return 8; }

protected:
    CValueReader* m_reader = nullptr;
    CBitStream* m_stream = nullptr;
};

// The next value of a 32-bit integer decoder.
inline std::int32_t ReadInt32Value(CFieldCoder& coder) {
    std::int32_t v = 0;
    CCodedValue value;
    value.dest = &v;
    coder.Read(value);
    return v;
}

// The 32-bit integer decoders (NL32 and the first version's code 1).
class CIntFieldCoder : public CFieldCoder {
public:
    void Begin() override;
    bool End() override;
    // count values as unsigned 32-bit numbers (nulls as stored).
    void ReadUInt32s(std::uint32_t* out, std::size_t count);
    // ReadUInt32s at a window open over this coder's stream; the window
    // stays open.
    void ReadUInt32sAt(CBitReadWindow& window, std::uint32_t* out, std::size_t count);
    // About count values follow (sizes the decoder's look-up table).
    void Expect(std::size_t count) { m_intReader.Expect(count); }
    // See CIntValueReaderT::SetBulk.
    void SetBulk(bool on) { m_intReader.SetBulk(on); }
    // One value of ReadUInt32s.
    std::uint32_t ReadUInt32() {
        if (!m_reader || !m_stream) ThrowNotBegun();
        return m_intReader.Next(*m_stream, nullptr);
    }
    // ReadUInt32 from a window open over this coder's stream, when the
    // value can be decoded from it; else false, nothing consumed.
    bool ReadUInt32(CBitReadWindow& window, std::uint32_t* out) {
        return m_reader && m_intReader.NextFromWindow(window, out);
    }
    // ReadUInt32 at a window open over this coder's stream: from the
    // window when it can, else through the stream (the window closed
    // around the read).
    std::uint32_t ReadUInt32At(CBitReadWindow& window) {
        std::uint32_t v;
        return ReadUInt32(window, &v) ? v : ReadUInt32Through(window);
    }
    // ReadUInt32 from a run taken from a window open over this coder's
    // stream, when the value can be decoded from it; else false, nothing
    // consumed.
    bool ReadUInt32(CBitReadWindow::SRun& run, std::uint32_t* out) {
        return m_reader && m_intReader.NextFromRun(run, out);
    }
    // ReadUInt32At with the window's bits in a run the caller keeps in
    // locals over many items: from the run when it can, else through the
    // stream (the run given back and the window closed around the read,
    // the run taken again after it).
    std::uint32_t ReadUInt32At(CBitReadWindow& window, CBitReadWindow::SRun& run) {
        std::uint32_t v;
        if (ReadUInt32(run, &v)) return v;
        window.Give(run);
        v = ReadUInt32Through(window);
        run = window.Take();
        return v;
    }
    // The reader's cursor (CIntValueReaderT::SCursor): a loop over many
    // items reads from it with a run of a window open over this coder's
    // stream, and gives it back before a value is read otherwise. Not
    // begun: a cursor that answers nothing.
    using SCursor = CIntValueReader::SCursor;
    SCursor TakeCursor() const { return m_reader ? m_intReader.TakeCursor() : SCursor{}; }
    // The source for SCursor::BulkLong; a source without a tree when not
    // begun, with which BulkLong takes no long code.
    CCodeSource Source() const { return m_reader ? m_intReader.Source() : CCodeSource{}; }
    void GiveCursor(const SCursor& cursor) {
        if (m_reader) m_intReader.GiveCursor(cursor);
    }
    // A value through the stream for a loop holding the cursor and a run
    // of the window: both given back around the read and taken again.
    __attribute__((always_inline)) std::uint32_t ReadUInt32Slow(CBitReadWindow& window, CBitReadWindow::SRun& run,
                                                                SCursor& cursor) {
        window.Give(run);
        GiveCursor(cursor);
        const std::uint32_t v = ReadUInt32Through(window);
        run = window.Take();
        cursor = TakeCursor();
        return v;
    }
    // ReadUInt32 with the window closed around it.
    std::uint32_t ReadUInt32Through(CBitReadWindow& window);
    void ReadMany(BYTE* out, std::uint32_t count, std::uint32_t size) override;
    const CIntCoderParams& Params() const { return m_params; }
    std::uint32_t GetMaxValueBytes() const override { return 4; }

protected:
    explicit CIntFieldCoder(bool fixedTree) : m_fixedTree(fixedTree) {}

private:
    [[noreturn]] static void ThrowNotBegun();

    bool m_fixedTree;
    CIntCoderParams m_params;
    CBitTreeDecoder m_tree;
    CCodeDictionary m_dictionary;
    CIntValueReader m_intReader;
};

// NL32: V5 tree header, word dictionary.
class CPackedFieldCoder final : public CIntFieldCoder {
public:
    CPackedFieldCoder() : CIntFieldCoder(false) {}
};

// First-version integers (code 1): 32-bit tree header, typed dictionary.
class CDeltaFieldCoder final : public CIntFieldCoder {
public:
    CDeltaFieldCoder() : CIntFieldCoder(true) {}
};

// NL64: 64-bit values, V5 tree header, word dictionary.
class CRawFieldCoder final : public CFieldCoder {
public:
    void Begin() override;
    bool End() override;
    const CInt64CoderParams& Params() const { return m_params; }

private:
    CInt64CoderParams m_params;
    CBitTreeDecoder m_tree;
    CCodeDictionary m_dictionary;
    CInt64ValueReader m_intReader;
};

}  // namespace netcoders
