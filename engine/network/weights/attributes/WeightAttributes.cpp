/*
 * Serves attribute values from a weights file through layers of memos, cheapest first: the plain
 * values used last, the plain table by block number, the block held, the direct table, and finally
 * the loader. The tables keep unowned pointers, so their entries count only while the loader's
 * generation for this kind is unchanged. The loader also clears the count of m_plain through the
 * address it watches, which makes the inline read fall through to the slower paths.
 */
#include "engine/network/weights/attributes/WeightAttributes.h"

#include <algorithm>
#include <bit>

#include "platform/mfc/exceptions.h"

CWeightAttributes::CWeightAttributes(const CMyUnkPtr<netweights::CWeightsFileI>& file, std::uint32_t kind,
                                     CLevelBlockLoader* loader)
    : m_file(file), m_perBlock(file ? file->GetRecordsPerBlock() : 0), m_kind(kind), m_loader(loader) {
    // 256 records per block give a shift of 8. Zero or a number that is no power of two leaves 32,
    // which ReadBlock takes as "divide instead".
    if (std::has_single_bit(m_perBlock)) m_perBlockShift = static_cast<std::uint32_t>(std::countr_zero(m_perBlock));
    static constexpr std::uint64_t kNoCache = 0;
    // Points at a constant without a loader, so the generation can be read with no null test.
    m_generationNow = &kNoCache;
    if (m_loader) {
        m_generationNow = m_loader->GetGenerationCounter(Kind());
        // The loader keeps this address, so the object must stay in place, and m_plain is only
        // ever assigned to, never replaced.
        m_loader->Watch(Kind(), &m_plain.count);
    }
}

CWeightAttributes::~CWeightAttributes() {
    // Must happen before the members go, or the loader would write to freed memory.
    if (m_loader) m_loader->Unwatch(Kind(), &m_plain.count);
}

bool CWeightAttributes::GetAttributeKind(std::uint32_t i, std::uint32_t* kind) {
    BYTE k = 0;
    if (!m_file->GetAttributeKind(i, &k)) return false;
    *kind = k;
    return true;
}

bool CWeightAttributes::GetAttributeName(std::uint32_t i, std::u16string* name) {
    const char16_t* n = nullptr;
    // A null name counts as failure even when the file reports success, since a string cannot be
    // built from null.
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

// The generations may stay as they are: the empty tables and the kNone numbers already force the
// next read to look everything up again.
void CWeightAttributes::ReleaseElement() {
    m_block = {};
    m_blockNumber = kNone;
    m_direct.clear();
    m_plainTable.clear();
    m_tableUsed.clear();
    m_tableAttribute = kNone;
    m_plainAttribute = kNone;
    m_plain = {};
}

CWeightsCachedBlock* CWeightAttributes::FindBlock(std::uint32_t n) {
    if (!m_loader) return nullptr;
    const ELevelBlock kind = Kind();
    const std::uint64_t generation = m_loader->GetGeneration(kind);
    // A changed generation means blocks may have been taken out, so all kept pointers are dropped,
    // not just some. The empty test covers the first use.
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
    // Only blocks bound to the cache table are remembered; an unbound one is not covered by the
    // generation and could go with its last reference.
    if (b && n < m_direct.size() && b->IsBound()) m_direct[n] = b;
    return b;
}

void CWeightAttributes::SyncPlainTable(std::uint32_t a) {
    if (a == m_tableAttribute && *m_generationNow == m_tableGeneration && !m_plainTable.empty()) return;
    if (m_plainTable.empty()) m_plainTable.assign(m_file->GetBlockCount(), SPlainBlock{});
    // Clears just the entries filled since the last reset, which costs less than wiping a slot for
    // each block of the file.
    for (const std::uint32_t n : m_tableUsed) m_plainTable[n] = {};
    m_tableUsed.clear();
    m_tableAttribute = a;
    m_tableGeneration = *m_generationNow;
}

bool CWeightAttributes::ReadBlock(std::uint32_t d, std::uint32_t a, float* value, int* isNull) {
    // The values of a block taken before, found by a plain division when
    // the file splits records so.
    if (!isNull && m_perBlock && a == m_tableAttribute && *m_generationNow == m_tableGeneration) {
        // With 256 records per block, element 1000 falls in block 3.
        const std::uint32_t n = m_perBlockShift < 32 ? d >> m_perBlockShift : d / m_perBlock;
        if (n < m_plainTable.size()) {
            const SPlainBlock& p = m_plainTable[n];
            // Unsigned on purpose: a d below first wraps to a huge number and fails the count
            // test. A block that does not really hold d therefore falls through to ReadLoaded.
            const std::uint32_t i = d - p.first;
            if (p.values && i < p.count) {
                // The block stays unheld: the inline read holds while
                // the cache table keeps it (it clears the count).
                m_plain = p;
                m_plainAttribute = a;
                if (p.ok && !p.ok[i]) return false;
                *value = p.values[i];
                return true;
            }
        }
    }
    return ReadLoaded(d, a, value, isNull);
}

bool CWeightAttributes::ReadLoaded(std::uint32_t d, std::uint32_t a, float* value, int* isNull) {
    std::uint32_t block = 0, index = 0;
    // The file itself decides the block and the index within it, so this path also works when
    // records per block is unknown.
    if (!m_file->SplitRecord(d, &block, &index)) return false;
    if (!isNull) {
        SyncPlainTable(a);
        if (block < m_plainTable.size() && m_plainTable[block].values && index < m_plainTable[block].count) {
            // Read before, and the cache table still holds its block.
            m_plain = m_plainTable[block];
            m_plainAttribute = a;
            if (m_plain.ok && !m_plain.ok[index]) return false;
            *value = m_plain.values[index];
            return true;
        }
    }
    // The old plain values belong to another block and must go too. The number is kept even when
    // no block was found, so repeated reads in it fail without asking the loader again.
    if (block != m_blockNumber) {
        m_block = CVirtualRef<CWeightsCachedBlock>(FindBlock(block));
        m_blockNumber = block;
        m_plainAttribute = kNone;
        m_plain = {};
    }
    netweights::CWeightsBlockI* b = m_block ? m_block->Block() : nullptr;
    if (!b) return false;
    // A caller that wants the null flag is answered by the block directly; the plain paths can
    // only report a null as false.
    if (isNull) return b->GetValueEx(index, a, value, isNull);
    SPlainBlock plain;
    if (b->GetPlainValues(a, &plain.values, &plain.ok, &plain.count) && index < plain.count) {
        // Element 1000 at index 232 gives first = 768, from which later reads recover the index by
        // subtraction.
        plain.first = d - index;
        m_plain = plain;
        m_plainAttribute = a;
        // A block the cache table holds goes into the plain table (a load
        // may have emptied it).
        SyncPlainTable(a);
        // An unbound block lives by m_block alone, so its values may stay in m_plain but not in
        // the table, which outlasts the move to another block.
        if (m_block->IsBound() && block < m_plainTable.size()) {
            m_plainTable[block] = plain;
            m_tableUsed.push_back(block);
        }
        if (plain.ok && !plain.ok[index]) return false;
        *value = plain.values[index];
        return true;
    }
    // The block offers no plain array for this attribute, or one too short for the index, so the
    // single value is read and nothing is memoised.
    return b->GetValue(index, a, value);
}
