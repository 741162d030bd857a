// Condition nodes: the compiled form of a filter condition. Leaves compare
// one field of a record with a constant prepared at creation (trimmed,
// upper-cased, parsed), or two fields with each other; inner nodes negate,
// test ranges and lists and join sub-conditions. A tree is bound once to
// the positions of its fields in a field-id set and then evaluated record
// by record. A value that cannot be read in the kind a leaf needs makes
// the leaf false (and so its negation true).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/core/values/FieldValue.h"

namespace expr {

// A record: the field value at a position of the field-id set.
class CConditionRecordI {
public:
    virtual bool GetValue(LONG position, CFieldValuePtr& out) = 0;

protected:
    ~CConditionRecordI() = default;
};

// The ids a tree is bound to; the position of an id is its insertion index.
class CFieldIdSet {
public:
    virtual ~CFieldIdSet() = default;
    // Searches from the cursor to the end, then from the start; the found
    // position becomes the cursor.
    virtual bool Find(const LONG* id, LONG& position);
    LONG Count() const { return static_cast<LONG>(m_ids.size()); }
    void Reserve(LONG n) { m_ids.reserve(static_cast<size_t>(n < 0 ? 0 : n)); }
    void AddUnique(const LONG* id);
    LONG GetAt(LONG i) const { return m_ids[static_cast<size_t>(i)]; }
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    std::vector<LONG> m_ids;
    LONG m_cursor = -1;
    CMyUnkMember<CFieldIdSet> m_member{this, FALSE};
};
using CFieldIdSetPtr = CMyUnkPtr<CFieldIdSet>;

class CConditionI {
public:
    virtual ~CConditionI() = default;
    virtual bool Evaluate(CConditionRecordI& record) = 0;
    // Stores the positions of the node's field ids; false when one is not
    // in the set.
    virtual bool Bind(CFieldIdSet& set) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};
using CConditionPtr = CMyUnkPtr<CConditionI>;

// The creators: each returns false, out unchanged, for a code it does not
// accept or a constant that cannot be prepared.
class CLogicalConditionMaker {
public:
    bool Create(LONG code, const CConditionPtr& left, const CConditionPtr& right, CConditionPtr& out);
};
class CNotConditionMaker {
public:
    bool Create(LONG code, const CConditionPtr& child, CConditionPtr& out);
};
class CTextConditionMaker {
public:
    bool Create(LONG code, LONG fieldId, const WCHAR* value, CConditionPtr& out);
};
class CNumberConditionMaker {
public:
    bool Create(LONG code, LONG fieldId, const WCHAR* value, CConditionPtr& out);
};
// Dates are written in one fixed form, whatever the locale:
// YYYY-MM-DD, optionally followed by a time of day that plays no part.
class CDateConditionMaker {
public:
    bool Create(LONG code, LONG fieldId, const WCHAR* value, CConditionPtr& out);
};
class CFieldPairTextConditionMaker {
public:
    bool Create(LONG code, LONG fieldId1, LONG fieldId2, CConditionPtr& out);
};
class CFieldPairNumberConditionMaker {
public:
    bool Create(LONG code, LONG fieldId1, LONG fieldId2, CConditionPtr& out);
};

// Date constants: year, month 1-12, day; false when the text is no date
// of the fixed form.
bool ParseDateConstant(const WCHAR* text, LONG& year, LONG& month, LONG& day);

}  // namespace expr
