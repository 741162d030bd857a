// Section 2 of a topology block decoded item by item into a caller's sink,
// with no array in between (see ExtRouteFile.h for the layout), and the
// column decoders a file keeps from one block to the next.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/model/coders/BitTreeDecoder.h"
#include "engine/network/model/coders/RecordCoders.h"

// The head bits a section's decoders were begun from (their parameter
// records, trees and dictionaries). A later section that starts with the
// same bits gives the same decoders, so they are begun once.
class CSectionHeads {
public:
    // The bits from byte offset `at` to the stream's position, which
    // `leftAtStart` (GetBitsLeft at `at`) gives; the stream ends where it
    // stood. False, nothing kept, for a stream of no known length or heads
    // over kMaxBits.
    bool Capture(CBitStream& stream, std::uint32_t at, std::uint64_t leftAtStart);
    // With the stream at byte offset `at`: true, and the heads passed, when
    // the stream holds the captured bits there; else false and the stream
    // back at `at`.
    bool Match(CBitStream& stream, std::uint32_t at) const;
    void Clear() {
        m_words.clear();
        m_bits = 0;
    }

private:
    static constexpr std::uint64_t kMaxBits = std::uint64_t{1} << 20;
    std::vector<std::uint32_t> m_words;
    std::uint64_t m_bits = 0;
};

// A new run of column 4 and the item's plain bit in one look-up: the
// run's word from the column's byte look-up, its count's difference (running
// differences only) from the count cursor's table, then the bit, where all
// three lie within kBits bits.
class CRunStartTable {
public:
    static constexpr std::uint32_t kBits = 10;
    static constexpr std::uint64_t kMask = (std::uint64_t{1} << kBits) - 1;
    // info: the bits taken (bits 0-3, at least the plain bit's, and bits
    // 4-5 clear, so that info is a shift count as it stands), the plain bit
    // (bit 6), an empty word (bit 7); kAbsent, no bits taken: the three are
    // not in the table.
    static constexpr std::uint8_t kTaken = 0x0F, kBit = 0x40, kEmpty = 0x80, kAbsent = 0x00;
    static_assert(((kBit | kEmpty) & 63) == 0);
    struct SEntry {
        std::int16_t count = 0;
        std::uint8_t word = 0;  // 0 when empty
        std::uint8_t info = kAbsent;
    };
    static_assert(sizeof(SEntry) == 4);
    // A run's word from an entry of the edge codes' byte look-up: its code
    // length, its byte (0 when empty) and whether it is empty; false for a
    // code the look-up does not give.
    struct SWord {
        std::uint32_t length;
        std::uint8_t byte;
        bool empty;
    };
    static bool WordOf(std::uint32_t entry, SWord* out) {
        using CRepeat = netcoders::CRepeatValueDecoder;
        if (entry & CRepeat::kNotInByteWindow) return false;
        const bool empty = (entry & CRepeat::kNoByte) != 0;
        *out = {(entry >> 8) & 0xF, empty ? std::uint8_t{0} : static_cast<std::uint8_t>(entry), empty};
        return true;
    }
    // From the byte look-up (wordBits code bits an entry covers) and the
    // count cursor; empty without either.
    void Make(const std::uint16_t* words, std::uint32_t wordBits, const netcoders::CIntFieldCoder::SCursor& counts);
    bool Empty() const { return m_entries.empty(); }
    // Null when empty.
    const SEntry* Entries() const { return m_entries.empty() ? nullptr : m_entries.data(); }

private:
    std::vector<SEntry> m_entries;
};

// The four columns of section 2, the first two columns' pair look-up and
// the fourth's run starts (each made once its columns have their tables).
struct SExtRouteItemColumns {
    netcoders::CDeltaFieldCoder c1, c2, c3;
    netcoders::CRleWordCoderV1 c4;
    netcoders::CIntValueReader::CPairTable pairs;
    CRunStartTable runs;
};

// What a file keeps: each section's decoders of the last block read whole,
// still begun, and the heads they were begun from. Empty after a failed
// read.
struct SExtRouteKept {
    std::unique_ptr<netcoders::CRecordPairCoder> values;
    CSectionHeads valueHeads;
    std::unique_ptr<SExtRouteItemColumns> items;
    CSectionHeads itemHeads;
};

