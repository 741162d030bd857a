/*
 * Hands out class factories for a server's object map, makes the objects behind them, and writes
 * or removes the map's registry entries. GetClassObject finds a class's index and wraps it in a
 * factory, whose CreateInstance comes back to Server::Create; the class table filled by
 * AddToClassTable reaches the same creators. Registering and unregistering build the same lists of
 * entries, one to write in order and stop at a failure, the other to delete from and carry on, so
 * a change to a list changes both sides. Factories and table entries refer to the server by
 * address, so it must outlive them.
 */
#include "platform/com/server.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace com {

namespace {

// Holds only the class's index; what it makes is decided in Server::Create, and a singleton's
// state stays in the server, so several factories of one class still share its one object.
class Factory final : public Object<IClassFactory> {
public:
    // A living factory counts as an object, so CanUnloadNow answers S_FALSE while a client holds
    // one, even before it has created anything.
    Factory(Server& server, std::size_t index) : server_(server), index_(index) { server_.ObjectMade(); }
    ~Factory() override { server_.ObjectGone(); }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        return server_.Create(index_, outer, riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override {
        // A count and not a flag: two LockServer(TRUE) calls need two LockServer(FALSE) calls
        // before the server may unload.
        server_.Lock(lock != 0);
        return S_OK;
    }

private:
    Server& server_;
    std::size_t index_;
};

// One value Register writes: key (below HKEY_CLASSES_ROOT), value name
// (empty: the default value) and text; or, without a value, the key alone.
struct Entry {
    std::u16string key, name, text;
    bool value = true;
};

constexpr std::size_t kDescriptionUnits = 127;

LSTATUS SetText(const Entry& e) {
    HKEY k = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, e.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // A null name addresses the key's default value. The size is in bytes and takes in the closing
    // null: a text of 5 units is written as (5 + 1) * 2 = 12 bytes.
    rc = RegSetValueExW(k, e.name.empty() ? nullptr : e.name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(e.text.c_str()),
                        static_cast<DWORD>((e.text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(k);
    return rc;
}

// Deletes the value; a missing key or value is no error.
LSTATUS DeleteText(const Entry& e) {
    HKEY k = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, e.key.c_str(), 0, KEY_ALL_ACCESS, &k);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegDeleteValueW(k, e.name.empty() ? nullptr : e.name.c_str());
    RegCloseKey(k);
    // Treating an absent value as done lets Unregister run twice, or after a Register that stopped
    // halfway.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Deletes the key when it holds no subkey and no value; a missing key or
// one that holds something is no error.
LSTATUS DeleteIfEmpty(const std::u16string& key) {
    HKEY k = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    DWORD subkeys = 0, values = 0;
    // Both counts matter: RegDeleteKeyW refuses a key with subkeys but deletes one that still has
    // values, which may be another writer's.
    rc = RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                          nullptr, nullptr);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return rc;
    if (subkeys != 0 || values != 0) return ERROR_SUCCESS;
    rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// The keys of the entries and every key above them, deepest first.
std::vector<std::u16string> OwnKeys(const std::vector<Entry>& entries) {
    // Walks up from each entry's key by cutting at the last backslash: CLSID\{x}\ProgID gives
    // itself, CLSID\{x} and CLSID. Parents that no entry names, such as Implemented Categories,
    // are found this way too.
    std::vector<std::u16string> keys;
    for (const Entry& e : entries) {
        std::u16string key = e.key;
        for (;;) {
            keys.push_back(key);
            const std::size_t cut = key.rfind(u'\\');
            if (cut == std::u16string::npos) break;
            key.resize(cut);
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Depth is the number of backslashes. Children must come before parents, since DeleteIfEmpty
    // keeps a key that still has a subkey.
    std::stable_sort(keys.begin(), keys.end(), [](const std::u16string& a, const std::u16string& b) {
        return std::count(a.begin(), a.end(), u'\\') > std::count(b.begin(), b.end(), u'\\');
    });
    return keys;
}

bool SharedKey(const std::u16string& key) {
    return key == u"CLSID";
}

std::u16string FolderOf(const std::u16string& path) {
    const std::size_t cut = path.find_last_of(u"/\\");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

}  // namespace

Server::Server(std::u16string progIdPrefix, const GUID& typeLibrary, std::vector<ServerClass> classes,
               ServerOptions options)
    : prefix_(std::move(progIdPrefix)),
      typeLibrary_(typeLibrary),
      classes_(std::move(classes)),
      options_(std::move(options)) {
    // Kept index for index beside classes_, with null for an ordinary class; Create tells the two
    // kinds apart by that null. The loop reads classes_ because the parameter has been moved from.
    for (std::size_t i = 0; i < classes_.size(); ++i)
        singletons_.push_back(classes_[i].kind == FactoryKind::kSingleton ? std::make_unique<Singleton>() : nullptr);
}

Server::~Server() {
    for (const std::unique_ptr<Singleton>& s : singletons_)
        if (s && s->object) s->object->Release();
}

HRESULT Server::Create(std::size_t index, IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (index >= classes_.size()) return CLASS_E_CLASSNOTAVAILABLE;
    const ServerClass& c = classes_[index];
    IUnknown* object = nullptr;
    // The lock is held while the creator runs, so callers racing for the first object wait and
    // then share its outcome. A creator must therefore not ask for its own class again, as the
    // mutex is not recursive.
    if (Singleton* s = singletons_[index].get()) {
        // Refused before the one attempt is spent, so a wrong request cannot fix the singleton's
        // result.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        std::lock_guard<std::mutex> g(s->lock);
        if (!s->tried) {
            // Set before the call and never cleared: a failure is remembered, and later calls
            // answer it without running the creator again.
            s->tried = true;
            s->result = c.creator ? c.creator(&s->object) : E_UNEXPECTED;
            if (SUCCEEDED(s->result) && s->object == nullptr) s->result = E_OUTOFMEMORY;
            if (FAILED(s->result) && s->object) {
                s->object->Release();
                s->object = nullptr;
            }
        }
        if (FAILED(s->result)) return s->result;
        // The caller gets its own reference from QueryInterface while the server keeps its one
        // until the destructor. A refused riid fails this call only.
        return s->object->QueryInterface(riid, ppv);
    }
    if (outer != nullptr) {
        // An inner object may be handed out at creation only through its own IUnknown, since its
        // other interfaces pass reference counting on to the outer object.
        if (!c.aggregator || riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        const HRESULT hr = c.aggregator(outer, &object);
        if (FAILED(hr)) return hr;
        if (object == nullptr) return E_OUTOFMEMORY;
        *ppv = object;
        return S_OK;
    }
    HRESULT hr = c.creator ? c.creator(&object) : E_UNEXPECTED;
    if (FAILED(hr)) return hr;
    if (object == nullptr) return E_OUTOFMEMORY;
    // On success the caller's reference from QueryInterface remains after the Release; on failure
    // the Release gives up the creator's reference, so the unwanted object is not kept alive from
    // here.
    hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

HRESULT Server::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    for (std::size_t i = 0; i < classes_.size(); ++i) {
        if (classes_[i].clsid != clsid) continue;
        Factory* f = new (std::nothrow) Factory(*this, i);
        if (f == nullptr) return E_OUTOFMEMORY;
        HRESULT hr = f->QueryInterface(riid, ppv);
        f->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT Server::CanUnloadNow() const {
    if (options_.neverUnload) return S_FALSE;
    return objects_.load() == 0 && locks_.load() == 0 ? S_OK : S_FALSE;
}

namespace {

// The standard keys of a class, in writing order.
std::vector<Entry> ClassEntries(const std::u16string& prefix, const ServerClass& c, const GUID& typeLibrary,
                                const std::u16string& modulePath) {
    // With prefix Lib and class name Item the entries name Lib.Item.1 and Lib.Item, both described
    // as Item Class; CurVer leads from the second to the first.
    const std::u16string description = c.name + u" Class";
    const std::u16string progId = prefix + u"." + c.name;
    const std::u16string clsid = GuidText(c.clsid);
    const std::u16string clsidKey = u"CLSID\\" + clsid;
    std::vector<Entry> e = {
        {progId + u".1", u"", description},
        {progId + u".1\\CLSID", u"", clsid},
        {progId, u"", description},
        {progId + u"\\CLSID", u"", clsid},
        {progId + u"\\CurVer", u"", progId + u".1"},
        {clsidKey, u"", description},
        {clsidKey + u"\\ProgID", u"", progId + u".1"},
        {clsidKey + u"\\VersionIndependentProgID", u"", progId},
        {clsidKey + u"\\InprocServer32", u"", modulePath},
        {clsidKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {clsidKey + u"\\TypeLib", u"", GuidText(typeLibrary)},
    };
    // A key without a value: the category's name is the whole mark.
    for (const CATID& cat : c.categories)
        e.push_back({clsidKey + u"\\Implemented Categories\\" + GuidText(cat), u"", u"", false});
    return e;
}

std::vector<Entry> ModuleEntries(const ServerOptions& o, const std::u16string& modulePath) {
    std::vector<Entry> e;
    for (const ServerCategory& c : o.categories)
        e.push_back({u"Component Categories\\" + GuidText(c.catid), u"409", c.description.substr(0, kDescriptionUnits)});
    for (const TypeLibRow& t : o.typeLibraries) {
        // Decimal digits joined by a dot, 2 and 5 giving 2.5; being ASCII, they widen to UTF-16
        // unit by unit.
        const std::u16string version = [&] {
            std::string v = std::to_string(t.major) + "." + std::to_string(t.minor);
            return std::u16string(v.begin(), v.end());
        }();
        const std::u16string key = u"TypeLib\\" + GuidText(t.libid) + u"\\" + version;
        e.push_back({key, u"", t.name});
        e.push_back({key + u"\\0\\win32", u"", modulePath});
        e.push_back({key + u"\\FLAGS", u"", u"0"});
        e.push_back({key + u"\\HELPDIR", u"", FolderOf(modulePath)});
    }
    return e;
}

LSTATUS Write(const Entry& e) {
    if (!e.value) {
        HKEY k = nullptr;
        const LSTATUS rc =
            RegCreateKeyExW(HKEY_CLASSES_ROOT, e.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
        if (rc == ERROR_SUCCESS) RegCloseKey(k);
        return rc;
    }
    return SetText(e);
}

LSTATUS WriteAll(const std::vector<Entry>& entries) {
    // Stops at the first failure and leaves the entries before it in place.
    for (const Entry& e : entries)
        if (const LSTATUS rc = Write(e); rc != ERROR_SUCCESS) return rc;
    return ERROR_SUCCESS;
}

LSTATUS RemoveAll(const std::vector<Entry>& entries) {
    // Keeps going after a failure to remove as much as it can, and answers the last failure met.
    LSTATUS result = ERROR_SUCCESS;
    // Values go before keys, as a key is deleted only once it is empty.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->value)
            if (const LSTATUS rc = DeleteText(*it); rc != ERROR_SUCCESS) result = rc;
    }
    for (const std::u16string& key : OwnKeys(entries))
        if (!SharedKey(key))
            if (const LSTATUS rc = DeleteIfEmpty(key); rc != ERROR_SUCCESS) result = rc;
    return result;
}

Replacements ScriptReplacements(const std::u16string& prefix, const ServerClass& c, const std::u16string& module) {
    return {{u"MODULE", module},
            {u"MODULE_RAW", module},
            {u"CLSID", GuidText(c.clsid)},
            {u"PROGID", prefix + u"." + c.name}};
}

}  // namespace

HRESULT Server::Register(const std::u16string& modulePath) const {
    for (const ServerClass& c : classes_) {
        if (c.script) {
            // A script's failure is returned as it is, while the standard keys fail with
            // SELFREG_E_CLASS. What earlier classes wrote stays in place in both cases.
            const HRESULT hr = c.script(true, ScriptReplacements(prefix_, c, modulePath));
            if (FAILED(hr)) return hr;
            continue;
        }
        if (WriteAll(ClassEntries(prefix_, c, typeLibrary_, modulePath)) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    }
    if (WriteAll(ModuleEntries(options_, modulePath)) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT Server::Unregister() const {
    HRESULT result = S_OK;
    // Deletion goes by key and value name and does not look at the text, so an empty module path
    // finds the same entries as the real one.
    if (RemoveAll(ModuleEntries(options_, u"")) != ERROR_SUCCESS) result = SELFREG_E_CLASS;
    for (const ServerClass& c : classes_) {
        if (c.script) {
            const HRESULT hr = c.script(false, ScriptReplacements(prefix_, c, u""));
            // A script's code is kept only if nothing failed before it; a later failure of
            // standard keys replaces it with SELFREG_E_CLASS.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            continue;
        }
        if (RemoveAll(ClassEntries(prefix_, c, typeLibrary_, u"")) != ERROR_SUCCESS) result = SELFREG_E_CLASS;
    }
    return result;
}

void Server::AddToClassTable() {
    std::call_once(inTable_, [this] {
        for (std::size_t i = 0; i < classes_.size(); ++i) {
            const ServerClass& c = classes_[i];
            // An ordinary class's own creator already answers an object
            // with one reference; a singleton goes through its state.
            Creator creator = c.kind == FactoryKind::kOrdinary && c.creator
                                  ? c.creator
                                  : Creator([this, i](IUnknown** out) {
                                        return Create(i, nullptr, IID_IUnknown, reinterpret_cast<void**>(out));
                                    });
            Aggregator aggregator;
            // Left empty for a class without an aggregator. Going through Create applies its
            // checks: a singleton's aggregator is never run, as Create refuses the outer object
            // first.
            if (c.aggregator)
                aggregator = [this, i](IUnknown* outer, IUnknown** inner) {
                    return Create(i, outer, IID_IUnknown, reinterpret_cast<void**>(inner));
                };
            RegisterClass(c.clsid, prefix_ + u"." + c.name, std::move(creator), std::move(aggregator));
        }
    });
}

std::u16string ModulePathOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || !dladdr(address, &info) || info.dli_fname == nullptr || !*info.dli_fname) return {};
    std::error_code ec;
    // Resolves symbolic links and needs the file to exist; if it fails, the absolute form of the
    // name the loader gave is used instead.
    std::filesystem::path path = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) path = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) return {};
    return win32::Utf16FromUtf8(path.string());
}

}  // namespace com
