/*
 * Single projection parameter values and the intrusive list that ties them to a listener. Init
 * checks the identifier against the parameter table and can link the value into a list; from then
 * on SetValue asks that list's listener before storing. List and values hold plain pointers to
 * each other, so whichever goes first clears the links: the list through UnlinkAll, a value
 * through Unlink in its destructor. Texts and names are not stored but looked up in the table row
 * on each call.
 */
#include "engine/coordsys/systems/ProjParam.h"

#include "engine/coordsys/systems/CsTables.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

// ---- CProjParamList ----

void CProjParamList::LinkHead(CProjParamValue& node) {
    // Without this, linking a node that is already the head would make its next pointer point to
    // itself.
    Unlink(node);
    node.m_next = m_first;
    if (m_first) m_first->m_previous = &node;
    m_first = &node;
    node.m_list = this;
}

void CProjParamList::Unlink(CProjParamValue& node) {
    CProjParamList* list = node.m_list;
    if (!list) return;
    if (node.m_previous)
        node.m_previous->m_next = node.m_next;
    else
        list->m_first = node.m_next;
    if (node.m_next) node.m_next->m_previous = node.m_previous;
    node.m_previous = node.m_next = nullptr;
    // A null list marks the node as unlinked, so a second Unlink, such as the destructor's after
    // the list is gone, returns at once.
    node.m_list = nullptr;
}

void CProjParamList::UnlinkAll() {
    while (m_first) Unlink(*m_first);
}

// ---- CProjParamValue ----

const CWideString& CProjParamValue::GetText(int i) const {
    const SProjParamRow* row = FindProjParamRow(m_id);
    static const CWideString empty;
    return row ? GetDescriptionTexts(row->text).Get(i) : empty;
}

const WCHAR* CProjParamValue::GetEpsgName() const {
    const SProjParamRow* row = FindProjParamRow(m_id);
    return row ? row->epsgName : u"";
}

const WCHAR* CProjParamValue::GetWktName() const {
    const SProjParamRow* row = FindProjParamRow(m_id);
    return row ? row->wktName : u"";
}

bool CProjParamValue::SetValue(double value) {
    if (!m_editable) return false;
    // A value in no list has no listener, so an editable one takes the number unchecked.
    IProjParamListener* listener = m_list ? m_list->Listener() : nullptr;
    if (listener && !listener->ValidateParam(m_id, value)) return false;
    m_value = value;
    if (listener) listener->ParamChanged(m_id, value);
    return true;
}

bool CProjParamValue::IsEqual(const CProjParamValue& other) const {
    // The editable flag plays no part, and a NaN value equals nothing, itself included.
    LONG id = 0;
    double value = 0;
    return other.GetId(id) && id == m_id && other.GetValue(value) && value == m_value;
}

bool CProjParamValue::Clone(CMyUnkPtr<CProjParamValue>& out, CIMErrorInfo* errors) const {
    return Guarded(
        [&] {
            CreateProjParamValue(out, m_id, m_editable, m_value, nullptr);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, errors);
            return false;
        });
}

void CProjParamValue::Init(LONG id, int editable, CProjParamList* list) {
    if (!FindProjParamRow(id) || (editable != 0 && editable != 1)) ThrowIMException(-9);
    m_id = id;
    m_editable = editable;
    if (list) list->LinkHead(*this);
}

void CProjParamValue::InitWithValue(LONG id, int editable, double value, CProjParamList* list) {
    const SProjParamRow* row = FindProjParamRow(id);
    if (!row) ThrowIMException(-9);
    if (row->reserved != 0) AfxThrowNotSupportedException();
    Init(id, editable, list);
    // Stored directly, since SetValue would refuse a non-editable parameter; the listener is
    // neither asked nor told here.
    m_value = value;
}

void CreateProjParamValue(CMyUnkPtr<CProjParamValue>& out, LONG id, int editable, double value,
                          CProjParamList* list) {
    CMyUnkPtr<CProjParamValue> p(new CProjParamValue);
    p->InitWithValue(id, editable, value, list);
    out = std::move(p);
}

namespace {

bool CopyName(const WCHAR* name, CWideString& out) {
    if (!name || !*name) return false;
    out = name;
    return true;
}

}  // namespace

bool GetEpsgParameterName(LONG id, CWideString& name) {
    const SProjParamRow* row = FindProjParamRow(id);
    return row && CopyName(row->epsgName, name);
}

bool GetWktParameterName(LONG id, CWideString& name) {
    const SProjParamRow* row = FindProjParamRow(id);
    return row && CopyName(row->wktName, name);
}
