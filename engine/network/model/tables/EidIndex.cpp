/*
 * Finds the records of an element id on one level without loading the whole table. Loading an
 * index reads just the id column, block by block, into a map from id to row addresses (block and
 * offset). A query hands the id's addresses to a cursor, which reads the five columns back a block
 * at a time and filters by level. The cursor stays one matching row ahead, so its end is known
 * before the caller asks for another record. The set on top keeps one index per ".kvr" table and
 * looks them up by name and mapped kind; an index must be loaded before it answers queries.
 */
#include "engine/network/model/tables/EidIndex.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "platform/mfc/exceptions.h"

namespace {

// An integer of a value: type code 1 or 5, not null.
bool IntegerOf(const CFieldValuePtr& value, std::int64_t& out) {
    // The type code decides the cast, so it has to be tested before the value is treated as either
    // class; a value of another type counts as no integer.
    if (!value || value->IsNull()) return false;
    if (value->GetTypeCode() == 1) {
        out = static_cast<const CIntFieldValue*>(value.Object())->GetValue();
        return true;
    }
    if (value->GetTypeCode() == 5) {
        out = static_cast<const CKind5FieldValue*>(value.Object())->GetValue();
        return true;
    }
    return false;
}

// The length test comes first because the sizes are unsigned: for a text shorter than the suffix
// the subtraction would wrap to a huge start position and substr would throw.
bool EndsWithNoCase(const std::u16string& text, const char16_t* suffix) {
    const std::u16string s(suffix);
    return text.size() >= s.size() && WideStrCompareNoCase(text.substr(text.size() - s.size()).c_str(), s.c_str()) == 0;
}

}  // namespace

// Throws only when a row cannot be read. An id that has rows but none on this level is no error:
// the cursor then starts at its end and the first Next returns false.
void CEidCursor::Start(std::int64_t eid, std::int64_t level, std::vector<SEidRow> rows, bool exact) {
    m_eid = eid;
    m_level = level;
    m_rows = std::move(rows);
    m_exact = exact;
    m_next = 0;
    if (!Advance()) ThrowIMException(-16, u"EID", u"Level");
}

// The slot is a place in the list of five columns read here (0 EID, 1 Level, 2 Start, 3 Stop, 4
// Value), not a field index of the table. The last block is kept, so neighbouring rows and the
// several values of one row cost a single block read.
bool CEidCursor::Read(const SEidRow& row, int slot, std::int64_t& out) {
    if (m_blockNumber != static_cast<std::int64_t>(row.block)) {
        // The kept block is forgotten before the new read, so that a failed read cannot leave the
        // old number standing for a block that is gone. The number is 64 bits wide, which lets -1
        // differ from every 32-bit block number.
        m_block.Reset();
        m_blockNumber = -1;
        const int fields[] = {m_columns.eid, m_columns.level, m_columns.start, m_columns.stop, m_columns.value};
        if (!m_table->ReadBlock(row.block, fields, 5, m_block)) return false;
        m_blockNumber = row.block;
    }
    CMyUnkPtr<CValueRecord> record;
    CFieldValuePtr value;
    return m_block->GetRecord(row.offset, record) && record->GetValue(static_cast<std::uint32_t>(slot), value) &&
           IntegerOf(value, out);
}

// The result tells whether reading worked, not whether a row was found: running out of rows
// returns true with m_atEnd set. With level 2 wanted and rows on levels 2, 1, 2, the first call
// stops at row 0, the second passes over row 1 to row 2, and the third reaches the end.
bool CEidCursor::Advance() {
    m_atEnd = true;
    while (m_next < m_rows.size()) {
        const SEidRow row = m_rows[m_next++];
        std::int64_t level = 0, eid = 0;
        if (!Read(row, 1, level)) return false;
        if (level != m_level) continue;
        // The id is compared only for a row list that may mix ids; lists from the index hold a
        // single id and skip this read.
        if (!m_exact) {
            if (!Read(row, 0, eid)) return false;
            if (eid != m_eid) continue;
        }
        m_row = row;
        m_atEnd = false;
        return true;
    }
    return true;
}

bool CEidCursor::Next(SEidRecord& out) {
    if (m_atEnd) return false;
    std::int64_t start = 0, stop = 0, value = 0;
    // All three values are read before out is written, so a value that is no integer leaves the
    // caller's record as it was.
    if (!Read(m_row, 2, start) || !Read(m_row, 3, stop) || !Read(m_row, 4, value)) return false;
    out.start = static_cast<std::int32_t>(start);
    out.stop = static_cast<std::int32_t>(stop);
    // A float holds integers exactly up to 16777216; 16777217 becomes 16777216.
    out.value = static_cast<float>(value);
    return Advance();
}

void CEidIndex::Load(const std::u16string& path, const CFieldSourceMaker& sources) {
    CMyUnkPtr<ISourceTable> table;
    OpenKvoSourceTable(path, sources, table);
    Load(table);
}

