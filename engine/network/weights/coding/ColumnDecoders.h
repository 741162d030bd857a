// Column decoders of the routing tables beyond plain integers: run-length,
// fixed-point, address-range, pair and symbol columns.
//
// Fixed point: a CFixCoderParams, then an integer column of k. s = 10^-D,
//   S = 10^D; with Base v = s (N(S Base) + k), else v = s (N(S r) + k), r = v
//   (N rounds halves away from zero to 32 bits).
// Ranges: a CRangeCoderParams, [the run-count column head when RunCounts],
//   the steps column head; per record: 1 = both ranges (four steps); 01 =
//   both absent (with RunCounts a count n: n absent records in all); 000 =
//   the first range only, 001 = the second only (two steps each).
// Pairs: two integers of a run-length integer column per record.
// Symbols: the string parameters, a code tree, the symbol table, then per
//   text [a repeat bit] and units up to a unit of value 0.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/model/coders/RecordCoders.h"
#include "engine/network/weights/coding/CoderParams.h"

namespace netcoders {

// Runs of NL32 values.
class CRleNL32FieldCoder final : public CPackedRecordCoder {
public:
    CRleNL32FieldCoder() : CPackedRecordCoder(m_values, RecordBuffer::Word32, 4) {}

private:
    CPackedFieldCoder m_values;
};

// Runs of NL64 values.
class CRleNL64FieldCoder final : public CPackedRecordCoder {
public:
    CRleNL64FieldCoder() : CPackedRecordCoder(m_values, RecordBuffer::Word64, 8) {}

private:
    CRawFieldCoder m_values;
};

// A look-up of a code tree's next bits from a read window: codes of up to
// Bits() bits give a unit of up to four bytes or the end of a text; longer
// codes, and units the maker leaves slow (longer or damaged), go the tree's
// way.
class CFastUnits {
public:
    enum : std::uint8_t { kSlow, kUnit, kEnd };
    // Eight bytes, so that a look-up indexes by a shift.
    struct alignas(8) SEntry {
        BYTE bytes[4] = {0, 0, 0, 0};
        std::uint8_t size = 0;
        std::uint8_t length = 0;  // code bits
        std::uint8_t kind = kSlow;
    };
    // About four entries per leaf, at most maxBits bits: the codes of the
    // frequent units fit, and a small alphabet's table is quick to make.
    // None (Bits() 0) for a tree of fewer than two leaves. unitOf(leaf
    // value, entry) sets the entry's kind, bytes and size.
    template <class F>
    void Build(const CBitTreeDecoder& tree, std::uint32_t maxBits, F&& unitOf) {
        m_bits = 0;
        if (tree.GetLeafCount() < 2) return;
        const std::uint32_t internal = tree.GetLeafCount() - 1;
        std::uint32_t bits = 1;
        while (bits < maxBits && (std::uint64_t{1} << bits) < 4 * std::uint64_t{internal + 1}) ++bits;
        m_entries.assign(std::size_t{1} << bits, SEntry{});
        tree.ForEachCodeEnd(bits, [&](std::uint32_t node, std::uint32_t code, std::uint32_t length) {
            if (node < internal) return;  // a longer code
            SEntry e;
            unitOf(tree.LeafOfNode(node), e);
            e.length = static_cast<std::uint8_t>(length);
            for (std::uint32_t rest = 0; rest < (1u << (bits - length)); ++rest) m_entries[code | rest << length] = e;
        });
        m_bits = bits;
    }
    void Clear() { m_bits = 0; }
    std::uint32_t Bits() const { return m_bits; }
    const SEntry* Entries() const { return m_entries.data(); }

private:
    std::vector<SEntry> m_entries;  // storage kept from tree to tree
    std::uint32_t m_bits = 0;
};

// Texts: {repeat bits, plain bytes, largest length in bytes}. Units come
// from the tree: plain bytes are the tree's values, else entries of the
// symbol table (one to four bytes). A text over the largest length raises
// CMemoryException.
class CStringReader {
public:
    void Bind(bool repeat, bool plainBytes, std::uint32_t maxLength, CSymbolDecoder* tree, const CValueTable* table);
    // The kinds' layout: the repeat bits of a text are a unary count after
    // it (none after the last), read here before the next text, so the
    // first text has none.
    void SetCountsAfterTexts(bool on) { m_bits.Set(m_repeat, on); }
    // The one-atom text {atom} is a null (CNullAtom).
    void SetNullAtom(bool on, std::uint32_t atom, std::uint32_t atomBytes) { m_null.Set(on, atom, atomBytes); }
    void Begin();
    void Read(CCodedValue& value, CBitStream& stream);
    void Skip(CBitStream& stream);
    // count texts as CFieldCoder::ReadTexts, through one read window; false
    // (nothing read) without a look-up table.
    bool ReadTexts(std::vector<BYTE>& data, std::uint32_t* ends, std::uint32_t count, CBitStream& stream,
                   std::vector<bool>* nulls);
    std::uint32_t MaxLength() const { return m_max; }

private:
    std::uint32_t Decode(CBitStream& stream, BYTE* out);
    // Units of one text through the window: true at the text's end, false
    // at a unit the window cannot give; n counts the bytes written.
    bool DecodeInWindow(CBitReadWindow& window, BYTE* out, std::uint32_t& n) const;
    // One unit the tree's way; true at the text's end.
    bool DecodeSlowUnit(CBitStream& stream, BYTE* out, std::uint32_t& n);

