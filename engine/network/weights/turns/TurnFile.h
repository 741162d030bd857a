// Turn files (".tur" beside the network file): for every hierarchy level
// four block-coded turn tables and a turn sequence table (each turn as a
// list of edges, with positions along them on the higher levels).
//
// File (32-bit little-endian words): magic 0x1234ABCD, version 0x01000000
// (or 0x00070200, the older layout), A (per-level section), B (sequence
// section, A < B), Q (levels, not 0 or 0xFFFFFFFF). At A, per level, the
// indexes of tables 8, 4, 1 ({position, records, first key, last key}) and
// 2 ({position, records, list values, first key, last key}); at B, per
// level, the sequence index {position, items, entries, first item}. Blocks
// are difference-coded columns with single bits between the values.
//
// Failures: a header, index or block that does not fit the file, or a
// block whose coders do not end cleanly: CIMExceptionEx -16 naming the file
// (a 16-bit value above 65535 in table 8: the not-supported exception).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/model/BitStream.h"

namespace netturns {

constexpr std::uint32_t kTurnFileMagic = 0x1234ABCD;
constexpr std::uint32_t kTurnFileVersion = 0x01000000;
constexpr std::uint32_t kTurnFileOldVersion = 0x00070200;

// Table 8: the turns that start with an edge pair.
struct SStartRecord {
    std::uint32_t key, second;
    bool flag;
    int kind;  // 1 or 2
    std::uint32_t value, count;
};
// Tables 4 and 1: stretches of an edge.
struct SPositionRecord {
    std::uint32_t key;
    double position1, position2;
    bool side;
    std::uint32_t value1, value2;
};
// Table 2: an element's list of sequence items.
struct SListRecord {
    std::uint32_t key, value1, value2;
};
// One item of a level's sequence table.
struct SSequence {
    bool flag = false;
    std::int32_t value = -1;  // the item of the level below; -1 on level 0
    std::vector<std::int32_t> entries;
    std::vector<std::pair<double, double>> positions;  // per entry; empty on level 0
};

// A block index entry. Tables: first and last key, `extra` the list values
// of table 2. Sequence tables: `extra` the entries, `first` the first item.
struct SBlockEntry {
    std::uint32_t position, count, extra, first, last;
};

class CTurnFile {
public:
    // Reads the header and every index; the sequence and table blocks are
    // decoded on demand.
    void Open(const std::u16string& path);
    std::uint32_t GetLevelCount() const noexcept { return static_cast<std::uint32_t>(m_levels.size()); }
    std::uint32_t GetVersion() const noexcept { return m_version; }

    // Total item count of level t's sequence table; 0 past the levels.
    std::uint32_t GetItemCount(std::uint32_t t) const;
    // Item b of level t's sequence table; false when there is none.
    bool GetSequence(std::uint32_t t, std::uint32_t b, SSequence& out);
    // Forgets the decoded sequence block.
    void ReleaseBlocks() {
        m_cachedLevel = m_cachedBlock = 0xFFFFFFFF;
        m_cached.clear();
    }

    // The records of one key, in stored order; table 8, 4, 1 of a level.
    std::vector<SStartRecord> FindStarts(std::uint32_t level, std::uint32_t key);
    std::vector<SPositionRecord> FindPositions(std::uint32_t level, int table, std::uint32_t key);
    // Table 2: the list of the element's record (empty without one).
    std::vector<std::uint32_t> FindList(std::uint32_t level, std::uint32_t key);

    const std::vector<SBlockEntry>& Index(std::uint32_t level, int table) const;  // 0: 8, 1: 4, 2: 1, 3: 2
    const std::vector<SBlockEntry>& SequenceIndex(std::uint32_t level) const { return m_levels[level].sequences; }

    // Every record of a block (the whole table when read block by block).
    std::vector<SStartRecord> ReadStartBlock(std::uint32_t level, std::uint32_t k);
    std::vector<SPositionRecord> ReadPositionBlock(std::uint32_t level, int table, std::uint32_t k);
    std::vector<SListRecord> ReadListBlock(std::uint32_t level, std::uint32_t k, std::vector<std::uint32_t>* list);
    std::vector<SSequence> ReadSequenceBlock(std::uint32_t level, std::uint32_t k);

private:
    struct SLevel {
        std::vector<SBlockEntry> tables[4];
        std::vector<SBlockEntry> sequences;
        std::uint32_t items = 0;
    };
    [[noreturn]] void Fail(const char16_t* cause) const;
    std::vector<SBlockEntry> ReadIndex(bool five);
    // Blocks whose key range holds the key.
    static std::vector<std::uint32_t> BlocksOf(const std::vector<SBlockEntry>& index, std::uint32_t key);
    template <class Record, class Read>
    static std::vector<Record> RecordsOf(const std::vector<SBlockEntry>& index, std::uint32_t key, Read read);
    void SeekBlock(const SBlockEntry& entry, std::uint32_t rawBits);

    std::u16string m_path;
    std::unique_ptr<CBitStream> m_stream;
    std::uint64_t m_bytes = 0;
    std::uint32_t m_version = 0;
    std::vector<SLevel> m_levels;
    // The last decoded sequence block.
    std::uint32_t m_cachedLevel = 0xFFFFFFFF, m_cachedBlock = 0xFFFFFFFF;
    std::vector<SSequence> m_cached;
};

// Opens the turn file beside the network file (same folder and title,
// extension ".tur"); false when there is none or it cannot be read.
bool LoadTurnFile(const std::u16string& networkPath, std::unique_ptr<CTurnFile>& out);

}  // namespace netturns
