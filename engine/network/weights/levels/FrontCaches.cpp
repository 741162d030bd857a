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
}

std::uint32_t CCachedFactory::GetUsedCount() const {
    std::uint32_t n = 0;
    for (const Entry& e : m_entries) n += e.block ? 1 : 0;
    return n;
}

CVirtualRef<CCachedBlock> CCachedFactory::Fetch(std::uint32_t n) {
    for (const Entry& e : m_entries)
        if (e.block && e.key == n) return e.block;
    if (!m_loader) return {};
    CVirtualRef<CCachedBlock> block = m_loader->Load(m_kind, n);
    if (!block) return {};
    Entry& slot = m_entries[m_next];
    slot.key = n;
    slot.block = block;
    m_next = (m_next + 1) % kEntries;
    return block;
}

CVirtualRef<CTopologyBlock> CTopologyFrontCache::Get(std::uint32_t n) {
    CVirtualRef<CCachedBlock> b = Fetch(n);
    return CVirtualRef<CTopologyBlock>(dynamic_cast<CTopologyBlock*>(b.Get()));
}

bool CExitBitTester::TestExitBit(std::uint32_t n, bool* bit) {
    CLevelData* level = Level();
    if (!level || !level->HasExits()) return false;
    std::uint32_t block = 0, index = 0;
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
    CVirtualRef<CCachedBlock> b = Fetch(level->ExitMap().FindBlock(d / 2));
    const auto* map = dynamic_cast<const CExitMapBlock*>(b.Get());
    return map && map->Lookup(d, mapped, first, second);
}
