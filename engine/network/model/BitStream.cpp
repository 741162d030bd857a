#include "engine/network/model/BitStream.h"

#include <cstring>

#include "engine/core/io/Bits.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace {

[[noreturn]] void BadIndex() { AfxThrowArchiveException(CArchiveException::badIndex); }

[[noreturn]] void BadSeek(const WCHAR* path) {
    AfxThrowFileException(CFileException::badSeek, -1, path);
}

}  // namespace

// ---- files -----------------------------------------------------------------

CBitStreamPathFile::CBitStreamPathFile(const WCHAR* path, int mode) : m_path(path) {
    const UINT flags = mode == 0 ? CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive
                                 : CFile::modeRead | CFile::shareDenyNone;
    CFileException* error = new CFileException();
    if (!m_file.Open(path, flags, error)) throw error;
    error->Delete();
    m_open = true;
    m_readOnly = mode != 0;
    if (m_readOnly) m_length = m_file.GetLength();
    m_position = 0;
    m_positionKnown = true;
}

std::uint64_t CBitStreamPathFile::GetPosition() const {
    return m_positionKnown ? m_position : m_file.GetPosition();
}

void CBitStreamPathFile::Write(const void* buffer, UINT bytes) {
    const std::uint64_t at = GetPosition();
    m_positionKnown = false;
    m_file.Write(buffer, bytes);
    m_position = at + bytes;
    m_positionKnown = true;
}

UINT CBitStreamPathFile::Read(void* buffer, UINT bytes) {
    const std::uint64_t at = GetPosition();
    m_positionKnown = false;
    const UINT got = m_file.Read(buffer, bytes);
    m_position = at + got;
    m_positionKnown = true;
    return got;
}

CBitStreamPathFile::~CBitStreamPathFile() { Abort(); }

void CBitStreamPathFile::Close() {
    if (!m_open) return;
    m_open = false;
    m_file.Close();
}

void CBitStreamPathFile::Abort() noexcept {
    m_open = false;
    m_file.Abort();
}

void CBitStreamPathFile::RewindForRead() { SeekAbsolute(0); }

void CBitStreamPathFile::SeekRelative(std::int64_t delta) {
    const std::uint64_t old = GetPosition();
    m_positionKnown = false;
    if (m_file.Seek(delta, CFile::current) != old + static_cast<std::uint64_t>(delta)) BadSeek(GetPath());
    m_position = old + static_cast<std::uint64_t>(delta);
    m_positionKnown = true;
}

void CBitStreamPathFile::SeekAbsolute(std::uint64_t position) {
    if (m_positionKnown && m_position == position) return;
    m_positionKnown = false;
    if (m_file.Seek(static_cast<LONGLONG>(position), CFile::begin) != position) BadSeek(GetPath());
    m_position = position;
    m_positionKnown = true;
}

CBitStreamMemoryFile::~CBitStreamMemoryFile() { Abort(); }

void CBitStreamMemoryFile::Close() {
    m_open = false;
    m_file.Close();
}

void CBitStreamMemoryFile::Abort() noexcept {
    m_open = false;
    m_file.Abort();
}

void CBitStreamMemoryFile::SeekRelative(std::int64_t delta) {
    const std::uint64_t old = m_file.GetPosition();
    if (m_file.Seek(delta, CFile::current) != old + static_cast<std::uint64_t>(delta)) BadSeek(u"");
}

void CBitStreamMemoryFile::SeekAbsolute(std::uint64_t position) {
    if (m_file.Seek(static_cast<LONGLONG>(position), CFile::begin) != position) BadSeek(u"");
}

// ---- word buffers ----------------------------------------------------------

CWordBuffer::~CWordBuffer() = default;

void CWordBuffer::SetSize(std::uint32_t words) {
    if (words == 0) AfxThrowMemoryException();
    if (words > kMaxWords) words = kMaxWords;
    m_words.reset(new std::uint32_t[words]());
    m_capacity = m_limit = words;
    Reset();
    m_loaded = false;
    m_allocated = true;
}