class CExtRouteItemReader {
    using SCursor = netcoders::CIntFieldCoder::SCursor;
    // The integer columns' cursors and the edge code counts' cursor.
    struct SItemCursors {
        SCursor k1, k2, k3, k4;
    };
    // The edge code run being read: its word, the times it comes again,
    // and the info of the last run start read (kAbsent when the column
    // read the last run).
    struct SEdgeCodeRun {
        std::uint8_t word = 0;
        std::uint8_t lastStart = CRunStartTable::kAbsent;
        std::uint32_t held = 0;
    };

public:
    // Positions the block's stream at section 2 and begins its columns, or
    // takes the file's kept ones when the section's heads are theirs;
    // damage raises the archive exception (cause 5).
    explicit CExtRouteItemReader(CExtRouteBlock& block);
    // Ends the columns still begun, quietly (a read that failed).
    ~CExtRouteItemReader();
    CExtRouteItemReader(const CExtRouteItemReader&) = delete;
    CExtRouteItemReader& operator=(const CExtRouteItemReader&) = delete;

    std::uint32_t GetCount() const { return m_count; }
    // Calls sink(const CExtRouteItem&) for each of the block's V3 items in
    // order, then ends the columns (or hands them to the file). Once only.
    // The items go to a copy of the sink: what it keeps, it keeps through
    // its references.
    template <class Sink>
    void ReadAll(Sink&& sink);
    // ReadAll with another column's values decoded beside the items: after
    // the first item, start(edge, steps) with the item's edge may set up
    // steps (netcoders::SValueSteps), and then each item takes one step.
    template <class Sink, class Start>
    void ReadAll(Sink&& sink, Start&& start, netcoders::SValueSteps& steps);

private:
    // The look-ups of the register loop: the first two columns' pairs,
    // the run starts and the edge codes' byte look-up (its code bits'
    // mask).
    struct SItemTables {
        const netcoders::CIntValueReader::CPairTable::SEntry* pairs = nullptr;
        const CRunStartTable::SEntry* starts = nullptr;
        const std::uint16_t* words = nullptr;
        std::uint32_t wordMask = 0;
    };
    // ReadAll's loop; Form: the integer columns' cursors' common form
    // (SCursor::Next); Tables: with the look-ups (running differences
    // only).
    template <int Form, bool Tables, class Sink, class Start>
    void ReadItems(Sink& caller, const SItemTables& tables, Start& start, netcoders::SValueSteps& steps);
    // The plain bit after an item, from the run or else through the stream.
    __attribute__((always_inline)) static std::uint8_t PlainBit(CBitReadWindow& window, CBitReadWindow::SRun& run,
                                                                CBitStream& stream) {
        if (run.Ensure(1)) [[likely]] {
            const auto b = static_cast<std::uint8_t>(run.bits & 1u);
            run.Drop(1);
            return b;
        }
        window.Give(run);
        window.Close();
        const auto b = static_cast<std::uint8_t>(stream.ReadBitValue());
        window.Open();
        run = window.Take();
        return b;
    }
    // ReadItems' items from `left` on while each one's codes are all in
    // the look-ups (the pair look-up or else each column's own table, the
    // third column's table, the run starts or else the byte look-up and
    // the count's table) and its bits within the run's words: each item's
    // bits loaded afresh as eight bytes from its bit position, every
    // look-up then waiting on a shift. Answers the items left; the run, the
    // cursors and the edge code state as they stand before the first item
    // it did not read. Steps: each item takes one of the other column's
    // steps first (ReadAll's), while their codes are in their table.
    template <bool Steps, class Sink>
    static std::uint32_t RegisterItems(Sink& sink, CBitReadWindow::SRun& run, SItemCursors& k,
                                       const SItemTables& tables, SEdgeCodeRun& codes, std::uint32_t left,
                                       netcoders::SValueSteps& steps);
    // Ends the columns, or keeps them; damage when one of them failed.
    void End();

    CBitStream& m_stream;
    std::uint32_t m_count;
    SExtRouteKept* m_kept;
    std::unique_ptr<SExtRouteItemColumns> m_columns;
    // How many of the columns (in order) are begun.
    int m_begun = 0;
    // The file's item heads are those of m_columns.
    bool m_keep = false;
};