    // A table entry as a text unit.
    struct SUnit {
        const BYTE* bytes = nullptr;
        std::uint32_t size = 0;
        bool end = false;  // all its bytes (up to four) zero
    };

    // Codes of up to kFastBits bits decode through one look-up of a read
    // window.
    static constexpr std::uint32_t kFastBits = 9;
    void BuildFastTable();

    CFastUnits m_fast;
    bool m_repeat = false, m_plain = false;
    CRepeatBits m_bits;
    CNullAtom m_null;
    std::uint32_t m_max = 0;
    CSymbolDecoder* m_tree = nullptr;
    CBitTreeDecoder* m_bitTree = nullptr;  // m_tree when it is one
    std::vector<SUnit> m_units;
    const CValueTable* m_table = nullptr;
    std::vector<BYTE> m_previous, m_scratch;
    std::uint32_t m_previousBytes = 0;
};

class CSymbolCoderBase : public CFieldCoder {
public:
    void Read(CCodedValue& value) override;
    void Skip() override;
    void ReadTexts(std::vector<BYTE>& data, std::uint32_t* ends, std::uint32_t count,
                   std::vector<bool>* nulls = nullptr) override;
    bool End() override;
    std::uint32_t MaxLength() const { return m_reader.MaxLength(); }
    std::uint32_t GetMaxValueBytes() const override { return m_reader.MaxLength(); }

protected:
    CBitTreeDecoder m_tree;
    CStringReader m_reader;
    bool m_begun = false;
};

// Code 2: CStringCoderParams, 32-bit tree header, [code dictionary].
class CSymbolFieldCoderV1 final : public CSymbolCoderBase {
public:
    void Begin() override;

private:
    CStringCoderParams m_params;
    CCodeDictionary m_dictionary;
};

// GenSymbol: CSymbolCoderParams, V5 tree header, value list; with HasValue
// the one-atom text {Value} (atoms of Count1 bytes) is a null.
class CSymbolFieldCoder final : public CSymbolCoderBase {
public:
    void Begin() override;
    const CSymbolCoderParams& Params() const { return m_params; }

private:
    CSymbolCoderParams m_params;
    CValueList m_list;
};

// Code 12: a CRleSymbolCoderParams, then runs of code-2 texts.
class CRleSymbolFieldCoderV1 final : public CRecordCoder {
public:
    CRleSymbolFieldCoderV1() : CRecordCoder(m_values, RecordBuffer::Bytes, 0, &m_params) {}

protected:
    void AllocBuffer() override {
        m_maxBytes = m_params.MaxLength;
        CRecordCoder::AllocBuffer();
    }

private:
    CSymbolFieldCoderV1 m_values;
    CRleSymbolCoderParams m_params;
};

// Entries of bytes in one buffer, with n + 1 offsets.
class CEntryTable : public CValueTable {
public:
    void Clear();
    std::uint32_t GetItemCount() const final { return static_cast<std::uint32_t>(m_offsets.size() - 1); }
    void CopyValue(std::uint32_t index, void* dest, std::uint32_t* bits) const override;
    const BYTE* GetValuePosition(std::uint32_t index, std::uint32_t* bits) const final {
        *bits = 8 * (m_offsets[index + 1] - m_offsets[index]);
        return m_data.data() + m_offsets[index];
    }

protected:
    std::vector<BYTE> m_data;
    std::vector<std::uint32_t> m_offsets{0};
};

// The first-version word dictionary: V5 count n, then per entry a bit; 0:
// one raw byte; 1: a running length j grows by the one-bits before a zero
// bit, then j tree-decoded numbers of earlier entries, each adding that
// entry's first byte.
class CWordDictionaryV1 final : public CEntryTable {
public:
    void Read(CBitStream& stream, CSymbolDecoder& tree);
};

// Words of dictionary entries: tree-decoded entry numbers whose bytes are
// joined until an entry whose first bytes (up to four) are all zero. A word
// over the maximum raises the engine exception -16.
class CWordReader {
public:
    void Bind(std::uint32_t maxBytes, CSymbolDecoder* tree, const CValueTable* table) {
        m_max = maxBytes;
        m_tree = tree;
        m_table = table;
        // The common pair read without virtual calls.
        m_bitTree = dynamic_cast<CBitTreeDecoder*>(tree);
        m_entries = dynamic_cast<const CEntryTable*>(table);
        m_codesReady = false;
    }
    // Appends the next word at out + at; answers its length.
    std::uint32_t Read(CBitStream& stream, BYTE* out, std::uint32_t at);

