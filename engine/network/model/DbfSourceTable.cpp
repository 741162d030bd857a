/*
 * Reads a DBF file as blocks of typed records and serves a speed class table on top of such a
 * source. CDbfSourceTable checks the stored counts on opening, converts a record when it is first
 * asked for, keeps its texts and builds fresh values from them on each request. CSpeedClassTable
 * takes names, speeds and optional queries out of its source in Load; its ReadBlock serves the
 * source's rows with those speeds put in, rebuilt whenever the modified flag is set. Failures
 * travel as exceptions inside and come out as false.
 */
#include "engine/network/model/DbfSourceTable.h"

#include <cstdlib>
#include <string>

#include "engine/coordsys/fields/FieldValueUtils.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/runtime/Exceptions.h"

using coordsys::CreateDbfValue;
using coordsys::GetStringValueText;
using coordsys::GetValueAsDouble;
using coordsys::SetValueFromDbfText;

namespace {

// Widens character by character, which is right for ASCII; the callers here pass digits.
std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool EqualsNoCase(const std::u16string& a, const char16_t* b) { return WideStrCompareNoCase(a.c_str(), b) == 0; }

// A decimal number with "." as the decimal point, the whole text (blanks
// around it allowed).
bool ParseDecimal(const std::u16string& text, double* out) {
    // Takes " 50.5 " as 50.5 and refuses blank text, "50 km" and "1e".
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F) return false;
        narrow.push_back(static_cast<char>(c));
    }
    const std::size_t a = narrow.find_first_not_of(" \t");
    if (a == std::string::npos) return false;
    const std::size_t b = narrow.find_last_not_of(" \t");
    narrow = narrow.substr(a, b - a + 1);
    // strtod also accepts words such as inf and nan and hexadecimal numbers; this check keeps them
    // out.
    for (char c : narrow)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    *out = std::strtod(narrow.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1-2" passes the check above and is
    // refused here.
    return end != nullptr && *end == 0;
}

}  // namespace

bool CValueRecord::GetValue(std::uint32_t index, CFieldValuePtr& out) {
    if (index >= m_values.size()) return false;
    out = m_values[index];
    return true;
}

// True does not mean there is a record: CDbfSourceTable::ReadBlock stores an empty one for a row
// that did not convert, so callers test IsEmpty as well.
bool CSourceBlock::GetRecord(std::uint32_t index, CMyUnkPtr<CValueRecord>& out) const {
    if (index >= m_records.size()) return false;
    out = m_records[index];
    return true;
}

// Sets up the block layout and empty caches; no record is converted yet. Block size 0, or one
// above the record count, puts the whole table in one block, while 1050 records in blocks of 500
// make 3 blocks.
bool CDbfSourceTable::Open(const WCHAR* path, std::uint32_t blockSize, CIMErrorInfo* error) {
    m_path = path ? path : u"";
    return Guarded(
        [&] {
            CMyUnkPtr<CDbfTable> reader;
            CreateCounted<CDbfTable>(reader, true, 0)->Open(m_path.c_str(), CDbfTable::kOpenReadDenyWrite);
            const LONG records = reader->GetRecordCount();
            if (records < 0) AfxThrowArchiveException(CArchiveException::badIndex);
            // The stored count is bounded by the file before anything is
            // sized from it.
            const LONGLONG length = reader->GetFile()->Seek(0, CFile::end);
            reader->GetFile()->Seek(0, CFile::begin);
            // A file of 1000 bytes with data from byte 100 and records of 50 bytes has room for
            // 900 / 50 = 18 records, and a larger stored count is refused. A record length of 0
            // leaves room for none.
            const LONGLONG room = reader->GetRecordLength() > 0
                                      ? (length - reader->GetDataStart()) / reader->GetRecordLength()
                                      : 0;
            if (records > room) AfxThrowArchiveException(CArchiveException::badIndex, m_path.c_str());
            m_recordCount = static_cast<std::uint32_t>(records);
            // An empty table opens with no blocks.
            m_blockSize = blockSize == 0 || blockSize > m_recordCount ? m_recordCount : blockSize;
            m_blockCount = m_blockSize == 0 ? 0 : m_recordCount / m_blockSize + (m_recordCount % m_blockSize ? 1 : 0);
            m_fields.resize(static_cast<std::size_t>(reader->GetFieldCount()));
            for (int i = 0; i < reader->GetFieldCount(); ++i) reader->GetFieldInfo(&m_fields[i], i);
            m_descriptors.assign(m_fields.size(), {});
            m_texts.assign(m_recordCount, {});
            m_cached.assign(m_recordCount, false);
            // Handed over last: GetRecord needs a reader, so a first Open that fails above leaves
            // nothing to read.
            m_reader = std::move(reader);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            if (error) FillErrorRecord(error, error->Code(), m_path.c_str(), error->Text2());
            return false;
        });
}