void CEidIndex::Load(const CMyUnkPtr<ISourceTable>& table) {
    if (!table) AfxThrowNotSupportedException();
    SEidColumns columns;
    // The two arrays run in parallel: the name at k fills the slot at k. The search stops once a
    // slot is filled, so the first of several fields with the same name wins.
    int* slots[] = {&columns.eid, &columns.level, &columns.start, &columns.stop, &columns.value};
    const char16_t* names[] = {u"EID", u"Level", u"Start", u"Stop", u"Value"};
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < table->GetFieldCount() && *slots[k] < 0; ++i) {
            CMyUnkPtr<CSourceField> f;
            if (table->GetField(i, f) && WideStrCompareNoCase(f->Name().c_str(), names[k]) == 0) *slots[k] = i;
        }
        if (*slots[k] < 0) AfxThrowArchiveException(5, names[k]);
    }
    // The index of the EID column: its rows by element id, in table order.
    std::map<std::int64_t, std::vector<SEidRow>> rows;
    // Blocks and offsets are visited in rising order, which leaves each id's rows sorted by block
    // and lets a cursor go through them without returning to an earlier block.
    for (std::uint32_t b = 0; b < table->GetBlockCount(); ++b) {
        CMyUnkPtr<CSourceBlock> block;
        if (!table->ReadBlock(b, &columns.eid, 1, block)) ThrowIMException(-16, u"EID", nullptr);
        for (std::uint32_t o = 0; o < block->GetRecordCount(); ++o) {
            CMyUnkPtr<CValueRecord> record;
            CFieldValuePtr value;
            std::int64_t eid = 0;
            // Rows without an integer id are found by no query.
            if (block->GetRecord(o, record) && record->GetValue(0, value) && IntegerOf(value, eid))
                rows[eid].push_back({b, o});
        }
    }
    // The members change only after the whole scan has succeeded; an exception on the way leaves
    // the index as it was.
    m_table = table;
    m_columns = columns;
    m_rows = std::move(rows);
    m_loaded = true;
}

bool CEidIndex::Query(std::int64_t eid, std::int64_t level, CMyUnkPtr<CEidCursor>& out) {
    auto found = m_rows.find(eid);
    if (!m_loaded || found == m_rows.end() || found->second.empty()) return false;
    try {
        CMyUnkPtr<CEidCursor> cursor;
        CreateCounted<CEidCursor>(cursor, m_table, m_columns);
        // The cursor gets its own copy of the row list and shares the table, so it does not depend
        // on the map afterwards.
        cursor->Start(eid, level, found->second, true);
        out = cursor;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

std::vector<SEidSource> DescriptorEidSources(const netcfg::CNetworkDescriptor& descriptor) {
    std::vector<SEidSource> out;
    for (int i = 0; i < descriptor.GetTableCount(); ++i) {
        LPCWSTR name = nullptr, path = nullptr;
        if (!descriptor.GetTable(i, &name, &path) || !name || !path) ThrowIMException(-16, u"Tables", nullptr);
        out.push_back({name, path, 0});
    }
    // The time domains' tables: the build lists its one-way and turn
    // time-domain outputs there, not among the tables.
    for (int i = 0; i < descriptor.GetTimeDomainCount(); ++i) {
        LPCWSTR attribute = nullptr, path = nullptr;
        LONG type = 0;
        if (!descriptor.GetTimeDomain(i, &attribute, &type, &path) || !attribute || !path)
            ThrowIMException(-16, u"TimeDomains", nullptr);
        // The search covers the entries added by this loop too, so two time domains with the same
        // path give one entry, carrying the first one's attribute and type.
        const bool listed = std::any_of(out.begin(), out.end(), [&](const SEidSource& s) {
            return WideStrCompareNoCase(s.path.c_str(), path) == 0;
        });
        if (!listed) out.push_back({attribute, path, static_cast<int>(type)});
    }
    return out;
}

void CEidIndexSet::Load(const std::vector<SEidSource>& sources, const CFieldSourceMaker& values) {
    for (const SEidSource& source : sources) {
        if (!EndsWithNoCase(source.path, u".kvr")) continue;
        // The kind is checked only for tables that pass the extension test; a source with another
        // extension is skipped whatever its kind.
        if (source.kind < 0 || source.kind > 2) ThrowIMException(-16, source.name.c_str(), source.path.c_str());
        CMyUnkPtr<CEidIndex> index;
        CreateCounted<CEidIndex>(index);
        index->Load(source.path, values);
        // Entries are stored under the mapped kind, and lookups must use it: a source of kind 0 is
        // found with kind 1, and one of kind 1 with kind 0.
        m_entries.push_back({source.name, source.kind == 0 ? 1 : source.kind == 1 ? 0 : 2, index});
    }
    // Reached only when every ".kvr" source has loaded, so after an exception the set can hold
    // entries while this call has not marked it loaded.
    m_loaded = true;
}

const CEidIndexSet::SEntry* CEidIndexSet::Find(const std::u16string& name, int kind) const {
    for (const SEntry& e : m_entries)
        if (e.kind == kind && WideStrCompareNoCase(e.name.c_str(), name.c_str()) == 0) return &e;
    return nullptr;
}

bool CEidIndexSet::Has(const std::u16string& name, int kind) const { return Find(name, kind) != nullptr; }

bool CEidIndexSet::Get(const std::u16string& name, int kind, CMyUnkPtr<CEidIndex>& out) const {
    const SEntry* e = Find(name, kind);
    if (!e) return false;
    out = e->index;
    return true;
}
