// External merge sort of key records {text, record id}: records from a
// source are cut into sorted runs within a memory budget, kept in temporary
// stores, and merged pairwise over four run lists (a balanced two-way merge)
// until one run remains, written into the caller's final sink.
//
// Texts compare through the diacritic map, exactly or after upper-casing
// (collation/CharMap.h). A run's in-memory sort is not stable. In a merge
// the record of the run from the second list of the pair wins ties while
// both runs have records left.
//
// The budget counts each record as its text's code units with the
// terminator and 20 bytes; a run holds the text (CompactTexts.h: at most
// two bytes a unit) and a 4-byte entry, so its memory stays within the
// budget. While a run's values go on one by one from its first (a source
// numbering its records), a record's value is its text's rank in the run,
// counted from the start of every 16th text through the texts' forms (two
// bits a text); from the first record that breaks the sequence on, each
// text is preceded by its value.
//
// A run sorts its entries by the collation weights of two code units at a
// time (a radix-style refinement of equal groups), read from the texts as
// compared; with the plain record codec, runs are written and merged
// through buffers of their own, in the codec's byte form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/geocode/arrays/ArrayCodecs.h"
#include "engine/geocode/collation/CharMap.h"
#include "engine/geocode/sources/RecordSources.h"
#include "engine/geocode/streams/ByteStreams.h"

namespace geocode {

// A build cancelled through its pacer.
class CLookupCancelled : public std::runtime_error {
public:
    CLookupCancelled() : std::runtime_error("cancelled") {}
};

constexpr std::uint32_t kSortBudget = 0x8000000;
constexpr std::int32_t kRunStoreBuffer = 0x10000;

// Records held in memory in the order a source gives them: record i's
// text starts at units[starts[i]] (terminated), its value is values[i].
struct SHeldRecords {
    std::vector<char16_t> units;
    std::vector<std::size_t> starts;
    std::vector<std::uint32_t> values;

    std::size_t size() const { return starts.size(); }
    const char16_t* Text(std::size_t i) const { return units.data() + starts[i]; }
    // A record as a key record holds it: text up to its first 0 unit.
    void Add(std::u16string_view text, std::uint32_t value) {
        if (const std::size_t cut = text.find(char16_t(0)); cut != std::u16string_view::npos) text = text.substr(0, cut);
        starts.push_back(units.size());
        units.insert(units.end(), text.begin(), text.end());
        units.push_back(0);
        values.push_back(value);
    }
    void Clear() {
        units.clear();
        starts.clear();
        values.clear();
    }
};

class CExternalSorter {
public:
    using Source = CLookupSourceI<CKeyRecord>;
    // The map outlives the sorter.
    CExternalSorter(const CCharMap& map, bool caseSensitive) : m_map(map), m_noCase(!caseSensitive) {}
    // A sorter of the same map and case that shares other's table of unit
    // weights once other has sorted (else it makes its own): sorters on the
    // workers of one build hold one table. Each may sort on its own thread.
    explicit CExternalSorter(const CExternalSorter& other);

    // Sorts source into finalSink (written from its current position) and
    // answers the number of records read. proceed (may be empty) is asked
    // before every record read, merge step and comparison; false cancels
    // (CLookupCancelled). A failed source throws std::runtime_error. Every
    // temporary store is gone when Sort returns or throws.
    std::uint32_t Sort(Source& source, std::uint32_t budget, CTextValueCodec& codec,
                       const CMyUnkPtr<CByteStreamI>& finalSink, std::function<bool()> proceed = {});
    // Takes the sorted records one by one: a record's value and its text
    // (terminated, of the given units; valid during the call only).
    using Take = std::function<void(std::uint32_t value, const char16_t* text, std::size_t units)>;
    // Sorts as Sort does and hands the records to take in the same order:
    // straight from the run when all fit in one, else read back from the
    // merged store. sizeHint (0: unknown): the accounted bytes of all the
    // records; a small sort then sets up no more than they need. take may
    // throw; the sort is then abandoned as on a failure.
    std::uint32_t SortInto(Source& source, std::uint32_t budget, CTextValueCodec& codec, const Take& take,
                           std::function<bool()> proceed = {}, std::uint64_t sizeHint = 0);

    // The numbers of the held records in the order Sort gives those
    // records (read in their order), when all fit in one run: the same sort
    // of a run over the same texts. order and its scratch are reused.
    void SortHeld(const SHeldRecords& records, std::vector<std::uint32_t>& order);

