// Kind 202: texts coded as kind 2, each record starting on a 32-bit word
// with a table of byte offsets in front, so a reader can seek to any one.
//
//   32 bits     record count n (of the scan pass)
//   32 bits     offset[0 .. n], from the column start: offset[i] is where
//               record i starts, offset[n] the end of the column
//   ...         the inner kind-2 head (text parameter record, code tree,
//               [alphabet]) padded to a word
//   ...         per record: its kind-2 codes padded to a word
//
// The table is written as zero words by BeginWrite and filled in by
// EndWrite, which seeks back to the start and then to the end again; the
// output stream must be a file stream.
//
// Failures: CNotSupportedException when the stream is not on a word
// boundary at BeginWrite or Write, or for a text longer than the maximum
// bytes; the archive exception (cause 5) for more records than the scan
// pass counted, and for a template whose offset table runs past its
// stream. EndWrite answers 0 instead of throwing.
#pragma once

#include <vector>

#include "engine/codecs/packed/PackedColumn.h"

namespace packed {

class CPackedIndexedTextColumn final : public CPackedColumn {
public:
    void Attach(const STextParams& params, CBitStream* out);
    // Skips the template's record count and offsets and takes its inner
    // text parameters.
    void AttachTemplate(CBitStream& source, CBitStream* out);
    // The inner text column from the parameter record at the template
    // stream's position.
    void AttachInner(CBitStream& source, CBitStream* out);
    const STextParams& Params() const { return m_inner.Params(); }

    void BeginScan() override;
    int Scan(const SBitValue& value) override;
    int EndScan() override { return m_inner.EndScan(); }
    void BeginWrite() override;
    void Write(const SBitValue& value) override;
    int EndWrite() override;

    // After EndWrite: the offsets written (record count + 1 entries).
    const std::vector<std::uint32_t>& Offsets() const { return m_offsets; }

private:
    void RequireWordBoundary() const;
    // Pads the stream to a word and answers its byte offset from the start.
    std::uint32_t PadToWord();

    CPackedTextColumn m_inner;
    std::uint32_t m_start = 0;
    std::uint32_t m_count = 0;
    std::uint32_t m_written = 0;
    std::vector<std::uint32_t> m_offsets;
};

}  // namespace packed
