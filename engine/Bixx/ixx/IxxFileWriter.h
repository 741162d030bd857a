// Writer of attribute index files (layout: IxxFormat.h).
//
// Calling order: Open, the Set* calls, SetFlags, SetBlockCount, WritePrefix,
// WriteHeader; then for every entry in (high key, low key, value) order:
// BeginBlock for the first entry of each block and AddEntry for every entry
// (false: the entry begins the next block: BeginBlock it, then AddEntry it);
// EndBlock after the last; WritePointers; Close.
//
// The file is written under a temporary name beside the target and replaces
// the target in one rename at Close; any error, or a Close before the
// pointers are written, deletes the temporary file and leaves the target as
// it was (a target that did not exist is not created). Errors raise
// decore::Exception after Abort has run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/ixx/IxxFormat.h"
#include "engine/Bixx/ixx/IxxStream.h"
#include "platform/win32/types.h"

namespace kvodb_utils {
class ICdfCompressor;
}

namespace kvo2x0ixx {

struct IxxEntry {
    std::uint32_t block = 0;
    std::uint32_t keyCount = 0;
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint32_t value = 0;
};

class CIxxFileWriter {
public:
    CIxxFileWriter();
    ~CIxxFileWriter();
    CIxxFileWriter(const CIxxFileWriter&) = delete;
    CIxxFileWriter& operator=(const CIxxFileWriter&) = delete;

    void Open(const WCHAR* path);
    void SetTableGuid(const GUID& g) { m_tableGuid = g; }
    void SetReservedGuid(const GUID& g) { m_reserved = g; }
    void SetIndexGuid(const GUID& g) { m_indexGuid = g; }
    void SetCodePage(std::uint32_t id) { m_codePage = id; }
    void SetBlockCount(std::uint32_t n) { m_blockCount = n; }
    // options bit 0: price a bitmap against the compressed size of the list.
    void SetFlags(std::uint32_t flags, std::uint32_t options);
    void WritePrefix();
    void WriteHeader(IEncoder* encoder, ICracker* cracker);
    void BeginBlock(const IxxEntry& e);
    bool AddEntry(const IxxEntry& e);
    void EndBlock();
    void WritePointers();
    void Close();
    void Abort();

    const std::u16string& TemporaryPath() const noexcept { return m_tempPath; }
    const GUID& IndexGuid() const noexcept { return m_indexGuid; }

private:
    enum State { kNew = 0, kPrefix = 1, kHeaderBusy = 2, kHeaderDone = 3, kFinished = 13 };
    struct Block {
        bool open = false;
        std::uint32_t number = 0;
        std::uint64_t start = 0, slot = 0, valuesStart = 0;
        std::uint64_t keysPos = 0, countsPos = 0, offsetsPos = ~0ull;
        std::uint64_t high = 0, current = 0, lastValue = 0, count = 0;
        std::vector<std::uint64_t> keys, pending, counts, offsets;
    };

    [[noreturn]] void Fail(int line, const char* message);
    void Reset();
    void WriteKeyArray(const std::vector<std::uint64_t>& keys);
    void WriteWordArray(const std::vector<std::uint64_t>& words);
    // Bytes of the compressed image of the values; written when `write`.
    std::uint32_t Compress(const std::vector<std::uint64_t>& values, bool write);
    void WriteValueList(const std::vector<std::uint64_t>& values);
    void WriteDirectoryEntry(std::uint8_t letter, std::uint64_t position);

    std::u16string m_target, m_tempPath;
    HANDLE m_lock = INVALID_HANDLE_VALUE;
    CIxxOutput m_out;
    GUID m_tableGuid{}, m_reserved{}, m_indexGuid{};
    std::uint32_t m_codePage = 0, m_flags = 0, m_options = 0, m_blockCount = 0;
    std::uint64_t m_mask = 0xFFFF;
    int m_state = kNew;
    bool m_failed = false, m_opened = false;
    std::int64_t m_lastBlock = -1;
    std::vector<std::uint64_t> m_blockStarts, m_highKeys;
    std::uint64_t m_slotPos = 0, m_headerPos = 0, m_dataPos = 0;
    kvodb_utils::ICdfCompressor* m_compressor = nullptr;
    Block m_block;
};

}  // namespace kvo2x0ixx
