// Writers of the storages (blocked record lists) and of the OID posting
// structure (paired list). Layouts in format/LookupFile.h; every position
// inside a list is relative to the list's start.
//
//   storage: W32 table offset, W32 count, W32 per block; the blocks, each
//            word-aligned; the block-position table (only when there is a
//            block). A list without records is (12, 0, per block).
//   posting: W32 rows, W32 12, W32 24; the values storage header at 12, the
//            row-ends storage header at 24; then blocks and tables of both.
//
// A list that is not closed is incomplete; Close must be called, and a
// writer destroyed while open does not close itself (its caller reports the
// list as failed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geocode/format/LookupFile.h"

namespace geocode {

template <class T>
using BatchCoder = std::function<void(CLookupFileWriter&, const std::vector<T>&)>;
using PositionCoder = BatchCoder<std::uint32_t>;

template <class T>
class CBlockedListWriter {
public:
    // Writes the header at the writer's next word.
    void Begin(CLookupFileWriter& w, BatchCoder<T> coder, PositionCoder positions, std::uint32_t perBlock) {
        m_w = &w;
        m_coder = std::move(coder);
        m_positionCoder = std::move(positions);
        m_perBlock = perBlock;
        m_start = w.Align();
        w.U32(0);
        w.U32(0);
        w.U32(perBlock);
        m_count = 0;
        m_batch.clear();
        m_blocks.clear();
        m_open = true;
    }
    void Add(const T& record) {
        m_batch.push_back(record);
        ++m_count;
        if (m_batch.size() >= m_perBlock) WriteBatch();
    }
    // The last block, the table and the header's two words.
    void Close() {
        if (!m_open) return;
        m_open = false;
        if (!m_batch.empty()) WriteBatch();
        const std::uint32_t table = m_w->Align() - m_start;
        if (!m_blocks.empty()) m_positionCoder(*m_w, m_blocks);
        m_w->Align();
        m_w->PatchU32(m_start, table);
        m_w->PatchU32(m_start + 4, m_count);
    }
    bool IsOpen() const { return m_open; }
    std::uint32_t Start() const { return m_start; }
    std::uint32_t Count() const { return m_count; }
    // Block positions relative to the start.
    const std::vector<std::uint32_t>& BlockPositions() const { return m_blocks; }

private:
    void WriteBatch() {
        m_blocks.push_back(m_w->Align() - m_start);
        m_coder(*m_w, m_batch);
        m_batch.clear();
    }

    CLookupFileWriter* m_w = nullptr;
    BatchCoder<T> m_coder;
    PositionCoder m_positionCoder;
    std::uint32_t m_perBlock = 1, m_start = 0, m_count = 0;
    std::vector<T> m_batch;
    std::vector<std::uint32_t> m_blocks;
    bool m_open = false;
};

// Groups of values: every value into the values storage, and after each
// group the number of values so far into the row-ends storage.
class CPairedListWriter {
public:
    void Begin(CLookupFileWriter& w, PositionCoder valueCoder, PositionCoder endCoder, PositionCoder positions,
               std::uint32_t perBlock, std::uint32_t endsPerBlock);
    void AddGroup(const std::uint32_t* values, std::uint32_t n);
    void Close();
    bool IsOpen() const { return m_open; }
    std::uint32_t Start() const { return m_start; }

private:
    CLookupFileWriter* m_w = nullptr;
    CBlockedListWriter<std::uint32_t> m_values, m_ends;
    std::uint32_t m_start = 0, m_groups = 0;
    bool m_open = false;
};

}  // namespace geocode
