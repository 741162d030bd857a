/*
 * Serves attribute values by record number from cached level blocks, for two sets that share one
 * base: derived attributes with weight names, and stored table fields. A read splits the record
 * number into block and position, has the loader give the block, casts it to the type its set
 * expects and takes the value from it. SelectRange loads a block ahead and remembers it, so that
 * later calls in the same block return at once. Init or Attach has to come first, since both go
 * through Bind, which sets the level, loader and block kind the rest depends on.
 */
#include "engine/network/weights/attributes/WeightedAttributes.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

// Binding again drops what was remembered about the previous level: the split memo, the selected
// range and the present bits. A null level is accepted and counts as one without source fields, so
// selecting then succeeds without loading.
void CLevelRecordAttributes::Bind(CLevelData* level, CLevelBlockLoader* loader, ELevelBlock blocks) {
    m_level = CVirtualRef<CLevelData>(level);
    m_loader = CVirtualRef<CLevelBlockLoader>(loader);
    m_blocks = blocks;
    // The memo is a signed 64-bit number, so -1 differs from any 32-bit record number and the
    // first Split is a miss.
    m_memoElement = -1;
    ReleaseElement();
    m_noSelect = !level || level->GetSourceFieldCount() == 0;
}

bool CLevelRecordAttributes::GetAttributeUsage(std::uint32_t i, std::uint32_t* usage) {
    if (i >= GetAttributeCount()) return false;
    *usage = 0;
    return true;
}

bool CLevelRecordAttributes::GetAttributeScale(std::uint32_t i, float* scale) {
    if (i >= GetAttributeCount()) return false;
    *scale = 0.0f;
    return true;
}

