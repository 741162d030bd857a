// The table, index and record-set interfaces an index query asks, as far
// as it needs them. The tables of the routing data model implement them;
// CEmptyRecordSet and CRecordSetNode are the sets the query makes itself.
//
// Record sets hand out record numbers in ascending order.
#pragma once

#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/core/values/FieldValue.h"

namespace expr {

class CRecordSetI {
public:
    virtual ~CRecordSetI() = default;
    // Goes to the first record; false when the set cannot be read.
    virtual bool First() = 0;
    // The current record, then advances; false at the end.
    virtual bool Next(ULONG& record) = 0;
    virtual bool IsAtEnd() = 0;
    // Advances to the first record not below the given one; false when
    // there is none.
    virtual bool SkipTo(ULONG record) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};
using CRecordSetPtr = CMyUnkPtr<CRecordSetI>;

// What every set-operation node of one table receives first.
class CRecordSetContext {
public:
    virtual ~CRecordSetContext() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CLookupField {
public:
    virtual ~CLookupField() = default;
    virtual CWideString GetName() = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// Search keys handed to an index without copying them.
class CKeyArrayView {
public:
    CKeyArrayView(const CFieldValue* const* data, ULONG count) : m_data(data), m_count(count) {}
    ULONG GetCount() const { return m_count; }
    // False when there is no data or i is not below the count.
    bool GetAt(ULONG i, const CFieldValue*& out) const {
        if (!m_data || i >= m_count) return false;
        out = m_data[i];
        return true;
    }

private:
    const CFieldValue* const* m_data;
    ULONG m_count;
};

// Search kinds of a range search.
enum SearchKind : LONG { kSearchEqual = 0, kSearchGreater = 1, kSearchLess = 2, kSearchGreaterEqual = 3, kSearchLessEqual = 4 };

class CRangeSearcher {
public:
    virtual ~CRangeSearcher() = default;
    // The records whose key compares with one of the keys as the kind says.
    virtual bool Search(LONG kind, LONG flag, const CKeyArrayView& keys, CRecordSetPtr& out, bool& exact) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CFieldIndex {
public:
    virtual ~CFieldIndex() = default;
    // The position of the key in the index; false on failure.
    virtual bool FindKey(const CFieldValue& key, ULONG& position) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CKeySearcher {
public:
    virtual ~CKeySearcher() = default;
    // 1 when the answers are exact; otherwise they are supersets.
    virtual LONG IsExact() = 0;
    // Non-zero when records were found at the position.
    virtual LONG GetRecordsAt(ULONG position, CRecordSetPtr& out) = 0;
    // False when the index supports only equality.
    virtual bool GetRangeSearcher(CMyUnkPtr<CRangeSearcher>& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CIndexProvider {
public:
    virtual ~CIndexProvider() = default;
    // False when the field has no attribute index.
    virtual bool GetFieldIndex(LONG field, CMyUnkPtr<CFieldIndex>& index, CMyUnkPtr<CKeySearcher>& searcher) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CLookupTable {
public:
    virtual ~CLookupTable() = default;
    virtual LONG GetFieldCount() = 0;
    virtual bool GetField(LONG i, CMyUnkPtr<CLookupField>& out) = 0;
    virtual bool GetIndexProvider(CMyUnkPtr<CIndexProvider>& out) = 0;
    virtual bool GetSetContext(CMyUnkPtr<CRecordSetContext>& out) = 0;
    // The set of all records.
    virtual bool GetIDBrowser(CRecordSetPtr& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// A set with no records.
class CEmptyRecordSet : public CRecordSetI {
public:
    bool First() override { return true; }
    bool Next(ULONG&) override { return false; }
    bool IsAtEnd() override { return true; }
    bool SkipTo(ULONG) override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CEmptyRecordSet> m_member{this, FALSE};
};

// A set operation over two sets; the records are computed at First.
class CRecordSetNode : public CRecordSetI {
public:
    enum Operation { kIntersection, kUnion, kDifference };  // difference: left less right
    CRecordSetNode(Operation operation, const CMyUnkPtr<CRecordSetContext>& context, const CRecordSetPtr& left,
                   const CRecordSetPtr& right)
        : m_operation(operation), m_context(context), m_left(left), m_right(right) {}

    Operation GetOperation() const { return m_operation; }
    const CRecordSetPtr& Left() const { return m_left; }
    const CRecordSetPtr& Right() const { return m_right; }

    bool First() override;
    bool Next(ULONG& record) override;
    bool IsAtEnd() override { return m_position >= m_records.size(); }
    bool SkipTo(ULONG record) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    Operation m_operation;
    CMyUnkPtr<CRecordSetContext> m_context;
    CRecordSetPtr m_left, m_right;
    std::vector<ULONG> m_records;
    size_t m_position = 0;
    CMyUnkMember<CRecordSetNode> m_member{this, FALSE};
};

// All records of a set, from First to the end; false when it cannot be read.
bool ReadRecordSet(CRecordSetI& set, std::vector<ULONG>& out);

}  // namespace expr
