/*
 * Presents a table file as lookup rows: it numbers the records of all blocks in one sequence,
 * names the fields, and reads whole blocks either as variants or as plain texts. The constructor
 * opens the table and gathers block row counts and field names once, and the id cracker is built
 * from those counts. Both block readers go through LoadColumns, which decodes one column for each
 * requested field and keeps the field descriptions for later blocks. The values are then taken out
 * row by row, in the order of the requested fields.
 */
#include "engine/geocode/table/KvoLookupTable.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "engine/Bixx/build/BlockValues.h"
#include "engine/core/io/Coding.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "platform/win32/paths.h"

namespace geocode {

// m_first holds the first id of each block and the total at the end, so it has one entry more than
// there are blocks: rows 3, 0, 2 give 0, 3, 3, 5.
CBlockRowCracker::CBlockRowCracker(const std::vector<std::uint32_t>& rowsPerBlock) : m_first(1, 0) {
    for (std::uint32_t rows : rowsPerBlock) m_first.push_back(m_first.back() + rows);
}

bool CBlockRowCracker::CrackId(std::uint32_t id, std::uint32_t* block, std::uint32_t* row) const {
    // The total is the first id out of range; a table without rows refuses every id.
    if (id >= m_first.back()) return false;
    // The last block whose first id is <= id (empty blocks are skipped).
    const auto it = std::upper_bound(m_first.begin(), m_first.end() - 1, id) - 1;
    *block = static_cast<std::uint32_t>(it - m_first.begin());
    *row = id - *it;
    return true;
}

bool CBlockRowCracker::MakeId(std::uint32_t block, std::uint32_t row, std::uint32_t* id) const {
    // The row is held against the block's own count, so an id cannot slide into the next block.
    // With rows 3, 0, 2, block 2 row 1 is id 4, while block 1 has no row to offer.
    if (block + 1 >= m_first.size() || row >= m_first[block + 1] - m_first[block]) return false;
    *id = m_first[block] + row;
    return true;
}

namespace {

class CTableField final : public expr::CLookupField {
public:
    explicit CTableField(std::u16string name) : m_name(std::move(name)) {}
    CWideString GetName() override { return CWideString(m_name.c_str()); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CTableField> m_member{this, FALSE};
    std::u16string m_name;
};

// Record ids 0 .. count-1.
class CAllRows final : public expr::CRecordSetI {
public:
    explicit CAllRows(std::uint32_t count) : m_count(count) {}
    // Rewinds without checking for rows, so it answers true for an empty set as well; Next tells
    // whether there is a record.
    bool First() override {
        m_next = 0;
        return true;
    }
    bool Next(ULONG& record) override {
        if (m_next >= m_count) return false;
        record = m_next++;
        return true;
    }
    bool IsAtEnd() override { return m_next >= m_count; }
    bool SkipTo(ULONG record) override {
        // Moves forward only, and does not consume the record: of five rows, SkipTo(3) makes Next
        // give 3, then 4. A record already passed leaves the place unchanged.
        m_next = std::max<std::uint64_t>(m_next, record);
        return m_next < m_count;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CAllRows> m_member{this, FALSE};
    std::uint64_t m_count;
    std::uint64_t m_next = 0;
};

}  // namespace

// The described fields, made at their first read and kept.
struct CKvoLookupTable::Fields {
    // Keyed by logical field index.
    std::map<int, kvo2x0ixx::CBuildField> built;
    kvodb_utils::CIndexParamSet info;
};

CKvoLookupTable::CKvoLookupTable(const std::string& path) : m_fields(std::make_unique<Fields>()), m_path(path) {
    m_driver = kvodb_utils::CreateTableDriver();
    if (!m_driver) throw std::bad_alloc();
    try {
        m_driver->Open(win32::FromHostPath(path).c_str(), nullptr, nullptr);
        m_driver->GetTableInfo(&m_fields->info);
        m_guid = m_fields->info.tableGuid;
        for (int b = 0; b < m_fields->info.blockCount; ++b) {
            kvodb_utils::CBlockDescriptor bd;
            m_driver->GetBlock(b, &bd);
            // A negative row count is taken as an empty block, as it would otherwise become a huge
            // unsigned number and spoil the ids after it.
            m_rows.push_back(static_cast<std::uint32_t>(std::max(0, bd.rowCount)));
        }
        for (int l = 0; l < m_fields->info.logicalFieldCount; ++l) {
            const kvodb_utils::CLogicalField field(*m_driver, l);
            const auto& name = field.desc.name;
            m_names.emplace_back(name.w_str(), static_cast<std::size_t>(name.length()));
            // The first field of the OID type is kept; later ones are ignored.
            if (m_oidField < 0 && m_driver->GetLogicalFieldType(l) == kvodb_utils::kFieldOid) m_oidField = l;
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the driver has to
        // be released here.
        m_driver->Release();
        throw;
    }
    m_cracker = CMyUnkPtr<CBlockRowCracker>(new CBlockRowCracker(m_rows));
}

CKvoLookupTable::~CKvoLookupTable() {
    // The described fields were made from the driver, so they go before it is closed and released.
    m_fields.reset();
    if (m_driver) {
        m_driver->Close();
        m_driver->Release();
    }
}

bool CKvoLookupTable::GetCracker(CMyUnkPtr<CIdCrackerI>& out) {
    out.AssignFrom(m_cracker);
    return true;
}

bool CKvoLookupTable::GetField(LONG i, CMyUnkPtr<expr::CLookupField>& out) {
    if (i < 0 || i >= GetFieldCount()) return false;
    // A new object for each call, with its own copy of the name, so it does not depend on the
    // table staying alive.
    out = CMyUnkPtr<expr::CLookupField>(new CTableField(m_names[static_cast<std::size_t>(i)]));
    return true;
}

// The comparison is exact, including case. The first of equal names wins, and -1 means not found.
int CKvoLookupTable::FindField(const std::u16string& name) const {
    const auto it = std::find(m_names.begin(), m_names.end(), name);
    return it == m_names.end() ? -1 : static_cast<int>(it - m_names.begin());
}

bool CKvoLookupTable::GetIDBrowser(expr::CRecordSetPtr& out) {
    out = expr::CRecordSetPtr(new CAllRows(RowCount()));
    return true;
}

// columns[f] belongs to fields[f]. A field listed twice is decoded twice but described once.
void CKvoLookupTable::LoadColumns(std::uint32_t block, const std::vector<int>& fields, int count,
                                  std::vector<kvodb_utils::CDecodedBlock>& columns) {
    columns.resize(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
        auto it = m_fields->built.find(fields[f]);
        if (it == m_fields->built.end()) {
            kvo2x0ixx::CBuildField field;
            field.Describe(*m_driver, fields[f]);
            // Stored after Describe has succeeded, so a field whose description throws is not kept
            // and is tried again next time.
            it = m_fields->built.emplace(fields[f], std::move(field)).first;
        }
        it->second.LoadBlock(*m_driver, m_fields->info, static_cast<int>(block), count, &columns[f]);
    }
}

void CKvoLookupTable::ReadBlock(std::uint32_t block, const std::vector<int>& fields,
                                std::vector<std::vector<decore::gis_variant_t>>& rows) {
    const int count = static_cast<int>(BlockRows(block));
    std::vector<kvo2x0ixx::CDecodedColumn> columns;
    LoadColumns(block, fields, count, columns);
    // Drops what the caller's rows held before, leaving one empty row for each record of the
    // block.
    rows.assign(static_cast<std::size_t>(count), {});
    for (int r = 0; r < count; ++r)
        kvo2x0ixx::ExtractRecordValues(columns.data(), r, static_cast<int>(fields.size()), &rows[static_cast<std::size_t>(r)]);
}

namespace {

void AppendAscii(std::vector<char16_t>& out, const char* text, const char* end) {
    for (; text != end; ++text) out.push_back(static_cast<char16_t>(*text));
}

// The fewest digits that read back as d; nothing when d is not finite.
void AppendReal(std::vector<char16_t>& out, double d) {
    if (!std::isfinite(d)) return;
    char buffer[40];
    int length = 0;
    // Seventeen significant digits are enough to read back any finite double, so the loop ends
    // with a text that is exact. 0.5 needs one digit and 1/3 sixteen; 100 passes at one digit
    // already and comes out as 1e+02.
    for (int digits = 1; digits <= 17; ++digits) {
        length = std::snprintf(buffer, sizeof buffer, "%.*g", digits, d);
        if (std::strtod(buffer, nullptr) == d) break;
    }
    AppendAscii(out, buffer, buffer + length);
}

template <class T>
void AppendInteger(std::vector<char16_t>& out, T v) {
    // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminating
    // 0, so the end is the pointer it returns.
    char buffer[24];
    AppendAscii(out, buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Appends the text of the value at row p of a column (the kinds and null
// rules of the block record values).
void AppendValueText(const kvodb_utils::CDecodedBlock& col, std::size_t p, std::vector<char16_t>& out) {
    const std::size_t rows = static_cast<std::size_t>(col.rowCount < 0 ? 0 : col.rowCount);
    const std::size_t stride = static_cast<std::size_t>(col.stride < 0 ? 0 : col.stride);
    const std::size_t have = col.values.GetSize();
    const BYTE* data = col.values.GetData();
    const std::size_t at = p * stride;
    if ((col.flags & kvodb_utils::kBlockAllNull) != 0 || data == nullptr || p >= rows) return;
    if ((col.flags & kvodb_utils::kBlockHasNulls) != 0) {
        // The null flags, one byte a row, follow the values: with 10 rows of stride 4, row 3 has
        // its value at 12 and its flag at 43. A flag lying beyond the data counts as null.
        const std::size_t flag = rows * stride + p;
        if (flag >= have || data[flag] != 0) return;
    }
    // The value must fit both its own slot and the bytes really there; one that does not is left
    // as an empty text.
    auto fits = [&](std::size_t width) { return width <= stride && at + width <= have; };
    switch (col.valueKind) {
        case 1:
            // The cast to signed comes before printing, so the bits 0xFFFF read as -1 and not
            // 65535.
            if (fits(2)) AppendInteger(out, static_cast<std::int16_t>(decore::LoadUInt16(data + at)));
            break;
        case 2: case 4: case 15:
            if (fits(4)) AppendInteger(out, static_cast<std::int32_t>(decore::LoadUInt32(data + at)));
            break;
        case 3:
            if (fits(8)) AppendInteger(out, static_cast<std::int64_t>(decore::LoadUInt64(data + at)));
            break;
        case 5:
            // The float is widened first and gets the digits of the double: 0.1f is written as
            // 0.10000000149011612.
            if (fits(4)) AppendReal(out, static_cast<double>(std::bit_cast<float>(decore::LoadUInt32(data + at))));
            break;
        case 6:
            if (fits(8)) AppendReal(out, decore::LoadDouble(data + at));
            break;
        case 7:
            // Text sits in a slot of fixed width and ends at a 0 unit or at the end of the slot; a
            // stride of 8 holds up to four units, with no terminator when full.
            if (stride >= 2 && at + stride <= have) {
                const BYTE* text = data + at;
                std::size_t n = 0;
                while (2 * n + 1 < stride && (text[2 * n] | text[2 * n + 1]) != 0) ++n;
                // out already holds the texts of earlier values, so the new units go behind them.
                const std::size_t from = out.size();
                out.resize(from + n);
                for (std::size_t i = 0; i < n; ++i) out[from + i] = decore::LoadUInt16(text + 2 * i);
            }
            break;
        default: break;
    }
}

}  // namespace

void CKvoLookupTable::ReadBlockTexts(std::uint32_t block, const std::vector<int>& fields, STextList& texts) {
    const int count = static_cast<int>(BlockRows(block));
    std::vector<kvodb_utils::CDecodedBlock> columns;
    LoadColumns(block, fields, count, columns);
    const std::size_t rows = static_cast<std::size_t>(count);
    texts.clear();
    texts.ends.reserve(rows * fields.size());
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t f = 0; f < fields.size(); ++f) {
            AppendValueText(columns[f], r, texts.units);
            // Closed even when nothing was appended, so that the text of row r and field f stays
            // number r * fields.size() + f. A null and an empty string therefore look the same.
            texts.Close();
        }
}

}  // namespace geocode