void CWordBuffer::Reset() {
    m_limit = m_capacity;
    m_index = 0;
    m_loaded = false;
}

void CWordBuffer::Push(std::uint32_t word) {
    if (m_index >= m_capacity) BadIndex();
    m_words[m_index++] = word;
    if (m_index == m_capacity) WriteOut();
}

std::uint32_t CWordBuffer::Pop() {
    if (m_index > m_limit) BadIndex();
    if (m_index == m_limit) Refill();
    return m_words[m_index++];
}

void CWordBuffer::SetIndex(std::uint32_t index) {
    if (!m_loaded || index >= m_limit) BadIndex();
    m_index = index;
}

void CWordBuffer::StepBack(std::uint32_t n) {
    if (n > m_index) BadIndex();
    m_index -= n;
}

void CWordBuffer::Refill() { BadIndex(); }
void CWordBuffer::WriteOut() { m_index = 0; }

CFileWordBuffer::~CFileWordBuffer() {
    if (m_mode == 0 && m_index > 0 && m_allocated && m_file) {
        try {
            WriteOut();
        } catch (CException* e) {
            e->Delete();
            m_file->Abort();
        }
    }
}

void CFileWordBuffer::Attach(std::uint32_t words, CBitStreamFile* file) {
    m_file = file;
    SetSize(words);
    m_bufferStart = file->GetPosition();
}

void CFileWordBuffer::Reset() {
    m_limit = m_capacity;
    m_shortRead = false;
    m_index = m_mode == 1 ? m_capacity : 0;
    m_bufferStart = m_file ? m_file->GetPosition() : 0;
    m_loaded = false;
}

void CFileWordBuffer::Flush() {
    if (m_index > 0) WriteOut();
}

void CFileWordBuffer::Close() {
    if (m_mode == 0 && m_index > 0) WriteOut();
}

void CFileWordBuffer::Abort() noexcept {
    if (m_file) m_file->Abort();
}

std::uint32_t CFileWordBuffer::GetBufferedBytes() const {
    if (m_mode == 1 && !m_loaded && m_index == m_limit) return 0;
    return m_index * 4;
}

void CFileWordBuffer::SwitchToRead() {
    m_mode = 1;
    Reset();
}

void CFileWordBuffer::StepBack(std::uint32_t n) {
    const std::uint32_t m = n < m_index ? n : m_index;
    m_index -= m;
    const std::uint32_t rest = n - m;
    if (rest == 0) return;
    if (m_mode == 1) {
        m_file->SeekRelative(-static_cast<std::int64_t>(m_limit + rest) * 4);
        m_shortRead = false;
        Refill();
        return;
    }
    m_file->SeekRelative(-static_cast<std::int64_t>(rest) * 4);
    BYTE b[4];
    if (m_file->Read(b, 4) != 4) BadIndex();
    std::memcpy(&m_words[0], b, 4);
    m_file->SeekRelative(-4);
    m_bufferStart = m_file->GetPosition();
}

void CFileWordBuffer::Refill() {
    if (m_shortRead) ThrowIMException(-11, m_file->GetPath());
    m_bufferStart = m_file->GetPosition();
    const std::uint64_t want = static_cast<std::uint64_t>(m_capacity) * 4;
    const UINT chunk = want > 0x7FFFFFF0u ? 0x7FFFFFF0u : static_cast<UINT>(want);
    const UINT got = m_file->Read(m_words.get(), chunk);
    if (got == 0) ThrowIMException(-11, m_file->GetPath());
    // The words past a short read are zero (the last one padded).
    if (got < want)
        std::memset(reinterpret_cast<BYTE*>(m_words.get()) + got, 0, static_cast<std::size_t>(want - got));
    if (got == want) {
        m_shortRead = false;
        m_limit = m_capacity;
    } else {
        m_shortRead = true;
        m_limit = (got - 1) / 4 + 1;
    }
    m_index = 0;
    m_loaded = true;
}

