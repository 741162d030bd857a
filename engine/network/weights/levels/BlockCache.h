// The network-wide cache of decoded level blocks: cached block objects,
// their least-recently-used tables, the cache of eight tables and the
// per-level loader that fills it on a miss.
//
// Cache key of a block: level index OR (block number << level bits), the
// level bits being the bit length of (level count - 1).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/model/ExtRouteFile.h"

class CBlockCacheTable;

// A counted handle of an object on the routing readers' counted base.
template <class T>
class CVirtualRef {
public:
    CVirtualRef() = default;
    // Takes one new reference on p.
    explicit CVirtualRef(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    CVirtualRef(const CVirtualRef& o) : CVirtualRef(o.m_p) {}
    CVirtualRef(CVirtualRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    CVirtualRef& operator=(CVirtualRef o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~CVirtualRef() {
        if (m_p) m_p->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// Base of every block the cache holds.
class CCachedBlock : public virtual CVirtualRefCount {
public:
    std::uint32_t GetKey() const { return m_key; }
    void Bind(CBlockCacheTable* table, std::uint32_t key) {
        m_table = table;
        m_key = key;
    }
    // Loads the block, then inserts it into the bound table. On a failure
    // nothing is inserted and the exception passes on (the caller's
    // reference still holds the block).
    void Enter();
    // Unloads and unbinds.
    void Leave();
    bool IsBound() const { return m_table != nullptr; }

protected:
    virtual void Load() = 0;
    virtual void Unload() = 0;

private:
    std::uint32_t m_key = 0;
    CBlockCacheTable* m_table = nullptr;
};

// A fixed number of entries {key (-1 empty), use stamp (0 empty), block}
// replaced least recently used first, with a one-entry memo of the last
// key found and a hash index from key to entry (while no key is held
// twice; then the entries are scanned in order).
class CBlockCacheTable {
public:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    CBlockCacheTable() = default;
    ~CBlockCacheTable() { Clear(); }
    CBlockCacheTable(const CBlockCacheTable&) = delete;
    CBlockCacheTable& operator=(const CBlockCacheTable&) = delete;

    // Empties the table and makes n empty entries; the use counter restarts.
    void SetCapacity(std::uint32_t n);
    std::uint32_t GetCapacity() const { return static_cast<std::uint32_t>(m_entries.size()); }
    // Releases every block.
    void Clear();
    // Empties the entries whose (key AND mask) = value.
    void EvictMatching(std::uint32_t mask, std::uint32_t value);
    // The block of the key with one reference for the caller, or none.
    CVirtualRef<CCachedBlock> Find(std::uint32_t key);
    // Stores the block (one reference) in place of the entry used longest
    // ago, the first empty one first; false for a table without entries.
    bool Insert(CCachedBlock* block);
    // Entries holding a block.
    std::uint32_t GetUsedCount() const;
    // Counts the blocks taken out: while it stands still, a block seen in
    // the table is still there (a holder may keep a plain pointer to it).
    std::uint64_t GetGeneration() const { return m_generation; }
    // The counter GetGeneration reads, for a holder to read it inline; it
    // lives as long as the table.
    const std::uint64_t* GetGenerationCounter() const { return &m_generation; }
    // A word the table sets to 0 whenever it takes a block out (a holder's
    // count of values it reads without asking), until Unwatch.
    void Watch(std::uint32_t* word) { m_watched.push_back(word); }
    void Unwatch(std::uint32_t* word);

private:
    struct Entry {
        std::uint32_t key = kEmpty;
        std::uint32_t stamp = 0;
        CCachedBlock* block = nullptr;
    };
    void Empty(std::uint32_t i);
    // The entry holding a block of the key, the first in order; size() when none.
    std::uint32_t Locate(std::uint32_t key) const;
    void IndexAdd(std::uint32_t key, std::uint32_t i);
    void IndexRemove(std::uint32_t key, std::uint32_t i);
    std::uint32_t Home(std::uint32_t key) const {
        return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }

    std::vector<Entry> m_entries;
    // Open addressing, linear probing: entry + 1, 0 free.
    std::vector<std::uint32_t> m_slots;
    std::uint32_t m_mask = 0;
    // Entries below m_free hold blocks; none from m_high on does.
    std::uint32_t m_free = 0, m_high = 0;
    bool m_scan = false;  // a key held twice: Locate scans
    std::uint64_t m_generation = 0;
    std::vector<std::uint32_t*> m_watched;
    std::uint32_t m_counter = 0;
    std::uint32_t m_memoIndex = 0;
    std::uint32_t m_memoKey = kEmpty;
};

// The kinds of level blocks, one cache table each.
enum class ELevelBlock : std::uint32_t {
    Topology = 0,
    EdgeWeights = 1,
    TurnWeights = 2,
    WeightedAttributes = 3,
    Attributes = 4,
    Exits = 5,
    ExitMap = 6,
    Links = 7,
};
inline constexpr std::uint32_t kLevelBlockKinds = 8;

// One per opened network.
class CLevelBlockCache {
public:
    CLevelBlockCache() = default;
    CLevelBlockCache(const CLevelBlockCache&) = delete;
    CLevelBlockCache& operator=(const CLevelBlockCache&) = delete;

    // Sizes the eight tables from the cache size (entries, 65536 by
    // default) and keeps the level count.
    void Setup(std::uint32_t cacheSize, std::uint32_t levelCount);
    bool IsReady() const { return m_ready; }
    std::uint32_t GetLevelCount() const { return m_levelCount; }
    // Bit length of (level count - 1).
    std::uint32_t GetLevelBits() const;
    CBlockCacheTable& Table(ELevelBlock kind) { return m_tables[static_cast<std::uint32_t>(kind)]; }
    // The capacity of a table for a cache size.
    static std::uint32_t CapacityOf(ELevelBlock kind, std::uint32_t cacheSize);

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CLevelBlockCache> m_member{this, FALSE};
    bool m_ready = false;
    std::uint32_t m_levelCount = 0;
    CBlockCacheTable m_tables[kLevelBlockKinds];
};

// What a level offers the loader: a new, unloaded block object of a kind
// for block n (none when the level has no such blocks). The level's data
// object implements it.
class CLevelBlockSourceI {
public:
    virtual ~CLevelBlockSourceI() = default;
    virtual CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) = 0;
};

// One per level: blocks of its level from the shared cache, loaded through
// the level's block source on a miss. Counted, so that the level's
// attribute providers and front caches can hold it.
class CLevelBlockLoader : public virtual CVirtualRefCount {
public:
    // The source (not owned) must outlive the loader's use of it.
    void Attach(CLevelBlockSourceI* level, const CMyUnkPtr<CLevelBlockCache>& cache, std::uint32_t levelIndex);
    std::uint32_t KeyOf(std::uint32_t n) const { return m_levelIndex | (n << m_levelBits); }

    // Block n of a kind with one reference for the caller; none when the
    // level has no such block or loading it failed.
    CVirtualRef<CCachedBlock> Load(ELevelBlock kind, std::uint32_t n);
    // kind 1 edge weights, 2 turn weights; any other kind gives none.
    CVirtualRef<CCachedBlock> LoadWeightsBlock(std::uint32_t n, std::uint32_t kind);
    template <class T>
    CVirtualRef<T> LoadAs(ELevelBlock kind, std::uint32_t n) {
        CVirtualRef<CCachedBlock> b = Load(kind, n);
        return CVirtualRef<T>(dynamic_cast<T*>(b.Get()));
    }
    // Evicts every block of this level from all eight tables.
    void DropLevelBlocks();
    // The generation of a kind's table (0 without a cache).
    std::uint64_t GetGeneration(ELevelBlock kind) const {
        return m_cache ? m_cache->Table(kind).GetGeneration() : 0;
    }
    // The counter of a kind's generation (a constant 0 without a cache),
    // valid while the loader holds its cache.
    const std::uint64_t* GetGenerationCounter(ELevelBlock kind) const;
    // Watch and Unwatch of a kind's table (nothing without a cache); the
    // word is watched while the loader holds its cache.
    void Watch(ELevelBlock kind, std::uint32_t* word);
    void Unwatch(ELevelBlock kind, std::uint32_t* word);

private:
    CLevelBlockSourceI* m_level = nullptr;
    CMyUnkPtr<CLevelBlockCache> m_cache;
    std::uint32_t m_levelIndex = 0;
    std::uint32_t m_levelBits = 0;
};
