// The lookup index's table: a Kvo table read through the table driver and the
// block record values of the attribute-index builder (settled: S10, see
// design/geocoding.md).
//
// A record id is the record's running row number in the table (the first row
// of its block plus its row in the block). The cracker turns it into {block,
// row} and back from the block directory alone, so ids stay valid when the
// table is reopened. The data set's GUID is the table's identity GUID.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bixx/values/TypedValue.h"
#include "engine/expr/query/RecordSets.h"
#include "engine/geocode/containers/TextList.h"
#include "engine/geocode/ridsets/RangeSet.h"
#include "platform/win32/types.h"

namespace kvodb_utils {
class CTableDriver;
struct CDecodedBlock;
}

namespace geocode {

// Record ids over the rows per block of a table.
class CBlockRowCracker final : public CIdCrackerI {
public:
    explicit CBlockRowCracker(const std::vector<std::uint32_t>& rowsPerBlock);
    bool CrackId(std::uint32_t id, std::uint32_t* block, std::uint32_t* row) const override;
    bool MakeId(std::uint32_t block, std::uint32_t row, std::uint32_t* id) const override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    std::uint32_t RowCount() const { return m_first.back(); }

private:
    CMyUnkMember<CBlockRowCracker> m_member{this, FALSE};
    std::vector<std::uint32_t> m_first;  // first record id of each block, then the row count
};

class CKvoLookupTable final : public expr::CLookupTable {
public:
    // Opens the table at path (UTF-8). The driver's failures pass on
    // (decore::Exception, or its narrow text).
    explicit CKvoLookupTable(const std::string& path);
    ~CKvoLookupTable() override;
    CKvoLookupTable(const CKvoLookupTable&) = delete;
    CKvoLookupTable& operator=(const CKvoLookupTable&) = delete;

    const GUID& DataSetGuid() const { return m_guid; }
    // The path the table was opened from.
    const std::string& Path() const { return m_path; }
    std::uint32_t RowCount() const { return m_cracker->RowCount(); }
    std::uint32_t BlockCount() const { return static_cast<std::uint32_t>(m_rows.size()); }
    std::uint32_t BlockRows(std::uint32_t block) const { return m_rows.at(block); }
    bool GetCracker(CMyUnkPtr<CIdCrackerI>& out);

    LONG GetFieldCount() override { return static_cast<LONG>(m_names.size()); }
    bool GetField(LONG i, CMyUnkPtr<expr::CLookupField>& out) override;
    // The field of that name (exact), or -1.
    int FindField(const std::u16string& name) const;
    bool GetIndexProvider(CMyUnkPtr<expr::CIndexProvider>&) override { return false; }
    bool GetSetContext(CMyUnkPtr<expr::CRecordSetContext>&) override { return false; }
    // Every record id, ascending.
    bool GetIDBrowser(expr::CRecordSetPtr& out) override;

    // The values of the given fields (not shape fields) for every row of a
    // block: rows[r][f] is field fields[f] of row r. Failures of the driver
    // and of the decoders pass on.
    void ReadBlock(std::uint32_t block, const std::vector<int>& fields,
                   std::vector<std::vector<decore::gis_variant_t>>& rows);
    // The same values as texts, row after row (texts[r * fields.size() + f],
    // the list emptied first), read straight from the decoded columns: texts
    // as stored (up to a 0 unit), numbers as decimal text (a float or double
    // in the fewest digits that read back, none when not finite), null and
    // other values empty.
    void ReadBlockTexts(std::uint32_t block, const std::vector<int>& fields, STextList& texts);
    // The field of the table's object ids, or -1 when it has none.
    int ObjectIdField() const { return m_oidField; }

    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    struct Fields;
    // The decoded columns of the fields for a block of count rows.
    void LoadColumns(std::uint32_t block, const std::vector<int>& fields, int count,
                     std::vector<kvodb_utils::CDecodedBlock>& columns);
    CMyUnkMember<CKvoLookupTable> m_member{this, FALSE};
    kvodb_utils::CTableDriver* m_driver = nullptr;
    std::unique_ptr<Fields> m_fields;
    GUID m_guid{};
    std::string m_path;
    std::vector<std::uint32_t> m_rows;
    std::vector<std::u16string> m_names;
    int m_oidField = -1;
    CMyUnkPtr<CBlockRowCracker> m_cracker;
};

}  // namespace geocode
