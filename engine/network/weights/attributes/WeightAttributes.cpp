#include "engine/network/weights/attributes/WeightAttributes.h"

#include <algorithm>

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
    m_direct.clear();
    m_plainAttribute = kNone;
    m_plainCount = 0;
}

CWeightsCachedBlock* CWeightAttributes::FindBlock(std::uint32_t n) {
    if (!m_loader) return nullptr;
    const ELevelBlock kind = m_kind == kEdgeWeights ? ELevelBlock::EdgeWeights : ELevelBlock::TurnWeights;
    const std::uint64_t generation = m_loader->GetGeneration(kind);
    if (generation != m_generation || m_direct.empty()) {
        m_direct.assign(m_file->GetBlockCount(), nullptr);
        m_generation = generation;
    }
    if (n < m_direct.size() && m_direct[n]) return m_direct[n];
    auto* b = dynamic_cast<CWeightsCachedBlock*>(m_loader->LoadWeightsBlock(n, m_kind).Get());
    // A load may take blocks out: the pointers kept so far are void then.
    const std::uint64_t after = m_loader->GetGeneration(kind);
    if (after != m_generation) {
        std::fill(m_direct.begin(), m_direct.end(), nullptr);
        m_generation = after;
    }
    if (b && n < m_direct.size() && b->IsBound()) m_direct[n] = b;
    return b;
}

bool CWeightAttributes::ReadBlock(std::uint32_t d, std::uint32_t a, float* value, int* isNull) {
    if (d != m_element) {
        std::uint32_t block = 0, index = 0;
        if (!m_file->SplitRecord(d, &block, &index)) return false;
        if (block != m_blockNumber) {
            m_block = CVirtualRef<CWeightsCachedBlock>(FindBlock(block));
            m_blockNumber = block;
            m_plainAttribute = kNone;
            m_plainCount = 0;
        }
        m_element = d;
        m_index = index;
    }
    netweights::CWeightsBlockI* b = m_block ? m_block->Block() : nullptr;
    if (!b) return false;
    if (isNull) return b->GetValueEx(m_index, a, value, isNull);
    std::uint32_t count = 0;
    if (b->GetPlainValues(a, &m_plainValues, &m_plainOk, &count) && m_index < count) {
        // The held block keeps the arrays.
        m_plainAttribute = a;
        m_plainFirst = d - m_index;
        m_plainCount = count;
        if (!m_plainOk[m_index]) return false;
        *value = m_plainValues[m_index];
        return true;
    }
    return b->GetValue(m_index, a, value);
}
