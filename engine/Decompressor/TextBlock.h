// Shared pieces of the text decoders (Word, Symbol and frequent-word kinds):
// the head fields they read alike and the text block they fill.
//
// Text block: value kind 7, stride 16, one CDecodedBytesRecord per row
// {length in bytes counting the closing zero atom, first atom}, the texts
// behind the records in the same value block. A null row has length 0.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Decompressor/HuffmanReader.h"
#include "Decompressor/ValueDecoders.h"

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

// Rows decoded before the block is sized: records whose reserved field holds
// the text offset, and the texts. Finish copies both into the block and
// turns the offsets into pointers.
struct CTextScratch {
    std::vector<BYTE> records;
    std::vector<BYTE> text;
    std::size_t used = 0;

    void Start(std::int32_t rows) {
        records.assign(std::size_t(rows) * kTextStride, 0);
        used = 0;
    }
    // Room for bytes more text; the text may move.
    BYTE* Reserve(std::size_t bytes) {
        if (text.size() < used + bytes) text.resize(std::max(2 * text.size(), used + bytes));
        return text.data() + used;
    }
    void Set(std::int32_t row, std::int32_t length, std::size_t offset) {
        const CDecodedBytesRecord rec{length, static_cast<std::int32_t>(offset), nullptr};
        std::memcpy(records.data() + std::size_t(row) * kTextStride, &rec, sizeof rec);
    }
    void Finish(CDecompressor& d, std::int32_t rows, const char* file) {
        BYTE* out = PrepareTextBlock(d, rows, used, file);
        if (!out) return;
        BYTE* t = out + std::size_t(rows) * kTextStride;
        if (used) std::memcpy(t, text.data(), used);
        for (std::int32_t i = 0; i < rows; ++i) {
            CDecodedBytesRecord rec;
            std::memcpy(&rec, records.data() + std::size_t(i) * kTextStride, sizeof rec);
            if (rec.length > 0) rec.data = t + rec.reserved;
            rec.reserved = 0;
            std::memcpy(out + std::size_t(i) * kTextStride, &rec, sizeof rec);
        }
    }
};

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

}  // namespace kvodb_utils
