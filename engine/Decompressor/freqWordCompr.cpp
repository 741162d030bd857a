// Decoder of the kinds FreqWord and RleFreqWord (layout:
// Compressor/freqWordCompr.h). Output: the text block of TextBlock.h; the
// rows of a run share one text.
#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/TextBlock.h"
#include "engine/Decompressor/bitCompr.h"
#include "engine/Decompressor/hufftree.h"
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Decompressor\\FreqWord";

[[noreturn]] void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }

// The first as bytes of each of n atoms (as 1, 2 or 4), one after another;
// returns the end. Fixed-size copies per atom size.
template <std::size_t As>
BYTE* CopyAtomsOf(BYTE* text, const std::uint32_t* atoms, std::uint32_t n) {
    for (std::uint32_t a = 0; a < n; ++a, text += As) std::memcpy(text, atoms + a, As);
    return text;
}
inline BYTE* CopyAtoms(BYTE* text, const std::uint32_t* atoms, std::uint32_t n, std::size_t as) {
    if (as == 2) return CopyAtomsOf<2>(text, atoms, n);
    if (as == 1) return CopyAtomsOf<1>(text, atoms, n);
    return CopyAtomsOf<4>(text, atoms, n);
}

class CFreqWordDecoder final : public CColumnDecoder {
public:
    explicit CFreqWordDecoder(bool rle) : m_rle(rle) {}

    bool LenientEnd() const override { return m_unary; }