    // Whether words decode through the look-up of code bits (made here on
    // first use).
    bool Fast() {
        if (!m_bitTree || !m_entries) return false;
        if (!m_codesReady) BuildCodes();
        return m_codes.Bits() != 0;
    }
    // Units of a word at word (room bytes) through a run of a read window,
    // n counting the bytes written: kEnd at the word's end, kSlow at a code
    // the look-up cannot give, kOver at a unit past the room. Needs Fast().
    // Slack: the word has four bytes past the room that may be written.
    enum EStep { kEnd, kSlow, kOver };
    template <bool Slack>
    EStep ReadInRun(CBitReadWindow::SRun& w, BYTE* word, std::uint32_t room, std::uint32_t& n) const;
    // Words one after the other through the run, as ReadInRun<true> each,
    // back to back at data from used on: word i ends at ends[i] (used
    // then). Goes on below count words while used stays at most usable;
    // stops within a word at a code the look-up cannot give, a unit past
    // the room or the end of the run's words, with n its bytes so far.
    void ReadWordsInRun(CBitReadWindow::SRun& w, BYTE* data, std::uint64_t& used, std::uint64_t usable,
                        std::uint32_t* ends, std::uint32_t& i, std::uint32_t count, std::uint32_t room,
                        std::uint32_t& n) const;
    // One code through the stream; true at the word's end. A unit past the
    // room raises the engine exception -16.
    bool ReadSlowUnit(CBitStream& stream, BYTE* word, std::uint32_t room, std::uint32_t& n);

private:
    template <class Tree, class Table>
    std::uint32_t ReadWith(Tree& tree, const Table& table, CBitStream& stream, BYTE* out, std::uint32_t at);
    // The common pair through a look-up of the next code bits from a read
    // window (entries of up to four bytes); the rest through ReadWith.
    std::uint32_t ReadFast(CBitStream& stream, BYTE* out, std::uint32_t at);
    void BuildCodes();

    static constexpr std::uint32_t kCodeBits = 9;

    std::uint32_t m_max = 0;
    CSymbolDecoder* m_tree = nullptr;
    const CValueTable* m_table = nullptr;
    CBitTreeDecoder* m_bitTree = nullptr;
    const CEntryTable* m_entries = nullptr;
    CFastUnits m_codes;
    bool m_codesReady = false;
};

// Code 5: CWordCoderParams, 32-bit tree header, the first-version word
// dictionary; per record words up to an empty word, joined by one blank
// (with Flag the writer splits texts at blanks; without it a text is one
// word, still closed by the empty word). A text over Size: engine -16.
class CFreqWordFieldCoderV1 final : public CFieldCoder {
public:
    void Begin() override;
    void Read(CCodedValue& value) override;
    void Skip() override;
    bool End() override;
    std::uint32_t GetMaxValueBytes() const override { return m_params.Size + 2; }
    std::uint32_t LargestValueBytes() const { return m_params.Size; }
    const CWordCoderParams& Params() const { return m_params; }

private:
    std::uint32_t Decode(BYTE* out);

    CWordCoderParams m_params;
    CBitTreeDecoder m_tree;
    CWordDictionaryV1 m_dictionary;
    CWordReader m_words;
    std::vector<BYTE> m_scratch;
    bool m_begun = false;
};

// Code 15: a CRleWordCoderParams run record, then runs of code-5 texts.
class CRleFreqWordCoderV1 final : public CRecordCoder {
public:
    CRleFreqWordCoderV1() : CRecordCoder(m_values, RecordBuffer::Bytes, 0, &m_record) {}

protected:
    void Open() override;

private:
    CFreqWordFieldCoderV1 m_values;
    CRleWordCoderParams m_record;
};

// The kinds' word dictionary: V5 count n, V5 width w, V5 atoms m; per
// entry a running length j grows by the one-bits before a zero bit; j = 1:
// w raw bytes, else j tree-decoded numbers of earlier entries, each adding
// that entry's first w bytes. At most m atoms in all.
class CWordDictionary final : public CEntryTable {
public:
    void Read(CBitStream& stream, CSymbolDecoder& tree, std::uint32_t width);
};

// GenFreqWord: CFreqWordCoderParams (Count1 the width w, Count2 the largest
// length in atoms), the V5 tree head (a count of 1 alone: every value is
// empty, nothing more follows), the dictionary; per record [repeat bits, a
// unary count after each value] and one word, or with HasB words up to an
// empty word joined by the first w bytes of B. Over the largest: engine -16.
// With HasA the one-atom text {A} is a null, delivered as an empty text.
class CFreqWordFieldCoder final : public CFieldCoder {
public:
    void Begin() override;
    void Read(CCodedValue& value) override;
    void Skip() override;
    // Single words through one read window.
    void ReadTexts(std::vector<BYTE>& data, std::uint32_t* ends, std::uint32_t count,
                   std::vector<bool>* nulls = nullptr) override;
    bool End() override;
    std::uint32_t GetMaxValueBytes() const override { return m_max + 2 * m_params.Count1; }
    const CFreqWordCoderParams& Params() const { return m_params; }

private:
    std::uint32_t Decode(BYTE* out);
    std::uint32_t Next(BYTE* out);

