#include "engine/network/weights/attributes/WeightAttributes.h"

#include "platform/mfc/exceptions.h"

CWeightAttributes::CWeightAttributes(const CMyUnkPtr<netweights::CWeightsFileI>& file, std::uint32_t kind,
                                     CLevelBlockLoader* loader)
    : m_file(file), m_kind(kind), m_loader(loader) {}

bool CWeightAttributes::GetAttributeKind(std::uint32_t i, std::uint32_t* kind) {
    BYTE k = 0;
    if (!m_file->GetAttributeKind(i, &k)) return false;
    *kind = k;
    return true;
}

bool CWeightAttributes::GetAttributeName(std::uint32_t i, std::u16string* name) {
    const char16_t* n = nullptr;
    if (!m_file->GetAttributeName(i, &n) || !n) return false;
    *name = n;
    return true;
}

bool CWeightAttributes::GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) {
    int flag = 0;
    if (!m_file->GetAttributeFlag(i, &flag)) return false;
    *usage = static_cast<std::uint32_t>(flag);
    return true;
}

bool CWeightAttributes::CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) {
    if (i >= GetAttributeCount()) return false;
    try {
        CreateCounted<CWeightAccessor>(out, this, i);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

void CWeightAttributes::ReleaseElement() {
    m_block = {};
    m_blockNumber = kNone;
    m_element = kNone;
}

bool CWeightAttributes::Read(std::uint32_t d, std::uint32_t a, float* value, int* isNull) {
    if (d != m_element) {
        std::uint32_t block = 0, index = 0;
        if (!m_file->SplitRecord(d, &block, &index)) return false;
        if (block != m_blockNumber) {
            m_block = {};
            if (m_loader) m_block = CVirtualRef<CWeightsCachedBlock>(
                              dynamic_cast<CWeightsCachedBlock*>(m_loader->LoadWeightsBlock(block, m_kind).Get()));
            m_blockNumber = block;
        }
        m_element = d;
        m_index = index;
    }
    netweights::CWeightsBlockI* b = m_block ? m_block->Block() : nullptr;
    if (!b) return false;
    return isNull ? b->GetValueEx(m_index, a, value, isNull) : b->GetValue(m_index, a, value);
}
