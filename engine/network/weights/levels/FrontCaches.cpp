/*
 * Turns block numbers into cached blocks by scanning the entries, then asking the level's loader,
 * and answers topology, exit bit and exit map queries from the result. FetchEntry does the
 * filling; Fetch wraps it in a counted reference, while BorrowEntry keeps a typed pointer beside
 * the entry. AttachLevel must come first: without a loader a miss yields no entry, and the exit
 * queries return false without a level.
 */
#include "engine/network/weights/levels/FrontCaches.h"

#include "engine/network/weights/levels/ExitFiles.h"

void CCachedFactory::AttachLevel(CLevelData* level, CLevelBlockLoader* loader) {
    Clear();
    m_level = CVirtualRef<CLevelData>(level);
    m_loader = CVirtualRef<CLevelBlockLoader>(loader);
}

void CCachedFactory::Clear() {
    for (Entry& e : m_entries) e = Entry{};
    m_next = 0;
    m_lastKey = kEmpty;
    // LastEntry(0xFFFFFFFF) matches the empty key, so this index must be kEntries for it to report
    // none.
    m_lastEntry = kEntries;
}

std::uint32_t CCachedFactory::GetUsedCount() const {
    std::uint32_t n = 0;
    for (const Entry& e : m_entries) n += e.block ? 1 : 0;
    return n;
}

std::uint32_t CCachedFactory::FetchEntry(std::uint32_t n, bool* fresh) {
    *fresh = false;
    // The block is tested too, since an empty entry's key could equal n.
    for (std::uint32_t i = 0; i < kEntries; ++i)
        if (m_entries[i].block && m_entries[i].key == n) {
            m_lastKey = n;
            m_lastEntry = i;
            return i;
        }
    m_lastKey = kEmpty;
    m_lastEntry = kEntries;
    if (!m_loader) return kEntries;
    CVirtualRef<CCachedBlock> block = m_loader->Load(m_kind, n);
    if (!block) return kEntries;
    // A hit does not renew its entry: loading blocks 5, 6, 7, 8 and 9 fills entries 0 to 3, then 0
    // again, dropping 5.
    const std::uint32_t i = m_next;
    m_entries[i].key = n;
    m_entries[i].block = std::move(block);
    m_next = (m_next + 1) % kEntries;
    m_lastKey = n;
    m_lastEntry = i;
    *fresh = true;
    return i;
}

CVirtualRef<CCachedBlock> CCachedFactory::Fetch(std::uint32_t n) {
    bool fresh = false;
    const std::uint32_t i = FetchEntry(n, &fresh);
    return i < kEntries ? m_entries[i].block : CVirtualRef<CCachedBlock>();
}

CTopologyBlock* CTopologyFrontCache::BorrowEntry(std::uint32_t n) {
    bool fresh = false;
    const std::uint32_t i = FetchEntry(n, &fresh);
    if (i == kEntries) return nullptr;
    // An entry is only read after the fetch that filled it.
    if (fresh) m_typed[i] = dynamic_cast<CTopologyBlock*>(EntryBlock(i));
    return m_typed[i];
}

bool CExitBitTester::TestExitBit(std::uint32_t n, bool* bit) {
    CLevelData* level = Level();
    if (!level || !level->HasExits()) return false;
    std::uint32_t block = 0, index = 0;
    // Bit 450000 gives block 2, index 50000.
    level->ExitBits().Header().CreateNumbering().Split(n, &block, &index);
    CVirtualRef<CCachedBlock> b = Fetch(block);
    const auto* bits = dynamic_cast<const CExitBitBlock*>(b.Get());
    if (!bits) return false;
    *bit = bits->IsSet(index);
    return true;
}

bool CExitMapLookup::LookupExit(std::uint32_t d, std::uint32_t* mapped, double* first, double* second) {
    CLevelData* level = Level();
    if (!level || !level->HasExitMap()) return false;
    // Directed edges 14 and 15 share key 7; Lookup still gets d whole, because its low bit is the
    // direction.
    CVirtualRef<CCachedBlock> b = Fetch(level->ExitMap().FindBlock(d / 2));
    const auto* map = dynamic_cast<const CExitMapBlock*>(b.Get());
    return map && map->Lookup(d, mapped, first, second);
}
