/*
 * Keeps decoded level blocks in fixed-size tables, one per kind, and replaces the block used
 * longest ago when a table is full. On a miss the loader has the level create the block, binds it
 * to table and key, and calls Enter, which loads and then inserts it. Setup must run before a
 * loader's Attach, which copies the level bit count. When a block leaves a table, the generation
 * rises and watched words drop to 0, so holders of plain pointers know to look again.
 */
#include "engine/network/weights/levels/BlockCache.h"

#include <algorithm>

#include "platform/mfc/exceptions.h"

// ---- cached blocks ---------------------------------------------------------------

void CCachedBlock::Enter() {
    Load();
    // Insert refuses when the table has no entries; the block is then unloaded, so this failure
    // leaves no loaded data behind.
    if (!m_table || !m_table->Insert(this)) {
        Unload();
        AfxThrowNotSupportedException();
    }
}

void CCachedBlock::Leave() {
    Unload();
    m_table = nullptr;
}

// ---- cache tables ----------------------------------------------------------------

void CBlockCacheTable::IndexAdd(std::uint32_t key, std::uint32_t i) {
    if (m_slots.empty()) return;
    std::uint32_t s = Home(key);
    while (m_slots[s] != 0) {
        // The probe runs on to a free slot, so an equal key is met on the way. From then until the
        // next Clear, Locate scans to find the first entry in order.
        if (m_entries[m_slots[s] - 1].key == key) m_scan = true;
        s = (s + 1) & m_mask;
    }
    m_slots[s] = i + 1;
}

void CBlockCacheTable::IndexRemove(std::uint32_t key, std::uint32_t i) {
    if (m_slots.empty()) return;
    std::uint32_t s = Home(key);
    while (m_slots[s] != i + 1) {
        if (m_slots[s] == 0) return;
        s = (s + 1) & m_mask;
    }
    // Backward shift: later entries of the probe run move into the gap.
    for (std::uint32_t next = (s + 1) & m_mask; m_slots[next] != 0; next = (next + 1) & m_mask) {
        const std::uint32_t home = Home(m_entries[m_slots[next] - 1].key);
        // An entry may move only if the gap does not lie before its home slot. With mask 7, gap 3
        // and next 4, home 2 gives 2 >= 1 and the entry moves; home 4 gives 0 >= 1 and it stays,
        // as a probe from 4 would miss slot 3.
        if (((next - home) & m_mask) >= ((next - s) & m_mask)) {
            m_slots[s] = m_slots[next];
            s = next;
        }
    }
    m_slots[s] = 0;
}

std::uint32_t CBlockCacheTable::Locate(std::uint32_t key) const {
    const auto n = static_cast<std::uint32_t>(m_entries.size());
    if (m_scan || m_slots.empty()) {
        std::uint32_t i = 0;
        while (i < n && !(m_entries[i].block && m_entries[i].key == key)) ++i;
        return i;
    }
    for (std::uint32_t s = Home(key); m_slots[s] != 0; s = (s + 1) & m_mask) {
        const std::uint32_t i = m_slots[s] - 1;
        if (m_entries[i].key == key) return i;
    }
    return n;
}

void CBlockCacheTable::Empty(std::uint32_t i) {
    Entry& e = m_entries[i];
    CCachedBlock* b = e.block;
    if (b) {
        IndexRemove(e.key, i);
        ++m_generation;
        m_free = std::min(m_free, i);
        // These are plain pointers, written even while the table is being destroyed, so a word
        // must be unwatched before it goes away.
        for (std::uint32_t* w : m_watched) *w = 0;
    }
    e = Entry{};
    // The release comes last because it can destroy the block; by then the entry, index and
    // generation no longer show it.
    if (b) b->Release();
}

void CBlockCacheTable::Unwatch(std::uint32_t* word) {
    const auto i = std::find(m_watched.begin(), m_watched.end(), word);
    if (i != m_watched.end()) m_watched.erase(i);
}

void CBlockCacheTable::SetCapacity(std::uint32_t n) {
    Clear();
    m_entries.assign(n, Entry{});
    // At least twice as many slots as entries, rounded to a power of two for the mask: 328 entries
    // give 1024 slots. The free slots are what ends each probe loop.
    std::uint32_t slots = 1;
    while (slots < 2 * n) slots <<= 1;
    m_slots.assign(n ? slots : 0, 0);
    m_mask = n ? slots - 1 : 0;
    m_scan = false;
    m_counter = 0;
    m_free = m_high = 0;
}

void CBlockCacheTable::Clear() {
    for (std::uint32_t i = 0; i < m_high; ++i) Empty(i);
    m_free = m_high = 0;
    m_scan = false;
    m_memoIndex = 0;
    m_memoKey = kEmpty;
}

void CBlockCacheTable::EvictMatching(std::uint32_t mask, std::uint32_t value) {
    for (std::uint32_t i = 0; i < m_high; ++i)
        if (m_entries[i].block && (m_entries[i].key & mask) == value) Empty(i);
    m_memoIndex = 0;
    m_memoKey = kEmpty;
}

CVirtualRef<CCachedBlock> CBlockCacheTable::Find(std::uint32_t key) {
    std::uint32_t i = m_memoIndex;
    if (key != m_memoKey || i >= m_entries.size() || m_entries[i].key != key || !m_entries[i].block) {
        i = Locate(key);
        if (i == m_entries.size()) return {};
    }
    m_memoIndex = i;
    m_memoKey = key;
    Entry& e = m_entries[i];
    e.stamp = ++m_counter;
    return CVirtualRef<CCachedBlock>(e.block);
}

