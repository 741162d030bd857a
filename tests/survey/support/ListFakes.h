// Stand-ins for the object list's tests: a survey class with typed fields,
// their units and coded-value domains; objects holding field values and
// belonging to a survey; datasets with a name and a workspace path.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/edit/versions.h"
#include "survey/editor/ResultSets.h"
#include "survey/editor/ScalarReferences.h"
#include "survey/explorer/panes/ListRows.h"

namespace survey::listfakes {

// Serves the object list from plain members that a test fills in. A class makes a new field
// collection on request over its own vector, and the collection makes a field holding a copy of
// one entry. Survey objects hold counted references to their class and survey, and a map of values
// by field index. Counters on datasets and objects show how often a name, id or survey was read.
// Text goes out as a new BSTR the caller must free, and interface pointers go out with a reference
// the caller must release.
inline BSTR Text(const std::u16string& s) { return NewBstr(s); }
inline std::u16string Take(BSTR s) {
    std::u16string t = BstrText(s);
    SysFreeString(s);
    return t;
}

// A VARIANT that owns its value.
struct Var : VARIANT {
    // VariantInit has to come first, because VariantCopy and VariantClear look at the type tag and
    // would act on a garbage pointer in raw memory. The other constructors delegate here for that
    // reason.
    Var() { VariantInit(this); }
    explicit Var(LONG v) : Var() {
        vt = VT_I4;
        lVal = v;
    }
    explicit Var(double v) : Var() {
        vt = VT_R8;
        dblVal = v;
    }
    explicit Var(const std::u16string& s) : Var() {
        vt = VT_BSTR;
        bstrVal = Text(s);
    }
    // VariantCopy duplicates a BSTR, so each copy frees its own string; a memberwise copy would
    // free the same one twice.
    Var(const Var& o) : Var() { VariantCopy(this, &o); }
    Var& operator=(const Var& o) {
        if (this != &o) VariantCopy(this, &o);
        return *this;
    }
    ~Var() { VariantClear(this); }
};

class Workspace final : public com::Object<IHostWorkspaceInfo> {
public:
    explicit Workspace(std::u16string path) : path_(std::move(path)) {}
    HRESULT get_PathName(BSTR* path) override {
        *path = Text(path_);
        return S_OK;
    }
    HRESULT get_Type(LONG* type) override {
        *type = 1;
        return S_OK;
    }

private:
    std::u16string path_;
};

// A dataset or a survey (the product's surveys are datasets too).
class Dataset final : public com::Object<ISurveyDataset> {
public:
    explicit Dataset(std::u16string name) : name(std::move(name)) {}
    HRESULT get_Name(BSTR* out) override {
        *out = Text(name);
        ++nameReads;
        return S_OK;
    }
    // The temporary pointer adds a reference and Detach passes it to the caller, while the member
    // keeps its own. An unset workspace goes out as null with S_OK.
    HRESULT get_Workspace(IUnknown** out) override {
        *out = _com_ptr_t<IUnknown>(workspace).Detach();
        return S_OK;
    }
    HRESULT CreateIDSet(IIDSet** set) override {
        *set = nullptr;
        return E_NOTIMPL;
    }
    std::u16string name;
    _com_ptr_t<IUnknown> workspace;
    int nameReads = 0;
};

class Domain final : public com::Object<IHostCodedValueDomain> {
public:
    // Codes as (value, name); values are 32-bit integers or texts.
    std::vector<std::pair<Var, std::u16string>> codes;
    HRESULT get_CodeCount(LONG* count) override {
        *count = static_cast<LONG>(codes.size());
        return S_OK;
    }
    // The index goes straight into codes, so callers must stay between 0 and the count from
    // get_CodeCount, less one.
    HRESULT get_Name(LONG i, BSTR* name) override {
        *name = Text(codes[static_cast<std::size_t>(i)].second);
        return S_OK;
    }
    // VariantCopy clears its destination first, so the caller must pass an initialised VARIANT.
    HRESULT get_Value(LONG i, VARIANT* value) override {
        return VariantCopy(value, &codes[static_cast<std::size_t>(i)].first);
    }
};

// One column as the test describes it. Unit, category and domain may stay null, and are then
// handed out as null with S_OK.
struct FieldInfo {
    std::u16string name;
    std::u16string alias;
    LONG type = 0;
    _com_ptr_t<IScalarReference> unit;
    _com_ptr_t<IUID> category;
    _com_ptr_t<IUnknown> domain;
};

class Field final : public com::Object<ISurveyField> {
public:
    explicit Field(const FieldInfo& f) : f_(f) {}
    HRESULT get_Name(BSTR* name) override {
        *name = Text(f_.name);
        return S_OK;
    }
    // An empty alias goes out as a null BSTR with S_OK, so callers have to accept a field without
    // one.
    HRESULT get_AliasName(BSTR* name) override {
        *name = f_.alias.empty() ? nullptr : Text(f_.alias);
        return S_OK;
    }
    HRESULT get_Type(LONG* type) override {
        *type = f_.type;
        return S_OK;
    }
    HRESULT get_Domain(IUnknown** domain) override {
        *domain = _com_ptr_t<IUnknown>(f_.domain).Detach();
        return S_OK;
    }

private:
    FieldInfo f_;
};

class Fields final : public com::Object<ISurveyFields> {
public:
    explicit Fields(const std::vector<FieldInfo>& f) : f_(f) {}
    HRESULT get_FieldCount(LONG* count) override {
        *count = static_cast<LONG>(f_.size());
        return S_OK;
    }
    HRESULT get_Field(LONG i, ISurveyField** field) override {
        // With two fields, -1 and 2 are both refused, and the caller's pointer is left as it was.
        if (i < 0 || static_cast<std::size_t>(i) >= f_.size()) return E_INVALIDARG;
        *field = new Field(f_[static_cast<std::size_t>(i)]);
        return S_OK;
    }

private:
    // Refers to the vector of the class that made the collection, so fields added later show up
    // here, and the collection must not outlive that class object.
    const std::vector<FieldInfo>& f_;
};

// A class; it answers the schema interface only when `schema` is set.
class Class final : public com::Object<ISurveyClass, ISurveyClassSchema> {
public:
    explicit Class(std::u16string name, Dataset* dataset = nullptr) : name(std::move(name)), dataset(dataset) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The base would answer for this interface, since the type implements it, so the refusal
        // has to come before the base is asked. COM wants the out pointer null on failure.
        if (riid == IID_ISurveyClassSchema && !schema) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT get_Name(BSTR* out) override {
        *out = Text(name);
        return S_OK;
    }
    HRESULT get_Dataset(ISurveyDataset** out) override {
        *out = _com_ptr_t<ISurveyDataset>(dataset).Detach();
        return S_OK;
    }
    HRESULT get_ObjectClassID(LONG* id) override {
        *id = classId;
        return S_OK;
    }
    HRESULT GetObjectByID(LONG, ISurveyObject** object) override {
        *object = nullptr;
        return S_OK;
    }
    HRESULT Search(ISOFilter*, VARIANT_BOOL, ISurveyObjects** cursor) override {
        *cursor = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_Fields(ISurveyFields** out) override {
        *out = new Fields(fields);
        return S_OK;
    }
    // A field without units gives null for both pointers and still S_OK. The index must be one
    // that get_Field accepts.
    HRESULT GetFieldUnits(LONG i, IScalarReference** unit, IUID** category) override {
        const FieldInfo& f = fields[static_cast<std::size_t>(i)];
        *unit = _com_ptr_t<IScalarReference>(f.unit).Detach();
        *category = _com_ptr_t<IUID>(f.category).Detach();
        return S_OK;
    }
    HRESULT get_KeyFieldIndex(LONG, LONG* index) override {
        *index = 0;
        return S_OK;
    }

    std::u16string name;
    _com_ptr_t<ISurveyDataset> dataset;
    std::vector<FieldInfo> fields;
    bool schema = true;
    LONG classId = 7;
};

// A survey object; it answers ISurveyObjectName only when `named` is set.
class SurveyObj final : public com::Object<ISurveyObject, ISurveyObjectName> {
public:
    // The defaults describe an object outside any survey: get_Survey gives null and get_SurveyID
    // gives -1, both with S_OK.
    SurveyObj(ISurveyClass* cls, LONG id, IUnknown* survey = nullptr, LONG surveyId = -1)
        : cls_(cls), survey_(survey), id_(id), surveyId_(surveyId) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_ISurveyObjectName && named.empty()) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return com::Object<ISurveyObject, ISurveyObjectName>::QueryInterface(riid, ppv);
    }
    HRESULT get_Class(ISurveyClass** cls) override {
        *cls = _com_ptr_t<ISurveyClass>(cls_).Detach();
        return S_OK;
    }
    HRESULT get_Survey(IUnknown** survey) override {
        *survey = _com_ptr_t<IUnknown>(survey_).Detach();
        ++surveyReads;
        return S_OK;
    }
    HRESULT get_Value(LONG field, VARIANT* value) override {
        // The output is initialised, not cleared, so the caller should pass a VARIANT that owns
        // nothing. A field absent from values leaves it VT_EMPTY with S_OK.
        VariantInit(value);
        const auto it = values.find(field);
        if (it == values.end()) return S_OK;
        return VariantCopy(value, &it->second);
    }
    HRESULT get_ID(LONG* id) override {
        *id = id_;
        ++idReads;
        return S_OK;
    }
    HRESULT get_SurveyID(LONG* id) override {
        *id = surveyId_;
        return S_OK;
    }
    HRESULT get_IsNew(VARIANT_BOOL* v) override {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_IsDeleted(VARIANT_BOOL* v) override {
        *v = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override {
        *name = Text(named);
        return S_OK;
    }

    std::map<LONG, Var> values;
    std::u16string named;
    int surveyReads = 0;
    int idReads = 0;

private:
    _com_ptr_t<ISurveyClass> cls_;
    _com_ptr_t<IUnknown> survey_;
    LONG id_;
    LONG surveyId_;
};

template <class T>
_com_ptr_t<T> Own(T* p) {
    // Attach takes over the reference p already carries. Building the pointer from p would add a
    // second one, and the object would never be freed.
    _com_ptr_t<T> q;
    q.Attach(p);
    return q;
}

}  // namespace survey::listfakes
