// Decoder of the kinds Word and RleWord (layout: Compressor/wordCompr.h).
// Output: the text block of TextBlock.h; the rows of a word share its text.
#include <algorithm>
#include <cstring>

#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/TextBlock.h"
#include "engine/Decompressor/hufftree.h"
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Decompressor\\Word";

[[noreturn]] void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }

// Setup parses the stream up to the first row code and Decode then reads the rows, so Setup has to
// run first. Between them the members hold the tree, the lookup table and the word text. Decode
// copies that text once behind the records, and rows with the same word point at the same bytes.
class CWordDecoder final : public CColumnDecoder {
public:
    explicit CWordDecoder(bool rle) : m_rle(rle) {}

    bool LenientEnd() const override { return m_unary; }

    void Setup(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        const std::int32_t rows = d.Rows(kTextStride);
        if (m_rle) m_repeats.ReadHeader(r, v9, false);
        const bool flag = r.ReadBit() != 0;
        // The flag bit has two meanings: in V9 it announces a null position that follows at once,
        // before V9 it selects the repeat-count form that Decode passes to ReadRepeatCount.
        m_unary = !v9 && flag;
        bool nulls = false;
        std::int64_t nullPos = -1;
        if (v9 && flag) {
            nulls = true;
            nullPos = r.ReadVar5();
        }
        m_atomSize = ReadAtomSize(r, kFile);
        m_totalAtoms = r.ReadVar5();
        std::uint32_t nullAtom = 0;
        bool v2Nulls = false;
        if (!v9) {
            v2Nulls = r.ReadBit() != 0;
            if (v2Nulls) nullAtom = r.ReadVar5();
        }
        ReadTextTreeHead(r, m_tree, kFile);
        // Without leaves there is no word a row could point at, so the rows are null and no tree
        // body or word table is read.
        if (m_tree.count == 0) {
            AllNullText(d, rows, kFile);
            return;
        }
        ReadTreeBody(r, m_tree, v9);
        if (nulls && m_tree.count == 1 && nullPos == 0) {
            AllNullText(d, rows, kFile);
            return;
        }
        // The word table.
        const std::uint32_t size = r.ReadVar5();
        if (size != m_tree.count) Raise(__LINE__, "symTableSize differs from huffLeafsCount");
        if (r.ReadVar5() != m_atomSize) Raise(__LINE__, "different atomSizes in header and table");
        const std::uint64_t tableAtoms = r.ReadVar5();
        // Each atom takes m_atomSize bytes of the stream, so a count that the remaining bytes
        // cannot hold is refused before it sizes the buffer.
        if (tableAtoms * m_atomSize > r.Remaining() / 8) CBitReader::Fail(__LINE__);
        // One extra atom per word is its terminator. The zero fill writes it and the loop below
        // only steps over it: words of 3 and 5 atoms at size 2 take 16 + 4 = 20 bytes.
        m_text.assign(static_cast<std::size_t>(tableAtoms * m_atomSize + std::uint64_t{size} * m_atomSize), 0);
        m_entryOffset.resize(size);
        m_entryAtoms.resize(size);
        std::uint64_t prev = 0, used = 0, at = 0;
        for (std::uint32_t k = 0; k < size; ++k) {
            const bool shorter = r.ReadBit() != 0;
            const std::uint64_t diff = r.ReadVar5();
            // A length is stored as its difference from the previous one: after 5, the shorter bit
            // with 2 gives 3. Testing diff against prev first keeps the unsigned subtraction from
            // wrapping.
            if (shorter ? diff > prev : prev + diff > tableAtoms - used) Raise(__LINE__, "bad length in word table");
            const std::uint64_t atoms = shorter ? prev - diff : prev + diff;
            // Still needed for the shorter case, where prev - diff can exceed the atoms left.
            if (atoms > tableAtoms - used) Raise(__LINE__, "bad length in word table");
            m_entryOffset[k] = static_cast<std::uint32_t>(at);
            m_entryAtoms[k] = static_cast<std::uint32_t>(atoms);
            std::uint64_t bytes = atoms * m_atomSize;
            std::uint8_t* dst = m_text.data() + at;
            for (; bytes >= 4; bytes -= 4, dst += 4) {
                const std::uint32_t w = r.ReadBits(32);
                // Copied with memcpy because dst is only known to lie on a multiple of the atom
                // size.
                std::memcpy(dst, &w, 4);
            }
            for (; bytes; --bytes) *dst++ = static_cast<std::uint8_t>(r.ReadBits(8));
            at += (atoms + 1) * m_atomSize;  // and the closing zero atom
            used += atoms;
            prev = atoms;
        }
        m_textBytes = at;
        // Null leaf: V9 the head's position; V2 the leaf of the {nullAtom} word.
        m_nullLeaf = -1;
        // Leaves serve as subscripts into the entry arrays here and in Decode without another
        // test, so each is checked once.
        for (std::uint32_t k = 0; k < m_tree.count; ++k)
            if (m_tree.leaves[k] >= size) Raise(__LINE__, "bad word index in huffman tree");
        if (nulls) {
            if (nullPos >= m_tree.count) Raise(__LINE__, "bad null entry position");
            m_nullLeaf = nullPos;
        } else if (v2Nulls) {
            // The null leaf is the first one whose word is exactly the one atom nullAtom.
            // Presetting a to 0 clears the bytes that a narrower atom does not fill; without a
            // match m_nullLeaf stays -1.
            for (std::uint32_t k = 0; k < m_tree.count && m_nullLeaf < 0; ++k) {
                const std::uint32_t e = m_tree.leaves[k];
                if (m_entryAtoms[e] != 1) continue;
                std::uint32_t a = 0;
                std::memcpy(&a, m_text.data() + m_entryOffset[e], m_atomSize);
                if (a == nullAtom) m_nullLeaf = k;
            }
        }
        if (m_tree.count == 1 && m_nullLeaf == 0) {
            AllNullText(d, rows, kFile);
            return;
        }
        // A single leaf needs no table, since Decode handles that case without a lookup.
        if (m_tree.count > 1) BuildLeafTable(m_tree, m_leafIndex, m_table);
        if (v9) d.Output()->textSize = static_cast<std::int32_t>(m_totalAtoms);
    }

