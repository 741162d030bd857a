// Bit-level reading and writing of the engine's coded files.
//
// Bits travel through a 32-bit word, lowest bit first; words are stored
// little-endian and move between the file and an array of words, so the
// file is touched once per buffer. Numbers are coded by CVarUIntCoder as
// groups of k bits, each followed by a continuation bit.
//
// Failures: CArchiveException (cause 5) for a bad buffer index or an
// unaligned seek, CMemoryException for a buffer of 0 words, CIMExceptionEx
// -11 with the path for a read past the end of the file, CFileException when
// a file cannot be opened or a seek does not land.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "platform/mfc/file.h"
#include "platform/win32/types.h"

// A file under a bit stream: a named file or a growing memory file.
class CBitStreamFile {
public:
    virtual ~CBitStreamFile() = default;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    virtual void Abort() noexcept = 0;
    // mode := read, then SeekAbsolute(0).
    virtual void RewindForRead() = 0;
    // Both seeks raise CFileException when the position reached is not the
    // one asked.
    virtual void SeekRelative(std::int64_t delta) = 0;
    virtual void Write(const void* buffer, UINT bytes) = 0;
    virtual UINT Read(void* buffer, UINT bytes) = 0;
    virtual void SeekAbsolute(std::uint64_t position) = 0;
    virtual std::uint64_t GetPosition() const = 0;
    virtual const WCHAR* GetPath() const = 0;
    virtual std::uint64_t GetLength() const = 0;
};

class CBitStreamPathFile final : public CBitStreamFile {
public:
    // mode 0 write (created, truncated), 1 read (shared).
    CBitStreamPathFile(const WCHAR* path, int mode);
    ~CBitStreamPathFile() override;
    bool IsOpen() const override { return m_open; }
    void Close() override;
    void Abort() noexcept override;
    void RewindForRead() override;
    void SeekRelative(std::int64_t delta) override;
    void Write(const void* buffer, UINT bytes) override;
    UINT Read(void* buffer, UINT bytes) override;
    void SeekAbsolute(std::uint64_t position) override;
    std::uint64_t GetPosition() const override;
    const WCHAR* GetPath() const override { return m_path.GetString(); }
    // A file opened for reading keeps the length it had when opened.
    std::uint64_t GetLength() const override { return m_readOnly ? m_length : m_file.GetLength(); }

private:
    CFile m_file;
    CWideString m_path;
    bool m_open = false;
    bool m_readOnly = false;
    std::uint64_t m_length = 0;
    // The file position, tracked so that reads ask the system only to read;
    // unknown after a failed call (then asked again).
    std::uint64_t m_position = 0;
    bool m_positionKnown = false;
};

class CBitStreamMemoryFile final : public CBitStreamFile {
public:
    explicit CBitStreamMemoryFile(UINT growBytes) : m_file(growBytes) {}
    ~CBitStreamMemoryFile() override;
    bool IsOpen() const override { return m_open; }
    void Close() override;
    void Abort() noexcept override;
    void RewindForRead() override { SeekAbsolute(0); }
    void SeekRelative(std::int64_t delta) override;
    void Write(const void* buffer, UINT bytes) override { m_file.Write(buffer, bytes); }
    UINT Read(void* buffer, UINT bytes) override { return m_file.Read(buffer, bytes); }
    void SeekAbsolute(std::uint64_t position) override;
    std::uint64_t GetPosition() const override { return m_file.GetPosition(); }
    const WCHAR* GetPath() const override { return u""; }
    std::uint64_t GetLength() const override { return m_file.GetLength(); }

private:
    CMemFile m_file;
    bool m_open = true;
};

// Array of 32-bit words between a bit stream and its file.
class CWordBuffer {
    friend class CBitReadWindow;

public:
    static constexpr std::uint32_t kMaxWords = 1073741823;

    virtual ~CWordBuffer();
    void SetSize(std::uint32_t words);
    void Push(std::uint32_t word);
    std::uint32_t Pop();
    void SetIndex(std::uint32_t index);
    // The word Pop would answer next when it is held already.
    bool PeekNext(std::uint32_t* word) const {
        if (m_index >= m_limit) return false;
        *word = m_words[m_index];
        return true;
    }
    // The word PeekNext has just answered, taken (no refill needed).
    std::uint32_t TakePeeked() { return m_words[m_index++]; }
    virtual void Reset();
    virtual void Flush() {}
    virtual void Close() {}
    virtual void Abort() noexcept {}
    virtual std::uint32_t GetBufferedBytes() const { return m_index * 4; }
    virtual void StepBack(std::uint32_t n);
    virtual void SwitchToRead() {}

