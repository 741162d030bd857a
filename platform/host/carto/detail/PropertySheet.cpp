/*
 * Lets a user edit a set of COM objects through modal property pages and keeps the result only on
 * OK. EditProperties reads the objects from the set, has the pages work on clones, and swaps the
 * clones into the set when the frame returns IDOK. The pages come from the component categories
 * added beforehand, so AddCategoryID has to run before EditProperties. The set has a single read
 * cursor shared by its users, which is why the sheet resets it before and after reading.
 */
#include "platform/host/carto/PropertySheet.h"

#include <algorithm>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/variant.h"
#include "platform/host/sr/interfaces.h"
#include "platform/kernfold/objects.h"
#include "platform/pannery/PropertyPage.h"
#include "platform/win32/codepage.h"
#include "platform/ui/pages/frame.h"

namespace hostcarto {

namespace {

// Keeps each object once, by COM identity, in the order added. The cursor next_ stays between 0
// and the object count through every change.
class SetObject final : public com::Object<IHostSet> {
public:
    HRESULT Add(IUnknown* object) override {
        if (!object) return E_POINTER;
        if (IndexOf(object) == objects_.size()) objects_.emplace_back(object);
        return S_OK;
    }
    HRESULT Remove(IUnknown* object) override {
        const std::size_t at = IndexOf(object);
        if (at == objects_.size()) return S_FALSE;
        objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(at));
        // Keeps the cursor on the same upcoming object: with A, B, C held and next_ at 2, removing
        // A moves next_ to 1, which is C again. Removing the object at the cursor leaves next_
        // alone, as its successor slides into that place.
        if (next_ > at) --next_;
        return S_OK;
    }
    HRESULT RemoveAll() override {
        objects_.clear();
        next_ = 0;
        return S_OK;
    }
    HRESULT Find(IUnknown* object, VARIANT_BOOL* found) override {
        if (!found) return E_POINTER;
        *found = IndexOf(object) < objects_.size() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Next(IUnknown** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (next_ >= objects_.size()) return S_FALSE;
        *object = objects_[next_++];
        (*object)->AddRef();
        return S_OK;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT get_Count(long* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<long>(objects_.size());
        return S_OK;
    }

private:
    // By identity (the objects' IUnknown).
    std::size_t IndexOf(IUnknown* object) const {
        // One object can be reached through different interface pointers, so both sides are asked
        // for IUnknown, which COM requires to be the same pointer for the same object.
        _com_ptr_t<IUnknown> key;
        if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&key));
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            _com_ptr_t<IUnknown> held;
            objects_[i]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held));
            if (held == key) return i;
        }
        // The count serves as "not found", so callers compare the result with size() before using
        // it as an index.
        return objects_.size();
    }

    std::vector<_com_ptr_t<IUnknown>> objects_;
    std::size_t next_ = 0;
};

template <class I>
_com_ptr_t<I> Ask(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// A copy the pages may edit, or the object itself when it cannot be copied.
_com_ptr_t<IUnknown> Working(IUnknown* object) {
    // An object that cannot be cloned is edited directly, so whatever a page applies to it
    // outlasts a cancel.
    _com_ptr_t<IHostClone> copy;
    if (_com_ptr_t<IHostClone> c = Ask<IHostClone>(object); c && SUCCEEDED(c->Clone(&copy)) && copy)
        return Ask<IUnknown>(copy);
    return _com_ptr_t<IUnknown>(object);
}

// Applies with every object as an element of a VT_ARRAY | VT_UNKNOWN.
bool Applies(IHostPageContext* context, const std::vector<IUnknown*>& objects) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(objects.size()));
    if (!array) return false;
    for (LONG i = 0; i < static_cast<LONG>(objects.size()); ++i)
        SafeArrayPutElement(array, &i, objects[static_cast<std::size_t>(i)]);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UNKNOWN;
    v.parray = array;
    VARIANT_BOOL applies = VARIANT_FALSE;
    const HRESULT hr = context->Applies(v, &applies);
    // Destroys the array and releases the references its elements hold, so it has to follow the
    // Applies call that reads them.
    VariantClear(&v);
    return SUCCEEDED(hr) && applies != VARIANT_FALSE;
}

