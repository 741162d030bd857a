// Shared pieces of the text decoders (Word, Symbol and frequent-word kinds):
// the head fields they read alike and the text block they fill.
//
// Text block: value kind 7, stride 16, one CDecodedBytesRecord per row
// {length in bytes counting the closing zero atom, first atom}, the texts
// behind the records in the same value block. A null row has length 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Decompressor/ValueDecoders.h"
#include "engine/Decompressor/bitCompr.h"
#include "engine/Decompressor/hufftree.h"
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

constexpr std::int32_t kTextKind = 7;
constexpr std::int32_t kTextStride = sizeof(CDecodedBytesRecord);

// Reads Var5 atomSize and refuses anything but 1, 2 and 4.
inline std::uint32_t ReadAtomSize(CBitReader& r, const char* file) {
    const std::uint32_t a = r.ReadVar5();
    if (a != 1 && a != 2 && a != 4) decore::ThrowMessage(decore::SourcePosition(file, __LINE__), "bad atomSize");
    return a;
}

// Leaf count and, unless it is 0, the width of a stored tree: the text
// decoders read an empty tree as the count alone.
inline void ReadTextTreeHead(CBitReader& r, CStoredTree& t, const char* file) {
    t.count = r.ReadVar5();
    t.width = 0;
    if (t.count == 0) return;
    if (t.count > 0x7FFF) decore::ThrowMessage(decore::SourcePosition(file, __LINE__), "long huffman tree");
    t.width = r.ReadVar5();
    if (t.width == 0 || t.width > 32) decore::ThrowMessage(decore::SourcePosition(file, __LINE__), "bad huffman leaf width");
}

// Sizes the output for rows records and textBytes bytes of text; returns the
// record area (the text area starts rows * kTextStride bytes later).
inline BYTE* PrepareTextBlock(CDecompressor& d, std::int32_t rows, std::uint64_t textBytes, const char* file) {
    d.PrepareValues(kTextKind, kTextStride, rows, 0);
    const std::uint64_t total = std::uint64_t(rows) * kTextStride + textBytes;
    if (total > 0x7FFFFFF0u) decore::ThrowMessage(decore::SourcePosition(file, __LINE__), "text block too large");
    CDecodedBlock* out = d.Output();
    out->values.Resize(static_cast<std::uint32_t>(total));
    if (total == 0) return nullptr;
    BYTE* p = out->values.GetWritableData();
    out->values.EndWrite();
    std::memset(p, 0, std::size_t(rows) * kTextStride);
    return p;
}

inline void SetRecord(BYTE* records, std::int32_t row, std::int32_t length, const BYTE* data) {
    const CDecodedBytesRecord rec{length, 0, data};
    std::memcpy(records + std::size_t(row) * kTextStride, &rec, sizeof rec);
}

// A head that marks the column without values to decode must lie inside
// the column: a truncated column must not pass for an all-null one.
inline void CheckHeadInside(CDecompressor& d) {
    if (d.Reader().Position() > 8 * std::uint64_t{d.Reader().Size()}) CBitReader::Fail(__LINE__);
}

// Marks every record null and the block all-null.
inline void AllNullText(CDecompressor& d, std::int32_t rows, const char* file) {
    CheckHeadInside(d);
    PrepareTextBlock(d, rows, 0, file);
    if (rows) d.Output()->flags = kBlockHasNulls | kBlockAllNull;
    d.SetNothingToDecode();
}

// Builds the decode table of a multi-leaf tree whose entries are the leaf
// numbers themselves.
inline void BuildLeafTable(const CStoredTree& t, std::vector<std::uint32_t>& leafIndex, CHuffmanTable& table) {
    leafIndex.resize(t.count);
    for (std::uint32_t k = 0; k < t.count; ++k) leafIndex[k] = k;
    table.Build(t, leafIndex.data());
}

// The repeat count after a run's value (none after the last coded row: more
// false): unary, or from the repeat coder when given; the position checked.
inline std::uint64_t ReadRepeatCount(CBitReader& r, bool more, bool unary, CRefDecompressor* coder) {
    std::uint64_t repeats = 0;
    if (more) {
        if (unary)
            repeats = r.ReadUnary();
        else if (coder)
            repeats = coder->Next(r);
    }
    r.Check();
    return repeats;
}

// The last row of a run that starts at row first, clipped to rows rows.
inline std::int32_t RunEnd(std::int32_t first, std::uint64_t repeats, std::int32_t rows) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(std::uint64_t(first) + repeats, std::uint64_t(rows - 1)));
}

// Flags bit 0 / bit 1 from the rows of length 0.
inline void FlagNullRows(CDecodedBlock* out, const BYTE* records, std::int32_t rows) {
    std::int32_t nulls = 0;
    for (std::int32_t i = 0; i < rows; ++i) {
        std::int32_t len;
        std::memcpy(&len, records + std::size_t(i) * kTextStride, 4);
        nulls += len == 0;
    }
    if (nulls) out->flags |= kBlockHasNulls;
    if (nulls && nulls == rows) out->flags |= kBlockAllNull;
}