    std::uint64_t BufferStart() const noexcept { return m_bufferStart; }
    bool Loaded() const noexcept { return m_loaded; }
    std::uint32_t Limit() const noexcept { return m_limit; }
    std::uint32_t Capacity() const noexcept { return m_capacity; }
    // Reads the words from the file's position on.
    void Fill() { Refill(); }

protected:
    virtual void Refill();
    virtual void WriteOut();

    std::unique_ptr<std::uint32_t[]> m_words;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_limit = 0;
    std::uint32_t m_index = 0;
    std::uint64_t m_bufferStart = 0;
    bool m_loaded = false;
    bool m_allocated = false;
};

class CFileWordBuffer final : public CWordBuffer {
public:
    // mode 0 write, 1 read.
    explicit CFileWordBuffer(int mode) : m_mode(mode) {}
    ~CFileWordBuffer() override;
    // Keeps the file (not owned), sizes the array, buffer start := position.
    void Attach(std::uint32_t words, CBitStreamFile* file);
    void Reset() override;
    // Hands the pending words to the system; no sync to disk (a build's
    // files become durable through the rename that publishes them).
    void Flush() override;
    void Close() override;
    void Abort() noexcept override;
    std::uint32_t GetBufferedBytes() const override;
    void StepBack(std::uint32_t n) override;
    void SwitchToRead() override;
    // Forgets the pending words (no final write).
    void Discard() noexcept { m_index = 0; }

protected:
    void Refill() override;
    void WriteOut() override;

private:
    CBitStreamFile* m_file = nullptr;
    int m_mode;
    bool m_shortRead = false;
};

class CBitStream {
    friend class CBitReadWindow;

public:
    // mode 0 write, 1 read.
    explicit CBitStream(int mode);
    ~CBitStream();
    CBitStream(const CBitStream&) = delete;
    CBitStream& operator=(const CBitStream&) = delete;

    void Open(const WCHAR* path, std::uint32_t words);
    void OpenMemory(UINT growBytes, std::uint32_t words);
    void AttachBuffer(CWordBuffer* buffer);

    // Bits that fit in the word being filled are set here, the rest by
    // PutBits.
    void WriteBit(std::uint32_t value) {
        if (m_buffer && !m_reopen && m_bitPos < 31) {
            m_word |= (value ? 1u : 0u) << m_bitPos;
            ++m_bitPos;
            return;
        }
        PutBits(value ? 1 : 0, 1);
    }
    // The n bits of source's bytes, lowest first.
    void WriteBits(const void* source, std::uint32_t n) {
        if (n <= 24 && m_buffer && !m_reopen && m_bitPos + n < 32) {
            const auto* p = static_cast<const BYTE*>(source);
            std::uint32_t v = 0;
            for (std::uint32_t i = 0; 8 * i < n; ++i) v |= std::uint32_t{p[i]} << (8 * i);
            m_word |= (v & ((1u << n) - 1u)) << m_bitPos;
            m_bitPos += n;
            return;
        }
        WriteBitsOn(source, n);
    }
    void WriteUInt32(std::uint32_t value) { WriteBits(&value, 32); }
    // Appends n words, each as WriteUInt32 would; at a word boundary they go
    // to the buffer whole.
    void WriteWords(const std::uint32_t* words, std::size_t n);
    void WriteGuid(const GUID& guid);

    void ReadBit(std::uint16_t* out) { *out = static_cast<std::uint16_t>(ReadBitValue()); }
    std::uint32_t ReadBitValue() { return ReadBitsValue(1); }
    // The next n bits (0..32) as a number, lowest first. Bits inside the
    // word being read are taken here; the rest by TakeBits.
    std::uint32_t ReadBitsValue(std::uint32_t n) {
        std::uint32_t v;
        if (PeekBits(n, &v)) {
            DropBits(n);
            return v;
        }
        return TakeBits(n);
    }
    void ReadBits(void* dest, std::uint32_t n);
    void ReadUInt16(std::uint16_t* out) { *out = static_cast<std::uint16_t>(TakeBits(16)); }
    void ReadUInt32(std::uint32_t* out) { *out = TakeBits(32); }
    std::uint32_t ReadUInt32() { return TakeBits(32); }
    void ReadGuid(GUID* out);
    // Two words, low word first.
    double ReadDouble();
    void SkipBits(std::uint64_t n);
    void Seek(std::uint32_t bytePosition);
    // Seek for reading; when the words must come from the file again and
    // readFrom (at most bytePosition) lies within one buffer of it, they
    // are read from readFrom on, so that the bytes between are buffered
    // too (the columns of a block read in another order).
    void Seek(std::uint32_t bytePosition, std::uint32_t readFrom);
    // Whether the words read hold the byte position (a seek there reads
    // nothing from the file).
    bool Holds(std::uint32_t bytePosition) const {
        if (m_mode != 1 || !m_buffer || !m_buffer->Loaded() || bytePosition < m_buffer->BufferStart()) return false;
        return (bytePosition - m_buffer->BufferStart()) / 4 < m_buffer->Limit();
    }