bool CDbfSourceTable::GetField(int index, CMyUnkPtr<CSourceField>& out) {
    if (index < 0 || index >= GetFieldCount()) return false;
    auto& slot = m_descriptors[static_cast<std::size_t>(index)];
    // Built on the first request; later calls hand out the same object.
    if (slot.IsEmpty()) {
        const CDbfFieldInfo& f = m_fields[static_cast<std::size_t>(index)];
        CreateCounted<CSourceField>(slot, std::u16string(f.name), f.type, f.length, f.decimals, index);
    }
    out = slot;
    return true;
}

std::uint32_t CDbfSourceTable::BlockRecords(std::uint32_t block) const {
    if (block >= m_blockCount) return 0;
    if (block + 1 < m_blockCount) return m_blockSize;
    // The last block takes the remainder: 1050 records by 500 leave 50, while 1000 leave 0, which
    // stands for a full block. The divisor is not 0, as a table without blocks returned above.
    const std::uint32_t rest = m_recordCount % m_blockSize;
    return rest ? rest : m_blockSize;
}

// Reads a record once and keeps the texts of all its fields. Each text is tried against its
// field's type, so one bad field fails the whole record, even for a caller that did not ask for
// that field.
void CDbfSourceTable::Cache(std::uint32_t record) {
    if (m_cached[record]) return;
    CMyUnkPtr<CDbfRecord> row;
    m_reader->GetRecord(row, static_cast<LONG>(record), CDbfFieldSelection::All());
    std::vector<std::u16string> texts(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const CDbfFieldInfo& f = m_fields[i];
        const WCHAR* text = row->GetFieldText(static_cast<int>(i));
        texts[i] = text ? text : u"";
        // A scratch value, used just to test the conversion; GetRecord makes the values it hands
        // out.
        CFieldValuePtr value;
        CreateDbfValue(f.type, f.length, f.decimals, value);
        if (!SetValueFromDbfText(*value, f.length, f.decimals, texts[i].c_str())) {
            const std::u16string cause = u"record " + Utf16(std::to_string(record)) + u", field \"" +
                                         std::u16string(f.name) + u"\": not a value of the field: " + texts[i];
            ThrowIMException(-16, m_path.c_str(), cause.c_str());
        }
    }
    // Stored after every field has passed, so a record that fails is not marked and is tried again
    // on the next request.
    m_texts[record] = std::move(texts);
    m_cached[record] = true;
}

