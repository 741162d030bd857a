/*
 * Presents a chosen list of fields over another source table, converting values as blocks are
 * read. Init parses the list and pairs each name with a source field and a converting column; it
 * must succeed before blocks are read, since reads go through the source it stores. ReadBlock
 * translates the requested field numbers, reads the source block and builds a new block of
 * converted records.
 */
#include "engine/network/model/tables/SectionNetworkTable.h"

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

void CSectionNetworkTable::Init(const CMyUnkPtr<ISourceTable>& source, const CKeyLookup& section,
                                const CMyUnkPtr<CDistanceCalcI>& distance,
                                const CMyUnkPtr<CDistanceCalcI>& converter) {
    if (!source) AfxThrowPlainException();
    std::u16string list;
    if (!section(u"FieldsList", list)) AfxThrowPlainException();
    std::vector<SSourceFieldInfo> fields;
    std::vector<WCHAR> types;
    for (int i = 0; i < source->GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        if (!source->GetField(i, f)) AfxThrowPlainException();
        // Entry i of fields and types describes source field i, which lets column.sourceField
        // index types below.
        SSourceFieldInfo info{f->Name(), {}};
        if (f->Type() == u'G') info.coding = {7, true, 1.0};
        fields.push_back(info);
        types.push_back(f->Type());
    }
    std::vector<Entry> entries;
    std::u16string name;
    // The added comma closes the last name. Blanks and tabs separate names as well, and empty
    // names are skipped, so "A, B" and "A B" both give A and B.
    for (char16_t c : list + u',') {
        if (c != u',' && c != u' ' && c != u'\t') {
            name += c;
            continue;
        }
        if (name.empty()) continue;
        SSectionColumn column = DefineSectionColumn(name, section, fields, distance, converter);
        // Shapes stay shapes, groups are integers, lengths floating point.
        WCHAR type = types[static_cast<std::size_t>(column.sourceField)];
        // This 'G' is the column's type, a group; the 'G' tested on source fields above marks a
        // shape.
        if (column.type == u'G') type = u'N';
        if (column.type == u'L') type = u'F';
        Entry e{column.sourceField, column.type, column.column, {}};
        // The last argument is the size before the push, which is the index this entry is about to
        // take.
        CreateCounted<CSourceField>(e.field, name, type, 0, 0, static_cast<int>(entries.size()));
        entries.push_back(std::move(e));
        name.clear();
    }
    // Stored only once the whole list is parsed, so an exception above leaves the members as they
    // were.
    m_source = source;
    m_entries = std::move(entries);
}

bool CSectionNetworkTable::GetField(int index, CMyUnkPtr<CSourceField>& out) {
    if (index < 0 || index >= GetFieldCount()) return false;
    out = m_entries[static_cast<std::size_t>(index)].field;
    return true;
}

bool CSectionNetworkTable::ReadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) {
    if (!fields || count <= 0) return false;
    std::vector<int> mapped;
    for (int i = 0; i < count; ++i) {
        if (fields[i] < 0 || fields[i] >= GetFieldCount()) return false;
        // Position i of the source's records now answers request i. If listed fields 2 and 0 come
        // from source fields 5 and 3, a request for {2, 0} reads {5, 3}, and value 0 belongs to
        // field 2.
        mapped.push_back(SourceField(fields[i]));
    }
    CMyUnkPtr<CSourceBlock> stored;
    if (!m_source->ReadBlock(block, mapped.data(), count, stored)) return false;
    CMyUnkPtr<CSourceBlock> made;
    CSourceBlock* b = CreateCounted<CSourceBlock>(made);
    for (std::uint32_t r = 0; r < stored->GetRecordCount(); ++r) {
        CMyUnkPtr<CValueRecord> in, row;
        if (!stored->GetRecord(r, in)) return false;
        CValueRecord* converted = CreateCounted<CValueRecord>(row);
        for (int i = 0; i < count; ++i) {
            CFieldValuePtr value, result;
            if (!in->GetValue(static_cast<std::uint32_t>(i), value)) return false;
            const Entry& e = m_entries[static_cast<std::size_t>(fields[i])];
            // A value that fails to convert and is not null fails the whole block; out is assigned
            // only after the last record.
            if (!e.column->ConvertValue(value, result)) {
                // Nulls stay null; a length of nothing is a null number.
                if (!value->IsNull()) return false;
                // Length fields are declared floating point in Init, so their null must be a
                // floating-point value, not the source's own null.
                if (e.type == u'L')
                    CreateCountedValue<CDoubleFieldValue>(result);
                else
                    result = value;
            }
            converted->Append(result);
        }
        b->Append(row);
    }
    out = made;
    return true;
}
