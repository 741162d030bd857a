#include "engine/network/model/Selections.h"

#include "platform/mfc/exceptions.h"

bool CSelectionPool::GetSelection(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    for (auto& item : m_items) {
        if (item->Holders() == 0) item->SetKey(key);
        if (item->Holders() == 0 || item->Key() == key) {
            out.Reset();
            out.Attach(item.get(), item->GetCountedMember());
            return true;
        }
    }
    try {
        auto fresh = std::make_unique<CCompleteSelection>(m_owner);
        fresh->SetKey(key);
        m_items.push_back(std::move(fresh));
    } catch (const std::bad_alloc&) {
        return false;
    }
    CCompleteSelection* item = m_items.back().get();
    out.Reset();
    out.Attach(item, item->GetCountedMember());
    return true;
}

void CBitSetSelection::Resize(std::uint32_t n) {
    m_bits.Reset(n);
    m_position = 0;
}

bool CBitSetSelection::GetNext(CMyUnkPtr<ISelection>& out) {
    std::uint32_t key = 0;
    if (IsAtEnd() || !m_bits.Find(m_position, &key)) return false;
    ++m_position;
    return m_pool.GetSelection(key, out);
}

bool CBitSetSelection::SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    if (IsAtEnd() || key >= m_bits.BitCount()) return false;
    m_position = m_bits.Rank(key);
    std::uint32_t found = key;
    if (!m_bits.Test(key) && !m_bits.Find(m_position, &found)) return false;
    ++m_position;
    return m_pool.GetSelection(found, out);
}
