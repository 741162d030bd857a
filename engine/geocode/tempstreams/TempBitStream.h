// Temporary bit streams of the lookup-index builder: a bit stream written into
// a temporary byte stream (a file of $TMPDIR removed as soon as it is open),
// rewound and read back, then dropped with its file. A killed process leaves
// nothing behind.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geocode/streams/ByteStreams.h"
#include "engine/network/model/BitStream.h"

namespace geocode {

// The file under a bit stream, over a byte stream. Failures are the byte
// stream's (CFileException).
class CByteStreamBitFile final : public CBitStreamFile {
public:
    explicit CByteStreamBitFile(const CMyUnkPtr<CByteStreamI>& stream) : m_stream(stream) {}
    bool IsOpen() const override { return m_stream && m_stream->IsOpen(); }
    // Writes the byte stream's buffer out and commits it.
    void Flush() { m_stream->Commit(); }
    void Close() override;
    void Abort() noexcept override {}
    void RewindForRead() override { SeekAbsolute(0); }
    void SeekRelative(std::int64_t delta) override;
    void Write(const void* buffer, UINT bytes) override;
    UINT Read(void* buffer, UINT bytes) override;
    void SeekAbsolute(std::uint64_t position) override;
    std::uint64_t GetPosition() const override { return m_position; }
    const WCHAR* GetPath() const override { return u""; }
    std::uint64_t GetLength() const override { return m_length; }

private:
    CMyUnkPtr<CByteStreamI> m_stream;
    std::uint64_t m_position = 0;
    std::uint64_t m_length = 0;
};

class CTempBitStream {
public:
    // Closed: no file until Open.
    CTempBitStream() = default;
    // Open(words).
    explicit CTempBitStream(std::uint32_t words);
    ~CTempBitStream();
    CTempBitStream(const CTempBitStream&) = delete;
    CTempBitStream& operator=(const CTempBitStream&) = delete;

    // A new temporary file with a word buffer of `words` words, for writing;
    // an open stream is dropped with its file first. No temporary file to be
    // had: CNotSupportedException, the stream stays closed.
    void Open(std::uint32_t words);
    // The stream of an open CTempBitStream: writing until RewindForRead, reading from byte 0 after it.
    CBitStream& Stream() { return *m_stream; }
    // Writes the pending words out; the bytes written.
    std::uint64_t RewindForRead();
    // Drops the stream and its file without writing what is pending; a
    // second call does nothing.
    void CloseAndRemove() noexcept;
    bool IsOpen() const { return m_stream != nullptr; }

private:
    void Attach(int mode);

    std::uint32_t m_words = 0;
    CMyUnkPtr<CByteStreamI> m_bytes;
    std::unique_ptr<CByteStreamBitFile> m_file;
    std::unique_ptr<CFileWordBuffer> m_buffer;
    std::unique_ptr<CBitStream> m_stream;
};

}  // namespace geocode
