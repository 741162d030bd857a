// Small front caches of a level over its block loader: each remembers the
// last four blocks of one kind it fetched (topology blocks, exit bit
// blocks, exit map blocks) and replaces them in turn.
#pragma once

#include <cstdint>

#include "engine/network/weights/levels/BlockCache.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/LevelData.h"

class CCachedFactory : public virtual CVirtualRefCount {
public:
    static constexpr std::uint32_t kEntries = 4;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    // Binds the cache to the level and its loader (one reference each).
    void AttachLevel(CLevelData* level, CLevelBlockLoader* loader);
    // Releases every block; the keys go back to empty.
    void Clear();
    // Entries holding a block.
    std::uint32_t GetUsedCount() const;

protected:
    explicit CCachedFactory(ELevelBlock kind) : m_kind(kind) {}
    CLevelData* Level() const { return m_level.Get(); }
    // Block n from the entries, else fetched through the loader and put in
    // place of the oldest entry; none (entries unchanged) when the loader
    // has none.
    CVirtualRef<CCachedBlock> Fetch(std::uint32_t n);
    // Fetch's entry: its index (kEntries for none), *fresh when the block
    // was put there by this call. The entry holds the block until it is
    // replaced or cleared.
    std::uint32_t FetchEntry(std::uint32_t n, bool* fresh);
    CCachedBlock* EntryBlock(std::uint32_t i) const { return m_entries[i].block.Get(); }
    // The entry of the last successful fetch when it was of block n, else
    // kEntries.
    std::uint32_t LastEntry(std::uint32_t n) const { return n == m_lastKey ? m_lastEntry : kEntries; }

private:
    struct Entry {
        std::uint32_t key = kEmpty;
        CVirtualRef<CCachedBlock> block;
    };

    ELevelBlock m_kind;
    Entry m_entries[kEntries];
    std::uint32_t m_next = 0;
    std::uint32_t m_lastKey = kEmpty;
    std::uint32_t m_lastEntry = kEntries;
    CVirtualRef<CLevelData> m_level;
    CVirtualRef<CLevelBlockLoader> m_loader;
};

class CTopologyFrontCache final : public CCachedFactory {
public:
    CTopologyFrontCache() : CCachedFactory(ELevelBlock::Topology) {}
    // Topology block n; none when the level has no such block.
    CVirtualRef<CTopologyBlock> Get(std::uint32_t n) { return CVirtualRef<CTopologyBlock>(Borrow(n)); }
    // The same without a reference: the cache holds the block until its
    // next fetch or Clear.
    CTopologyBlock* Borrow(std::uint32_t n) {
        const std::uint32_t i = LastEntry(n);
        return i < kEntries ? m_typed[i] : BorrowEntry(n);
    }

private:
    CTopologyBlock* BorrowEntry(std::uint32_t n);

    // Each entry's block as a topology block (null when it is not one).
    CTopologyBlock* m_typed[kEntries] = {};
};

class CExitBitTester final : public CCachedFactory {
public:
    CExitBitTester() : CCachedFactory(ELevelBlock::Exits) {}
    // Bit n of the level's exit bit set; false (bit untouched) when the
    // level has no exits or the block cannot be read.
    bool TestExitBit(std::uint32_t n, bool* bit);
};

class CExitMapLookup final : public CCachedFactory {
public:
    CExitMapLookup() : CCachedFactory(ELevelBlock::ExitMap) {}
    // The exit map's entry for directed edge d: the mapped directed edge and
    // its two percentages; false, outputs untouched, without an entry.
    bool LookupExit(std::uint32_t d, std::uint32_t* mapped, double* first, double* second);
};
