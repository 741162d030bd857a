// The record filter: sorts the records of a table into classes by filter
// conditions, one condition text per class, tried in the order 0, 1, 2, 4;
// a record that satisfies none is class 3. The conditions are compiled once;
// the fields they use are listed, each once in order of first use, and the
// caller's records answer by the positions of that list.
#pragma once

#include <vector>

#include "engine/expr/condition/ConditionCompiler.h"

namespace expr {

// The condition texts by class; false when a class has none.
class CFilterConditionSourceI {
public:
    virtual bool GetCondition(LONG filterClass, CWideString& out) = 0;

protected:
    ~CFilterConditionSourceI() = default;
};

// The first position of the list whose id is id.
bool FindFieldPosition(CConditionFieldListI& fields, LONG id, LONG& position);

// A condition that does not parse or compile.
class CRecordFilterError {
public:
    CRecordFilterError(LONG filterClass, int position, const CWideString& message)
        : filterClass(filterClass), position(position), message(message) {}
    LONG filterClass;
    int position;  // in the condition text; -1 when it compiled but failed later
    CWideString message;
};

class CRecordFilter {
public:
    virtual ~CRecordFilter() = default;
    // Compiles the conditions over the table's fields (per position a
    // name, an id and a type); throws CRecordFilterError, leaving the
    // classes prepared before in the filter.
    void Prepare(const CMyUnkPtr<CConditionFieldListI>& table, CFilterConditionSourceI& source);

    virtual LONG GetFieldCount() const { return static_cast<LONG>(m_fieldNames.size()); }
    virtual const CWideString& GetFieldName(LONG index) const { return m_fieldNames[static_cast<size_t>(index)]; }
    // Always true; the class of the first condition the record satisfies,
    // else 3. The record answers for the positions of the field names.
    virtual bool Classify(CConditionRecordI& record, LONG& filterClass);
    LONG GetClassCount() const { return static_cast<LONG>(m_classes.size()); }
    LONG GetClassAt(LONG i) const { return m_classes[static_cast<size_t>(i)].filterClass; }
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    void PrepareClass(LONG filterClass, CFilterConditionSourceI& source);

    struct Entry {
        LONG filterClass;
        CConditionPtr matcher;
    };
    std::vector<CWideString> m_fieldNames;
    CFieldIdSetPtr m_ids;
    CMyUnkPtr<CConditionFieldListI> m_fields;
    std::vector<Entry> m_classes;
    CMyUnkMember<CRecordFilter> m_member{this, FALSE};
};

}  // namespace expr
