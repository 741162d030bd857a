// The exit files of a level: the exit bit set (".xts", "EXIT") and the exit
// map (".imc", "HMAP"), both read block by block into the level block cache.
//
// Exit bit set (little-endian): tag "EXIT", N (32-bit bit count), then
// ceil(N / 8) bytes, bit i being bit (i mod 8) of byte 8 + i / 8. Blocks of
// 200000 bits (25000 bytes), block b at byte 8 + 25000 b; the last holds
// (N - 200000 b + 7) / 8 bytes.
//
// Exit map (32-bit little-endian words): tag "HMAP", record count, block
// count B, records per block R (the last block holds count % R, R when 0),
// position scale S; B first keys; B + 1 block byte positions; the blocks.
// A block: three integer columns begun in order, then per record its key
// (column 1), mapped base (column 2), positions a and b (column 3 twice)
// and one plain bit, the same-direction flag. Keys ascend.
//
// Failures: a wrong exit tag: CFileException (generic); a bit count the
// file cannot hold: CFileException (end of file); a wrong map tag, tables
// or blocks that do not fit the file, a block number out of range: the
// archive exception (cause 5); all with the file named.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/weights/levels/BlockCache.h"
#include "platform/mfc/file.h"

// A binary file shared by the blocks read from it.
class CCountedFile final : public virtual CVirtualRefCount {
public:
    CFile file;
};

// ---- exit bit set ----------------------------------------------------------------

class CExitBitNumbering {
public:
    static constexpr std::uint32_t kBitsPerBlock = 200000;
    std::uint32_t Compose(std::uint32_t block, std::uint32_t bit) const { return bit + block * kBitsPerBlock; }
    void Split(std::uint32_t number, std::uint32_t* block, std::uint32_t* bit) const {
        *block = number / kBitsPerBlock;
        *bit = number % kBitsPerBlock;
    }
};

class CExitFileHeader {
public:
    static constexpr std::uint32_t kTag = 0x54495845;  // "EXIT"

    std::uint32_t GetBlockCount() const { return static_cast<std::uint32_t>((std::uint64_t{m_bits} + 199999) / 200000); }
    std::uint64_t GetBlockOffset(std::uint32_t b) const { return std::uint64_t{200000} * b / 8 + 8; }
    std::uint32_t GetBlockSize(std::uint32_t b) const;
    CExitBitNumbering CreateNumbering() const { return {}; }
    // Reads tag and bit count from the file's start; a wrong tag or a count
    // the file cannot hold fails.
    void ReadHeader(CFile& file);
    std::uint32_t GetBitCount() const { return m_bits; }

private:
    std::uint32_t m_tag = 0;
    std::uint32_t m_bits = 0;
};

// Where one block lies in the file.
class CExitBlockSource final : public virtual CVirtualRefCount {
public:
    // The block starts at the file's current position.
    void Bind(CCountedFile* file, std::uint32_t size);
    std::uint32_t GetBitCount() const { return m_size * 8; }
    void Read(BYTE* buffer);

private:
    CVirtualRef<CCountedFile> m_file;
    std::uint64_t m_position = 0;
    std::uint32_t m_size = 0;
};

class CExitBitBlock final : public CCachedBlock {
public:
    void Attach(CExitBlockSource* source) { m_source = CVirtualRef<CExitBlockSource>(source); }
    // Bit of the block (below 200000); false beyond its bytes.
    bool IsSet(std::uint32_t bit) const {
        const std::size_t byte = bit / 8;
        return byte < m_bytes.size() && ((m_bytes[byte] >> (bit % 8)) & 1u) != 0;
    }

protected:
    void Load() override;
    void Unload() override { m_bytes = {}; }

private:
    CVirtualRef<CExitBlockSource> m_source;
    std::vector<BYTE> m_bytes;
};

// The ".xts" file with its header: what the level's data object opens.
class CExitBitFile {
public:
    void Open(const WCHAR* path);
    bool IsOpen() const { return static_cast<bool>(m_file); }
    const CExitFileHeader& Header() const { return m_header; }
    // The source of block n (archive exception, cause 5, out of range).
    CVirtualRef<CExitBlockSource> ReadExitBlock(std::uint32_t n);
    // An unloaded cached block over block n.
    CExitBitBlock* CreateBlock(std::uint32_t n);
    void Close() { m_file = {}; }

private:
    CVirtualRef<CCountedFile> m_file;
    CExitFileHeader m_header;
};

// ---- exit map ----------------------------------------------------------------

struct CExitMapRecord {
    std::uint32_t key = 0;
    std::uint32_t mappedBase = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint8_t flag = 0;
};

class CExitMapBlockSource final : public virtual CVirtualRefCount {
public:
    CExitMapBlockSource(CBitStream* stream, std::uint32_t position, std::uint32_t records, std::uint32_t scale)
        : m_stream(stream), m_position(position), m_records(records), m_scale(scale) {}
    std::uint32_t GetRecordCount() const { return m_records; }
    std::uint32_t GetScale() const { return m_scale; }
    // Decodes the records from the block's position; false on a damaged
    // block.
    bool Decode(CExitMapRecord* out);

private:
    CBitStream* m_stream;
    std::uint32_t m_position;
    std::uint32_t m_records;
    std::uint32_t m_scale;
};

class CExitMapBlock final : public CCachedBlock {
public:
    void Attach(CExitMapBlockSource* source) { m_source = CVirtualRef<CExitMapBlockSource>(source); }
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_records.size()); }
    const CExitMapRecord& Record(std::uint32_t i) const { return m_records[i]; }
    // Element n (key n >> 1, direction n & 1): its mapped number and the
    // two percentages; false, outputs untouched, without a record.
    bool Lookup(std::uint32_t n, std::uint32_t* mapped, double* first, double* second) const;

protected:
    void Load() override;
    void Unload() override { m_records = {}; }

private:
    CVirtualRef<CExitMapBlockSource> m_source;
    std::vector<CExitMapRecord> m_records;
    std::uint32_t m_scale = 1;
};

class CExitMapFile {
public:
    static constexpr std::uint32_t kTag = 0x50414D48;  // "HMAP"

    CExitMapFile() = default;
    CExitMapFile(const CExitMapFile&) = delete;
    CExitMapFile& operator=(const CExitMapFile&) = delete;

    // On failure the reader stays closed and the exception passes on.
    void Open(const WCHAR* path);
    bool IsOpen() const { return m_open; }
    void Close();
    std::uint32_t GetRecordCount() const { return m_head[1]; }
    std::uint32_t GetBlockCount() const { return m_head[2]; }
    std::uint32_t GetRecordsPerBlock() const { return m_head[3]; }
    std::uint32_t GetScale() const { return m_head[4]; }
    // The source of block i; it seeks to its block when it decodes, so
    // blocks may be loaded in any order.
    CVirtualRef<CExitMapBlockSource> OpenBlock(std::uint32_t i);
    // An unloaded cached block over block i (seeks now, decodes on Load).
    CExitMapBlock* CreateBlock(std::uint32_t i);
    // -1 below block i's key range, +1 at or above the next block's first
    // key, else 0 (block 0 starts at key 0, the last ends past every key).
    int CompareKey(std::uint32_t key, std::uint32_t i) const;
    // The block whose key range holds the key.
    std::uint32_t FindBlock(std::uint32_t key) const;

private:
    std::unique_ptr<CBitStream> m_stream;
    bool m_open = false;
    std::uint32_t m_head[5] = {};
    std::vector<std::uint32_t> m_keys;
    std::vector<std::uint32_t> m_positions;
};