// The accessor keeps this set and the index and calls Read for each value, so it holds no data of
// its own. An MFC exception raised while it is made is deleted here and becomes false.
bool CLevelRecordAttributes::CreateAccessor(std::uint32_t i, CMyUnkPtr<CValueAccessorI>& out) {
    if (i >= GetAttributeCount()) return false;
    try {
        CreateCounted<CRecordAttributeAccessor>(out, this, i);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

// Reading several attributes of one record costs one split, because the last result is kept. The
// memo is written only after the level's split succeeds, so a failed record leaves the previous
// memo valid and the outputs untouched.
bool CLevelRecordAttributes::Split(std::uint32_t e, std::uint32_t* block, std::uint32_t* position) {
    if (m_memoElement != e) {
        if (!m_level) return false;
        ++m_splits;
        std::uint32_t b = 0, p = 0;
        if (!m_level->SplitRecordNumber(e, &b, &p)) return false;
        m_memoElement = e;
        m_memoBlock = b;
        m_memoPosition = p;
    }
    *block = m_memoBlock;
    *position = m_memoPosition;
    return true;
}

// Gives an empty reference when there is no loader or the record cannot be split. The position may
// be set even if the load then gives nothing, so callers test the block and not the position.
CVirtualRef<CCachedBlock> CLevelRecordAttributes::LoadBlockOf(std::uint32_t e, std::uint32_t* position) {
    std::uint32_t block = 0;
    if (!m_loader || !Split(e, &block, position)) return {};
    return m_loader->Load(m_blocks, block);
}

// Tries the cheap answers first: no source table, the remembered range, the record last split,
// then the present bits, and calls the loader last. A call that gets past the remembered range
// reports just e, even when it loads the whole block; later calls inside that block report its
// full range.
bool CLevelRecordAttributes::SelectRange(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) {
    if (m_noSelect) {
        *first = 0;
        *count = 0xFFFFFFFFu;
        return true;
    }
    // One unsigned comparison tests both ends. With first 100 and count 50, record 149 gives 49
    // and passes, while record 99 wraps to 0xFFFFFFFF and fails.
    if (e - m_selectedFirst < m_selectedCount) {
        *first = m_selectedFirst;
        *count = m_selectedCount;
        return true;
    }
    // The record a read split last: its block was loaded by that read.
    *first = e;
    *count = 1;
    if (m_memoElement == e) return true;
    std::uint32_t block = 0, position = 0;
    if (!m_loader || !Split(e, &block, &position)) return false;
    if (block == m_selected) return true;
    // The block's records, for the test above.
    m_selectedFirst = e - position;
    // The count stays 0 until the block is known to be there, so a failed load leaves no range
    // that the first test would accept. For a record 205 at position 5 the range starts at 200,
    // and with 100 records per block it then covers 200 to 299.
    m_selectedCount = 0;
    const std::uint32_t perBlock = m_level->Topology().GetRecordsPerBlock();
    const std::uint64_t generation = m_loader->GetGeneration(m_blocks);
    // The present bits hold for one generation of the loader's table. Once that number has moved,
    // a marked block may be gone, so all bits are dropped before one is looked up.
    if (generation != m_generation) {
        m_present.clear();
        m_generation = generation;
    }
    if (block < m_present.size() && m_present[block]) {
        m_selected = block;
        m_selectedCount = perBlock;
        return true;
    }
    if (!m_loader->Load(m_blocks, block)) return false;
    m_selected = block;
    m_selectedCount = perBlock;
    // The load itself can change the generation. The older bits are then dropped, and the block
    // just loaded is marked under the new number.
    const std::uint64_t after = m_loader->GetGeneration(m_blocks);
    if (after != m_generation) {
        m_present.clear();
        m_generation = after;
    }
    if (block >= m_present.size()) m_present.resize(block + 1, false);
    m_present[block] = true;
    return true;
}

// The same names go to the level and to this set, because Read passes the attribute index straight
// to the block: both sides must number the weight names alike. Null names count as an empty list.
void CWeightedAttributeSet::Init(CLevelData* level, const CMyUnkPtr<CWeightNameList>& names,
                                 CLevelBlockLoader* loader) {
    Bind(level, loader, ELevelBlock::WeightedAttributes);
    m_names = names;
    m_derived = DerivedAttributeCount(names ? names->GetCount() : 0);
    if (level) level->SetWeightNames(names);
}

std::uint32_t CWeightedAttributeSet::GetAttributeCount() { return m_derived + (m_names ? m_names->GetCount() : 0); }

// Derived names are searched first, so a weight name that equals one of them, ignoring case, is
// found as the derived attribute. With 6 derived attributes, the weight name at 1 has index 7. *i
// is not written when nothing matches.
bool CWeightedAttributeSet::FindAttribute(const char16_t* name, std::uint32_t* i) {
    for (std::uint32_t k = 0; k < m_derived; ++k)
        if (WideStrCompareNoCase(kDerivedAttributeNames[k], name) == 0) {
            *i = k;
            return true;
        }
    for (std::uint32_t k = 0; m_names && k < m_names->GetCount(); ++k)
        if (WideStrCompareNoCase(m_names->GetName(k).c_str(), name) == 0) {
            *i = m_derived + k;
            return true;
        }
    return false;
}

bool CWeightedAttributeSet::GetAttributeKind(std::uint32_t i, std::uint32_t* kind) {
    if (i >= GetAttributeCount()) return false;
    *kind = 99;
    return true;
}

bool CWeightedAttributeSet::GetAttributeName(std::uint32_t i, std::u16string* name) {
    if (i >= GetAttributeCount()) return false;
    *name = i < m_derived ? kDerivedAttributeNames[i] : m_names->GetName(i - m_derived);
    return true;
}

// A failed load and a block of another type both end as a null pointer after the cast, and so as
// false. In that case *isNull is left as the caller set it.
bool CWeightedAttributeSet::Read(std::uint32_t e, std::uint32_t i, float* value, int* isNull) {
    std::uint32_t position = 0;
    CVirtualRef<CCachedBlock> b = LoadBlockOf(e, &position);
    auto* block = dynamic_cast<CWeightedAttributeBlock*>(b.Get());
    return block && block->GetValue(position, i, value, isNull);
}

void CStoredAttributeSet::Attach(CLevelData* level, CLevelBlockLoader* loader) {
    Bind(level, loader, ELevelBlock::Attributes);
    // Bind must run before this, since the count is taken from the newly bound level. From here
    // m_kinds runs parallel to the level's fields.
    m_kinds.assign(GetAttributeCount(), 99);
}

std::uint32_t CStoredAttributeSet::GetAttributeCount() {
    return m_level && m_level->FieldMap() ? m_level->FieldMap()->GetCount() : 0;
}

bool CStoredAttributeSet::FindAttribute(const char16_t* name, std::uint32_t* i) {
    for (std::uint32_t k = 0; k < GetAttributeCount(); ++k)
        if (WideStrCompareNoCase(m_level->FieldMap()->GetName(k).c_str(), name) == 0) {
            *i = k;
            return true;
        }
    return false;
}

// The bound is the size of m_kinds, not the field count, so a field that came into the level
// without AddAttribute has no kind to report.
bool CStoredAttributeSet::GetAttributeKind(std::uint32_t i, std::uint32_t* kind) {
    if (i >= m_kinds.size()) return false;
    *kind = m_kinds[i];
    return true;
}

bool CStoredAttributeSet::GetAttributeName(std::uint32_t i, std::u16string* name) {
    if (i >= GetAttributeCount()) return false;
    *name = m_level->FieldMap()->GetName(i);
    return true;
}

bool CStoredAttributeSet::AddAttribute(const std::u16string& name, int fieldKind, int fieldSize, std::uint32_t kind,
                                       CMyUnkPtr<CValueAccessorI>* accessor) {
    if (!m_level) return false;
    try {
        // The count before the call tells whether AddField really added a field. If 3 fields
        // become 4, one kind is pushed; if the count stays at 3, none is, and the two sizes still
        // agree.
        const std::uint32_t before = GetAttributeCount();
        if (!m_level->AddField(name, fieldKind, fieldSize)) return false;
        if (GetAttributeCount() > before) m_kinds.push_back(kind);
        if (m_kinds.size() != GetAttributeCount()) ThrowIMException(-16);
        // Blocks loaded before lack the new field.
        if (m_loader) m_loader->DropLevelBlocks();
        // The selection has to go together with the dropped blocks, or SelectRange would go on
        // answering from a range whose block is no longer cached.
        ReleaseElement();
        std::uint32_t i = 0;
        if (!FindAttribute(name.c_str(), &i)) return false;
        if (accessor && !CreateAccessor(i, *accessor)) return false;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

bool CStoredAttributeSet::Refresh(SAttributeRefresh& request) {
    return AddAttribute(request.name, request.first, request.second, static_cast<std::uint32_t>(request.kind),
                        request.accessor);
}

// The reader's GetValue has no null output, so a value read successfully is reported with *isNull
// 0.
bool CStoredAttributeSet::Read(std::uint32_t e, std::uint32_t i, float* value, int* isNull) {
    *isNull = 0;
    std::uint32_t position = 0;
    CVirtualRef<CCachedBlock> b = LoadBlockOf(e, &position);
    auto* block = dynamic_cast<CAttributeCachedBlock*>(b.Get());
    return block && block->Reader().GetValue(position, i, value);
}
