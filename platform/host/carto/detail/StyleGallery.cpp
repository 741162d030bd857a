#include "platform/host/carto/StyleGallery.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/unknown.h"

namespace hostcarto {

namespace {

std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }
HRESULT OutText(const std::u16string& s, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
}

class Item final : public com::Object<IHostStyleGalleryItem> {
public:
    HRESULT get_Item(IUnknown** symbol) override {
        if (!symbol) return E_POINTER;
        *symbol = symbol_;
        if (*symbol) (*symbol)->AddRef();
        return S_OK;
    }
    HRESULT put_Item(IUnknown* symbol) override {
        symbol_ = symbol;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override { return OutText(name_, name); }
    HRESULT put_Name(BSTR name) override {
        name_ = Text(name);
        return S_OK;
    }
    HRESULT get_Category(BSTR* category) override { return OutText(category_, category); }
    HRESULT put_Category(BSTR category) override {
        category_ = Text(category);
        return S_OK;
    }

private:
    _com_ptr_t<IUnknown> symbol_;
    std::u16string name_, category_;
};

struct Entry {
    std::u16string className;
    _com_ptr_t<IHostStyleGalleryItem> item;
};

struct Store {
    std::mutex lock;
    std::vector<_com_ptr_t<IHostStyleGalleryClass>> classes;
    std::vector<Entry> items;
};

Store& TheStore() {
    static Store store;
    return store;
}

// One of an item's texts (its name or category).
std::u16string TextOf(IHostStyleGalleryItem* item, HRESULT (IHostStyleGalleryItem::*get)(BSTR*)) {
    BSTR b = nullptr;
    (item->*get)(&b);
    std::u16string s = Text(b);
    SysFreeString(b);
    return s;
}
std::u16string NameOf(IHostStyleGalleryItem* item) { return TextOf(item, &IHostStyleGalleryItem::get_Name); }
std::u16string CategoryOf(IHostStyleGalleryItem* item) { return TextOf(item, &IHostStyleGalleryItem::get_Category); }

class Items final : public com::Object<IHostEnumStyleGalleryItem> {
public:
    explicit Items(std::vector<_com_ptr_t<IHostStyleGalleryItem>> items) : items_(std::move(items)) {}
    HRESULT Next(IHostStyleGalleryItem** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (next_ >= items_.size()) return S_FALSE;
        *item = items_[next_++];
        (*item)->AddRef();
        return S_OK;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<IHostStyleGalleryItem>> items_;
    std::size_t next_ = 0;
};

class Gallery final : public com::Object<IHostStyleGallery> {
public:
    HRESULT get_ClassCount(LONG* count) override {
        if (!count) return E_POINTER;
        std::lock_guard<std::mutex> g(TheStore().lock);
        *count = static_cast<LONG>(TheStore().classes.size());
        return S_OK;
    }
    HRESULT get_Class(LONG index, IHostStyleGalleryClass** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::lock_guard<std::mutex> g(TheStore().lock);
        if (index < 0 || static_cast<std::size_t>(index) >= TheStore().classes.size()) return E_INVALIDARG;
        *out = TheStore().classes[static_cast<std::size_t>(index)];
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT get_Items(BSTR className, BSTR, BSTR category, IHostEnumStyleGalleryItem** out) override {
        if (!out) return E_POINTER;
        const std::u16string cls = Text(className), cat = Text(category);
        std::vector<_com_ptr_t<IHostStyleGalleryItem>> found;
        {
            std::lock_guard<std::mutex> g(TheStore().lock);
            for (const Entry& e : TheStore().items)
                if (e.className == cls && (cat.empty() || CategoryOf(e.item) == cat)) found.push_back(e.item);
        }
        *out = new Items(std::move(found));
        return S_OK;
    }
    HRESULT AddItem(IHostStyleGalleryItem* item) override {
        if (!item) return E_POINTER;
        IUnknown* symbol = nullptr;
        item->get_Item(&symbol);
        std::u16string cls;
        {
            std::lock_guard<std::mutex> g(TheStore().lock);
            for (const auto& c : TheStore().classes) {
                IID kind{};
                IUnknown* answer = nullptr;
                if (symbol && SUCCEEDED(c->get_ItemKind(&kind)) &&
                    SUCCEEDED(symbol->QueryInterface(kind, reinterpret_cast<void**>(&answer))) && answer) {
                    answer->Release();
                    BSTR name = nullptr;
                    c->get_Name(&name);
                    cls = Text(name);
                    SysFreeString(name);
                    break;
                }
            }
            if (!cls.empty()) TheStore().items.push_back({cls, item});
        }
        if (symbol) symbol->Release();
        return cls.empty() ? E_INVALIDARG : S_OK;
    }
    HRESULT UpdateItem(IHostStyleGalleryItem* item) override {
        if (!item) return E_POINTER;
        const std::u16string name = NameOf(item), category = CategoryOf(item);
        std::lock_guard<std::mutex> g(TheStore().lock);
        const Entry* mine = nullptr;
        for (const Entry& e : TheStore().items)
            if (e.item.GetInterfacePtr() == item) mine = &e;
        if (!mine || name.empty()) return E_FAIL;
        for (const Entry& e : TheStore().items)
            if (e.item.GetInterfacePtr() != item && e.className == mine->className && NameOf(e.item) == name &&
                CategoryOf(e.item) == category)
                return E_FAIL;
        return S_OK;
    }
    HRESULT RemoveItem(IHostStyleGalleryItem* item) override {
        if (!item) return E_POINTER;
        std::lock_guard<std::mutex> g(TheStore().lock);
        auto& items = TheStore().items;
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->item.GetInterfacePtr() == item) {
                items.erase(it);
                return S_OK;
            }
        return E_INVALIDARG;
    }
};

}  // namespace

void RegisterStyleGalleryClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        com::RegisterClass(CLSID_HostStyleGallery, u"", [](IUnknown** out) {
            *out = (new Gallery)->Identity();
            return S_OK;
        });
        com::RegisterClass(CLSID_HostStyleGalleryItem, u"", [](IUnknown** out) {
            *out = (new Item)->Identity();
            return S_OK;
        });
    });
}

void AddStyleGalleryClass(IHostStyleGalleryClass* galleryClass) {
    if (!galleryClass) return;
    std::lock_guard<std::mutex> g(TheStore().lock);
    TheStore().classes.emplace_back(galleryClass);
}

void ClearStyleGallery() {
    std::vector<Entry> items;
    std::vector<_com_ptr_t<IHostStyleGalleryClass>> classes;
    {
        std::lock_guard<std::mutex> g(TheStore().lock);
        items.swap(TheStore().items);
        classes.swap(TheStore().classes);
    }
}

}  // namespace hostcarto
