#include "survey/explorer/panes/ListRows.h"

#include <algorithm>
#include <cstdio>

#include "platform/com/classes.h"
#include "platform/win32/codepage.h"
#include "platform/host/edit/versions.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"

namespace survey {

namespace {

bool EqualNames(const std::u16string& a, const std::u16string& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, 0, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::u16string ColumnName(IListColumn* c) {
    BSTR name = nullptr;
    if (FAILED(c->get_Name(&name))) return std::u16string();
    std::u16string s = BstrText(name);
    SysFreeString(name);
    return s;
}

// A value as text; false when it cannot be changed to text.
bool ValueText(const VARIANT& value, BSTR* text) {
    VARIANT t;
    VariantInit(&t);
    if (FAILED(VariantChangeType(&t, &value, 0, VT_BSTR))) return false;
    *text = t.bstrVal;  // taken over
    return true;
}

// Same type and contents; texts compared unit by unit.
bool SameValue(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    if (a.vt == VT_BSTR) {
        const UINT n = SysStringLen(a.bstrVal);
        return n == SysStringLen(b.bstrVal) && std::equal(a.bstrVal, a.bstrVal + n, b.bstrVal);
    }
    if (a.vt == VT_EMPTY || a.vt == VT_NULL) return true;
    VARIANT da, db;
    VariantInit(&da);
    VariantInit(&db);
    const bool same = SUCCEEDED(VariantChangeType(&da, &a, 0, VT_R8)) &&
                      SUCCEEDED(VariantChangeType(&db, &b, 0, VT_R8)) && da.dblVal == db.dblVal;
    return same;
}

class ListColumn final : public com::Object<IListColumn> {
public:
    ListColumn(std::u16string name, IScalarReference* reference, IUID* category, LONG field)
        : name_(std::move(name)), reference_(reference), category_(category), field_(field) {}

    const std::u16string& Name() const { return name_; }

    HRESULT get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = NewBstr(name_);
        return S_OK;
    }
    HRESULT get_ScalarReference(IScalarReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        if (!reference_) return S_FALSE;
        return reference_->QueryInterface(IID_IScalarReference, reinterpret_cast<void**>(reference));
    }
    HRESULT get_UnitCategory(IUID** category) override {
        if (!category) return E_POINTER;
        *category = category_.GetInterfacePtr();
        if (!*category) return S_FALSE;
        (*category)->AddRef();
        return S_OK;
    }
    HRESULT get_FieldIndex(LONG* index) override {
        if (!index) return E_POINTER;
        *index = field_;
        return S_OK;
    }

private:
    ModuleObjectCount count_;
    std::u16string name_;
    _com_ptr_t<IScalarReference> reference_;
    _com_ptr_t<IUID> category_;
    LONG field_;
};

class ListColumnSet final : public com::Object<IListColumnSet> {
public:
    HRESULT Next(IListColumn** column) override {
        if (!column) return E_POINTER;
        *column = nullptr;
        const std::size_t at = cursor_ < 0 ? 0 : static_cast<std::size_t>(cursor_);
        if (at >= columns_.size()) return S_OK;
        *column = columns_[at].GetInterfacePtr();
        (*column)->AddRef();
        cursor_ = static_cast<LONG>(at + 1);
        return S_OK;
    }
    HRESULT Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT Add(BSTR name, IScalarReference* reference, IUID* category, LONG fieldIndex) override {
        const std::u16string text = BstrText(name);
        if (text.empty()) return E_INVALIDARG;
        for (const auto& c : columns_)
            if (EqualNames(static_cast<ListColumn*>(c.GetInterfacePtr())->Name(), text)) return E_INVALIDARG;
        try {
            _com_ptr_t<IListColumn> column(new ListColumn(text, reference, category, fieldIndex), false);
            columns_.push_back(std::move(column));
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    ModuleObjectCount count_;
    std::vector<_com_ptr_t<IListColumn>> columns_;
    LONG cursor_ = -1;
};

// The default renderer: one column per ordinary field of the class's schema.
class SimpleListRow final : public com::Object<IListRowRenderer> {
public:
    HRESULT GetColumns(ISurveyClass* cls, IListColumnEnum** columns, VARIANT_BOOL* canHandle) override {
        if (!columns || !canHandle) return E_POINTER;
        *columns = nullptr;
        *canHandle = VARIANT_FALSE;
        _com_ptr_t<ISurveyClassSchema> schema(cls);
        if (!schema) return S_OK;
        _com_ptr_t<ISurveyFields> fields;
        HRESULT hr = schema->get_Fields(&fields);
        if (FAILED(hr)) return hr;
        if (!fields) return E_FAIL;
        LONG count = 0;
        if (FAILED(hr = fields->get_FieldCount(&count))) return hr;
        _com_ptr_t<IListColumnSet> set;
        if (FAILED(hr = CoCreateInstance(CLSID_SurveyExpListCols, nullptr, CLSCTX_ALL, IID_IListColumnSet,
                                         reinterpret_cast<void**>(&set))))
            return hr;
        for (LONG i = 0; i < count; ++i) {
            _com_ptr_t<ISurveyField> field;
            if (FAILED(hr = fields->get_Field(i, &field))) return hr;
            if (!field) return E_FAIL;
            LONG type = 0;
            if (FAILED(hr = field->get_Type(&type))) return hr;
            if (type == 6 || type == 7 || type == 8) continue;
            BSTR name = nullptr;
            if (FAILED(hr = field->get_AliasName(&name))) return hr;
            if (SysStringLen(name) == 0) {
                SysFreeString(name);
                name = nullptr;
                if (FAILED(hr = field->get_Name(&name))) return hr;
            }
            _com_ptr_t<IScalarReference> reference;
            _com_ptr_t<IUID> category;
            hr = schema->GetFieldUnits(i, &reference, &category);
            if (SUCCEEDED(hr)) hr = set->Add(name, reference, category, i);
            SysFreeString(name);
            if (FAILED(hr)) return hr;
        }
        *canHandle = VARIANT_TRUE;
        return set->QueryInterface(IID_IListColumnEnum, reinterpret_cast<void**>(columns));
    }
    HRESULT SetObject(BSTR, ISurveyObject* object) override {
        object_ = object;
        schema_ = nullptr;
        if (object) {
            _com_ptr_t<ISurveyClass> cls;
            if (SUCCEEDED(object->get_Class(&cls)) && cls) schema_ = _com_ptr_t<ISurveyClassSchema>(cls);
        }
        return S_OK;
    }
    HRESULT GetText(IListColumn* column, BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr = Cell(column, &value, text);
        if (FAILED(hr) || *text) {
            VariantClear(&value);
            return hr;
        }
        if (value.vt != VT_EMPTY && value.vt != VT_NULL && !ValueText(value, text)) *text = nullptr;
        VariantClear(&value);
        return S_OK;
    }
    HRESULT GetValue(IListColumn* column, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        BSTR name = nullptr;
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr = Cell(column, &value, &name);
        if (FAILED(hr)) return hr;
        if (name) {
            out->vt = VT_BSTR;
            out->bstrVal = name;
        } else if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
            *out = value;  // taken over
            return S_OK;
        }
        VariantClear(&value);
        return S_OK;
    }

private:
    // The field's value; with a coded-value domain, *name is the code's name
    // (or the value as text when no code equals it, VT_NULL in `value` when
    // it has no text).
    HRESULT Cell(IListColumn* column, VARIANT* value, BSTR* name) {
        if (!column) return E_INVALIDARG;
        if (!object_ || !schema_) return S_OK;
        LONG index = -1;
        HRESULT hr = column->get_FieldIndex(&index);
        if (FAILED(hr)) return hr;
        _com_ptr_t<IHostCodedValueDomain> domain = Domain(index);
        if (FAILED(hr = object_->get_Value(index, value))) return hr;
        if (!domain) return S_OK;
        LONG codes = 0;
        if (FAILED(domain->get_CodeCount(&codes))) codes = 0;
        for (LONG i = 0; i < codes; ++i) {
            VARIANT code;
            VariantInit(&code);
            const bool same = SUCCEEDED(domain->get_Value(i, &code)) && SameValue(code, *value);
            VariantClear(&code);
            if (same) {
                if (FAILED(domain->get_Name(i, name))) *name = nullptr;
                if (*name) return S_OK;
                break;
            }
        }
        if (!ValueText(*value, name)) {
            *name = nullptr;
            VariantClear(value);
            value->vt = VT_NULL;
        }
        return S_OK;
    }
    _com_ptr_t<IHostCodedValueDomain> Domain(LONG index) {
        _com_ptr_t<ISurveyFields> fields;
        if (FAILED(schema_->get_Fields(&fields)) || !fields) return nullptr;
        _com_ptr_t<ISurveyField> field;
        if (FAILED(fields->get_Field(index, &field)) || !field) return nullptr;
        _com_ptr_t<IUnknown> domain;
        if (FAILED(field->get_Domain(&domain)) || !domain) return nullptr;
        return _com_ptr_t<IHostCodedValueDomain>(domain);
    }

    ModuleObjectCount count_;
    _com_ptr_t<ISurveyObject> object_;
    _com_ptr_t<ISurveyClassSchema> schema_;
};

std::u16string DatasetName(IUnknown* p) {
    _com_ptr_t<ISurveyDataset> dataset(p);
    BSTR name = nullptr;
    if (!dataset || FAILED(dataset->get_Name(&name))) return std::u16string();
    std::u16string s = BstrText(name);
    SysFreeString(name);
    return s;
}

class ObjectListRow final : public com::Object<IObjectListRow, IObjectGridRow, IObjectGridRowSite> {
public:
    ObjectListRow(ListRowOwner* owner, const std::u16string& group, ISurveyClass* cls, LONG id, ISurveyObject* object)
        : owner_(owner), cls_(cls), object_(object), group_(group), id_(id) {
        if (object_) object_->get_Survey(&survey_);
        if (!cls_) return;
        entry_ = owner_->RendererEntry(cls_);
        if (!entry_) return;
        if (SUCCEEDED(CoCreateInstance(entry_->renderer, nullptr,
                                       CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_HANDLER,
                                       IID_IListRowRenderer, reinterpret_cast<void**>(&renderer_))) &&
            renderer_) {
            BSTR name = NewBstr(group_);
            renderer_->SetObject(name, object_);
            SysFreeString(name);
        }
    }