    // Of the last Sort: the runs formed (0 when everything fitted in
    // memory) and the temporary stores created.
    std::uint32_t RunsFormed() const { return m_runsFormed; }
    std::uint32_t StoresCreated() const { return m_storesCreated; }
    // The accounted bytes of one record of n code units.
    static std::uint64_t RecordBytes(std::size_t units);

    int Compare(const char16_t* a, const char16_t* b) const {
        return m_noCase ? CompareNoCase(m_map, a, b) : CompareExact(m_map, a, b);
    }

private:
    using Store = CMyUnkPtr<CByteStreamI>;
    std::uint32_t Run(Source& source, std::uint32_t budget, CTextValueCodec& codec,
                      const CMyUnkPtr<CByteStreamI>& finalSink, const Take* take, std::function<bool()> proceed,
                      std::uint64_t sizeHint);
    void TakeStored();
    void CheckCancel();
    void FormRuns(Source& source);
    void MergeRuns();
    void MergeTwoRuns(const Store& a, const Store& b, const Store& out);
    template <class In, class Out>
    void MergeInputs(In& a, In& b, Out& out);
    template <class Out>
    void WriteRun(Out& out);
    Store NewStore();
    void Reset();
    void PrepareWeights();
    int CompareWeighted(const char16_t* a, const char16_t* b) const;
    // The weight of unit c after unit previous: a low surrogate of a
    // case-folding sort is folded with its pair.
    char16_t WeightAfter(char16_t previous, char16_t c) const {
        if (m_noCase && IsLowSurrogateUnit(c) && IsHighSurrogateUnit(previous))
            return m_map.Mapped(UpperLowSurrogate(previous, c));
        return m_weights[c];
    }
    void SortRun();
    struct SKeyed {
        std::uint32_t key, entry;
    };
    struct SRange {
        std::size_t begin, end, depth, next;
    };
    template <class Packed, class Less>
    void SortEntries(std::vector<std::uint32_t>& entries, const Packed& packedAt, const Less& less,
                     std::vector<SKeyed>& keyed, std::vector<SRange>& open) const;

    const CCharMap& m_map;
    bool m_noCase;
    // weight of every code unit (mapped after the case fold); usable when
    // the terminator weighs 0, so that a packed prefix orders as the texts.
    std::shared_ptr<const std::vector<char16_t>> m_weightTable;
    const char16_t* m_weights = nullptr;  // its units
    bool m_weighted = false;
    bool m_plainCodec = false;  // the codec is CTextValueCodec itself
    // The run being formed: its texts (each terminated) and its entries,
    // each the offset of a text in m_bytes with its form above kFormShift.
    static constexpr std::uint32_t kFormShift = 30, kOffsetMask = (1u << kFormShift) - 1;
    static constexpr std::size_t kMarkEvery = 16;  // texts a mark in m_marks
    // Unit i of a run's text (0 at its terminator), and the whole text.
    char16_t UnitAt(std::uint32_t text, std::size_t i) const;
    const char16_t* TextOf(std::uint32_t text, std::vector<char16_t>& buffer, std::size_t* units = nullptr) const;
    std::uint32_t PackedAt(std::uint32_t text, std::size_t depth) const;
    std::vector<std::uint8_t> m_bytes;  // the texts in their compact forms
    std::vector<std::uint32_t> m_entries;
    // The run's values: m_firstValue + the rank of a text starting before
    // m_sequenceEnd (m_marks: where every kMarkEvery-th text starts;
    // m_forms: every text's form in 2 bits, four a byte; a rank is counted
    // from the mark before), else the 4 bytes before the text.
    std::uint32_t ValueOf(std::uint32_t text) const;
    std::uint32_t m_firstValue = 0;
    std::size_t m_sequenceEnd = 0;
    std::vector<std::uint32_t> m_marks;
    std::vector<std::uint8_t> m_forms;
    std::vector<char16_t> m_textA, m_textB;  // texts of a run taken out of m_bytes
    // SortHeld's scratch, kept from sort to sort.
    std::vector<SKeyed> m_heldKeyed;
    std::vector<SRange> m_heldOpen;
    std::uint32_t m_budget = 0;
    CTextValueCodec* m_codec = nullptr;
    Store m_sink;
    const Take* m_take = nullptr;  // SortInto's consumer
    std::uint64_t m_sizeHint = 0;
    std::function<bool()> m_proceed;
    std::vector<std::vector<Store>> m_lists;  // four run lists
    std::size_t m_live = 0;                   // runs alive
    std::uint32_t m_count = 0;
    std::uint32_t m_runsFormed = 0;
    std::uint32_t m_storesCreated = 0;
};

}  // namespace geocode