void CFileWordBuffer::WriteOut() {
    m_file->Write(m_words.get(), m_index * 4);
    m_index = 0;
    m_bufferStart = m_file->GetPosition();
}

// ---- the stream ------------------------------------------------------------

CBitStream::CBitStream(int mode) : m_mode(mode) {}

CBitStream::~CBitStream() {
    if (!IsAttached()) return;
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
        Release();
    }
}

void CBitStream::OpenOn(std::unique_ptr<CBitStreamFile> file, std::uint32_t words) {
    auto buffer = std::make_unique<CFileWordBuffer>(m_mode);
    try {
        buffer->Attach(words, file.get());
    } catch (...) {
        file->Abort();
        throw;
    }
    m_file = std::move(file);
    m_ownedBuffer = std::move(buffer);
    AttachBuffer(m_ownedBuffer.get());
}

void CBitStream::Open(const WCHAR* path, std::uint32_t words) {
    OpenOn(std::make_unique<CBitStreamPathFile>(path, m_mode), words);
}

void CBitStream::OpenMemory(UINT growBytes, std::uint32_t words) {
    OpenOn(std::make_unique<CBitStreamMemoryFile>(growBytes), words);
}

void CBitStream::AttachBuffer(CWordBuffer* buffer) {
    m_buffer = buffer;
    m_bitPos = m_mode == 1 ? 32 : 0;
    m_word = 0;
    m_reopen = false;
}

void CBitStream::PushWord() {
    m_buffer->Push(m_word);
    m_word = 0;
    m_bitPos = 0;
}

void CBitStream::PutBits(std::uint32_t value, std::uint32_t n) {
    if (!m_buffer) BadIndex();
    if (m_reopen) {
        m_buffer->StepBack(1);
        m_reopen = false;
    }
    if (n == 0) return;
    if (m_bitPos == 32) PushWord();
    const std::uint32_t spill = decore::bits::Deposit(m_word, m_bitPos, value & decore::bits::Mask32(n));
    const std::uint32_t end = m_bitPos + n;
    if (end < 32) {
        m_bitPos = end;
        return;
    }
    m_bitPos = 32;
    PushWord();
    m_word = spill;
    m_bitPos = end - 32;
}

void CBitStream::WriteBitsOn(const void* source, std::uint32_t n) {
    // The bytes' bits in order are the bits of their little-endian words:
    // up to 32 at a time.
    const BYTE* p = static_cast<const BYTE*>(source);
    for (; n > 0; p += 4) {
        const std::uint32_t b = n < 32 ? n : 32;
        std::uint32_t word = 0;
        for (std::uint32_t i = 0; 8 * i < b; ++i) word |= std::uint32_t{p[i]} << (8 * i);
        PutBits(word, b);
        n -= b;
    }
}

void CBitStream::WriteWords(const std::uint32_t* words, std::size_t n) {
    if (n == 0) return;
    PutBits(words[0], 32);
    if (m_bitPos != 0) {
        for (std::size_t i = 1; i < n; ++i) PutBits(words[i], 32);
        return;
    }
    for (std::size_t i = 1; i < n; ++i) m_buffer->Push(words[i]);
}

void CBitStream::WriteGuid(const GUID& g) {
    WriteUInt32(g.Data1);
    PutBits(g.Data2, 16);
    PutBits(g.Data3, 16);
    WriteBits(g.Data4, 64);
}

std::uint32_t CBitStream::TakeBits(std::uint32_t n) {
    if (!m_buffer) BadIndex();
    std::uint32_t value = 0;
    std::uint32_t got = 0;
    while (got < n) {
        if (m_bitPos == 32) {
            m_word = m_buffer->Pop();
            m_bitPos = 0;
        }
        const std::uint32_t room = 32 - m_bitPos;
        const std::uint32_t b = n - got < room ? n - got : room;
        value |= decore::bits::Extract(m_word, m_bitPos, b) << got;
        m_bitPos += b;
        got += b;
    }
    return value;
}

