// The condition compiler: orders a parsed item list by precedence (NOT over
// AND and NOT_AND over OR and NOT_OR; equal precedence groups to the right)
// and parentheses, and builds the node tree through the node factory,
// which picks the creator by operator code and the type of the field.
#pragma once

#include "engine/expr/condition/ConditionNodes.h"
#include "engine/expr/condition/ConditionParser.h"

namespace expr {

class CConditionNodeFactory {
public:
    void SetFieldList(const CMyUnkPtr<CConditionFieldListI>& list) { m_fields = list; }
    // A node for code from values (0 or 1), field ids (1 or 2) and children
    // (0 to 2); false, out unchanged, when they do not fit the code or the
    // creator refuses.
    virtual bool Create(LONG code, const WCHAR* const* values, LONG valueCount, const LONG* ids, LONG idCount,
                        const CConditionPtr* children, LONG childCount, CConditionPtr& out);
    virtual ~CConditionNodeFactory() = default;

private:
    bool GetFieldType(LONG id, LONG& type);
    CMyUnkPtr<CConditionFieldListI> m_fields;
};

class CConditionCompiler {
public:
    // The root of the tree in out; false on any error, out unchanged. Lists
    // of more than kMaxConditionItems items or nested deeper than
    // kMaxConditionDepth are refused.
    bool Compile(CConditionNodeFactory& factory, const CConditionItemListPtr& items, CConditionPtr& out);

private:
    void CompileFrom(LONG i, LONG minimum, const CConditionPtr& left, CConditionPtr& result);
    CConditionPtr Node(LONG code, const CConditionItem* item, const CConditionPtr& left, const CConditionPtr& right);

    CConditionNodeFactory* m_factory = nullptr;
    const CConditionItemList* m_items = nullptr;
    LONG m_count = 0;
    LONG m_next = 0;
    int m_depth = 0;  // open parentheses
};

// Argument 0 (and 1) of an item as decimal integers; the value text.
bool ReadIntArg(const CConditionItem& item, LONG& out);
bool ReadIntArgPair(const CConditionItem& item, LONG& first, LONG& second);
bool ReadTextArg(const CConditionItem& item, const WCHAR*& out);

}  // namespace expr
