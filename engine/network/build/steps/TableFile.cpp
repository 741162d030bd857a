/*
 * Reads and writes a table of fixed-size records directly in a file, without caching any record.
 * Create or Open attaches the file and handles the header, which sets the base position and record
 * size that the later record calls use to compute offsets. Class-library exceptions are caught and
 * deleted in each method and become false. Close detaches the file, after which the record calls
 * answer false until the next Create or Open.
 */
#include "engine/network/build/steps/TableFile.h"

#include "engine/core/io/Coding.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

namespace {

constexpr std::uint32_t kTag = 0x4C425446;  // "FTBL"

}  // namespace

CTableFile::CTableFile() = default;
CTableFile::~CTableFile() { Close(); }

bool CTableFile::Create(const std::u16string& path, std::uint32_t count, std::uint32_t size, std::uint16_t type) {
    Close();
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary, &error)) return false;
    // Handed over only after a successful open, so a failed one leaves the object closed.
    m_file = std::move(file);
    m_path = path;
    return WriteHeader(count, size, type);
}

bool CTableFile::Open(const std::u16string& path, int mode) {
    Close();
    const UINT access = mode == 1 ? CFile::modeReadWrite : CFile::modeRead;
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(path.c_str(), access | CFile::typeBinary, &error)) return false;
    // Attached before the header is read, because ReadHeader works on m_file. If the header is
    // refused, the file stays attached until Close, the next Create or Open, or destruction.
    m_file = std::move(file);
    m_path = path;
    try {
        m_file->SeekToBegin();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return ReadHeader();
}

// Writes at the current file position, which becomes the base for record offsets; after Create
// that is 0. Count, size and type change only once the write has succeeded.
bool CTableFile::WriteHeader(std::uint32_t count, std::uint32_t size, std::uint16_t type) {
    if (!m_file) return false;
    try {
        m_base = m_file->GetPosition();
        BYTE header[16];
        decore::StoreUInt32(header, kTag);
        decore::StoreUInt32(header + 4, type);
        decore::StoreUInt32(header + 8, count);
        decore::StoreUInt32(header + 12, size);
        m_file->Write(header, 16);
        m_count = count;
        m_size = size;
        m_type = type;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTableFile::ReadHeader() {
    if (!m_file) return false;
    try {
        m_base = m_file->GetPosition();
        BYTE header[16];
        // A file shorter than 16 bytes ends here, before the members for type, count and size are
        // touched.
        if (m_file->Read(header, 16) != 16) return false;
        if (decore::LoadUInt32(header) != kTag) return false;
        m_type = static_cast<std::uint16_t>(decore::LoadUInt32(header + 4));
        m_count = decore::LoadUInt32(header + 8);
        m_size = decore::LoadUInt32(header + 12);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTableFile::Get(std::uint32_t i, void* buffer) {
    if (!m_file) return false;
    try {
        // The product is taken in 64 bits, so tables beyond 4 GB keep correct offsets. With base 0
        // and 20-byte records, record 3 starts at 0 + 16 + 60 = 76.
        m_file->Seek(static_cast<LONGLONG>(m_base + 16 + std::uint64_t{i} * m_size), CFile::begin);
        return m_file->Read(buffer, m_size) == m_size;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTableFile::Set(std::uint32_t i, const void* buffer) {
    if (!m_file) return false;
    try {
        m_file->Seek(static_cast<LONGLONG>(m_base + 16 + std::uint64_t{i} * m_size), CFile::begin);
        // Write raises an exception when it cannot store all the bytes, so reaching the return
        // means the whole record was taken. The count in the header is not changed.
        m_file->Write(buffer, m_size);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTableFile::GetRange(std::uint32_t first, std::uint32_t count, void* buffer) {
    if (!m_file) return false;
    try {
        const std::uint64_t bytes = std::uint64_t{count} * m_size;
        m_file->Seek(static_cast<LONGLONG>(m_base + 16 + std::uint64_t{first} * m_size), CFile::begin);
        // Read takes a 32-bit length, so the limit is tested before the cast: 70000 records of
        // 70000 bytes make 4900000000 and answer false without reading.
        return bytes <= 0xFFFFFFFF && m_file->Read(buffer, static_cast<UINT>(bytes)) == bytes;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTableFile::SetRange(std::uint32_t first, std::uint32_t count, const void* buffer) {
    if (!m_file) return false;
    try {
        const std::uint64_t bytes = std::uint64_t{count} * m_size;
        if (bytes > 0xFFFFFFFF) return false;
        m_file->Seek(static_cast<LONGLONG>(m_base + 16 + std::uint64_t{first} * m_size), CFile::begin);
        m_file->Write(buffer, static_cast<UINT>(bytes));
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void CTableFile::Close() {
    // Closing explicitly lets a failure be caught and dropped here, as the destructor also comes
    // this way. A second call finds no file and does nothing.
    if (!m_path.empty() && m_file) {
        try {
            m_file->Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
    m_file.reset();
    m_path.clear();
}

}  // namespace netbuild