    // Reads the head and builds all that Decode needs: the code table, the alphabet as one flat
    // list of atoms, and the leaf numbers of the terminator and the V2 null. The fields depend on
    // each other, so their order is fixed.
    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        const std::int32_t rows = d.Rows(kTextStride);
        m_unary = false;
        if (m_rle) m_repeats.ReadHeader(r, v9, false);
        const bool flag = r.ReadBit() != 0;
        // The same bit has two meanings: in V2 it selects unary repeat counts, in V9 it announces
        // a null reader.
        m_unary = !v9 && flag;
        m_nulls = v9 && flag;
        m_atomSize = ReadAtomSize(r, kFile);
        // In V9 this is the number of atoms for the whole column, which Decode counts down; in V2
        // it limits each single value.
        m_lengthField = r.ReadVar5();
        bool v2Nulls = false;
        std::uint32_t nullAtom = 0;
        m_sepMode = false;
        m_sepAtom = 0;
        if (!v9) {
            v2Nulls = r.ReadBit() != 0;
            if (v2Nulls) nullAtom = r.ReadVar5();
            m_sepMode = r.ReadBit() != 0;
            if (m_sepMode) m_sepAtom = r.ReadVar5();
        }
        if (m_nulls) m_nullReader.ReadHeader(r);
        m_emptyOnly = false;
        // The leaf count; in V2 a count of 1 alone says that every value is
        // empty, and no further head field follows.
        m_tree.count = r.ReadVar5();
        if (m_tree.count > 0x7FFF) Raise(__LINE__, "long huffman tree");
        // A V9 tree with one leaf still has its width and body; only V2 stops after the count.
        if (m_tree.count > 0 && !(m_tree.count == 1 && !v9)) {
            m_tree.width = r.ReadVar5();
            if (m_tree.width == 0 || m_tree.width > 32) Raise(__LINE__, "bad huffman leaf width");
        }
        if (m_tree.count == 0) {
            AllNullText(d, rows, kFile);
            return;
        }
        if (!v9 && m_tree.count == 1) {
            // Every value is empty; no further head fields.
            m_emptyOnly = true;
            return;
        }
        ReadTreeBody(r, m_tree, v9);
        // The alphabet: atoms, then words spelled with the tree's codes.
        const std::uint32_t size = r.ReadVar5();
        // Each leaf names an alphabet entry, so the alphabet cannot be smaller than the tree.
        if (size < m_tree.count) Raise(__LINE__, "symTableSize differs from huffLeafsCount");
        // Every entry takes at least one bit.
        if (size > r.Remaining()) CBitReader::Fail(__LINE__);
        if (r.ReadVar5() != m_atomSize) Raise(__LINE__, "different atomSizes in header and table");
        const std::uint64_t tableAtoms = r.ReadVar5();
        if (tableAtoms > r.Remaining()) CBitReader::Fail(__LINE__);
        for (std::uint32_t v : m_tree.leaves)
            if (v >= size) Raise(__LINE__, "bad alphabet index in huffman tree");
        // A single leaf has a code of no bits, so no table is built and LeafEntry answers without
        // one.
        if (m_tree.count > 1) BuildLeafTable(m_tree, m_leafIndex, m_huffman);
        m_entryStart.assign(size + 1, 0);
        m_entryAtoms.clear();
        m_termEntry = -1;
        m_longest = 1;
        std::uint64_t len = 0;
        for (std::uint32_t e = 0; e < size; ++e) {
            // Lengths are stored as increases: a 0 bit keeps the last length, a 1 bit adds 1 plus
            // a unary number. Lengths 1, 1, 3 are read as 1 + 0, a 0 bit, then 1 + 1. They never
            // shrink, so the one-atom entries come first.
            if (r.ReadBit()) len += 1 + r.ReadUnary();
            // The first entry must carry an increase, or its length would be 0. The sum of all
            // lengths may not pass the announced number of atoms.
            if (len == 0 || m_entryAtoms.size() + len > tableAtoms) Raise(__LINE__, "bad length in FreqWord table");
            if (len == 1) {
                const auto a = static_cast<std::uint32_t>(r.ReadBits64(8 * m_atomSize));
                // The first entry with a zero atom is the terminator; it is noted before the atom
                // may be replaced below.
                if (a == 0 && m_termEntry < 0) m_termEntry = e;
                // In separator mode the terminator entry holds the separator atom, so Decode can
                // copy it like any other entry.
                m_entryAtoms.push_back(a == 0 && m_sepMode ? m_sepAtom : a);
            } else {
                for (std::uint64_t k = 0; k < len; ++k) {
                    const std::uint32_t e2 = LeafEntry(r, m_tree.count == 1 ? 0 : m_huffman.Lookup(r.Peek64()));
                    // A word may only use earlier entries of one atom. The test e2 >= e must come
                    // first, because m_entryStart is filled only up to index e.
                    if (e2 >= e || m_entryStart[e2 + 1] - m_entryStart[e2] != 1) Raise(__LINE__, "bad spelled word in FreqWord table");
                    m_entryAtoms.push_back(m_entryAtoms[m_entryStart[e2]]);
                }
                // LeafEntry skips codes without a check, so the position is checked once after
                // each word.
                r.Check();
            }
            // Entry e owns the atoms from m_entryStart[e] up to, but not including, m_entryStart[e
            // + 1].
            m_entryStart[e + 1] = static_cast<std::uint32_t>(m_entryAtoms.size());
            m_longest = std::max<std::uint64_t>(m_longest, len);
        }
        // Terminator and null leaves.
        m_termLeaf = -1;
        m_nullLeaf = -1;
        std::int64_t nullEntry = -1;
        // Only V2 looks for a null entry: the first one that consists of just the null atom. Atom
        // 0 is left out.
        for (std::uint32_t e = 0; e < size && v2Nulls && nullEntry < 0; ++e)
            if (m_entryStart[e + 1] - m_entryStart[e] == 1 && m_entryAtoms[m_entryStart[e]] == nullAtom && nullAtom != 0) nullEntry = e;
        // The code table gives leaf numbers, not alphabet indexes, so both special entries are
        // translated once here and Decode compares leaf numbers directly.
        for (std::uint32_t k = 0; k < m_tree.count; ++k) {
            const std::uint32_t e = m_tree.leaves[k];
            if (static_cast<std::int64_t>(e) == m_termEntry && m_termLeaf < 0) m_termLeaf = k;
            if (static_cast<std::int64_t>(e) == nullEntry && m_nullLeaf < 0) m_nullLeaf = k;
        }
        // Without a terminator leaf no value could end in Decode.
        if (m_termLeaf < 0) Raise(__LINE__, "no terminator in FreqWord decompressor");
        if (v9) d.Output()->textSize = static_cast<std::int32_t>(m_lengthField);
    }

    void Decode(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        const auto as = static_cast<std::size_t>(m_atomSize);
        const std::int32_t coded = m_scratch.Begin(d, m_nulls ? &m_nullReader : nullptr);
        m_repeats.ResetPrevious();
        // Setup demands a terminator leaf, so the only leaf of a one-leaf V9 tree is the
        // terminator and every value is empty.
        const bool empty = m_emptyOnly || m_tree.count == 1;
        if (empty && coded > 0) {
            m_scratch.SetAllEmpty(as);
            // With unary repeats one bit per coded row is still passed over, although no text code
            // is read.
            if (m_unary) r.Skip(static_cast<std::uint64_t>(coded));
        }
        const unsigned maxBits = m_tree.count > 1 ? m_huffman.MaxDepth() : 0;
        // Locals for the code loop: the text stores below may alias members.
        const std::uint8_t* const data = r.Data();
        const std::uint32_t* const leaves = m_tree.leaves.data();
        const std::uint32_t* const entryStart = m_entryStart.data();
        const std::uint32_t* const entryAtoms = m_entryAtoms.data();
        const std::int64_t termLeaf = m_termLeaf, nullLeaf = m_nullLeaf;
        const bool sepMode = m_sepMode;
        std::uint64_t atomsLeft = m_lengthField;
        // Starts at coded when all values are empty, which skips the loop. There is no step here,
        // since Repeat supplies the next row.
        for (std::int32_t i = empty ? coded : 0; i < coded;) {
            // Every code takes a bit and yields at most the longest entry.
            const std::uint64_t maxAtoms = std::min<std::uint64_t>(v9 ? atomsLeft : m_lengthField, (r.Remaining() + 1) * m_longest);
            BYTE* const start = m_scratch.Reserve(static_cast<std::size_t>(maxAtoms + 1) * as);
            BYTE* text = start;
            std::uint64_t atoms = 0;
            std::uint32_t codes = 0;
            bool firstIsNull = false;
            bool pendingTerm = false;
            for (bool done = false; !done;) {
                std::uint64_t safe = std::max<std::uint64_t>(1, r.SafeSteps(maxBits));
                std::uint64_t pos = r.Position();
                for (; safe && !done; --safe) {
                    const std::uint32_t e = m_huffman.Lookup(decore::bits::Peek64(data, pos));
                    // The low 8 bits of a table entry are the code length, the rest is the leaf
                    // number: 0x503 is leaf 5 with a code of 3 bits.
                    pos += e & 0xFFu;
                    const std::uint32_t k = e >> 8;
                    ++codes;
                    if (static_cast<std::int64_t>(k) == termLeaf) {
                        // Separator mode: one terminator is the separator, two end
                        // the value; a value that starts with one is empty.
                        if (!sepMode || codes == 1 || pendingTerm) {
                            // The first of the two terminators was already copied as a separator
                            // and is taken back. The codes A, T, B, T, T copy A, separator, B,
                            // separator; the last T removes one atom and leaves A, separator, B.
                            if (pendingTerm) {
                                --atoms;
                                text -= as;
                            }
                            done = true;
                            break;
                        }
                        pendingTerm = true;
                    } else {
                        pendingTerm = false;
                    }
                    if (codes == 1) firstIsNull = static_cast<std::int64_t>(k) == nullLeaf;
                    const std::uint32_t entry = leaves[k];
                    const std::uint32_t from = entryStart[entry], to = entryStart[entry + 1];
                    // Tested before the copy, so the text stays within the reserved space.
                    if (atoms + (to - from) > maxAtoms) Raise(__LINE__, "FreqWord value longer than the header allows");
                    text = CopyAtoms(text, entryAtoms + from, to - from, as);
                    atoms += to - from;
                }
                r.SetPositionUnchecked(pos);
                r.Check();
            }
            // Only V9 shares one budget among all values; V2 applies the full limit to each value
            // again.
            if (v9) atomsLeft -= atoms;
            // A V2 null is the null atom standing alone: one code for it plus one terminator, or
            // two in separator mode. A longer text that merely starts with the null atom has more
            // codes and stays a text.
            m_scratch.EndValue(i, start, text, as, firstIsNull && atoms == 1 && codes == (m_sepMode ? 3u : 2u));
            i = m_scratch.Repeat(i, ReadRepeatCount(r, i + 1 < coded, m_unary, m_rle ? &m_repeats : nullptr));
        }
        m_scratch.Finish(d, kFile);
    }