bool CBlockCacheTable::Insert(CCachedBlock* block) {
    if (m_entries.empty() || !block) return false;
    // The first empty entry, else the one used longest ago.
    const auto n = static_cast<std::uint32_t>(m_entries.size());
    while (m_free < n && m_entries[m_free].block) ++m_free;
    std::uint32_t best = m_free;
    if (best == n) {
        best = 0;
        for (std::uint32_t i = 1; i < n; ++i)
            if (m_entries[i].stamp < m_entries[best].stamp) best = i;
    }
    m_high = std::max(m_high, best + 1);
    Entry& e = m_entries[best];
    // The reference is taken before Empty: if the evicted block is this same one, its release
    // could otherwise destroy it.
    block->AddRef();
    Empty(best);
    e.block = block;
    e.key = block->GetKey();
    e.stamp = ++m_counter;
    IndexAdd(e.key, best);
    m_memoIndex = best;
    m_memoKey = e.key;
    return true;
}

std::uint32_t CBlockCacheTable::GetUsedCount() const {
    std::uint32_t n = 0;
    for (const Entry& e : m_entries) n += e.block != nullptr;
    return n;
}

// ---- the cache -------------------------------------------------------------------

std::uint32_t CLevelBlockCache::CapacityOf(ELevelBlock kind, std::uint32_t cacheSize) {
    // The divisions truncate: size 65536 gives s = 655, so Topology gets 19650 / 60 + 1 = 328
    // entries and EdgeWeights 22925 / 36 + 1 = 637. The + 1 keeps one entry when the size is below
    // 100.
    const std::uint32_t s = cacheSize / 100;
    switch (kind) {
    case ELevelBlock::Topology: return s * 30 / 60 + 1;
    case ELevelBlock::EdgeWeights:
    case ELevelBlock::TurnWeights: return s * 35 / 36 + 1;
    case ELevelBlock::WeightedAttributes: return s * 6 / 60 + 1;
    case ELevelBlock::Attributes: return s * 15 / 60 + 1;
    case ELevelBlock::Exits: return s * 3 / 25 + 1;
    case ELevelBlock::ExitMap: return s * 10 / 40 + 1;
    case ELevelBlock::Links: return s / 4 + 1;
    }
    return 0;
}

void CLevelBlockCache::Setup(std::uint32_t cacheSize, std::uint32_t levelCount) {
    for (std::uint32_t k = 0; k < kLevelBlockKinds; ++k)
        m_tables[k].SetCapacity(CapacityOf(static_cast<ELevelBlock>(k), cacheSize));
    m_levelCount = levelCount;
    m_ready = true;
}

std::uint32_t CLevelBlockCache::GetLevelBits() const {
    std::uint32_t bits = 0;
    // Five levels give 4, binary 100, so 3 bits; one level gives 0 bits. The test for 0 keeps the
    // subtraction from wrapping.
    for (std::uint32_t v = m_levelCount > 0 ? m_levelCount - 1 : 0; v; v >>= 1) ++bits;
    return bits;
}

// ---- the loader ------------------------------------------------------------------

void CLevelBlockLoader::Attach(CLevelBlockSourceI* level, const CMyUnkPtr<CLevelBlockCache>& cache,
                               std::uint32_t levelIndex) {
    m_level = level;
    m_cache = cache;
    m_levelIndex = levelIndex;
    m_levelBits = m_cache ? m_cache->GetLevelBits() : 0;
}

CVirtualRef<CCachedBlock> CLevelBlockLoader::Load(ELevelBlock kind, std::uint32_t n) {
    if (!m_cache || !m_level) return {};
    const std::uint32_t key = KeyOf(n);
    CBlockCacheTable& table = m_cache->Table(kind);
    try {
        if (CVirtualRef<CCachedBlock> found = table.Find(key)) return found;
        CVirtualRef<CCachedBlock> block(m_level->CreateBlock(kind, n));
        if (!block) return {};
        block->Bind(&table, key);
        block->Enter();
        return table.Find(key);
    } catch (CException* e) {
        // A failed load becomes an empty handle. Nothing was inserted, so the next call for the
        // block tries again.
        e->Delete();
        return {};
    }
}

const std::uint64_t* CLevelBlockLoader::GetGenerationCounter(ELevelBlock kind) const {
    static constexpr std::uint64_t kNone = 0;
    return m_cache ? m_cache->Table(kind).GetGenerationCounter() : &kNone;
}

void CLevelBlockLoader::Watch(ELevelBlock kind, std::uint32_t* word) {
    if (m_cache) m_cache->Table(kind).Watch(word);
}

void CLevelBlockLoader::Unwatch(ELevelBlock kind, std::uint32_t* word) {
    if (m_cache) m_cache->Table(kind).Unwatch(word);
}

CVirtualRef<CCachedBlock> CLevelBlockLoader::LoadWeightsBlock(std::uint32_t n, std::uint32_t kind) {
    if (kind == 1) return Load(ELevelBlock::EdgeWeights, n);
    if (kind == 2) return Load(ELevelBlock::TurnWeights, n);
    return {};
}

void CLevelBlockLoader::DropLevelBlocks() {
    if (!m_cache) return;
    // With 3 level bits the mask is 7. Block 3 of level 2 has the key 2 | (3 << 3) = 26, and 26 &
    // 7 = 2 matches the level again.
    const std::uint32_t mask = (1u << m_levelBits) - 1;
    for (std::uint32_t k = 0; k < kLevelBlockKinds; ++k)
        m_cache->Table(static_cast<ELevelBlock>(k)).EvictMatching(mask, m_levelIndex);
}
