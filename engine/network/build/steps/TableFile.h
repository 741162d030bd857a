// The "FTBL" work-file table: a 16-byte header {tag "FTBL", record type
// (16-bit in 32), record count, record size} at the base position, then
// the records. Failures of the file answer false; callers report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CFile;

namespace netbuild {

class CTableFile {
public:
    CTableFile();
    virtual ~CTableFile();
    CTableFile(const CTableFile&) = delete;
    CTableFile& operator=(const CTableFile&) = delete;

    // Creates (or truncates) the file for reading and writing and writes
    // the header; the records are filled by Set.
    bool Create(const std::u16string& path, std::uint32_t count, std::uint32_t size, std::uint16_t type);
    // Mode 0 reads, 1 writes; true when the header's tag is "FTBL".
    bool Open(const std::u16string& path, int mode);
    bool WriteHeader(std::uint32_t count, std::uint32_t size, std::uint16_t type);
    bool ReadHeader();
    // One record at base + 16 + i x size (i is not compared with the count).
    bool Get(std::uint32_t i, void* buffer);
    bool Set(std::uint32_t i, const void* buffer);
    // `count` records from record `first` on, in one read or write.
    bool GetRange(std::uint32_t first, std::uint32_t count, void* buffer);
    bool SetRange(std::uint32_t first, std::uint32_t count, const void* buffer);
    void Close();

    std::uint64_t GetByteSize() const noexcept { return std::uint64_t{m_count} * m_size + 16; }
    std::uint32_t GetCount() const noexcept { return m_count; }
    std::uint32_t GetRecordSize() const noexcept { return m_size; }
    std::uint16_t GetType() const noexcept { return m_type; }

private:
    std::u16string m_path;
    std::unique_ptr<CFile> m_file;
    std::uint64_t m_base = 0;
    std::uint32_t m_count = 0, m_size = 0;
    std::uint16_t m_type = 0;
};

}  // namespace netbuild
