/*
 * Answers the host's questions about two bars: how many items a bar has, which command class an
 * item stands for, and the bar's name and caption. Definition implements the COM methods and
 * passes the item calls to a CategoryItemList, which reads its category in Rebuild and only
 * indexes the result in Describe. GetItemCount must therefore run before DescribeItem, which fails
 * while the list is still empty.
 */
#include "survey/commands/CommandBars.h"

#include <new>
#include <string>

#include "platform/com/classes.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"

namespace survey {

HRESULT CategoryItemList::Rebuild(LONG* count) {
    if (!count) return E_POINTER;
    items_.clear();
    // CreateNext is given a null object below, so it yields identifiers without creating the
    // classes. Without the category cache it yields nothing, and the count is 0 with S_OK.
    CCategoryEnumerator classes(category_);
    classes.Refresh();
    classes.Reset();
    try {
        CLSID clsid;
        while (classes.CreateNext(IID_IHostCommand, nullptr, &clsid)) items_.push_back(clsid);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *count = static_cast<LONG>(items_.size());
    return S_OK;
}

HRESULT CategoryItemList::Describe(LONG index, IHostItemInfo* info) const {
    if (!info) return E_INVALIDARG;
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return E_FAIL;
    char16_t text[128];
    StringFromGUID2(items_[static_cast<std::size_t>(index)], text, 128);
    BSTR clsid = SysAllocString(text);
    const HRESULT hr = info->SetCommandClass(clsid);
    // Freed before the result is looked at, so a failing SetCommandClass does not leak the string.
    SysFreeString(clsid);
    if (FAILED(hr)) return hr;
    return info->SetFlag(VARIANT_FALSE);
}

namespace {

// The four definition methods over a fixed name, a caption from the string
// table and a category's items.
template <class... Is>
class Definition : public com::Object<Is...> {
public:
    Definition(const char16_t* name, UINT captionId, const CATID& category)
        : name_(name), caption_(ModuleText(captionId)), items_(category) {}
    HRESULT GetItemCount(LONG* count) override { return items_.Rebuild(count); }
    HRESULT DescribeItem(LONG index, IHostItemInfo* info) override { return items_.Describe(index, info); }
    HRESULT GetName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocString(name_);
        return S_OK;
    }
    HRESULT GetCaption(BSTR* caption) override {
        if (!caption) return E_POINTER;
        *caption = NewBstr(caption_);
        return S_OK;
    }

private:
    ModuleObjectCount live_;
    // Only the pointer is kept, so the name must outlive the object, as the string literals passed
    // below do.
    const char16_t* name_;
    std::u16string caption_;
    CategoryItemList items_;
};

class ListViewLColMenu final : public Definition<IHostMenuDefinition, IHostRootMenuMarker> {
public:
    ListViewLColMenu() : Definition(u"SurveyExplorer_ListViewMenu", 11009, CATID_ListLeftColumnMenuItems) {}
};

class SurveyExplorerTbr final : public Definition<IHostToolbarDefinition> {
public:
    SurveyExplorerTbr() : Definition(u"SurveyExplorer_Toolbar", 11053, CATID_ExplorerToolbarItems) {}
};

template <class T>
HRESULT Create(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Covers T's constructor too, where loading the caption can also run out of memory; *out is
    // then still null.
    try {
        *out = (new T)->Identity();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace

HRESULT CreateListViewLColMenu(IUnknown** out) { return Create<ListViewLColMenu>(out); }
HRESULT CreateSurveyExplorerTbr(IUnknown** out) { return Create<SurveyExplorerTbr>(out); }

}  // namespace survey