template <class Sink>
void CExtRouteItemReader::ReadAll(Sink&& sink) {
    netcoders::SValueSteps none;
    ReadAll(sink, [](std::uint32_t, netcoders::SValueSteps&) {}, none);
}

template <class Sink, class Start>
void CExtRouteItemReader::ReadAll(Sink&& sink, Start&& start, netcoders::SValueSteps& steps) {
    if (m_begun != 4) netcoders::ThrowDamaged(m_stream);
    const SExtRouteItemColumns& c = *m_columns;
    // The common form, running differences without a base or scale.
    constexpr int kDifferences = SCursor::FormOf(false, false);
    if (c.c1.TakeCursor().Form() == kDifferences && c.c2.TakeCursor().Form() == kDifferences &&
        c.c3.TakeCursor().Form() == kDifferences && c.c4.CountCursor().Form() == kDifferences) {
        // The look-ups made once their columns have their tables.
        SExtRouteItemColumns& m = *m_columns;
        if (m.pairs.Empty()) m.pairs.Make(m.c1.TakeCursor(), m.c2.TakeCursor());
        std::uint32_t wordBits = 0;
        const std::uint16_t* words = m.c4.RunByteWindow(&wordBits);
        if (words && m.runs.Empty()) m.runs.Make(words, wordBits, m.c4.CountCursor());
        if (words && !m.pairs.Empty() && !m.runs.Empty())
            ReadItems<kDifferences, true>(sink, {m.pairs.Entries(), m.runs.Entries(), words, (1u << wordBits) - 1},
                                          start, steps);
        else
            ReadItems<kDifferences, false>(sink, {}, start, steps);
    } else {
        ReadItems<SCursor::kAnyForm, false>(sink, {}, start, steps);
    }
    End();
}

