// The index query: answers a condition over a table's fields with a record
// set taken from the table's attribute indexes instead of a scan. Each
// comparison of a field with a constant becomes an index search; and, or
// and not combine the sets; constant sub-expressions and the SQL functions
// are folded. Every set carries an exactness flag: exact means each of its
// records satisfies its condition, inexact that it is a superset the
// caller must still filter. A condition part that the indexes cannot
// answer makes the whole query give all records, inexact.
#pragma once

#include <memory>

#include "engine/expr/expression/ExprNode.h"
#include "engine/expr/query/RecordSets.h"

namespace expr {

// = and <> give kSearchEqual, > < >= <= their kinds; false otherwise.
bool MapCompareCode(LONG code, LONG& kind);
// The comparison read from the other side: "5 < A" is "A > 5".
LONG MirrorCompareCode(LONG code);

class CExprIndexQuery : public CExprNode {
public:
    CExprIndexQuery() = default;

    // False when already attached or when the table has no index provider.
    // The text-compare mode is the case-sensitive flag for comparing two
    // text constants.
    bool Attach(const CMyUnkPtr<CLookupTable>& table, LONG textCompareMode);
    // The set of the records that satisfy condition; exact as above. False
    // when not attached or the condition cannot be parsed or evaluated.
    bool Select(const WCHAR* condition, CRecordSetPtr& out, bool& exact);
    // The first field whose name equals name case-insensitively.
    bool FindField(const WCHAR* name, LONG& index);

    bool EvaluateIfReady(LONGLONG&) override { return false; }

protected:
    void OnArithmetic(CExprToken& op) override;
    void OnLogical(CExprToken& op) override;
    void OnNot(CExprToken& op) override;
    void OnCompare(CExprToken& op) override;
    void OnFunction(CExprToken& function) override;

private:
    bool SearchIndex(LONG code, const CExprToken& left, const CExprToken& right, CRecordSetPtr& out, bool& exact);
    bool SearchIndexIn(const CExprToken& field, bool notIn, const CExprTokenList& values, LONG kind,
                       CRecordSetPtr& out, bool& exact);
    void TakeSet(const CExprToken& token, CRecordSetPtr& out, bool& exact);
    void Record(CExprToken& token, const CRecordSetPtr& set, bool exact);
    CRecordSetPtr AllRecords();
    CRecordSetPtr Difference(const CRecordSetPtr& found);
    CMyUnkPtr<CRecordSetContext> Context();
    void RequireAttached() const;
    bool FoldFunction(CExprToken& function, const CExprTokenList& args);

    CMyUnkPtr<CIndexProvider> m_provider;
    CMyUnkPtr<CLookupTable> m_table;
    bool m_attached = false;
    std::vector<CRecordSetPtr> m_sets;
    std::vector<bool> m_exact;
    LONG m_textCompareMode = 0;
    bool m_fullScan = false;
};

}  // namespace expr
