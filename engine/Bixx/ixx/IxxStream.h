// Buffered little-endian file output of the index writer: every value written
// field by field through a 1024-byte buffer; seeking back writes the buffer
// first. Failures raise "writing file failed" (decore::Exception).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace kvo2x0ixx {

class CIxxOutput {
public:
    CIxxOutput() = default;
    ~CIxxOutput();
    CIxxOutput(const CIxxOutput&) = delete;
    CIxxOutput& operator=(const CIxxOutput&) = delete;

    // Creates a new file (fails when the name exists).
    bool Create(const std::u16string& path);
    void Close();
    bool IsOpen() const noexcept { return m_file != INVALID_HANDLE_VALUE; }

    std::uint64_t Position() const noexcept { return m_position; }
    void Seek(std::uint64_t position);
    void Flush();

    void Bytes(const void* p, std::size_t n);
    void Byte(std::uint8_t v) { Bytes(&v, 1); }
    void Dword(std::uint32_t v);
    void Qword(std::uint64_t v);
    void Word(std::uint16_t v);
    void Guid(const GUID& g);
    void Vluint7(std::uint64_t v);
    void Vluint15(std::uint64_t v);

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::uint64_t m_position = 0;
    std::uint64_t m_bufferStart = 0;
    std::vector<std::uint8_t> m_buffer;
};

// Sizes of the variable-length forms: 7-bit groups (bytes) and 15-bit groups
// (words), each at least 1.
int Groups7(std::uint64_t v);
int Groups15(std::uint64_t v);

}  // namespace kvo2x0ixx
