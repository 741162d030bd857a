/*
 * Keeps one process-wide store of style gallery classes, items and referenced style files, and
 * serves it through COM objects. AddFile decodes a style file into item objects and adds them to
 * the store, get_Items hands out a filtered snapshot, and AddItem sorts a new item into a class
 * and rewrites the target file from the store. The store's mutex is not recursive: Resolve locks
 * it itself and must be called before locking, while FindFile and SaveFile expect the caller to
 * hold it.
 */
#include "platform/host/carto/StyleGallery.h"

#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/com/classes.h"
#include "platform/com/unknown.h"
#include "platform/host/carto/StyleFile.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/win32/paths.h"

namespace hostcarto {

namespace {

// Takes the length from the BSTR, so embedded nulls survive; a null BSTR, the usual form of an
// empty one, becomes empty text.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }
// The caller owns the new string and frees it with SysFreeString. Empty text gives an allocated
// empty BSTR, not null.
HRESULT OutText(const std::u16string& s, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
}

// A plain holder for a symbol with its name and category. It has no lock, and a null symbol is
// allowed and read back as null with S_OK.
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

// The name and category are not copied here but read from the item each time, so a put_Name on a
// stored item shows in the next query. The class name is fixed when the entry is made.
struct Entry {
    std::u16string className;
    _com_ptr_t<IHostStyleGalleryItem> item;
    std::u16string file;  // the style file it came from or went to; empty: none
};

// A file that could not be read stays listed so that get_FileError can tell why; CanUpdate and
// SaveFile refuse it.
struct StyleFileRef {
    std::u16string path;
    std::string error;  // why it gave no items
};

// The lock guards all the other fields.
struct Store {
    std::mutex lock;
    std::vector<_com_ptr_t<IHostStyleGalleryClass>> classes;
    std::vector<Entry> items;
    std::vector<StyleFileRef> files;
    // The file new items are saved to; when empty, AddItem keeps them in memory only.
    std::u16string target;
    std::u16string defaultPath;
};

Store& TheStore() {
    // Built on first use, which C++ makes safe when several threads arrive at once.
    static Store store;
    return store;
}

// One of an item's texts (its name or category).
std::u16string TextOf(IHostStyleGalleryItem* item, HRESULT (IHostStyleGalleryItem::*get)(BSTR*)) {
    // The getter allocates the string, so it is freed here after copying. If the getter leaves it
    // null, the result is empty text and SysFreeString ignores the null.
    BSTR b = nullptr;
    (item->*get)(&b);
    std::u16string s = Text(b);
    SysFreeString(b);
    return s;
}
std::u16string NameOf(IHostStyleGalleryItem* item) { return TextOf(item, &IHostStyleGalleryItem::get_Name); }
std::u16string CategoryOf(IHostStyleGalleryItem* item) { return TextOf(item, &IHostStyleGalleryItem::get_Category); }

// Walks its own list of item references, so later additions to or removals from the store neither
// disturb it nor show in it, and it needs no lock.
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

// A bare file name stands for one in the default style folder.
std::u16string Resolve(const std::u16string& path) {
    // Empty text has to stay empty: get_Items reads it as "any file" and put_TargetFile as "no
    // target". A path with either kind of slash is taken as complete.
    if (path.empty() || path.find_first_of(u"\\/") != std::u16string::npos) return path;
    std::lock_guard<std::mutex> g(TheStore().lock);
    // Nothing is put between the two parts, so the default path has to end in a separator:
    // "styles/" and "a" give "styles/a".
    return TheStore().defaultPath + path;
}

StyleFileRef* FindFile(const std::u16string& path) {
    // The result points into the vector, so it is good only while the lock is held and no file is
    // added or removed.
    for (StyleFileRef& f : TheStore().files)
        if (f.path == path) return &f;
    return nullptr;
}

// Writes the items of a referenced file that was read; the lock is held.
bool SaveFile(const std::u16string& path) {
    const StyleFileRef* ref = FindFile(path);
    // Rewriting a file that failed to load would replace contents the store never took in, so such
    // a file is refused.
    if (!ref || !ref->error.empty()) return false;
    // The whole file is rebuilt from the store's entries for this path, in store order. One item
    // without a usable symbol stops the save before the file is touched.
    std::vector<StyleFileItem> items;
    for (const Entry& e : TheStore().items) {
        if (e.file != path) continue;
        IUnknown* symbol = nullptr;
        e.item->get_Item(&symbol);
        Ref<ISymbol> s = SymbolOfObject(symbol);
        if (symbol) symbol->Release();
        if (!s) return false;
        items.push_back({e.className, NameOf(e.item), CategoryOf(e.item), s});
    }
    std::string why;
    return WriteStyleFile(win32::HostPath(path), items, why);
}

// Has no fields of its own, so all gallery objects show the same store.
class Gallery final : public com::Object<IHostStyleGallery, IHostStyleGalleryStorage> {
public:
    HRESULT FileText(LONG index, BSTR* out, bool error) {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::lock_guard<std::mutex> g(TheStore().lock);
        // Indexes start at 0. For a file that was read without trouble the error text is empty and
        // the call still gives S_OK.
        if (index < 0 || static_cast<std::size_t>(index) >= TheStore().files.size()) return E_INVALIDARG;
        const StyleFileRef& f = TheStore().files[static_cast<std::size_t>(index)];
        return OutText(error ? win32::FromHostPath(f.error) : f.path, out);
    }
    HRESULT get_FileCount(LONG* count) override {
        if (!count) return E_POINTER;
        std::lock_guard<std::mutex> g(TheStore().lock);
        *count = static_cast<LONG>(TheStore().files.size());
        return S_OK;
    }
    HRESULT get_File(LONG index, BSTR* path) override { return FileText(index, path, false); }
    HRESULT get_FileError(LONG index, BSTR* why) override { return FileText(index, why, true); }
    HRESULT CanUpdate(BSTR path, VARIANT_BOOL* can) override {
        if (!can) return E_POINTER;
        const std::u16string p = Resolve(Text(path));
        bool ok = false;
        {
            std::lock_guard<std::mutex> g(TheStore().lock);
            const StyleFileRef* ref = FindFile(p);
            ok = ref && ref->error.empty();
        }
        if (ok) {
            // The disk is asked after the lock is let go, so slow file access does not hold up
            // other callers.
            const std::string host = win32::HostPath(p);
            // With no slash, find_last_of gives npos, and npos + 1 wraps to 0: "a" yields an empty
            // folder, tested as ".", while "/x/a" yields "/x/".
            const std::string folder = host.substr(0, host.find_last_of('/') + 1);
            // A file that exists must be writable itself; for one that does not exist yet, a
            // writable folder is enough.
            ok = ::access(host.c_str(), W_OK) == 0 || (::access(host.c_str(), F_OK) != 0 &&
                                                       ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0);
        }
        *can = ok ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_TargetFile(BSTR path) override {
        const std::u16string p = Resolve(Text(path));
        std::lock_guard<std::mutex> g(TheStore().lock);
        // The path is not checked here. A target that is not among the referenced files makes the
        // save in AddItem fail, so AddFile is needed for it too.
        TheStore().target = p;
        return S_OK;
    }
    HRESULT AddFile(BSTR path) override {
        const std::u16string p = Resolve(Text(path));
        if (p.empty()) return E_INVALIDARG;
        {
            std::lock_guard<std::mutex> g(TheStore().lock);
            if (FindFile(p)) return S_FALSE;
        }
        StyleFileRef ref{p, {}};
        std::vector<StyleFileItem> read;
        const std::string host = win32::HostPath(p);
        // A missing file is no error: it is referenced with no items, and the first save to it
        // creates it.
        if (::access(host.c_str(), F_OK) == 0) ReadStyleFile(host, read, ref.error);
        std::vector<Entry> entries;
        if (ref.error.empty()) {
            for (const StyleFileItem& it : read) {
                _com_ptr_t<IHostStyleGalleryItem> item((new Item)->Identity(), false);
                _com_ptr_t<IHostSymbol> symbol = NewSymbolObject(it.symbol);
                item->put_Item(symbol);
                BSTR name = SysAllocStringLen(it.name.data(), static_cast<UINT>(it.name.size()));
                BSTR category = SysAllocStringLen(it.category.data(), static_cast<UINT>(it.category.size()));
                item->put_Name(name);
                item->put_Category(category);
                // The item has copied both texts into its own strings, so the temporary BSTRs can
                // go.
                SysFreeString(name);
                SysFreeString(category);
                entries.push_back({it.className, item, p});
            }
        }
        std::lock_guard<std::mutex> g(TheStore().lock);
        // Asked again because the lock was free while the file was read, and another thread may
        // have added the same path by now.
        if (FindFile(p)) return S_FALSE;
        // Has to be noted before ref is moved into the list. S_FALSE therefore covers both a path
        // already present and a file listed with an error.
        const bool failed = !ref.error.empty();
        TheStore().files.push_back(std::move(ref));
        for (Entry& e : entries) TheStore().items.push_back(std::move(e));
        return failed ? S_FALSE : S_OK;
    }
    HRESULT RemoveFile(BSTR path) override {
        const std::u16string p = Resolve(Text(path));
        // Declared before the lock guard and so destroyed after it: the removed items are released
        // once the mutex is free, and code run by a last release can use the store again.
        std::vector<Entry> dropped;
        std::lock_guard<std::mutex> g(TheStore().lock);
        auto& files = TheStore().files;
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (it->path != p) continue;
            files.erase(it);
            auto& items = TheStore().items;
            for (auto e = items.begin(); e != items.end();) {
                if (e->file == p) {
                    // The erase that follows only drops the emptied slot, as the reference has
                    // moved to dropped.
                    dropped.push_back(std::move(*e));
                    e = items.erase(e);
                } else {
                    ++e;
                }
            }
            if (TheStore().target == p) TheStore().target.clear();
            // The erase has invalidated the iterator, so the loop cannot go on; AddFile keeps
            // paths unique, so there is no second match to look for.
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT get_DefaultStylePath(BSTR* path) override {
        std::lock_guard<std::mutex> g(TheStore().lock);
        return OutText(TheStore().defaultPath, path);
    }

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
    HRESULT get_Items(BSTR className, BSTR styleFile, BSTR category, IHostEnumStyleGalleryItem** out) override {
        if (!out) return E_POINTER;
        // An empty category or file matches everything, but the class name has to match exactly.
        // The file is resolved here because Resolve needs the lock free.
        const std::u16string cls = Text(className), cat = Text(category), file = Resolve(Text(styleFile));
        std::vector<_com_ptr_t<IHostStyleGalleryItem>> found;
        {
            std::lock_guard<std::mutex> g(TheStore().lock);
            for (const Entry& e : TheStore().items)
                if (e.className == cls && (cat.empty() || CategoryOf(e.item) == cat) &&
                    (file.empty() || e.file == file))
                    found.push_back(e.item);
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
            // The first class whose item kind the symbol answers to wins, so the order of
            // AddStyleGalleryClass calls decides when a symbol fits several.
            for (const auto& c : TheStore().classes) {
                IID kind{};
                IUnknown* answer = nullptr;
                if (symbol && SUCCEEDED(c->get_ItemKind(&kind)) &&
                    SUCCEEDED(symbol->QueryInterface(kind, reinterpret_cast<void**>(&answer))) && answer) {
                    // Only whether the interface is there matters, so the reference gained by
                    // asking is given back at once.
                    answer->Release();
                    BSTR name = nullptr;
                    c->get_Name(&name);
                    cls = Text(name);
                    SysFreeString(name);
                    break;
                }
            }
            // The entry goes in before saving because SaveFile collects the file's items from the
            // store.
            if (!cls.empty()) TheStore().items.push_back({cls, item, TheStore().target});
        }
        if (symbol) symbol->Release();
        // Reached by an item without a symbol, one that fits no class, or a class with an empty
        // name; nothing was stored.
        if (cls.empty()) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(TheStore().lock);
        const std::u16string target = TheStore().target;
        if (!target.empty() && !SaveFile(target)) {
            TheStore().items.pop_back();
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT UpdateItem(IHostStyleGalleryItem* item) override {
        if (!item) return E_POINTER;
        const std::u16string name = NameOf(item), category = CategoryOf(item);
        std::lock_guard<std::mutex> g(TheStore().lock);
        const Entry* mine = nullptr;
        for (const Entry& e : TheStore().items)
            if (e.item.GetInterfacePtr() == item) mine = &e;
        if (!mine || name.empty()) return E_FAIL;
        // Within one class, the pair of name and category must be unique: two items named "River"
        // pass if their categories differ, and otherwise the call gives E_FAIL.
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
    // Each call puts back a class taken out of the table since; one that is
    // there (this one or another's) is left as it is.
    com::RegisterClass(CLSID_HostStyleGallery, u"", [](IUnknown** out) {
        *out = (new Gallery)->Identity();
        return S_OK;
    });
    com::RegisterClass(CLSID_HostStyleGalleryItem, u"", [](IUnknown** out) {
        *out = (new Item)->Identity();
        return S_OK;
    });
}

void AddStyleGalleryClass(IHostStyleGalleryClass* galleryClass) {
    // A null class is ignored, which lets the loops over classes call through each pointer
    // unchecked. The same class given twice is listed twice.
    if (!galleryClass) return;
    std::lock_guard<std::mutex> g(TheStore().lock);
    TheStore().classes.emplace_back(galleryClass);
}

void ClearStyleGallery() {
    // These take the contents out under the lock and release them at the end of the function, when
    // the mutex is free again. The default path is kept.
    std::vector<Entry> items;
    std::vector<_com_ptr_t<IHostStyleGalleryClass>> classes;
    {
        std::lock_guard<std::mutex> g(TheStore().lock);
        items.swap(TheStore().items);
        classes.swap(TheStore().classes);
        TheStore().files.clear();
        TheStore().target.clear();
    }
}

void SetDefaultStylePath(const std::u16string& folder) {
    std::lock_guard<std::mutex> g(TheStore().lock);
    // Affects only names resolved from now on; paths already in the store stay as they were
    // resolved.
    TheStore().defaultPath = folder;
}

}  // namespace hostcarto