class SheetObject final : public com::Object<IHostPropertySheet> {
public:
    HRESULT AddCategoryID(IUID* category) override {
        if (!category) return E_POINTER;
        VARIANT v;
        VariantInit(&v);
        // The identifier has to be parsed before VariantClear frees the string it is read from. A
        // value of another type, or text that is no CLSID, ends as E_INVALIDARG.
        CLSID id{};
        const bool read = SUCCEEDED(category->get_Value(&v)) && v.vt == VT_BSTR && v.bstrVal &&
                          SUCCEEDED(CLSIDFromString(v.bstrVal, &id));
        VariantClear(&v);
        if (!read) return E_INVALIDARG;
        if (std::find(categories_.begin(), categories_.end(), id) == categories_.end()) categories_.push_back(id);
        return S_OK;
    }
    // The stand-in has no pages but its categories', so the switch changes
    // nothing shown.
    HRESULT put_CategoryPagesOnly(VARIANT_BOOL only) override {
        categoryOnly_ = only != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT EditProperties(IHostSet* set, HWND parent, VARIANT_BOOL* ok) override {
        if (!set || !ok) return E_POINTER;
        *ok = VARIANT_FALSE;
        if (categories_.empty()) return E_FAIL;
        // Owns the copies for the whole call; the raw pointers in objects, which the pages and the
        // frame get, are borrowed from here.
        std::vector<_com_ptr_t<IUnknown>> working;
        set->Reset();
        for (_com_ptr_t<IUnknown> object; set->Next(&object) == S_OK; object = nullptr)
            if (object) working.push_back(Working(object));
        set->Reset();
        if (working.empty()) return S_FALSE;
        std::vector<IUnknown*> objects;
        for (const auto& w : working) objects.push_back(w.GetInterfacePtr());

        std::vector<_com_ptr_t<IPropertyPage>> pages = Pages(objects);
        if (pages.empty()) return S_FALSE;
        HRESULT hr = S_OK;
        const INT_PTR result =
            ui::PageFrame::Modal(parent, u"Properties", std::move(pages), objects, GetUserDefaultLCID(), &hr);
        if (result == -1) return FAILED(hr) ? hr : E_FAIL;
        // A cancel is not an error: the result is S_OK with ok still false, and the set keeps the
        // objects it had.
        if (result != IDOK) return S_OK;
        // From here the set holds the edited clones instead of the objects the caller put in, so a
        // caller must read the set again to see the changes.
        set->RemoveAll();
        for (const auto& w : working) set->Add(w);
        set->Reset();
        *ok = VARIANT_TRUE;
        return S_OK;
    }

private:
    // The pages of the categories that apply to the objects, by ascending
    // priority (stable: equal priorities in the order found).
    std::vector<_com_ptr_t<IPropertyPage>> Pages(const std::vector<IUnknown*>& objects) const {
        struct Found {
            _com_ptr_t<IPropertyPage> page;
            LONG priority;
        };
        std::vector<Found> found;
        // Shared by all categories and filled before a page is tried, so a page class listed in
        // two categories is created at most once, even if it was turned down the first time.
        std::vector<CLSID> seen;
        for (const CLSID& category : categories_) {
            kf::CategoryMgr classes(category);
            for (CLSID clsid{}; classes.CreateNext(&clsid);) {
                if (std::find(seen.begin(), seen.end(), clsid) != seen.end()) continue;
                seen.push_back(clsid);
                _com_ptr_t<IPropertyPage> page;
                if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                            reinterpret_cast<void**>(&page))) ||
                    !page)
                    continue;
                // A page without IHostPageContext skips the Applies test and sorts as priority 0.
                LONG priority = 0;
                if (_com_ptr_t<IHostPageContext> context = Ask<IHostPageContext>(page)) {
                    if (!Applies(context, objects)) continue;
                    context->get_Priority(&priority);
                }
                // A page that refuses the objects is left out (the frame gives them again).
                std::vector<IUnknown*> given(objects);
                if (FAILED(page->SetObjects(static_cast<ULONG>(given.size()), given.data()))) continue;
                // Zero objects tells the page to let go of the ones it was given for the trial.
                page->SetObjects(0, nullptr);
                found.push_back({page, priority});
            }
        }
        // Pages found with priorities 5, 0, 5 come out as 0, 5, 5, the two fives in the order they
        // were found.
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& a, const Found& b) { return a.priority < b.priority; });
        std::vector<_com_ptr_t<IPropertyPage>> pages;
        for (auto& f : found) pages.push_back(std::move(f.page));
        return pages;
    }

    std::vector<CLSID> categories_;
    bool categoryOnly_ = false;
};

}  // namespace

// The false makes the smart pointer take over the reference the new object starts with instead of
// adding another.
_com_ptr_t<IHostSet> NewSet() { return _com_ptr_t<IHostSet>(static_cast<IHostSet*>(new SetObject), false); }

void RegisterSetClass() {
    com::RegisterClass(CLSID_HostSet, u"", [](IUnknown** out) {
        *out = static_cast<IHostSet*>(new SetObject);
        return S_OK;
    });
}

void UnregisterSetClass() { com::UnregisterClass(CLSID_HostSet); }

void RegisterPropertySheetClass() {
    com::RegisterClass(CLSID_HostPropertySheet, u"", [](IUnknown** out) {
        *out = static_cast<IHostPropertySheet*>(new SheetObject);
        return S_OK;
    });
}

void UnregisterPropertySheetClass() { com::UnregisterClass(CLSID_HostPropertySheet); }

}  // namespace hostcarto
