// Decoder of the kinds Symbol, RleSymbol and SepSymbol (layout:
// Compressor/symbolCompr.h). Output: the text block of TextBlock.h; the rows
// of a run share one text.
#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/TextBlock.h"
#include "engine/Decompressor/bitCompr.h"
#include "engine/Decompressor/hufftree.h"
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Decompressor\\Symbol";

[[noreturn]] void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }

// Decodes texts made of Huffman-coded atoms, where a terminator leaf closes each text. Setup reads
// the headers, maps tree leaves to atoms and finds the terminator; Decode relies on those tables
// and collects the texts in m_scratch, whose Finish completes the block. With m_rle the run counts
// come from m_repeats; with m_sep the values are byte-aligned, have stored offsets and form no
// runs.
class CSymbolDecoder final : public CColumnDecoder {
public:
    explicit CSymbolDecoder(CdfKind kind) : m_rle(kind == CdfKind::RleSymbol), m_sep(kind == CdfKind::SepSymbol) {}

    bool LenientEnd() const override { return m_unary; }

    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        const std::int32_t rows = d.Rows(kTextStride);
        m_unary = false;
        if (m_sep) {
            r.AlignByte();
            const std::uint32_t count = r.ReadBits(32);
            if (count != static_cast<std::uint32_t>(rows)) Raise(__LINE__, "value count differs from the row count");
            // Widened to 64 bits so the product cannot wrap, and tested before the resize so that
            // a count the column cannot hold sizes no vector.
            if (std::uint64_t{count} * 32 > r.Remaining()) CBitReader::Fail(__LINE__);
            m_offsets.resize(count);
            for (std::uint32_t k = 0; k < count; ++k) m_offsets[k] = r.ReadBits(32);
        }
        if (m_rle) m_repeats.ReadHeader(r, v9, false);
        const bool flag = r.ReadBit() != 0;
        if (m_sep && flag && !v9) Raise(__LINE__, "repBit in sepSymbol decompressor is not supported");
        // One bit with two meanings: in V2 it turns on unary repeat counts, in V9 it announces the
        // null bits that m_nullReader reads.
        m_unary = !v9 && flag;
        m_nulls = v9 && flag;
        m_atomSize = ReadAtomSize(r, kFile);
        m_lengthField = r.ReadVar5();
        bool v2Nulls = false;
        std::uint32_t nullAtom = 0;
        if (!v9) {
            v2Nulls = r.ReadBit() != 0;
            if (v2Nulls) nullAtom = r.ReadVar5();
        }
        if (m_nulls) m_nullReader.ReadHeader(r);
        ReadTextTreeHead(r, m_tree, kFile);
        if (m_tree.count == 0) {
            AllNullText(d, rows, kFile);
            return;
        }
        if (v9 && m_tree.width != 8 * m_atomSize) Raise(__LINE__, "bad symbol width");
        ReadTreeBody(r, m_tree, v9);
        // Leaf atoms: V9 the leaf values; V2 through the symbol table.
        m_leafAtom.assign(m_tree.leaves.begin(), m_tree.leaves.end());
        if (!v9) {
            const std::uint32_t size = r.ReadVar5();
            if (size < m_tree.count) Raise(__LINE__, "symTableSize differs from huffLeafsCount");
            if (r.ReadVar5() != m_atomSize) Raise(__LINE__, "different atomSizes in header and table");
            r.ReadVar5();  // atoms of the table
            // With 2-byte atoms an entry counts as 7 + 16 = 23 bits; a size the rest of the column
            // cannot hold fails before m_table grows.
            if (std::uint64_t{size} * (7 + 8 * m_atomSize) > r.Remaining()) CBitReader::Fail(__LINE__);
            m_table.resize(size);
            for (std::uint32_t k = 0; k < size; ++k) {
                if (r.ReadBit()) Raise(__LINE__, "changeble sym_length in Symbol decompressor");
                const std::uint32_t len = r.ReadVar5();
                if (len != (k == 0 ? 1u : 0u)) Raise(__LINE__, "bad length in sym decompressor");
                m_table[k] = static_cast<std::uint32_t>(r.ReadBits64(8 * m_atomSize));
            }
            // V2 leaves hold indexes into m_table. They are replaced by the atoms in place, so
            // Decode can treat both versions alike.
            for (std::uint32_t& a : m_leafAtom) {
                if (a >= size) Raise(__LINE__, "bad symbol index in huffman tree");
                a = m_table[a];
            }
        }
        m_termLeaf = -1;
        m_nullLeaf = -1;
        for (std::uint32_t k = 0; k < m_tree.count; ++k) {
            if (m_leafAtom[k] == 0 && m_termLeaf < 0) m_termLeaf = k;
            // Atom 0 is the terminator, so a null atom of 0 gets no leaf. The -1 left in that case
            // equals no leaf index in Decode.
            if (v2Nulls && m_leafAtom[k] == nullAtom && m_nullLeaf < 0 && nullAtom != 0) m_nullLeaf = k;
        }
        if (m_termLeaf < 0) Raise(__LINE__, "no terminator in Symbol decompressor");
        // A single leaf has no code bits, so the table is built from two leaves up, and Decode
        // tests the same count before using it.
        if (m_tree.count > 1) BuildLeafTable(m_tree, m_leafIndex, m_huffman);
        if (v9) d.Output()->textSize = static_cast<std::int32_t>(m_lengthField);
    }

    void Decode(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        const auto as = static_cast<std::size_t>(m_atomSize);
        const std::int32_t coded = m_scratch.Begin(d, m_nulls ? &m_nullReader : nullptr);
        m_repeats.ResetPrevious();
        if (m_tree.count == 1 && coded > 0) {
            // A lone terminator leaf: every value is empty and has no value
            // bits; with unary repeats one bit per row is skipped.
            m_scratch.SetAllEmpty(as);
            if (m_unary) r.Skip(static_cast<std::uint64_t>(coded));
        }
        const unsigned maxBits = m_tree.count > 1 ? m_huffman.MaxDepth() : 0;
        // V2 values hold at most the head's maximum; V9 values share its total.
        std::uint64_t atomsLeft = m_lengthField;
        // With a lone leaf i starts at coded, so the loop is passed over and Finish still runs.
        for (std::int32_t i = m_tree.count > 1 ? 0 : coded; i < coded;) {
            if (m_sep) {
                r.AlignByte();
                // The offsets are byte positions used as a cross-check; the values are read in
                // sequence either way.
                if (r.Position() / 8 != m_offsets[std::size_t(i)]) Raise(__LINE__, "corrupted symbol offsets");
            }
            // Every code takes a bit: the value is bounded by the bits left.
            const std::uint64_t maxAtoms = std::min<std::uint64_t>(v9 ? atomsLeft : m_lengthField, r.Remaining() + 1);
            // If the header allows 1,000,000 atoms but 800 bits are left, maxAtoms is 801 and room
            // for 802 is reserved, so a large header number alone cannot force a huge buffer.
            BYTE* const start = m_scratch.Reserve(static_cast<std::size_t>(maxAtoms + 1) * as);
            BYTE* text = start;
            std::uint64_t atoms = 0;
            bool firstIsNull = false;
            for (;;) {
                // A text may outlast one batch of codes. A batch has at least one code and ends in
                // Check, so near the column's end the codes are tested one by one.
                std::uint64_t safe = std::max<std::uint64_t>(1, r.SafeSteps(maxBits));
                for (; safe; --safe) {
                    // The low byte of an entry is the code length and the rest the leaf index:
                    // 0x305 is leaf 3 with a 5-bit code.
                    const std::uint32_t e = m_huffman.Lookup(r.Peek64());
                    r.SkipUnchecked(e & 0xFFu);
                    const std::uint32_t k = e >> 8;
                    if (static_cast<std::int64_t>(k) == m_termLeaf) break;
                    if (atoms == 0) firstIsNull = static_cast<std::int64_t>(k) == m_nullLeaf;
                    // Tested before the copy, which keeps the writes inside the reserved buffer.
                    if (++atoms > maxAtoms) Raise(__LINE__, "symbol value longer than the header allows");
                    const std::uint32_t a = m_leafAtom[k];
                    std::memcpy(text, &a, as);
                    text += as;
                }
                r.Check();
                // The terminator's break skips the decrement, so safe is still above 0 when the
                // text is complete; at 0 the batch ran out and the text goes on.
                if (safe) break;
            }
            if (v9) atomsLeft -= atoms;
            // A V2 null is a text of exactly the null atom: with null atom 1, the text 1 is null
            // and the text 1, 5 is not.
            m_scratch.EndValue(i, start, text, as, firstIsNull && atoms == 1);
            // The condition is false for the last coded value, which has nothing left to repeat
            // into, and for m_sep, whose values are stored singly.
            i = m_scratch.Repeat(i, ReadRepeatCount(r, !m_sep && i + 1 < coded, m_unary, m_rle ? &m_repeats : nullptr));
        }
        m_scratch.Finish(d, kFile);
    }

private:
    bool m_rle;
    bool m_sep;
    bool m_unary = false;
    bool m_nulls = false;
    std::uint32_t m_atomSize = 2;
    // Counted in atoms without terminators, since the terminator leaves the loop before atoms is
    // raised.
    std::uint64_t m_lengthField = 0;
    CTextScratch m_scratch;
    std::vector<std::uint32_t> m_offsets;
    CRefDecompressor m_repeats;
    CBitDecompressor m_nullReader;
    CStoredTree m_tree;
    CHuffmanTable m_huffman;
    std::vector<std::uint32_t> m_leafIndex;
    std::vector<std::uint32_t> m_leafAtom;
    std::vector<std::uint32_t> m_table;
    std::int64_t m_termLeaf = -1;
    std::int64_t m_nullLeaf = -1;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateSymbolDecoder(CdfKind kind, bool) { return std::make_unique<CSymbolDecoder>(kind); }

}  // namespace kvodb_utils