template <bool Steps, class Sink>
std::uint32_t CExtRouteItemReader::RegisterItems(Sink& sink, CBitReadWindow::SRun& run, SItemCursors& k,
                                                 const SItemTables& tables, SEdgeCodeRun& codes, std::uint32_t left,
                                                 netcoders::SValueSteps& steps) {
    using CPairTable = netcoders::CIntValueReader::CPairTable;
    const std::size_t end = std::size_t{run.limit} * 4;  // the words' bytes
    const std::uint64_t at = std::uint64_t{run.next} * 32 - run.have;
    if ((at >> 3) + 8 > end) return left;
    // The eight bytes from a bit position's byte hold at least kHeld bits
    // from it on.
    const BYTE* const bytes = reinterpret_cast<const BYTE*>(run.words);
    constexpr std::uint32_t kHeld = 57;
    const auto bitsAt = [bytes](std::uint64_t bit) __attribute__((always_inline)) {
        return netcoders::SBitRegister::Load(bytes + (bit >> 3)) >> (bit & 7);
    };
    std::uint64_t pos = at;
    // The bits after the last item (at least kLeft of them).
    std::uint64_t rest = bitsAt(pos);
    std::uint32_t r1 = k.k1.running, r2 = k.k2.running, r3 = k.k3.running, r4 = k.k4.running;
    const CPairTable::SEntry* const pairs = tables.pairs;
    const CRunStartTable::SEntry* const starts = tables.starts;
    const auto* const third = k.k3.table;
    const std::uint32_t thirdMask = k.k3.mask;
    std::uint32_t held = codes.held;
    std::uint8_t word = codes.word, lastStart = codes.lastStart;
    constexpr std::uint64_t kPairMask = (std::uint64_t{1} << CPairTable::kPairBits) - 1;
    // The bits an item leaves at least: the next item's pair look-up.
    constexpr std::uint32_t kLeft = CPairTable::kPairBits;
    // The positions whose eight bytes lie within the words.
    const std::uint64_t stop = (std::uint64_t{end} - 7) * 8;
    // The other column's steps in locals, one a turn: its chain runs
    // beside the items'.
    netcoders::SValueSteps other = steps;
    for (; left != 0 && pos < stop; --left) {
        // A step the table does not give ends the loop here (ReadItems
        // takes it), so that the loop calls nothing.
        if constexpr (Steps)
            if (!other.StepShort()) [[unlikely]]
                break;
        // kHeld bits: the pair's (at most 23), the third's when it leaves
        // kBits for the edge code and kLeft for the next item, and those.
        // The pair's look-up takes the kLeft bits the last item left, so
        // that it need not wait on the load; the load waits only on the
        // position, not on the bits held before.
        std::uint64_t b = bitsAt(pos);
        const CPairTable::SEntry& p = pairs[rest & kPairMask];
        std::uint32_t d1, d2, pairTotal;
        if (p.total <= 32) [[likely]] {
            d1 = static_cast<std::uint32_t>(std::int32_t{p.first});
            d2 = CPairTable::SecondAt(p, b);
            pairTotal = p.total;
        } else {
            // Not in the pair look-up: each code through its column's
            // table (a slow code has a total above 32).
            const auto& ea = k.k1.table[b & k.k1.mask];
            if (ea.total > 32) break;
            const std::uint64_t after = b >> ea.total;
            const auto& eb = k.k2.table[after & k.k2.mask];
            if (eb.total > 32 || ea.total + eb.total + CRunStartTable::kBits + kLeft > kHeld) break;
            d1 = SCursor::DifferenceAt(ea, b);
            d2 = SCursor::DifferenceAt(eb, after);
            pairTotal = ea.total + eb.total;
        }
        b >>= pairTotal;
        const auto& e = third[b & thirdMask];
        std::uint32_t used = pairTotal + e.total;
        if (used > kHeld - CRunStartTable::kBits - kLeft) break;  // also a code the table does not give
        const std::uint32_t d3 = SCursor::DifferenceAt(e, b);
        b >>= e.total;
        CExtRouteItem item;
        if (held > 0) {
            --held;
            item.value = word;
            item.bit = static_cast<std::uint8_t>(b & 1u);
            b >>= 1;
            used += 1;
        } else {
            const CRunStartTable::SEntry s = starts[b & CRunStartTable::kMask];
            if (s.info & CRunStartTable::kTaken) [[likely]] {
                b >>= (s.info & 63);  // the bits taken: the flags lie above
                used += s.info & CRunStartTable::kTaken;
                item.value = word = s.word;
                held = r4 = r4 + static_cast<std::uint32_t>(std::int32_t{s.count});
                item.bit = (s.info & CRunStartTable::kBit) != 0;
                lastStart = s.info;
            } else {
                // Not in the run starts: the word's code through the byte
                // look-up, its count's through the count's table, then
                // the plain bit.
                CRunStartTable::SWord w;
                if (!CRunStartTable::WordOf(tables.words[b & tables.wordMask], &w)) break;
                const std::uint64_t after = b >> w.length;
                const auto& ec = k.k4.table[after & k.k4.mask];
                if (ec.total > 32 || used + w.length + ec.total + 1 + kLeft > kHeld) break;
                const std::uint32_t taken = w.length + ec.total + 1;
                item.value = word = w.byte;
                held = r4 = r4 + SCursor::DifferenceAt(ec, after);
                item.bit = static_cast<std::uint8_t>((after >> ec.total) & 1u);
                // Some bits taken: a run start's info.
                lastStart = static_cast<std::uint8_t>(1 | (w.empty ? CRunStartTable::kEmpty : 0) |
                                                      (item.bit ? CRunStartTable::kBit : 0));
                b >>= taken;
                used += taken;
            }
        }
        rest = b;
        pos += used;
        r1 += d1;
        r2 += d2;
        r3 += d3;
        item.first = static_cast<std::int32_t>(r1);
        item.second = static_cast<std::int32_t>(r1 + r2);
        item.third = static_cast<std::int32_t>(r3);
        sink(static_cast<const CExtRouteItem&>(item));
    }
    k.k1.running = r1;
    k.k2.running = r2;
    k.k3.running = r3;
    k.k4.running = r4;
    codes = {word, lastStart, held};
    if constexpr (Steps) steps = other;
    netcoders::RunAt(run, pos);
    return left;
}

