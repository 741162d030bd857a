/*
 * Prepares one matcher per condition text and gives a record the class of the first matcher it
 * satisfies. Prepare runs each text through the parser and the compiler, gathers the ids of the
 * fields it uses in m_ids, and binds the matcher to that set. Once all texts are done, it turns
 * the ids into field names. Classify then only walks the prepared entries, so it depends on the
 * order in which Prepare added them.
 */
#include "engine/expr/condition/RecordFilter.h"

namespace expr {

bool FindFieldPosition(CConditionFieldListI& fields, LONG id, LONG& position) {
    const LONG n = fields.GetCount();
    for (LONG i = 0; i < n; ++i) {
        LONG fieldId = 0;
        if (fields.GetId(i, fieldId) && fieldId == id) {
            position = i;
            return true;
        }
    }
    return false;
}

void CRecordFilter::Prepare(const CMyUnkPtr<CConditionFieldListI>& table, CFilterConditionSourceI& source) {
    m_fields = table;
    CreateCounted<CFieldIdSet>(m_ids);
    m_fieldNames.clear();
    m_classes.clear();
    // This order is also the order of trial: a record that satisfies both condition 1 and
    // condition 4 gets class 1. Class 3 has no text because it is the answer when nothing matches.
    for (LONG filterClass : {0, 1, 2, 4}) PrepareClass(filterClass, source);
    for (LONG i = 0; i < m_ids->Count(); ++i) {
        LONG position = 0;
        if (!FindFieldPosition(*m_fields, m_ids->GetAt(i), position)) continue;
        CWideString name;
        if (!m_fields->GetName(position, name)) throw CRecordFilterError(-1, -1, u"a field name cannot be read");
        m_fieldNames.push_back(name);
    }
}

void CRecordFilter::PrepareClass(LONG filterClass, CFilterConditionSourceI& source) {
    CWideString text;
    // A class without a text gets no entry, so Classify passes over it.
    if (!source.GetCondition(filterClass, text)) return;
    CConditionParser parser;
    CConditionItemListPtr items;
    if (!parser.Parse(text.GetString(), m_fields.Object(), items))
        throw CRecordFilterError(filterClass, parser.ErrorPosition(), parser.ErrorMessage());
    CConditionNodeFactory factory;
    factory.SetFieldList(m_fields);
    CConditionPtr matcher;
    if (!CConditionCompiler().Compile(factory, items, matcher))
        throw CRecordFilterError(filterClass, -1, u"the condition does not compile");
    for (LONG i = 0; i < items->GetCount(); ++i) {
        CConditionItemPtr item;
        items->GetAt(i, item);
        LONG a = 0, b = 0;
        if (item->GetKind() == kItemFieldValue) {
            if (!ReadIntArg(*item, a)) throw CRecordFilterError(filterClass, -1, u"bad field argument");
            m_ids->AddUnique(&a);
        } else if (item->GetKind() == kItemFieldField) {
            if (!ReadIntArgPair(*item, a, b)) throw CRecordFilterError(filterClass, -1, u"bad field arguments");
            m_ids->AddUnique(&a);
            m_ids->AddUnique(&b);
        }
    }
    // Binding comes after the loop, when the set holds every field id of this condition.
    if (!matcher->Bind(*m_ids)) throw CRecordFilterError(filterClass, -1, u"the condition cannot be bound");
    m_classes.push_back({filterClass, matcher});
}

bool CRecordFilter::Classify(CConditionRecordI& record, LONG& filterClass) {
    for (const Entry& e : m_classes) {
        if (e.matcher->Evaluate(record)) {
            filterClass = e.filterClass;
            return true;
        }
    }
    filterClass = 3;
    return true;
}

}  // namespace expr