void CBitStream::ReadBits(void* dest, std::uint32_t n) {
    BYTE* p = static_cast<BYTE*>(dest);
    for (; n > 0; ++p) {
        const std::uint32_t b = n < 8 ? n : 8;
        *p = static_cast<BYTE>(TakeBits(b));
        n -= b;
    }
}

void CBitStream::ReadGuid(GUID* out) {
    out->Data1 = TakeBits(32);
    out->Data2 = static_cast<std::uint16_t>(TakeBits(16));
    out->Data3 = static_cast<std::uint16_t>(TakeBits(16));
    ReadBits(out->Data4, 64);
}

double CBitStream::ReadDouble() {
    const std::uint64_t lo = TakeBits(32);
    const std::uint64_t hi = TakeBits(32);
    const std::uint64_t bits = lo | (hi << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void CBitStream::SkipBits(std::uint64_t n) {
    while (n > 0) {
        const std::uint32_t b = n < 8 ? static_cast<std::uint32_t>(n) : 8;
        TakeBits(b);
        n -= b;
    }
}

std::uint64_t CBitStream::GetBitsLeft() const {
    if (!m_file || !m_buffer) return UINT64_MAX;
    const std::uint64_t end = m_file->GetLength() * 8;
    const std::uint64_t at = (m_buffer->BufferStart() + m_buffer->GetBufferedBytes()) * 8 - (32 - m_bitPos);
    return end > at ? end - at : 0;
}

void CBitStream::Seek(std::uint32_t position) {
    if (!m_buffer) BadIndex();
    const std::uint64_t start = m_buffer->BufferStart();
    if (start % 4 != 0) BadIndex();
    if (m_mode == 0) {
        FlushWord();
        if (position % 4 != 0) BadIndex();
    }
    m_bitPos = m_mode == 1 ? 32 : 0;
    m_word = 0;
    m_reopen = false;
    const std::int64_t diff = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(start);
    const std::int64_t d = diff >= 0 ? diff / 4 : -((-diff + 3) / 4);
    const std::int64_t w = static_cast<std::int64_t>(start) + 4 * d;
    const std::uint32_t r = static_cast<std::uint32_t>(static_cast<std::int64_t>(position) - w);
    if (m_mode == 1 && m_buffer->Loaded() && d >= 0 && d < static_cast<std::int64_t>(m_buffer->Limit())) {
        m_buffer->SetIndex(static_cast<std::uint32_t>(d));
    } else {
        m_file->SeekAbsolute(static_cast<std::uint64_t>(w));
        m_buffer->Reset();
    }
    if (m_mode == 1 && r > 0) SkipBits(8ull * r);
}

void CBitStream::Seek(std::uint32_t position, std::uint32_t readFrom) {
    if (m_mode != 1 || !m_buffer || !m_file || readFrom > position || position >= m_file->GetLength())
        return Seek(position);
    if (Holds(position)) return Seek(position);
    const std::uint32_t from = readFrom & ~3u;
    if ((position - from) / 4 >= m_buffer->Capacity()) return Seek(position);
    m_bitPos = 32;
    m_word = 0;
    m_reopen = false;
    m_file->SeekAbsolute(from);
    m_buffer->Reset();
    m_buffer->Fill();
    const std::uint32_t d = (position - from) / 4;
    // A file that ends before the position: the plain way, which reports it.
    if (d >= m_buffer->Limit()) return Seek(position);
    m_buffer->SetIndex(d);
    if (const std::uint32_t r = (position - from) % 4) SkipBits(8ull * r);
}

void CBitStream::RewindForRead() {
    if (m_mode == 0) FlushWord();
    m_file->RewindForRead();
    m_buffer->SwitchToRead();
    m_mode = 1;
    m_bitPos = 32;
    m_word = 0;
    m_reopen = false;
}

std::uint32_t CBitStream::Finish() {
    FlushWord();
    m_bitPos = m_mode == 1 ? 32 : 0;
    m_word = 0;
    m_reopen = false;
    m_buffer->Reset();
    return static_cast<std::uint32_t>(m_file->GetPosition());
}

std::uint32_t CBitStream::GetBytePosition() const {
    const std::uint64_t held = m_buffer->BufferStart() + m_buffer->GetBufferedBytes();
    // A writer's open word is not in the buffer yet (unless a word flush
    // pushed it); its bits count as whole bytes begun.
    if (m_mode == 0 && !m_reopen) return static_cast<std::uint32_t>(held + (m_bitPos + 7) / 8);
    return static_cast<std::uint32_t>(held - (32 - m_bitPos) / 8);
}

std::uint32_t CBitStream::GetPendingBits() const { return m_mode == 1 && m_bitPos == 32 ? 0 : m_bitPos; }

void CBitStream::MaskPendingBits() {
    m_word = m_bitPos == 0 ? 0 : m_bitPos >= 32 ? m_word : (m_word & ((1u << m_bitPos) - 1));
}

void CBitStream::FlushWord() {
    if (m_mode != 0) return;
    if (m_bitPos > 0 && !m_reopen) {
        m_buffer->Push(m_word);
        m_reopen = true;
    }
    m_buffer->Flush();
}

void CBitStream::Detach() {
    if (m_mode == 0 && !m_reopen && m_bitPos > 0) {
        m_buffer->Push(m_word);
        m_word = 0;
        m_bitPos = 0;
    }
    m_buffer = nullptr;
}

void CBitStream::Abandon() noexcept {
    if (m_buffer) m_buffer->Abort();
    m_buffer = nullptr;
}

void CBitStream::Close() {
    Detach();
    if (m_ownedBuffer) m_ownedBuffer->Close();
    if (m_file) m_file->Close();
    m_ownedBuffer.reset();
    m_file.reset();
}

void CBitStream::Release() noexcept {
    Abandon();
    // Drop the buffer without its final write.
    if (m_ownedBuffer) m_ownedBuffer->Discard();
    m_ownedBuffer.reset();
    m_file.reset();
}

// ---- numbers ---------------------------------------------------------------

void CVarUIntCoder::Write64(std::uint64_t value, CBitStream& stream) const {
    do {
        const std::uint64_t group = value & ((1ull << m_k) - 1);
        const std::uint32_t g32 = static_cast<std::uint32_t>(group);
        stream.WriteBits(&g32, m_k);
        value >>= m_k;
        stream.WriteBit(value != 0);
    } while (value != 0);
}

std::uint64_t CVarUIntCoder::Read(CBitStream& stream, std::uint32_t* bits) const {
    // A number of the groups that fit in one look at the next 32 bits: its
    // value below 32 bits, so no group can overflow.
    if (m_k < 16) {
        const std::uint32_t g = m_k + 1, groups = 32 / g, mask = (1u << m_k) - 1;
        std::uint32_t p;
        if (stream.PeekBits(groups * g, &p)) {
            std::uint32_t v = 0;
            for (std::uint32_t i = 0; i < groups; ++i, p >>= g) {
                v |= (p & mask) << (i * m_k);
                if ((p >> m_k & 1u) == 0) {
                    stream.DropBits((i + 1) * g);
                    if (bits) *bits = (i + 1) * g;
                    return v;
                }
            }
        }
    }
    std::uint64_t value = 0;
    std::uint32_t shift = 0, used = 0;
    std::uint32_t more;
    do {
        const std::uint32_t g = m_k <= 32 ? stream.ReadBitsValue(m_k) : 0;
        if (m_k > 32) AfxThrowArchiveException(CArchiveException::badIndex);
        more = stream.ReadBitValue();
        if (shift >= 64 || (shift > 0 && (static_cast<std::uint64_t>(g) >> (64 - shift)) != 0))
            AfxThrowArchiveException(CArchiveException::badIndex);
        value |= static_cast<std::uint64_t>(g) << shift;
        shift += m_k;
        used += m_k + 1;
    } while (more);
    if (bits) *bits = used;
    return value;
}