// Values come in the order of the field list, so index k of the record is fields[k]. The output is
// set once all are made; a field number out of range gives false.
bool CDbfSourceTable::GetRecord(std::uint32_t record, const int* fields, int count, CMyUnkPtr<CValueRecord>& out,
                                CIMErrorInfo* error) {
    if (record >= m_recordCount || m_reader.IsEmpty()) return false;
    return Guarded(
        [&] {
            Cache(record);
            CMyUnkPtr<CValueRecord> fresh;
            CValueRecord* r = CreateCounted<CValueRecord>(fresh);
            for (int k = 0; k < count; ++k) {
                const int f = fields[k];
                if (f < 0 || f >= GetFieldCount()) AfxThrowNotSupportedException();
                const CDbfFieldInfo& info = m_fields[static_cast<std::size_t>(f)];
                CFieldValuePtr value;
                CreateDbfValue(info.type, info.length, info.decimals, value);
                // The result needs no test, since Cache has already put the same text through the
                // same conversion.
                SetValueFromDbfText(*value, info.length, info.decimals, m_texts[record][f].c_str());
                r->Append(std::move(value));
            }
            out = std::move(fresh);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CDbfSourceTable::ReadBlock(std::uint32_t block, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) {
    if (fields == nullptr || count <= 0 || block >= m_blockCount) return false;
    CMyUnkPtr<CSourceBlock> made;
    CSourceBlock* b = CreateCounted<CSourceBlock>(made);
    // Every row gets an entry, readable or not, so index i in the block stays record block *
    // m_blockSize + i.
    for (std::uint32_t i = 0; i < BlockRecords(block); ++i) {
        CMyUnkPtr<CValueRecord> r;
        // A record that does not convert stays empty; the others read.
        if (GetRecord(block * m_blockSize + i, fields, count, r)) b->Append(std::move(r));
        else b->Append({});
    }
    out = std::move(made);
    return true;
}

bool CSpeedClassTable::GetQuery(std::uint32_t row, std::u16string& out) const {
    if (row >= m_queries.size()) return false;
    out = m_queries[row];
    return true;
}

// Finds the columns by name and copies them into parallel lists indexed by record number. The name
// and speed columns are required, the query column is optional. Without the required ones it
// answers false and fills no error record.
bool CSpeedClassTable::Load(CMyUnkPtr<ISourceTable> table, const WCHAR* tableName, CIMErrorInfo* error) {
    m_table = std::move(table);
    const std::u16string name = tableName ? tableName : u"";
    for (int i = 0; i < m_table->GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> f;
        if (!m_table->GetField(i, f)) continue;
        // Case is ignored; if two fields match, the later one wins.
        if (EqualsNoCase(f->Name(), u"name")) m_name = i;
        if (EqualsNoCase(f->Name(), u"speed")) m_speed = i;
        if (EqualsNoCase(f->Name(), u"query")) m_query = i;
    }
    if (m_name < 0 || m_speed < 0) return false;
    return Guarded(
        [&] {
            std::uint32_t row = 0;
            for (std::uint32_t b = 0; b < m_table->GetBlockCount(); ++b) {
                const int fields[2] = {m_name, m_speed};
                CMyUnkPtr<CSourceBlock> block;
                if (!m_table->ReadBlock(b, fields, 2, block)) ThrowIMException(-16, name.c_str());
                // The row number runs on across blocks, so error texts name the record in the
                // table, not in its block.
                for (std::uint32_t i = 0; i < block->GetRecordCount(); ++i, ++row) {
                    CMyUnkPtr<CValueRecord> r;
                    CFieldValuePtr v0, v1;
                    const std::u16string where = u"record " + Utf16(std::to_string(row));
                    // An unreadable record stops the load. Skipping it would shift the names and
                    // speeds after it against the record numbers that Rebuild uses.
                    if (!block->GetRecord(i, r) || r.IsEmpty() || !r->GetValue(0, v0) || !r->GetValue(1, v1))
                        ThrowIMException(-16, name.c_str(), (where + u": cannot be read").c_str());
                    LPCWSTR text = nullptr;
                    if (!GetStringValueText(*v0, text)) AfxThrowUserException();
                    m_names.push_back(text);
                    double speed = 0;
                    LPCWSTR speedText = nullptr;
                    // A speed column may hold text or numbers: text goes through ParseDecimal,
                    // other values are converted directly.
                    if (GetStringValueText(*v1, speedText)) {
                        // A speed that is not a number is refused, not read as 0.
                        if (!ParseDecimal(speedText, &speed))
                            ThrowIMException(-16, name.c_str(),
                                             (where + u", field \"speed\": not a number: " + speedText).c_str());
                    } else if (!GetValueAsDouble(*v1, speed)) {
                        AfxThrowNotSupportedException();
                    }
                    m_speeds.push_back(static_cast<float>(speed));
                }
            }
            // A pass of its own, because the column may be absent. The list then stays empty and
            // GetQuery answers false for every row.
            if (m_query >= 0) {
                for (std::uint32_t b = 0; b < m_table->GetBlockCount(); ++b) {
                    CMyUnkPtr<CSourceBlock> block;
                    if (!m_table->ReadBlock(b, &m_query, 1, block)) ThrowIMException(-16, name.c_str());
                    for (std::uint32_t i = 0; i < block->GetRecordCount(); ++i) {
                        CMyUnkPtr<CValueRecord> r;
                        CFieldValuePtr v;
                        LPCWSTR text = nullptr;
                        if (!block->GetRecord(i, r) || r.IsEmpty() || !r->GetValue(0, v) ||
                            !GetStringValueText(*v, text))
                            AfxThrowUserException();
                        m_queries.push_back(text);
                    }
                }
            }
            // Makes the first ReadBlock gather the rows, which Load does not do.
            m_modified = true;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

// Gathers every field of every source record into m_rows, with the speed column taken from
// m_speeds. Unlike the DBF block reader, it raises an exception for an unreadable record, as a gap
// would break the match between row and speed.
void CSpeedClassTable::Rebuild() {
    m_rows.clear();
    const int n = m_table->GetFieldCount();
    std::vector<int> all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
    // Counts records across blocks, the same order in which Load filled m_speeds.
    std::uint32_t r = 0;
    for (std::uint32_t b = 0; b < m_table->GetBlockCount(); ++b) {
        CMyUnkPtr<CSourceBlock> block;
        if (!m_table->ReadBlock(b, all.data(), n, block)) ThrowIMException(-16);
        for (std::uint32_t i = 0; i < block->GetRecordCount(); ++i, ++r) {
            CMyUnkPtr<CValueRecord> rec;
            if (!block->GetRecord(i, rec) || rec.IsEmpty()) ThrowIMException(-16);
            std::vector<CFieldValuePtr> row(static_cast<std::size_t>(n));
            for (int h = 0; h < n; ++h) {
                // The speed comes out as a double value whatever type the source column has; the
                // other fields pass through from the source.
                if (h == m_speed && r < m_speeds.size()) {
                    CreateCountedValue<CDoubleFieldValue>(row[h])->SetValue(m_speeds[r]);
                } else {
                    rec->GetValue(static_cast<std::uint32_t>(h), row[h]);
                }
            }
            m_rows.push_back(std::move(row));
        }
    }
    // Cleared at the end, so a rebuild that fails is repeated by the next ReadBlock, which starts
    // again from an empty m_rows.
    m_modified = false;
}

// The block number is ignored: the whole table comes back as one block. The caller learns of a
// failure just through false, as the exception is dropped.
bool CSpeedClassTable::ReadBlock(std::uint32_t, const int* fields, int count, CMyUnkPtr<CSourceBlock>& out) {
    return Guarded(
        [&] {
            if (m_modified) Rebuild();
            CMyUnkPtr<CSourceBlock> made;
            CSourceBlock* b = CreateCounted<CSourceBlock>(made);
            for (const auto& row : m_rows) {
                CMyUnkPtr<CValueRecord> rec;
                CValueRecord* r = CreateCounted<CValueRecord>(rec);
                for (int k = 0; k < count; ++k) {
                    // A field number outside the row ends the call with false, and the output
                    // stays untouched because it is set after the last row.
                    if (fields[k] < 0 || static_cast<std::size_t>(fields[k]) >= row.size()) ThrowIMException(-16);
                    r->Append(row[static_cast<std::size_t>(fields[k])]);
                }
                b->Append(std::move(rec));
            }
            out = std::move(made);
            return true;
        },
        [](CException*) { return false; });
}