    // Bits between the read position and the end of the file; UINT64_MAX
    // for a stream without a file (no limit known). Readers of stored
    // counts check them against it before they allocate.
    std::uint64_t GetBitsLeft() const;
    // Fast path of table decoders: the next n bits (0..32) when they lie in
    // the word being read or in the next word already buffered, else false
    // (then read through TakeBits). Answers no bit beyond what the buffer
    // holds. DropBits(n) consumes bits that PeekBits has just answered.
    bool PeekBits(std::uint32_t n, std::uint32_t* out) const {
        if (m_mode != 1) return false;
        const std::uint64_t mask = (std::uint64_t{1} << n) - 1;
        if (m_bitPos + n <= 32) {
            *out = static_cast<std::uint32_t>((std::uint64_t{m_word} >> m_bitPos) & mask);
            return true;
        }
        std::uint32_t next;
        if (!m_buffer || !m_buffer->PeekNext(&next)) return false;
        const std::uint64_t both = (std::uint64_t{next} << 32 | m_word) >> m_bitPos;
        *out = static_cast<std::uint32_t>(both & mask);
        return true;
    }
    void DropBits(std::uint32_t n) {
        if (m_bitPos + n <= 32) {
            m_bitPos += n;
            return;
        }
        m_bitPos = m_bitPos + n - 32;
        m_word = m_buffer->TakePeeked();
    }

    void RewindForRead();
    std::uint32_t Finish();
    // Bytes begun from the file start: read up to the next bit, or written
    // up to the next free bit (a multiple of 4 at a word boundary).
    std::uint32_t GetBytePosition() const;
    std::uint32_t GetPendingBits() const;
    void MaskPendingBits();
    void FlushWord();
    void Detach();
    void Abandon() noexcept;
    void Close();
    void Release() noexcept;
    bool IsAttached() const noexcept { return m_buffer != nullptr; }

    // Length of the underlying file in bytes (0 without one).
    std::uint64_t GetFileLength() const { return m_file ? m_file->GetLength() : 0; }
    const WCHAR* GetPath() const { return m_file ? m_file->GetPath() : u""; }

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    // Up to 32 bits, lowest first.
    std::uint32_t TakeBits(std::uint32_t n);
    void PutBits(std::uint32_t value, std::uint32_t n);
    void WriteBitsOn(const void* source, std::uint32_t n);
    void PushWord();
    void OpenOn(std::unique_ptr<CBitStreamFile> file, std::uint32_t words);

    CMyUnkMember<CBitStream> m_member{this, FALSE};
    int m_mode;
    std::unique_ptr<CBitStreamFile> m_file;
    std::unique_ptr<CFileWordBuffer> m_ownedBuffer;
    CWordBuffer* m_buffer = nullptr;
    std::uint32_t m_word = 0;
    std::uint32_t m_bitPos = 0;
    bool m_reopen = false;
};

// A decode loop's register copy of a reading stream's position: up to 64
// bits at a time from the words the stream's buffer holds already, without
// a call per value. While the window is open the stream is not read
// otherwise; Close (also the destructor) hands the position back, Open
// takes it again. Bits beyond the buffered words are not seen: a loop that
// needs more closes the window and reads through the stream, which refills.
// A stream that is not reading gives an empty window.
class CBitReadWindow {
public:
    explicit CBitReadWindow(CBitStream& stream) : m_stream(&stream) { Open(); }
    ~CBitReadWindow() { Close(); }
    CBitReadWindow(const CBitReadWindow&) = delete;
    CBitReadWindow& operator=(const CBitReadWindow&) = delete;

    void Open();
    void Close() noexcept;
    // True when at least n bits are at Bits(), lowest first: always for n
    // up to 32 while buffered words are left, for up to 64 not always.
    bool Ensure(std::uint32_t n) {
        if (m_have >= n) return true;
        Fill();
        return m_have >= n;
    }
    std::uint64_t Bits() const { return m_bits; }
    std::uint32_t Have() const { return m_have; }
    // Consumes n bits (n below 64, at most Have()).
    void Drop(std::uint32_t n) {
        m_bits >>= n;
        m_have -= n;
    }

    // The window's bits as a plain value, which a decode loop keeps in
    // registers: taken from an open window and given back to it before the
    // window is used or closed again. Bits a run consumes but that are not
    // given back are not consumed from the stream.
    struct SRun {
        const std::uint32_t* words;
        std::uint32_t next, limit;
        std::uint64_t bits;
        std::uint32_t have;