    // IObjectListRow
    HRESULT get_ObjectID(LONG* id) override {
        if (!id) return E_POINTER;
        *id = ObjectId();
        return S_OK;
    }
    HRESULT get_ClassID(LONG* id) override {
        if (!id) return E_POINTER;
        *id = -1;
        if (!cls_) return E_FAIL;
        return cls_->get_ObjectClassID(id);
    }
    HRESULT get_Object(ISurveyObject** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!object_) return E_FAIL;
        return object_->QueryInterface(IID_ISurveyObject, reinterpret_cast<void**>(object));
    }
    HRESULT get_Class(ISurveyClass** cls) override {
        if (!cls) return E_POINTER;
        *cls = nullptr;
        if (!cls_) return E_FAIL;
        return cls_->QueryInterface(IID_ISurveyClass, reinterpret_cast<void**>(cls));
    }
    HRESULT get_IsGroup(VARIANT_BOOL* group) override {
        if (!group) return E_POINTER;
        *group = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Invalidate() override { return S_OK; }
    HRESULT get_Tag(VARIANT* tag) override {
        if (!tag) return E_POINTER;
        VariantInit(tag);
        tag->vt = VT_NULL;
        return S_OK;
    }

    // IObjectGridRow
    HRESULT get_Kind(LONG* kind) override { return Constant(kind, 2); }
    HRESULT get_CellText(LONG column, BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        switch (column) {
            case 0: *text = NewBstr(TypeText()); return S_OK;
            case 1: return ObjectNameText(text);
            case 2: *text = NewBstr(ProjectText()); return S_OK;
            default: return ExtraCell(column - 3, text);
        }
    }
    HRESULT get_CellImage(LONG, LONG* value) override { return Constant(value, 0); }
    HRESULT get_CellFlags(LONG, LONG* value) override { return Constant(value, 0); }
    HRESULT get_CellForeColor(LONG, LONG* value) override { return Constant(value, -1); }
    HRESULT get_CellBackColor(LONG, LONG* value) override { return Constant(value, -1); }
    HRESULT get_CellTip(LONG column, BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        if (column != 2) return E_INVALIDARG;
        if (tip_.empty()) tip_ = BuildTip();
        *text = NewBstr(tip_);
        return S_OK;
    }

    // IObjectGridRowSite
    HRESULT Attach(IUnknown* grid) override {
        grid_ = grid;
        return S_OK;
    }
    HRESULT Detach() override {
        grid_ = nullptr;
        return S_OK;
    }

private:
    static HRESULT Constant(LONG* out, LONG value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    LONG ObjectId() {
        if (id_ < 0 && object_) {
            LONG id = -1;
            if (SUCCEEDED(object_->get_ID(&id))) id_ = id;
        }
        return id_;
    }
    std::u16string TypeText() {
        if (!cls_) return u"--";
        if (!group_.empty()) return group_;
        BSTR name = nullptr;
        if (FAILED(cls_->get_Name(&name))) return std::u16string();
        std::u16string s = BstrText(name);
        SysFreeString(name);
        return s;
    }
    HRESULT ObjectNameText(BSTR* text) {
        if (_com_ptr_t<ISurveyObjectName> named = _com_ptr_t<ISurveyObjectName>(object_.GetInterfacePtr()))
            return named->get_Name(text);
        if (!cls_) {
            *text = NewBstr(u"--");
            return S_OK;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", static_cast<int>(ObjectId()));
        *text = NewBstr(std::u16string(digits, digits + std::char_traits<char>::length(digits)));
        return S_OK;
    }
    std::u16string ProjectText() {
        if (!object_) return u"--";
        if (projectResolved_) return project_;
        LONG surveyId = -1;
        if (FAILED(object_->get_SurveyID(&surveyId))) surveyId = -1;
        std::uintptr_t dataset = 0;
        _com_ptr_t<ISurveyClass> cls;
        if (SUCCEEDED(object_->get_Class(&cls)) && cls) {
            _com_ptr_t<ISurveyDataset> ds;
            if (SUCCEEDED(cls->get_Dataset(&ds)) && ds) dataset = reinterpret_cast<std::uintptr_t>(com::IdentityOf(ds.GetInterfacePtr()));
        }
        projectKey_ = {surveyId, dataset};
        ProjectNameCache& cache = owner_->ProjectNames();
        if (!cache.Find(projectKey_, project_)) {
            _com_ptr_t<IUnknown> survey;
            if (SUCCEEDED(object_->get_Survey(&survey)) && survey) {
                project_ = DatasetName(survey);
                cache.Add(projectKey_, project_);
            } else {
                project_ = u"--";
            }
        }
        projectResolved_ = true;
        return project_;
    }
    std::u16string BuildTip() {
        if (!object_ || !survey_ || !cls_) return std::u16string();
        const std::u16string surveyName = DatasetName(survey_);
        _com_ptr_t<ISurveyDataset> dataset;
        if (FAILED(cls_->get_Dataset(&dataset)) || !dataset) return std::u16string();
        const std::u16string datasetName = DatasetName(dataset);
        _com_ptr_t<IUnknown> workspace;
        if (FAILED(dataset->get_Workspace(&workspace)) || !workspace) return std::u16string();
        _com_ptr_t<IHostWorkspaceInfo> info(workspace);
        BSTR path = nullptr;
        if (!info || FAILED(info->get_PathName(&path))) return std::u16string();
        const std::u16string where = BstrText(path);
        SysFreeString(path);
        std::u16string tip = ModuleText(11096) + u": " + surveyName + u";  " + ModuleText(11098) + u": " +
                             datasetName + u";  " + ModuleText(11100) + u": " + where;
        if (tip.size() > kRowTipChars) tip.resize(kRowTipChars);
        return tip;
    }
    HRESULT ExtraCell(LONG i, BSTR* text) {
        if (!renderer_ || !entry_ || i < 0 || static_cast<std::size_t>(i) >= entry_->columns.size()) return S_OK;
        IListColumn* column = entry_->columns[static_cast<std::size_t>(i)];
        _com_ptr_t<IScalarReference> reference;
        _com_ptr_t<IUID> category;
        column->get_ScalarReference(&reference);
        column->get_UnitCategory(&category);
        if (!reference && !category) {
            renderer_->GetText(column, text);
            return S_OK;
        }
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr = renderer_->GetValue(column, &value);
        if (SUCCEEDED(hr)) owner_->FormatMeasure(survey_, reference, category, &value, text);
        VariantClear(&value);
        return hr;
    }

    ListRowOwner* owner_;
    _com_ptr_t<IUnknown> grid_;
    _com_ptr_t<IUnknown> survey_;
    _com_ptr_t<ISurveyClass> cls_;
    _com_ptr_t<ISurveyObject> object_;
    std::u16string group_;
    LONG id_;
    const ListRendererEntry* entry_ = nullptr;
    _com_ptr_t<IListRowRenderer> renderer_;
    ProjectNameCache::Key projectKey_{-1, static_cast<std::uintptr_t>(-1)};
    bool projectResolved_ = false;
    std::u16string project_;
    std::u16string tip_;
};

}  // namespace

HRESULT CreateListColumnSet(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new ListColumnSet)->Identity();
    return S_OK;
}

HRESULT CreateSimpleListRow(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new SimpleListRow)->Identity();
    return S_OK;
}

bool SameColumn(IListColumn* a, IListColumn* b) {
    if (!EqualNames(ColumnName(a), ColumnName(b))) return false;
    _com_ptr_t<IScalarReference> ra, rb;
    a->get_ScalarReference(&ra);
    b->get_ScalarReference(&rb);
    if (!ra != !rb) return false;
    if (ra) {
        VARIANT_BOOL equal = VARIANT_FALSE;
        if (FAILED(ra->IsEqual(rb, &equal)) || !equal) return false;
    }
    _com_ptr_t<IUID> ca, cb;
    a->get_UnitCategory(&ca);
    b->get_UnitCategory(&cb);
    if (!ca != !cb) return false;
    if (ca) {
        VARIANT_BOOL equal = VARIANT_FALSE;
        if (FAILED(ca->Compare(cb, &equal)) || !equal) return false;
    }
    return true;
}

bool ProjectNameCache::Find(const Key& key, std::u16string& text) const {
    const auto it = names_.find(key);
    if (it == names_.end()) return false;
    text = it->second;
    return true;
}

void ProjectNameCache::Add(const Key& key, const std::u16string& text) {
    if (names_.size() > kLimit) names_.clear();
    names_[key] = text;
}

HRESULT CreateObjectListRow(ListRowOwner* owner, const std::u16string& groupName, ISurveyClass* cls, LONG id,
                            ISurveyObject* object, IObjectGridRow** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!owner) return E_INVALIDARG;
    auto* row = new ObjectListRow(owner, groupName, cls, id, object);
    *out = static_cast<IObjectGridRow*>(row);
    return S_OK;
}

}  // namespace survey
