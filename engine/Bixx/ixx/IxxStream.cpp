/*
 * Collects output in a memory buffer and writes it at an explicit file offset. m_position is the
 * logical end of the output and equals m_bufferStart plus the buffered bytes, so Position is right
 * without a flush. Closing discards buffered bytes; callers must Flush first.
 */
#include "engine/Bixx/ixx/IxxStream.h"

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/win32/files.h"

namespace kvo2x0ixx {

namespace {
constexpr std::size_t kBufferSize = 1024;
[[noreturn]] void WriteFailed() { decore::ThrowMessage(decore::SourcePosition("Bixx/IxxStream", __LINE__), "writing file failed"); }
}  // namespace

int Groups7(std::uint64_t v) {
    int n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
}

// Starts at 1 because zero still takes one group. 40000 needs two, being above 32767.
int Groups15(std::uint64_t v) {
    int n = 1;
    while (v >= 0x8000) v >>= 15, ++n;
    return n;
}

CIxxOutput::~CIxxOutput() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

bool CIxxOutput::Create(const std::u16string& path) {
    Close();
    m_file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A new file starts at offset 0; this also drops any position left from an earlier file.
    m_position = m_bufferStart = 0;
    m_buffer.clear();
    return m_file != INVALID_HANDLE_VALUE;
}

void CIxxOutput::Close() {
    if (m_file == INVALID_HANDLE_VALUE) return;
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_buffer.clear();
}

void CIxxOutput::Flush() {
    if (m_buffer.empty()) return;
    if (m_file == INVALID_HANDLE_VALUE) WriteFailed();
    LARGE_INTEGER at;
    // The offset is set for each write, so Seek needs no file call of its own for the new
    // position.
    at.QuadPart = static_cast<LONGLONG>(m_bufferStart);
    DWORD put = 0;
    if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) ||
        !WriteFile(m_file, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &put, nullptr) ||
        put != m_buffer.size())
        WriteFailed();
    m_bufferStart += m_buffer.size();
    m_buffer.clear();
}

void CIxxOutput::Seek(std::uint64_t position) {
    // Buffered bytes belong to the old position and must be written before it changes.
    Flush();
    m_position = m_bufferStart = position;
}

void CIxxOutput::Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        // Flushing before the append keeps the buffer within kBufferSize.
        if (m_buffer.size() >= kBufferSize) Flush();
        m_buffer.push_back(b[i]);
    }
    m_position += n;
}

void CIxxOutput::Word(std::uint16_t v) {
    std::uint8_t b[2];
    decore::StoreUInt16(b, v);
    Bytes(b, 2);
}

void CIxxOutput::Dword(std::uint32_t v) {
    std::uint8_t b[4];
    decore::StoreUInt32(b, v);
    Bytes(b, 4);
}

void CIxxOutput::Qword(std::uint64_t v) {
    Dword(static_cast<std::uint32_t>(v));
    Dword(static_cast<std::uint32_t>(v >> 32));
}

void CIxxOutput::Guid(const GUID& g) {
    Dword(g.Data1);
    Word(g.Data2);
    Word(g.Data3);
    Bytes(g.Data4, 8);
}

// Low groups go first, and the top bit marks that more follow: 300 becomes AC 02, and zero one
// byte 00.
void CIxxOutput::Vluint7(std::uint64_t v) {
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        if (v != 0) b |= 0x80;
        Byte(b);
    } while (v != 0);
}

// The same scheme in 16-bit words: 40000 becomes 0x9C40, 0x0001.
void CIxxOutput::Vluint15(std::uint64_t v) {
    do {
        std::uint16_t w = v & 0x7FFF;
        v >>= 15;
        if (v != 0) w |= 0x8000;
        Word(w);
    } while (v != 0);
}

}  // namespace kvo2x0ixx