        // Always inline: a call would take the run's address, and a loop
        // would keep the run in memory.
        __attribute__((always_inline)) bool Ensure(std::uint32_t n) {
            if (have >= n) return true;
            if (have <= 32 && next < limit) {
                bits |= std::uint64_t{words[next++]} << have;
                have += 32;
            }
            return have >= n;
        }
        std::uint64_t Bits() const { return bits; }
        __attribute__((always_inline)) void Drop(std::uint32_t n) {
            bits >>= n;
            have -= n;
        }
        // One word, without a branch, when at most 32 bits are held (as
        // Ensure would take it): then at least 32 are. The caller makes
        // sure that next is below limit.
        void TopUp() {
            const std::uint32_t take = have <= 32;
            bits |= (std::uint64_t{words[next]} << (have & 63)) & (std::uint64_t{0} - take);
            next += take;
            have += 32 * take;
        }
    };
    SRun Take() const { return SRun{m_words, m_next, m_limit, m_bits, m_have}; }
    void Give(const SRun& run) {
        m_next = run.next;
        m_bits = run.bits;
        m_have = run.have;
    }

private:
    // One word when there is room for it: then at least 32 bits are held.
    void Fill() {
        if (m_have <= 32 && m_next < m_limit) {
            m_bits |= std::uint64_t{m_words[m_next++]} << m_have;
            m_have += 32;
        }
    }

    CBitStream* m_stream;
    const std::uint32_t* m_words = nullptr;
    std::uint32_t m_next = 0, m_limit = 0;
    std::uint64_t m_bits = 0;
    std::uint32_t m_have = 0;
    // Where the window was opened: the stream's buffer index and bit
    // position. The bits consumed since are those taken in (what was left
    // of the current word, and the words since) less those held.
    std::uint32_t m_startIndex = 0, m_startBit = 32;
    bool m_open = false;
};

inline void CBitReadWindow::Open() {
    CBitStream& s = *m_stream;
    m_bits = 0;
    m_have = 0;
    m_words = nullptr;
    m_next = m_limit = 0;
    m_open = false;
    if (s.m_mode != 1 || !s.m_buffer) return;
    CWordBuffer& b = *s.m_buffer;
    m_startIndex = b.m_index;
    m_startBit = s.m_bitPos;
    // A current word always came from the buffer, at the index before.
    if (m_startBit < 32 && m_startIndex == 0) return;
    if (m_startBit < 32) {
        m_bits = std::uint64_t{s.m_word} >> m_startBit;
        m_have = 32 - m_startBit;
    }
    // Words past the limit (or a buffer not loaded, whose index stands at
    // its limit) are never looked at.
    m_words = b.m_words.get();
    m_next = b.m_index;
    m_limit = b.m_index < b.m_limit ? b.m_limit : b.m_index;
    m_open = true;
}

inline void CBitReadWindow::Close() noexcept {
    if (!m_open) return;
    m_open = false;
    const std::uint64_t taken = (m_startBit < 32 ? 32 - m_startBit : 0) + std::uint64_t{m_next - m_startIndex} * 32;
    const std::uint64_t used = taken - m_have;
    if (used == 0) return;
    CBitStream& s = *m_stream;
    CWordBuffer& b = *s.m_buffer;
    // The bit position inside the buffer's words (the current word is the
    // one before the index).
    const std::uint64_t at = std::uint64_t{m_startIndex} * 32 - (32 - m_startBit) + used;
    const std::uint32_t word = static_cast<std::uint32_t>(at / 32), bit = static_cast<std::uint32_t>(at % 32);
    if (bit == 0) {
        b.m_index = word;
        s.m_bitPos = 32;
        s.m_word = word > 0 ? m_words[word - 1] : 0;
    } else if (word + 1 == m_startIndex) {
        s.m_bitPos = bit;  // still inside the current word
    } else {
        b.m_index = word + 1;
        s.m_bitPos = bit;
        s.m_word = m_words[word];
    }
}

// Unsigned numbers in groups of k bits, each followed by a continuation bit.
class CVarUIntCoder {
public:
    explicit CVarUIntCoder(std::uint32_t k = 5) : m_k(k) {}
    void SetWidth(std::uint32_t k) { m_k = k; }
    std::uint32_t Width() const { return m_k; }

    void Write(std::uint32_t value, CBitStream& stream) const { Write64(value, stream); }
    void Write64(std::uint64_t value, CBitStream& stream) const;
    // A value of more than 64 bits raises the archive exception (cause 5).
    std::uint64_t Read(CBitStream& stream, std::uint32_t* bits = nullptr) const;

private:
    std::uint32_t m_k;
};

// Reads a number in groups of k bits.
inline std::uint64_t ReadVarUInt(CBitStream& stream, std::uint32_t k) { return CVarUIntCoder(k).Read(stream); }