template <int Form, bool Tables, class Sink, class Start>
void CExtRouteItemReader::ReadItems(Sink& caller, const SItemTables& tables, Start& start,
                                    netcoders::SValueSteps& steps) {
    SExtRouteItemColumns& c = *m_columns;
    // A copy of the sink, whose captures no store of it can reach.
    std::remove_reference_t<Sink> sink = caller;
    // The columns are interleaved value by value. The three integer
    // columns, the run counts of the edge codes, the edge codes themselves
    // and the plain bit come from a register window, whose bits and the
    // integer columns' look-up state are held in locals across the items
    // (the sink's stores cannot reach them); anything they cannot give is
    // read through the stream, the locals given back around the read. With
    // the look-ups, items come through a register while they can
    // (RegisterItems), one at a time from the window where they cannot.
    CBitReadWindow window(m_stream);
    CBitReadWindow::SRun run = window.Take();
    SItemCursors k{c.c1.TakeCursor(), c.c2.TakeCursor(), c.c3.TakeCursor(), c.c4.CountCursor()};
    // The first two columns' codes in one look-up where they are short,
    // and a new run's word, count and the plain bit in another.
    const auto* const pairs = tables.pairs;
    const auto* const starts = tables.starts;
    // The edge codes come in runs: a run's word is the one kept, and the
    // times it comes again are counted. A new run comes from the run
    // starts when they give it, else through the column.
    SEdgeCodeRun codes;
    // The first item one at a time: the steps start after it.
    bool starting = true;
    // Counted down: one word of loop state.
    for (std::uint32_t left = m_count; left != 0; --left) {
        if constexpr (Tables) {
            if (!starting) {
                left = steps.out != steps.end ? RegisterItems<true>(sink, run, k, tables, codes, left, steps)
                                              : RegisterItems<false>(sink, run, k, tables, codes, left, steps);
                if (left == 0) break;
            }
        }
        steps.Step();
        CExtRouteItem item;
        std::uint32_t first, step, third;
        if (!(Tables && netcoders::CIntValueReader::CPairTable::NextAt(pairs, k.k1, k.k2, run, &first, &step))) {
            if (!k.k1.template Next<Form>(run, &first)) first = c.c1.ReadUInt32Slow(window, run, k.k1);
            if (!k.k2.template Next<Form>(run, &step)) step = c.c2.ReadUInt32Slow(window, run, k.k2);
        }
        if (!k.k3.template Next<Form>(run, &third)) third = c.c3.ReadUInt32Slow(window, run, k.k3);
        item.first = static_cast<std::int32_t>(first);
        item.second = static_cast<std::int32_t>(first + step);
        item.third = static_cast<std::int32_t>(third);
        CRunStartTable::SEntry s;
        if (codes.held > 0) {
            --codes.held;
            item.value = codes.word;
            item.bit = PlainBit(window, run, m_stream);
        } else if (Tables && run.Ensure(CRunStartTable::kBits) &&
                   ((s = starts[run.bits & CRunStartTable::kMask]).info & CRunStartTable::kTaken) != 0) {
            run.Drop(s.info & CRunStartTable::kTaken);
            item.value = codes.word = s.word;
            codes.held = k.k4.running = k.k4.running + static_cast<std::uint32_t>(std::int32_t{s.count});
            item.bit = (s.info & CRunStartTable::kBit) != 0;
            codes.lastStart = s.info;
        } else {
            const netcoders::CCodedValue& v = c.c4.template NextRecordAt<Form>(window, run, k.k4);
            if (v.bits > 8) netcoders::ThrowDamaged(m_stream);
            item.value = codes.word = v.bits > 0 ? *static_cast<const BYTE*>(v.dest) : 0;
            codes.held = c.c4.TakeHeldCount();
            codes.lastStart = CRunStartTable::kAbsent;
            item.bit = PlainBit(window, run, m_stream);
        }
        sink(static_cast<const CExtRouteItem&>(item));
        if (starting) {
            starting = false;
            start(static_cast<std::uint32_t>(item.third), steps);
        }
    }
    window.Give(run);
    c.c1.GiveCursor(k.k1);
    c.c2.GiveCursor(k.k2);
    c.c3.GiveCursor(k.k3);
    c.c4.GiveCountCursor(k.k4);
    if ((codes.lastStart & CRunStartTable::kTaken) != 0)
        c.c4.SetRecordByte(codes.word, (codes.lastStart & CRunStartTable::kEmpty) != 0);
    c.c4.GiveHeldCount(codes.held);
    window.Close();
}