    void Decode(CDecompressor& d) override {
        CBitReader& r = d.Reader();
        const bool v9 = d.IsV9();
        const std::int32_t rows = d.Rows(kTextStride);
        // PrepareTextBlock is given the size of the table's text instead, so in V9 the total
        // stored by Setup is kept here and put back after the call.
        const std::int32_t textSize = d.Output()->textSize;
        BYTE* records = PrepareTextBlock(d, rows, m_textBytes, kFile);
        if (v9) d.Output()->textSize = textSize;
        if (rows == 0) return;
        BYTE* text = records + std::size_t(rows) * kTextStride;
        if (m_textBytes) std::memcpy(text, m_text.data(), static_cast<std::size_t>(m_textBytes));
        // With one leaf the rows have no codes and share one word. In the m_unary form there is
        // still one bit per row, which is skipped to leave the reader behind the column.
        if (m_tree.count == 1) {
            const std::uint32_t e = m_tree.leaves[0];
            for (std::int32_t i = 0; i < rows; ++i)
                SetRecord(records, i, static_cast<std::int32_t>((m_entryAtoms[e] + 1) * m_atomSize), text + m_entryOffset[e]);
            if (m_unary) r.Skip(static_cast<std::uint64_t>(rows));
            return;
        }
        m_repeats.ResetPrevious();
        for (std::int32_t i = 0; i < rows;) {
            // The entry packs the code length into the low 8 bits and the leaf index above them:
            // 0x0305 consumes 5 bits and means leaf 3.
            const std::uint32_t leaf = m_table.Lookup(r.Peek64());
            r.SkipUnchecked(leaf & 0xFFu);
            const std::uint32_t k = leaf >> 8;
            const std::uint32_t e = m_tree.leaves[k];
            const bool isNull = static_cast<std::int64_t>(k) == m_nullLeaf;
            // The length counts the closing zero atom, so 3 atoms of 2 bytes give 8; a null row
            // gets length 0 and no pointer.
            const std::int32_t len = isNull ? 0 : static_cast<std::int32_t>((m_entryAtoms[e] + 1) * m_atomSize);
            const BYTE* p = isNull ? nullptr : text + m_entryOffset[e];
            SetRecord(records, i, len, p);
            // A repeat count follows each code. If row 4 has a run ending at row 6, rows 5 and 6
            // get the same record and the next code belongs to row 7.
            const std::uint64_t repeats = ReadRepeatCount(r, i + 1 < rows, m_unary, m_rle ? &m_repeats : nullptr);
            const std::int32_t last = RunEnd(i, repeats, rows);
            for (std::int32_t j = i + 1; j <= last; ++j) SetRecord(records, j, len, p);
            i = last + 1;
        }
        FlagNullRows(d.Output(), records, rows);
    }

private:
    bool m_rle;
    bool m_unary = false;
    std::uint32_t m_atomSize = 2;
    std::uint64_t m_totalAtoms = 0;
    CRefDecompressor m_repeats;
    CStoredTree m_tree;
    CHuffmanTable m_table;
    std::vector<std::uint32_t> m_leafIndex;
    std::vector<std::uint8_t> m_text;
    // Byte offsets into m_text, which Decode adds to the start of the copied text.
    std::vector<std::uint32_t> m_entryOffset;
    // Lengths in atoms, without the closing zero atom.
    std::vector<std::uint32_t> m_entryAtoms;
    // Bytes of m_text in use; less than its size when the word lengths add up to fewer atoms than
    // the table announced.
    std::uint64_t m_textBytes = 0;
    // Position in m_tree.leaves, not a word index; -1 matches no leaf.
    std::int64_t m_nullLeaf = -1;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateWordDecoder(CdfKind kind, bool) { return std::make_unique<CWordDecoder>(kind == CdfKind::RleWord); }

}  // namespace kvodb_utils
