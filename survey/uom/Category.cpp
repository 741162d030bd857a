/*
 * Implements the unit format category and the enumerating list, and the functions that create
 * them. CreateCategory fills a category with a fresh identifier and a name; Load and Save move the
 * same two fields through a stream. Both list kinds come from one template, whose single cursor is
 * shared by everyone who holds the list.
 */
#include "survey/uom/Category.h"

#include <new>
#include <vector>

#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"

namespace survey {

namespace {

// Persisted as u16 version 1, the name in the string form, the identifier
// in the object form.
class Category final : public com::Object<IUOMFormatCategory, IPersistStream> {
public:
    HRESULT get_Name(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_Name(BSTR name) override {
        // SysStringLen rather than a search for the terminator keeps characters after an embedded
        // zero; a null name empties the field.
        name_.assign(name ? name : u"", name ? SysStringLen(name) : 0);
        return S_OK;
    }
    HRESULT get_ID(IUID** id) override {
        if (!id) return E_POINTER;
        *id = id_.GetInterfacePtr();
        if (*id) (*id)->AddRef();
        return S_OK;
    }
    HRESULT putref_ID(IUID* id) override {
        id_ = id;
        return S_OK;
    }

    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_UOMFormatCategory;
        return S_OK;
    }
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_INVALIDARG;
        // The reads must keep the order of Save: version, name, identifier.
        HRESULT hr = ReadVersion(stream, 1);
        if (FAILED(hr) || FAILED(hr = ReadText(stream, name_))) return hr;
        static const com::AllowedClasses identifiers = {CLSID_UID};
        IUID* id = nullptr;
        if (FAILED(hr = ReadObjectFromStream(stream, IID_IUID, reinterpret_cast<void**>(&id), identifiers,
                                             u"unit format category stream")))
            return hr;
        // Attach takes over the reference the read returned; an assignment would add one more and
        // leak it.
        id_.Attach(id);
        dirty_ = false;
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL clearDirty) override {
        if (!stream) return E_INVALIDARG;
        HRESULT hr = WriteVersion(stream, 1);
        if (FAILED(hr) || FAILED(hr = WriteText(stream, name_))) return hr;
        if (FAILED(hr = WriteObjectToStream(stream, clearDirty, id_))) return hr;
        // Reached only when each write has succeeded, so a failed save leaves the flag as it was.
        if (clearDirty) dirty_ = false;
        return S_OK;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        ULARGE_INTEGER part{};
        BSTR name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        HRESULT hr = GetStringPersistSize(name, &part);
        SysFreeString(name);
        if (FAILED(hr)) return hr;
        // The 2 is the u16 version. With 20 bytes for the name and 30 for the identifier the
        // answer is 2 + 20 + 30 = 52.
        uint64_t total = 2 + part.QuadPart;
        if (FAILED(hr = GetObjectPersistSize(id_, &part))) return hr;
        size->QuadPart = total + part.QuadPart;
        return S_OK;
    }

private:
    bool dirty_ = false;
    std::u16string name_;
    _com_ptr_t<IUID> id_;
    ModuleObjectCount count_;
};

template <class List, class Item>
class ItemList final : public com::Object<List> {
public:
    HRESULT Next(Item** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (cursor_ >= items_.size()) return S_FALSE;
        // The cursor moves on before the query, so an item without the interface isn't tried
        // again. QueryInterface gives the caller its own reference.
        return items_[cursor_++]->QueryInterface(Item::iid, reinterpret_cast<void**>(item));
    }
    HRESULT Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT Add(Item* item) override {
        // The exception is caught here because none may cross a COM call.
        try {
            items_.emplace_back(item);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<Item>> items_;
    std::size_t cursor_ = 0;
    ModuleObjectCount count_;
};

}  // namespace

// The cast picks one base: Category reaches IUnknown through both of its interfaces, so a direct
// conversion would be ambiguous.
HRESULT CreateCategoryObject(IUnknown** out) {
    *out = static_cast<IUOMFormatCategory*>(new (std::nothrow) Category);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateCategory(const GUID& guid, const std::u16string& name, IUOMFormatCategory** out) {
    *out = nullptr;
    // false takes over the reference the new object starts with instead of adding one.
    _com_ptr_t<IUOMFormatCategory> category(new (std::nothrow) Category, false);
    _com_ptr_t<IUID> id;
    if (!category || FAILED(id.CreateInstance(CLSID_UID)) || !id) return E_FAIL;
    HRESULT hr = PutGuidIntoUID(id, guid);
    if (FAILED(hr)) return hr;
    category->putref_ID(id);
    BSTR text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    category->put_Name(text);
    // put_Name copies the characters, so the string can be freed at once.
    SysFreeString(text);
    *out = category.Detach();
    return S_OK;
}

HRESULT CreateCategoryList(IUOMFormatCategoryList** out) {
    *out = new (std::nothrow) ItemList<IUOMFormatCategoryList, IUOMFormatCategory>;
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateFormatList(IUOMFormatList** out) {
    *out = new (std::nothrow) ItemList<IUOMFormatList, IUOMFormat>;
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace survey
