// The block directory of a compressed table (section 20): per block a
// 16-byte key (the block's box), its record count and, per physical field,
// the number that locates the field's data in the block; and the record
// numbering over the blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/model/FieldDictionary.h"

struct CBlockKey {
    BYTE bytes[16] = {};
};

// The (block, field) cells of a large table: chunks of at most 500 blocks by
// 10 fields, between 50 KB and 500 KB of them in memory (at least a tenth of
// all chunks, never more than all), the least recently used re-read from
// the section on demand.
class CBlockFieldCache {
public:
    CBlockFieldCache(CMyUnkPtr<CBitStream> stream, std::uint32_t minKB = 50, std::uint32_t maxKB = 500)
        : m_stream(std::move(stream)), m_minKB(minKB), m_maxKB(maxKB) {}
    void Init(std::uint32_t rows, std::uint32_t columns);
    // Keeps the stream position of a row's record when it starts a chunk.
    void SetChunkPosition(std::uint32_t row, std::uint32_t position);
    void Set(std::uint32_t row, std::uint32_t column, std::uint32_t value);
    bool Get(std::uint32_t row, std::uint32_t column, std::uint32_t* value);

    std::uint32_t RowsPerChunk() const { return m_r; }
    std::uint32_t ColumnsPerChunk() const { return m_c; }
    std::uint32_t TotalChunks() const { return m_total; }
    std::uint32_t CachedChunks() const { return m_cached; }

private:
    std::uint32_t ChunkOf(std::uint32_t row, std::uint32_t column) const {
        return (row / m_r) * m_columnChunks + column / m_c;
    }
    std::uint32_t PlaceOf(std::uint32_t row, std::uint32_t column) const { return (row % m_r) * m_c + column % m_c; }
    int SlotOf(std::uint32_t chunk) const;
    bool ReadChunk(std::uint32_t chunk, std::uint32_t slot);

    CMyUnkPtr<CBitStream> m_stream;
    std::uint32_t m_minKB, m_maxKB;
    std::uint32_t m_rows = 0, m_columns = 0, m_r = 1, m_c = 1, m_columnChunks = 1, m_total = 0, m_cached = 0;
    std::vector<std::int64_t> m_positions;  // per row chunk; -1 unknown
    struct Slot {
        std::int64_t chunk = -1;
        std::int64_t age = -1;
    };
    std::vector<Slot> m_slots;
    std::uint32_t m_age = 0;
    std::vector<std::uint32_t> m_cells;
};

class CTableBlockDirectory {
public:
    // Reads section 20 (absent: no blocks). Every block is selected. Mode 0
    // keeps every cell in memory, mode 1 keeps them in a CBlockFieldCache
    // over the stream; another mode raises the not-supported exception.
    void Load(CBitStream& stream, const CSectionDirectory& sections, const CFieldDictionary& dictionary,
              int mode = 0, CMyUnkPtr<CBitStream> cacheStream = {});

    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_keys.size()); }
    bool SelectedToBlock(std::uint32_t index, std::uint32_t* block) const;
    bool BlockToSelected(std::uint32_t block, std::uint32_t* index) const;
    bool IsBlockSelected(std::uint32_t block) const { return block < GetCount(); }
    // The cell of (block, physical field); false out of range or unset.
    bool GetCell(std::uint32_t block, std::uint32_t field, std::uint32_t* number);
    // The byte count of the cell's column; false out of range or in mode 1.
    bool GetCellSize(std::uint32_t block, std::uint32_t field, std::uint32_t* size) const;
    bool GetBox(std::uint32_t block, CBlockKey* out) const;
    bool GetRecordCount(std::uint32_t block, std::uint32_t* count) const;
    bool IsLoaded() const { return m_loaded; }

private:
    std::vector<CBlockKey> m_keys;
    std::vector<std::uint32_t> m_counts;
    std::vector<std::uint32_t> m_cells;  // blocks x fields, -1 unset
    std::vector<std::uint32_t> m_sizes;  // mode 0: blocks x fields
    std::unique_ptr<CBlockFieldCache> m_cache;
    std::uint32_t m_fields = 0;
    bool m_loaded = false;
};

// Prefix sums of the record counts: global record numbers to (block,
// offset) and back, with a guessing search that remembers its last block.
// A counted object when made through CreateCounted; embedded otherwise.
class CBlockRecordIndex {
public:
    CBlockRecordIndex() = default;
    CBlockRecordIndex(const CBlockRecordIndex&) = delete;
    CBlockRecordIndex& operator=(const CBlockRecordIndex&) = delete;
    void Build(const CTableBlockDirectory& blocks);
    // From the record counts of the blocks in order.
    void BuildFromCounts(const std::vector<std::uint32_t>& counts);
    std::uint32_t GetTotal() const { return m_total; }
    std::uint32_t GetBlockCount() const { return static_cast<std::uint32_t>(m_offsets.size() - 1); }
    std::uint32_t GetAllTotal() const { return m_total; }
    // Every block of a compressed table is selected, so selected-block and
    // global numbers coincide.
    bool AllBlocksSelected() const { return true; }
    bool IsBlockSelected(std::uint32_t block) const { return block < GetBlockCount(); }
    // Array operations: false when n is 0 (the first three) or an element
    // fails; the elements before it are written.
    bool GetBlockRecordCounts(const std::uint32_t* blocks, std::uint32_t* counts, std::uint32_t n) const;
    bool ToGlobalNumbers(const std::uint32_t* numbers, std::uint32_t* out, std::uint32_t n) const;
    bool ToSelectedNumbers(const std::uint32_t* numbers, std::uint32_t* out, std::uint32_t n) const;
    bool SelectedToBlocks(const std::uint32_t* indexes, std::uint32_t* blocks, std::uint32_t n) const;
    bool BlocksToSelected(const std::uint32_t* blocks, std::uint32_t* indexes, std::uint32_t n) const {
        return SelectedToBlocks(blocks, indexes, n);
    }
    // Record to block and offset; false for a record >= total.
    bool Locate(std::uint32_t record, std::uint32_t* block, std::uint32_t* offset);
    bool ToRecord(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CBlockRecordIndex> m_member{this, FALSE};
    std::vector<std::uint32_t> m_offsets{0};
    std::uint32_t m_total = 0;
    std::uint32_t m_hint = 0;
};

// The record-number view a table hands out: its count is the table's (a
// held view keeps the table open).
class CRecordNumberView {
public:
    CRecordNumberView(CBlockRecordIndex* index, CMyUnknownI* owner) : m_index(index), m_count(owner) {}
    bool Locate(std::uint32_t record, std::uint32_t* block, std::uint32_t* offset) {
        return m_index->Locate(record, block, offset);
    }
    bool ToRecord(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) const {
        return m_index->ToRecord(block, offset, record);
    }
    CMyUnknownI* GetCountedMember() { return &m_count; }

private:
    CBlockRecordIndex* m_index;
    CMyUnknownImpl m_count;
};
