// Readers of the string and integer storages of a lookup-index file (layout
// in format/LookupFile.h): the three header words, the block-position table
// and the blocks, each block decoded on demand into a small cache.
//
// The cache is first in, first out: a miss loads into the first empty slot,
// or else replaces the slot loaded longest ago; a hit changes nothing. A
// block that fails to load leaves its slot empty, so it is read again. A
// cache of as many slots as its storage has blocks finds a block's slot by
// its number.
//
// The block-position table and the blocks are coded by the storage's block
// codecs, which the caller gives (the integer-array and byte-block codecs).
// Every count, position and index is checked: a damaged storage fails with
// CLookupFileError naming it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/keytree/NodeStorages.h"

namespace geocode {

// Which block each slot holds, in replacement order.
class CFifoBlockCache {
public:
    // blocks: the storage's block count (0: unknown).
    explicit CFifoBlockCache(std::uint32_t slots, std::uint32_t blocks = 0);
    // The slot holding block, or -1.
    int Find(std::uint32_t block) const;
    // The slot to load block into: the first empty one, or the one loaded
    // longest ago (then moved to the end of the order). Marks it empty
    // until Loaded.
    int Take();
    void Loaded(int slot, std::uint32_t block) {
        m_blocks[static_cast<std::size_t>(slot)] = static_cast<std::int64_t>(block);
        if (block < m_slotOf.size()) m_slotOf[block] = slot;
    }
    void Reset();
    // The slot of the block asked for last, when it still holds it (no
    // search: runs of entries of one block are the common case).
    int FindRecent(std::uint32_t block) const {
        return m_recent >= 0 && m_blocks[static_cast<std::size_t>(m_recent)] == static_cast<std::int64_t>(block)
                   ? m_recent
                   : -1;
    }
    void SetRecent(int slot) { m_recent = slot; }
    std::uint32_t Slots() const { return static_cast<std::uint32_t>(m_blocks.size()); }

private:
    std::vector<std::int64_t> m_blocks;  // per slot: block or -1
    std::vector<int> m_order;            // slots, oldest first
    std::vector<int> m_slotOf;           // per block: its slot or -1 (known block counts)
    int m_recent = -1;
};

// The bytes one decoded block of a storage takes, estimated from its
// header: a text block four times its coded bytes (texts compress about
// so) and a start per text, an integer block four bytes a value.
std::uint64_t DecodedBlockBytes(const SStorageHeader& header, bool texts);
// The cache slots of a storage under a budget of decoded bytes: all its
// blocks when they fit, else as many as fit, and never fewer than least.
std::uint32_t CacheSlotsFor(const SStorageHeader& header, bool texts, std::uint64_t budget, std::uint32_t least);

// The texts of one string-storage block in one buffer, each ended by a 0
// unit: text k starts at units[starts[k]]. Kept per cache slot, so a block
// load reuses the memory of the block it replaces.
struct STextBlock {
    std::vector<char16_t> units;
    std::vector<std::uint32_t> starts;
    std::size_t size() const { return starts.size(); }
    void clear() { starts.clear(); }
    const char16_t* operator[](std::size_t k) const { return units.data() + starts[k]; }
};

struct SStorageCodecs {
    // The block-position table (one value per block).
    std::function<std::vector<std::uint32_t>(CLookupFileReader&, const char* structure)> readPositions;
    // A string-storage block's texts, at the reader's position.
    std::function<std::vector<std::u16string>(CLookupFileReader&, const char* structure)> readTexts;
    // The same block into out (readTexts copied into it when empty).
    std::function<void(CLookupFileReader&, const char* structure, STextBlock& out)> readTextBlock;
    // An integer-storage block's values, at the reader's position.
    std::function<std::vector<std::uint32_t>(CLookupFileReader&, const char* structure)> readValues;
    // A block of the OID posting structure's value storage (readValues when
    // empty).
    std::function<std::vector<std::uint32_t>(CLookupFileReader&, const char* structure)> readPostingValues;
};

// Bytes from a storage's header to the end of its block-position table
// (12, the header, when it is empty); the storage is opened and checked.
std::uint64_t StorageByteCount(CLookupFileReader& r, std::uint32_t position, const SStorageCodecs& codecs,
                               const char* name);

// Decodes every block of a storage once, so that each block's own count
// and bounds are checked, not only the header's.
void CheckStorageBlocks(CLookupFileReader& r, const SNamedStorage& storage, const SStorageCodecs& codecs);

class CBlockStringTable final : public CTextStorageI {
public:
    CBlockStringTable(CLookupFileReader& r, std::uint32_t position, std::uint32_t slots, const SStorageCodecs& codecs,
                      const char* name);
    std::uint32_t CacheSlots() const { return m_cache.Slots(); }
    std::uint32_t GetCount() const override { return m_header.count; }
    const char16_t* Get(std::uint32_t i) override;
    std::uint32_t BlockCount() const { return static_cast<std::uint32_t>(m_positions.size()); }
    std::uint64_t Loads() const { return m_loads; }
    void ResetCache() { m_cache.Reset(); }

private:
    CLookupFileReader& m_reader;
    const SStorageCodecs& m_codecs;
    std::string m_name;
    SStorageHeader m_header;
    std::vector<std::uint32_t> m_positions;  // absolute
    CFifoBlockCache m_cache;
    std::vector<STextBlock> m_slots;
    std::uint64_t m_loads = 0;
};

class CBlockIntTable final : public CValueStorageI {
public:
    CBlockIntTable(CLookupFileReader& r, std::uint32_t position, std::uint32_t slots, const SStorageCodecs& codecs,
                   const char* name);
    std::uint32_t CacheSlots() const { return m_cache.Slots(); }
    std::uint32_t GetCount() const override { return m_header.count; }
    std::uint32_t Get(std::uint32_t i) override;
    std::uint64_t Loads() const { return m_loads; }
    void ResetCache() { m_cache.Reset(); }

private:
    CLookupFileReader& m_reader;
    const SStorageCodecs& m_codecs;
    std::string m_name;
    SStorageHeader m_header;
    std::vector<std::uint32_t> m_positions;
    CFifoBlockCache m_cache;
    std::vector<std::vector<std::uint32_t>> m_slots;
    std::uint64_t m_loads = 0;
};

}  // namespace geocode

namespace geocode {

// The OID posting structure: row r lists values [end(r - 1), end(r)) of the
// value storage (end(-1) = 0). Rows, offsets and ends are checked.
class COidPostings {
public:
    COidPostings(CLookupFileReader& r, std::uint32_t position, const SStorageCodecs& codecs);
    std::uint32_t RowCount() const { return m_rows; }
    std::vector<std::uint32_t> Row(std::uint32_t row);

private:
    CLookupFileReader& m_reader;
    std::uint32_t m_rows = 0;
    SStorageCodecs m_valueCodecs;  // before m_values, which refers to it
    std::unique_ptr<CBlockIntTable> m_values;
    std::unique_ptr<CBlockIntTable> m_ends;
};

}  // namespace geocode
