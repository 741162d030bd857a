// The history as the explorer reads it: items with id, view kind and name,
// the current index, object and object text.
#pragma once

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/ResultSets.h"

#define NOT_USED(...) \
    override { return E_NOTIMPL; }

namespace surveyui {

struct Item {
    LONG id, kind;
    std::u16string name;
};

class FakeBramwick final : public com::Object<IBramwick> {
public:
    std::vector<Item> items;
    LONG index = -1;
    _com_ptr_t<ISurveyObject> object;
    std::u16string text;

    HRESULT GetCurrentIndex(LONG* i) override { return *i = index, S_OK; }
    HRESULT GetItemId(LONG i, LONG* id) override {
        if (i < 0 || i >= static_cast<LONG>(items.size())) return E_INVALIDARG;
        return *id = items[static_cast<std::size_t>(i)].id, S_OK;
    }
    HRESULT GetItemName(LONG i, BSTR* name) override {
        if (i < 0 || i >= static_cast<LONG>(items.size())) return E_INVALIDARG;
        return *name = survey::NewBstr(items[static_cast<std::size_t>(i)].name), S_OK;
    }
    HRESULT GetItemViewKind(LONG i, LONG* kind) override {
        if (i < 0 || i >= static_cast<LONG>(items.size())) return E_INVALIDARG;
        return *kind = items[static_cast<std::size_t>(i)].kind, S_OK;
    }
    HRESULT GetCurrentObject(ISurveyObject** o) override {
        *o = object;
        if (*o) (*o)->AddRef();
        return S_OK;
    }
    HRESULT GetCurrentObjectText(BSTR* t) override { return *t = survey::NewBstr(text), S_OK; }

    HRESULT GetApplication(IUnknown**) NOT_USED() HRESULT SetCurrentSurvey(IUnknown*) NOT_USED()
    HRESULT GetCurrentSurvey(IUnknown**) NOT_USED() HRESULT Add(BSTR, IResultSetDef*, LONG, LONG*) NOT_USED()
    HRESULT SetCurrentIndex(LONG) NOT_USED() HRESULT RemoveAt(LONG) NOT_USED()
    HRESULT FindById(LONG, LONG*) NOT_USED() HRESULT Nop() NOT_USED()
    HRESULT GetObjectCount(LONG*) NOT_USED() HRESULT GetItemCount(LONG*) NOT_USED()
    HRESULT SetMaxCount(LONG) NOT_USED() HRESULT GetMaxCount(LONG*) NOT_USED()
    HRESULT Clear() NOT_USED() HRESULT GetItemDefinition(LONG, IResultSetDef**) NOT_USED()
    HRESULT GetObjectIndex(LONG*) NOT_USED() HRESULT SetObjectIndex(LONG) NOT_USED()
    HRESULT GetToolCount(LONG*) NOT_USED() HRESULT GetTool(LONG, IUnknown**) NOT_USED()
    HRESULT GetCurrentTool(IUnknown**) NOT_USED() HRESULT GetEditState(LONG*) NOT_USED()
};

}  // namespace surveyui
