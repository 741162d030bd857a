// CProjParamValue: the value of one projection parameter (a row of the
// parameter table with a double), kept in its projection object's parameter
// list, whose listener approves every change before it is made and hears of
// it afterwards.
#pragma once

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

class CProjParamValue;

// The projection object's side of its parameter list.
class IProjParamListener {
public:
    // May the parameter take the value?
    virtual bool ValidateParam(LONG id, double value) = 0;
    // The parameter has taken the value.
    virtual void ParamChanged(LONG id, double value) = 0;

protected:
    ~IProjParamListener() = default;
};

// An intrusive list of parameter values; it owns no references.
class CProjParamList {
public:
    explicit CProjParamList(IProjParamListener* listener = nullptr) : m_listener(listener) {}
    ~CProjParamList() { UnlinkAll(); }
    CProjParamList(const CProjParamList&) = delete;
    CProjParamList& operator=(const CProjParamList&) = delete;

    IProjParamListener* Listener() const { return m_listener; }
    CProjParamValue* First() const { return m_first; }
    // Links at the head (unlinked from any list first).
    void LinkHead(CProjParamValue& node);
    // Joins the node's neighbours; the head moves when it was first.
    static void Unlink(CProjParamValue& node);
    void UnlinkAll();

private:
    IProjParamListener* m_listener;
    CProjParamValue* m_first = nullptr;
};

class CProjParamValue {
public:
    CProjParamValue() = default;
    CProjParamValue(const CProjParamValue&) = delete;
    CProjParamValue& operator=(const CProjParamValue&) = delete;
    virtual ~CProjParamValue() { CProjParamList::Unlink(*this); }

    CMyUnknownI* GetCountedMember() { return &m_unk; }

    // Texts and names of the parameter row.
    const CWideString& GetText(int i) const;
    const WCHAR* GetName() const { return GetWktName(); }
    const WCHAR* GetEpsgName() const;
    const WCHAR* GetWktName() const;

    bool GetId(LONG& id) const {
        id = m_id;
        return true;
    }
    LONG Id() const { return m_id; }
    bool IsEditable() const { return m_editable != 0; }
    bool GetValue(double& value) const {
        value = m_value;
        return true;
    }
    double Value() const { return m_value; }
    // False when not editable or the list's listener refuses; otherwise
    // stores the value, notifies the listener and answers true.
    bool SetValue(double value);

    // Same identifier and equal value.
    bool IsEqual(const CProjParamValue& other) const;
    // A new value, same identifier, editable flag and value, in no list.
    bool Clone(CMyUnkPtr<CProjParamValue>& out, CIMErrorInfo* errors) const;

    // Identifier 0-38 or 32000 and editable 0 or 1, else CIMExceptionEx -9;
    // linked at the head of list when one is given.
    void Init(LONG id, int editable, CProjParamList* list);
    // Also: the row's reserved word must be 0 (else the not-supported
    // exception).
    void InitWithValue(LONG id, int editable, double value, CProjParamList* list);

private:
    friend class CProjParamList;

    CMyUnkMember<CProjParamValue> m_unk{this, FALSE};
    int m_editable = 0;
    LONG m_id = 0;
    CProjParamValue* m_previous = nullptr;
    CProjParamValue* m_next = nullptr;
    CProjParamList* m_list = nullptr;
    double m_value = 0;
};

void CreateProjParamValue(CMyUnkPtr<CProjParamValue>& out, LONG id, int editable, double value,
                          CProjParamList* list);
// The EPSG / WKT name of a parameter row; false for an unknown identifier or
// an empty name.
bool GetEpsgParameterName(LONG id, CWideString& name);
bool GetWktParameterName(LONG id, CWideString& name);
