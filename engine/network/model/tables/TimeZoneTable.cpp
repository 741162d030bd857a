/*
 * Fills a map from zone id to shift out of the source table "timezones" and answers lookups from
 * it. Load finds the table by name and turns an exception from ReadTable into false; a direct call
 * of ReadTable lets the exception through. Nothing is cleared before a read, so reading the same
 * zones into one object twice fails at the first repeated id.
 */
#include "engine/network/model/tables/TimeZoneTable.h"

#include <string>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/model/expressions/ExpressionTerms.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "platform/mfc/exceptions.h"

namespace {

[[noreturn]] void Fail(const char16_t* what) { ThrowIMException(-16, u"timezones", what); }

}  // namespace

bool CTimeZoneTable::Load(const CSourceTableList& sources) {
    for (int i = 0; i < sources.GetCount(); ++i) {
        std::u16string name;
        CMyUnkPtr<ISourceTable> table;
        // A source whose name or table cannot be had is passed over and the search goes on; the
        // first match that opens decides the result.
        if (!sources.GetName(i, name) || name != u"timezones" || !sources.GetTable(i, table) || !table) continue;
        try {
            ReadTable(*table);
            return true;
        } catch (CException* e) {
            e->Delete();
            return false;
        }
    }
    return false;
}

void CTimeZoneTable::ReadTable(ISourceTable& table) {
    if (table.GetFieldCount() < 2) Fail(u"fewer than two fields");
    int fields[2] = {-1, -1};
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        if (!table.GetField(i, f)) Fail(u"a field cannot be read");
        // The loop runs on after a match, so of two fields with the same name the later one
        // counts.
        if (WideStrCompareNoCase(f->Name().c_str(), u"zone_id") == 0) fields[0] = i;
        if (WideStrCompareNoCase(f->Name().c_str(), u"shift") == 0) fields[1] = i;
    }
    if (fields[0] < 0 || fields[1] < 0) Fail(u"the field zone_id or shift is missing");
    for (std::uint32_t b = 0; b < table.GetBlockCount(); ++b) {
        CMyUnkPtr<CSourceBlock> block;
        if (!table.ReadBlock(b, fields, 2, block)) Fail(u"a block cannot be read");
        for (std::uint32_t r = 0; r < block->GetRecordCount(); ++r) {
            CMyUnkPtr<CValueRecord> record;
            if (!block->GetRecord(r, record) || record.IsEmpty() || record->GetValueCount() != 2) Fail(u"a record cannot be read");
            CFieldValuePtr zone, shift;
            double z = 0, s = 0;
            if (!record->GetValue(0, zone) || !record->GetValue(1, shift) || !netexpr::ValueAsNumber(*zone, z) ||
                !netexpr::ValueAsNumber(*shift, s))
                Fail(u"a value is not a number");
            // The signed 64-bit step gives negative ids a defined result: -1.0 becomes 4294967295.
            // 7.2 and 7.9 both become 7 and so count as one zone listed twice.
            const auto id = static_cast<std::uint32_t>(static_cast<std::int64_t>(z));
            if (!m_shifts.emplace(id, s).second) Fail(u"a zone is listed twice");
        }
    }
}

bool CTimeZoneTable::GetShift(std::uint32_t zone, double* shift) const {
    auto found = m_shifts.find(zone);
    if (found == m_shifts.end()) return false;
    *shift = found->second;
    return true;
}
