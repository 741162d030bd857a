// Filters of a routing source table turned into record numbers: through
// the query registered for the filter's text, through an attribute index
// of the field a simple comparison names (its candidates checked against
// the filter when the index's keys are not exact), or by a scan of the
// table with the record filter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/expr/condition/RecordFilter.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/weights/index/IndexCatalog.h"

// The table's fields as a key formula binds them: by their identity's
// field GUIDs and names.
class CTableFieldsView final : public INetworkTableFields {
public:
    explicit CTableFieldsView(CRoutingTableBase& table) : m_table(&table) {}
    bool FindFieldByGuid(const GUID& id, int* index) const override;
    int GetFieldCount() const override { return m_table->GetDictionaryFieldCount(); }
    CWideString GetFieldName(int index) const override;

private:
    CRoutingTableBase* m_table;
};

// The table's fields as conditions name them: id = field number, type 0
// number, 1 text, 2 date.
class CTableConditionFields final : public expr::CConditionFieldListI {
public:
    explicit CTableConditionFields(CRoutingTableBase& table) : m_table(&table) {}
    LONG GetCount() override { return m_table->GetDictionaryFieldCount(); }
    bool GetName(LONG index, CWideString& out) override;
    bool GetId(LONG index, LONG& out) override;
    bool GetType(LONG index, LONG& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CTableConditionFields> m_member{this, FALSE};
    CRoutingTableBase* m_table;
};

// A filter compiled against a table, tested record by record through the
// table's blocks. Prepare raises the engine exception -16 naming the filter
// when it does not compile or names a field the table lacks; Test raises
// what reading a block raises.
class CConditionScanner {
public:
    void Prepare(CRoutingTableBase& table, const WCHAR* filter);
    bool Test(std::uint32_t block, std::uint32_t offset);
    bool TestRecord(std::uint32_t record);
    std::uint32_t BlockRecordCount(std::uint32_t block);
    bool ToRecord(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) const;
    // The table's field numbers in the order the filter uses them.
    const std::vector<int>& UsedFields() const { return m_used; }

private:
    CRoutingTableBase* m_table = nullptr;
    std::unique_ptr<expr::CRecordFilter> m_filter;
    std::vector<int> m_used;
    CMyUnkPtr<CRecordNumberView> m_numbers;
    CMyUnkPtr<CTableCursor> m_cursor;
    CMyUnkPtr<CTableBlock> m_block;
    CMyUnkPtr<CRecordLookup> m_lookup;
    std::uint32_t m_loaded = ~0u;
};

// The records (of candidates, or of the whole table) for which the filter
// holds, ascending. False, reported, when the filter does not compile or a
// block cannot be read.
bool ScanTable(CRoutingTableBase& table, const WCHAR* filter, IRecordIterator* candidates,
               std::vector<std::uint32_t>& out, CIMErrorInfo* error);

class CQueryEvaluator {
public:
    // False when already attached.
    bool Attach(const CMyUnkPtr<CRoutingTableBase>& table);
    // The records of the filter; exact: they need no further check.
    // Without allowScan an answer that is not exact is given as it is.
    bool Evaluate(const WCHAR* filter, bool allowScan, CMyUnkPtr<IRecordIterator>& out, bool* exact,
                  CIMErrorInfo* error = nullptr);
    // As Evaluate, within the restriction; a filter that cannot be answered
    // gives every record of the restriction (not exact).
    bool EvaluateOrAll(const WCHAR* filter, bool allowScan, const CMyUnkPtr<IRecordIterator>& restriction,
                       CMyUnkPtr<IRecordIterator>& out, bool* exact, CIMErrorInfo* error = nullptr);
    // Records whose field has the value, through the first index over the
    // field; false when none has it.
    bool EvaluateIndexed(const WCHAR* field, const CFieldValuePtr& value, bool allowScan,
                         CMyUnkPtr<IRecordIterator>& out, bool* exact, CIMErrorInfo* error = nullptr);
    bool EvaluateIndexedWithin(const WCHAR* field, const CFieldValuePtr& value, bool allowScan,
                               const CMyUnkPtr<IRecordIterator>& restriction, CMyUnkPtr<IRecordIterator>& out,
                               bool* exact, CIMErrorInfo* error = nullptr);
    // How the last successful Evaluate answered.
    enum class Route { None, Registered, Indexed, Scanned };
    Route LastRoute() const { return m_route; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    bool Scan(const WCHAR* filter, IRecordIterator* candidates, CMyUnkPtr<IRecordIterator>& out, CIMErrorInfo* error);
    // The index over the field, or false.
    bool FindFieldIndex(const WCHAR* field, CMyUnkPtr<CNetworkIndexReader>& out);
    // Through an index over the field: candidates, exact when the index's
    // keys are the field's values themselves.
    bool IndexCandidates(const WCHAR* field, const CFieldValuePtr& value, CMyUnkPtr<IRecordIterator>& out,
                         bool* exact, CIMErrorInfo* error);

    CMyUnkMember<CQueryEvaluator> m_member{this, FALSE};
    CMyUnkPtr<CRoutingTableBase> m_table;
    bool m_attached = false;
    Route m_route = Route::None;
};

// A filter of one comparison: field = "value". False for any other form.
bool SplitEqualityFilter(const WCHAR* filter, CWideString& field, CWideString& value);