// Rows decoded before the block is sized: records whose reserved field holds
// the text offset, and the texts. With V9 null rows (a null bit array) only
// the other rows are coded; Finish spreads them over the block's rows,
// copies records and texts into the block, turns the offsets into pointers
// and sets the null flags.
class CTextScratch {
public:
    // Starts a block of the output's rows; returns the coded rows.
    std::int32_t Begin(CDecompressor& d, CBitDecompressor* nullReader) {
        m_rows = d.Rows(kTextStride);
        m_textSize = d.Output()->textSize;
        m_records.assign(std::size_t(m_rows) * kTextStride, 0);
        m_used = 0;
        m_nullBytes = nullptr;
        m_nullRows = 0;
        m_spread = nullReader != nullptr;
        if (nullReader) {
            nullReader->Decode(d.Reader(), m_rows);
            m_nullBytes = nullReader->GetBuffer(&m_nullRows);
        }
        m_coded = m_rows - m_nullRows;
        return m_coded;
    }
    // Every coded row the empty text (one zero atom of as bytes).
    void SetAllEmpty(std::size_t as) {
        if (m_coded <= 0) return;
        std::memset(Reserve(as), 0, as);
        m_used = as;
        for (std::int32_t i = 0; i < m_coded; ++i) Set(i, static_cast<std::int32_t>(as), 0);
    }
    // Room for bytes more text; the text may move.
    BYTE* Reserve(std::size_t bytes) {
        if (m_text.size() < m_used + bytes) m_text.resize(std::max(2 * m_text.size(), m_used + bytes));
        return m_text.data() + m_used;
    }
    // Ends the value of row whose atoms were written from start (Reserve) to
    // end: a text gets its closing zero atom, a null row a null record.
    void EndValue(std::int32_t row, const BYTE* start, BYTE* end, std::size_t as, bool isNull) {
        m_lastLength = 0;
        m_lastOffset = m_used;
        if (!isNull) {
            std::memset(end, 0, as);
            m_lastLength = static_cast<std::int32_t>(end + as - start);
            m_used += static_cast<std::size_t>(m_lastLength);
        }
        Set(row, m_lastLength, m_lastOffset);
    }
    // The repeats rows after row (clipped to the coded rows) share the value
    // ended last; returns the next row to decode.
    std::int32_t Repeat(std::int32_t row, std::uint64_t repeats) {
        const std::int32_t last = RunEnd(row, repeats, m_coded);
        for (std::int32_t j = row + 1; j <= last; ++j) Set(j, m_lastLength, m_lastOffset);
        return last + 1;
    }
    void Finish(CDecompressor& d, const char* file) {
        const std::int32_t rows = m_rows;
        if (m_used > 0x7FFFFFF0u - std::size_t(rows) * kTextStride)
            decore::ThrowMessage(decore::SourcePosition(file, __LINE__), "text block too large");
        if (m_spread) {
            // The coded rows over all rows, from the last backwards.
            std::int64_t next = m_coded - 1;
            for (std::int32_t i = rows - 1; i >= 0; --i) {
                BYTE* slot = m_records.data() + std::size_t(i) * kTextStride;
                if (m_nullBytes[i] || next < 0) {
                    Set(i, 0, 0);
                } else {
                    std::memmove(slot, m_records.data() + std::size_t(next) * kTextStride, kTextStride);
                    --next;
                }
            }
        }
        CDecodedBlock* block = d.Output();
        BYTE* out = PrepareTextBlock(d, rows, m_used, file);
        if (out) {
            BYTE* t = out + std::size_t(rows) * kTextStride;
            if (m_used) std::memcpy(t, m_text.data(), m_used);
            for (std::int32_t i = 0; i < rows; ++i) {
                CDecodedBytesRecord rec;
                std::memcpy(&rec, m_records.data() + std::size_t(i) * kTextStride, sizeof rec);
                if (rec.length > 0) rec.data = t + rec.reserved;
                rec.reserved = 0;
                std::memcpy(out + std::size_t(i) * kTextStride, &rec, sizeof rec);
            }
        }
        if (d.IsV9()) block->textSize = m_textSize;
        if (m_spread) {
            if (m_nullRows) block->flags |= kBlockHasNulls;
            if (m_nullRows && m_nullRows == rows) block->flags |= kBlockAllNull;
        } else {
            FlagNullRows(block, d.OutputBytes(), rows);
        }
    }

private:
    void Set(std::int32_t row, std::int32_t length, std::size_t offset) {
        const CDecodedBytesRecord rec{length, static_cast<std::int32_t>(offset), nullptr};
        std::memcpy(m_records.data() + std::size_t(row) * kTextStride, &rec, sizeof rec);
    }

    std::vector<BYTE> m_records;
    std::vector<BYTE> m_text;
    std::size_t m_used = 0;
    std::int32_t m_rows = 0;
    std::int32_t m_coded = 0;
    std::int32_t m_textSize = 0;
    const std::uint8_t* m_nullBytes = nullptr;
    std::int32_t m_nullRows = 0;
    bool m_spread = false;
    std::int32_t m_lastLength = 0;
    std::size_t m_lastOffset = 0;
};

}  // namespace kvodb_utils
