/*
 * Puts a bit stream on top of a temporary byte stream. Bits pass from CBitStream to a word buffer,
 * then through CByteStreamBitFile, which tracks position and length, to the byte stream. Writing
 * comes first; RewindForRead then flushes, goes back to the start and rebuilds the two upper
 * layers for reading.
 */
#include "engine/geocode/tempstreams/TempBitStream.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"

namespace geocode {

void CByteStreamBitFile::Close() {
    if (m_stream) m_stream->Close();
}

void CByteStreamBitFile::SeekRelative(std::int64_t delta) {
    SeekAbsolute(static_cast<std::uint64_t>(static_cast<std::int64_t>(m_position) + delta));
}

void CByteStreamBitFile::SeekAbsolute(std::uint64_t position) {
    m_position = m_stream->Seek(static_cast<std::int64_t>(position), CByteStreamI::kBegin);
}

void CByteStreamBitFile::Write(const void* buffer, UINT bytes) {
    m_stream->Write(buffer, bytes);
    m_position += bytes;
    // A high-water mark: rewriting 4 bytes at position 0 of a 100-byte file leaves the length at
    // 100.
    m_length = std::max(m_length, m_position);
}

UINT CByteStreamBitFile::Read(void* buffer, UINT bytes) {
    const UINT got = m_stream->Read(buffer, bytes);
    m_position += got;
    return got;
}

CTempBitStream::CTempBitStream(std::uint32_t words) { Open(words); }

void CTempBitStream::Open(std::uint32_t words) {
    CloseAndRemove();
    CMyUnkPtr<CByteStreamI> bytes;
    CreateTempFileStore(bytes, 65536);
    m_words = words;
    m_bytes = bytes;
    m_file = std::make_unique<CByteStreamBitFile>(m_bytes);
    Attach(0);
}

CTempBitStream::~CTempBitStream() { CloseAndRemove(); }

void CTempBitStream::Attach(int mode) {
    // The old stream points at the old buffer, so it goes before the buffer is replaced.
    m_stream.reset();
    m_buffer = std::make_unique<CFileWordBuffer>(mode);
    m_buffer->Attach(m_words, m_file.get());
    m_stream = std::make_unique<CBitStream>(mode);
    m_stream->AttachBuffer(m_buffer.get());
}

std::uint64_t CTempBitStream::RewindForRead() {
    // The length is read after stream and buffer have passed on what they held, so it counts those
    // words too.
    m_stream->Detach();
    m_buffer->Close();
    m_file->Flush();
    const std::uint64_t length = m_file->GetLength();
    m_stream->Abandon();
    m_file->SeekAbsolute(0);
    Attach(1);
    return length;
}

void CTempBitStream::CloseAndRemove() noexcept {
    if (m_stream) m_stream->Abandon();
    if (m_buffer) m_buffer->Discard();
    m_stream.reset();
    m_buffer.reset();
    m_file.reset();
    if (m_bytes) {
        // The file was removed when it was made: closing frees it.
        Guarded([&] { m_bytes->Close(); }, [] {});
        m_bytes.Reset();
    }
}

}  // namespace geocode