    CFreqWordCoderParams m_params;
    CBitTreeDecoder m_tree;
    CWordDictionary m_dictionary;
    CWordReader m_words;
    CRepeatBits m_bits;
    CNullAtom m_null;
    std::vector<BYTE> m_previous, m_scratch;
    std::uint32_t m_previousBytes = 0;
    std::uint32_t m_max = 0;
    bool m_emptyOnly = false;
    bool m_begun = false;
};

// Runs of a kind's texts: the NL32 count head, then the text decoder's;
// the buffer holds its largest value.
template <class Values>
class CRleTextFieldCoderT final : public CPackedRecordCoder {
public:
    CRleTextFieldCoderT() : CPackedRecordCoder(m_values, RecordBuffer::Bytes, 0) { SetCountsReadLater(); }

protected:
    void AllocBuffer() override {
        m_maxBytes = m_values.GetMaxValueBytes();
        CPackedRecordCoder::AllocBuffer();
    }

private:
    Values m_values;
};
using CRleWordFieldCoder = CRleTextFieldCoderT<CMappedFieldCoderB>;
using CRleSymbolFieldCoder = CRleTextFieldCoderT<CSymbolFieldCoder>;
using CRleFreqWordFieldCoder = CRleTextFieldCoderT<CFreqWordFieldCoder>;

// Fixed point over an integer decoder (CDeltaFieldCoder for code 4,
// CPackedFieldCoder for Fix). Values are doubles; a k outside 32 bits of
// rounding raises the archive exception.
template <class IntCoder>
class CFixFieldCoderT final : public CFieldCoder {
public:
    void SetStream(CBitStream* stream) override {
        m_values.SetStream(stream);
        CFieldCoder::SetStream(stream);
    }
    void Begin() override;
    void Read(CCodedValue& value) override;
    void Skip() override;
    bool End() override;
    const CFixCoderParams& Params() const { return m_params; }

private:
    double Next();

    IntCoder m_values;
    CFixCoderParams m_params;
    double m_small = 1, m_large = 1, m_running = 0;
    bool m_begun = false;
};
using CFixFieldCoderV1 = CFixFieldCoderT<CDeltaFieldCoder>;
using CFixFieldCoder = CFixFieldCoderT<CPackedFieldCoder>;

// Address ranges: four 32-bit integers per record.
template <class IntCoder>
class CRangeFieldCoderT final : public CFieldCoder {
public:
    void SetStream(CBitStream* stream) override {
        m_steps.SetStream(stream);
        m_counts.SetStream(stream);
        CFieldCoder::SetStream(stream);
    }
    void Begin() override;
    void Read(CCodedValue& value) override;
    void Skip() override;
    bool End() override;

private:
    void Next(std::int32_t out[4]);

public:
    std::uint32_t GetMaxValueBytes() const override { return 16; }

private:
    std::int32_t Step();

    IntCoder m_steps, m_counts;
    CRangeCoderParams m_params;
    std::uint32_t m_run = 0;
    std::int32_t m_last1 = 0, m_last2 = 0;
    bool m_begun = false;
};
using CRangeFieldCoderV1 = CRangeFieldCoderT<CDeltaFieldCoder>;
using CRangeFieldCoder = CRangeFieldCoderT<CPackedFieldCoder>;

// Pairs of integers from a run-length integer column.
template <class RunCoder>
class CZipFieldCoderT final : public CFieldCoder {
public:
    void SetStream(CBitStream* stream) override {
        m_runs.SetStream(stream);
        CFieldCoder::SetStream(stream);
    }
    void Begin() override { m_runs.Begin(); }
    void Read(CCodedValue& value) override;
    void Skip() override {
        m_runs.Skip();
        m_runs.Skip();
    }
    bool End() override { return m_runs.End(); }

private:
    RunCoder m_runs;
};
using CZipFieldCoderV1 = CZipFieldCoderT<CRecordPairCoder>;
using CZipFieldCoder = CZipFieldCoderT<CRleNL32FieldCoder>;

}  // namespace netcoders