private:
    // The alphabet entry of a looked-up leaf (skipping its code).
    std::uint32_t LeafEntry(CBitReader& r, std::uint32_t e) {
        // The code of a single leaf has no bits, so nothing is skipped.
        if (m_tree.count == 1) return m_tree.leaves[0];
        r.SkipUnchecked(e & 0xFFu);
        return m_tree.leaves[e >> 8];
    }

    bool m_rle;
    bool m_unary = false;
    bool m_nulls = false;
    bool m_sepMode = false;
    bool m_emptyOnly = false;
    std::int64_t m_termEntry = -1;
    std::uint32_t m_sepAtom = 0;
    std::uint32_t m_atomSize = 2;
    std::uint64_t m_lengthField = 0;
    std::uint64_t m_longest = 1;  // atoms of the longest alphabet entry
    CTextScratch m_scratch;
    CRefDecompressor m_repeats;
    CBitDecompressor m_nullReader;
    CStoredTree m_tree;
    CHuffmanTable m_huffman;
    std::vector<std::uint32_t> m_leafIndex;
    std::vector<std::uint32_t> m_entryStart;
    std::vector<std::uint32_t> m_entryAtoms;
    // Leaf numbers within the tree, unlike m_termEntry, which is an index into the alphabet; -1
    // means there is none.
    std::int64_t m_termLeaf = -1;
    std::int64_t m_nullLeaf = -1;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateFreqWordDecoder(CdfKind kind, bool) {
    return std::make_unique<CFreqWordDecoder>(kind == CdfKind::RleFreqWord);
}

}  // namespace kvodb_utils
