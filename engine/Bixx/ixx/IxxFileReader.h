// Reader of attribute index files (layout: IxxFormat.h): recreates the key
// encoder and cracker of the Header and looks up the record identifiers
// stored under the key of a record's values.
//
// Every count and position read from the file is checked against the file
// and the section it lies in before anything is allocated; a damaged file
// raises decore::Exception ("IxxReader: Damaged index file" where the
// format has no message of its own), never reads outside the file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/ixx/IxxFormat.h"
#include "engine/Bixx/values/TypedValue.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/table/PortableFileReader.h"

namespace kvodb_utils {
class CDecompressor;
}

namespace kvo2x0ixx {

class IxxReader {
public:
    virtual ~IxxReader() = default;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    // True; failures raise.
    virtual bool Open(const WCHAR* path) = 0;
    virtual bool GetFieldId(GUID* out) = 0;
    virtual int IsIdTypeClear() = 0;
    // Number of identifiers stored under the key of the values.
    virtual int Search(const decore::gis_variant_t* values, int count) = 0;
    virtual bool First(std::uint32_t* id) = 0;
    virtual bool Next(std::uint32_t* id) = 0;
    virtual void Close() = 0;
};

class CIxxFileReader final : public IxxReader {
public:
    CIxxFileReader() = default;
    ~CIxxFileReader() override;

    long AddRef() override { return ++m_refs; }
    long Release() override;
    bool Open(const WCHAR* path) override;
    bool GetFieldId(GUID* out) override;
    int IsIdTypeClear() override { return (m_flags & kIdTypeFlag) == 0 ? 1 : 0; }
    int Search(const decore::gis_variant_t* values, int count) override;
    bool First(std::uint32_t* id) override;
    bool Next(std::uint32_t* id) override;
    void Close() override;

    IEncoder* GetEncoder() const noexcept { return m_encoder; }
    ICracker* GetCracker() const noexcept { return m_cracker; }
    std::uint32_t GetFlags() const noexcept { return m_flags; }
    const GUID& IndexGuid() const noexcept { return m_indexGuid; }
    const GUID& TableGuid() const noexcept { return m_tableGuid; }
    std::uint32_t CodePage() const noexcept { return m_codePage; }
    std::uint32_t BlockCount() const noexcept { return m_blockCount; }

    // The identifiers stored under a (high key, low key) pair, ascending.
    // Once a search found the file damaged, every later one raises the same
    // error until Close.
    int SearchKey(std::uint64_t high, std::uint64_t low);

private:
    [[noreturn]] void Fail(int line, const char* message);
    [[noreturn]] void Damaged(int line);
    std::uint64_t Position(std::uint8_t letter) const;  // ~0 when absent
    // The bytes [from, to) of the file, checked against its length.
    std::vector<std::uint8_t> Range(std::uint64_t from, std::uint64_t to);
    // The n values of an array image: keys in the key width, words as
    // uint32, or decoded with flag 0x100.
    std::vector<std::uint64_t> KeyArray(const std::vector<std::uint8_t>& bytes, std::uint64_t n);
    std::vector<std::uint64_t> WordArray(const std::vector<std::uint8_t>& bytes, std::uint64_t n);
    std::vector<std::uint64_t> Decode(const std::vector<std::uint8_t>& bytes, std::uint64_t n);
    // The n values of a value list at [from, to).
    void ReadList(std::uint64_t from, std::uint64_t to, std::uint64_t n, std::vector<std::uint64_t>* out);
    void LoadPointers();
    int SearchBlock(std::uint64_t high, std::uint64_t low);

    long m_refs = 1;
    std::u16string m_path;
    kvodb_utils::CPortableFileReader m_file;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> m_directory;
    std::uint64_t m_directoryPos = ~0ull;
    GUID m_indexGuid{}, m_tableGuid{}, m_reserved{};
    std::uint32_t m_codePage = 0;
    IEncoder* m_encoder = nullptr;
    ICracker* m_cracker = nullptr;
    std::uint32_t m_flags = 0, m_blockCount = 0, m_keyWidth = 2;
    kvodb_utils::CDecompressor* m_decompressor = nullptr;
    bool m_pointersLoaded = false;
    std::optional<decore::Exception> m_damage;  // the first damage a search found
    std::vector<std::uint64_t> m_highKeys, m_blockStarts;
    std::vector<std::uint32_t> m_result;
    std::size_t m_cursor = 0;
};

}  // namespace kvo2x0ixx
