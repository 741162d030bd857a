/*
 * Wraps a text column so that each record ends on a word boundary and its byte offset is noted.
 * The scan pass must come first: its count fixes the size of the offset table that BeginWrite
 * reserves and EndWrite fills in.
 */
#include "engine/codecs/packed/IndexedTextColumn.h"

#include "platform/mfc/exceptions.h"

namespace packed {

void CPackedIndexedTextColumn::Attach(const STextParams& params, CBitStream* out) {
    m_inner.Attach(params, out);
    m_out = out;
}

void CPackedIndexedTextColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    const std::uint64_t count = source.ReadUInt32();
    // There is one offset more than records: a count of 3 skips 128 bits. In 64 bits the largest
    // count cannot wrap to 0.
    const std::uint64_t skip = (count + 1) * 32;
    if (skip > source.GetBitsLeft()) AfxThrowArchiveException(5);
    source.SkipBits(skip);
    AttachInner(source, out);
}

void CPackedIndexedTextColumn::AttachInner(CBitStream& source, CBitStream* out) {
    m_inner.AttachTemplate(source, out);
    m_out = out;
}

void CPackedIndexedTextColumn::RequireWordBoundary() const {
    if (m_out->GetPendingBits() != 0) AfxThrowNotSupportedException();
}

std::uint32_t CPackedIndexedTextColumn::PadToWord() {
    m_out->Finish();
    return m_out->GetBytePosition() - m_start;
}

void CPackedIndexedTextColumn::BeginScan() {
    m_count = 0;
    m_inner.BeginScan();
}

int CPackedIndexedTextColumn::Scan(const SBitValue& value) {
    ++m_count;
    return m_inner.Scan(value);
}

void CPackedIndexedTextColumn::BeginWrite() {
    RequireWordBoundary();
    m_out->Finish();
    m_start = m_out->GetBytePosition();
    m_written = 0;
    m_offsets.assign(static_cast<std::size_t>(m_count) + 1, 0);
    m_out->WriteUInt32(m_count);
    // Holds the table's place: 3 records take 20 bytes, count included, before the inner head.
    for (std::size_t i = 0; i < m_offsets.size(); ++i) m_out->WriteUInt32(0);
    m_inner.BeginWrite();
    m_offsets[0] = PadToWord();
}

void CPackedIndexedTextColumn::Write(const SBitValue& value) {
    RequireWordBoundary();
    if (m_written >= m_count) AfxThrowArchiveException(5);  // more records than scanned
    m_inner.Write(value);
    // The end of this record is also the start of the next.
    m_offsets[++m_written] = PadToWord();
}

int CPackedIndexedTextColumn::EndWrite() {
    try {
        RequireWordBoundary();
        if (!m_inner.EndWrite()) return 0;
        const std::uint32_t end = PadToWord();
        // Fails when fewer records were written than counted, as the last offset is then still 0,
        // or when the inner EndWrite added bytes.
        if (m_offsets.empty() || end != m_offsets.back()) return 0;
        m_out->Seek(m_start);
        m_out->WriteUInt32(m_count);
        for (std::uint32_t offset : m_offsets) m_out->WriteUInt32(offset);
        m_out->Finish();
        // Back to the end, so that later output does not overwrite the column.
        m_out->Seek(m_start + end);
        return 1;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

}  // namespace packed
