#include "platform/com/server.h"

#include "platform/win32/registry.h"

namespace com {

namespace {

class Factory final : public Object<IClassFactory> {
public:
    Factory(Server& server, const ServerClass& c) : server_(server), class_(c) { server_.ObjectMade(); }
    ~Factory() override { server_.ObjectGone(); }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IUnknown* object = nullptr;
        HRESULT hr = class_.creator(&object);
        if (FAILED(hr)) return hr;
        if (object == nullptr) return E_OUTOFMEMORY;
        hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        server_.Lock(lock != 0);
        return S_OK;
    }

private:
    Server& server_;
    const ServerClass& class_;
};

LSTATUS SetText(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& value) {
    HKEY k = nullptr;
    LSTATUS rc = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(k);
    return rc;
}

// Deletes a key with everything under it.
LSTATUS DeleteTree(HKEY root, const std::u16string& key) {
    HKEY k = nullptr;
    LSTATUS rc = RegOpenKeyExW(root, key.c_str(), 0, KEY_ALL_ACCESS, &k);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string> subkeys;
    char16_t name[256];
    for (DWORD i = 0; RegEnumKeyW(k, i, name, 256) == ERROR_SUCCESS; ++i) subkeys.emplace_back(name);
    RegCloseKey(k);
    for (const std::u16string& s : subkeys)
        if ((rc = DeleteTree(root, key + u"\\" + s)) != ERROR_SUCCESS) return rc;
    return RegDeleteKeyW(root, key.c_str());
}

}  // namespace

Server::Server(std::u16string progIdPrefix, const GUID& typeLibrary, std::vector<ServerClass> classes)
    : prefix_(std::move(progIdPrefix)), typeLibrary_(typeLibrary), classes_(std::move(classes)) {}

HRESULT Server::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    for (const ServerClass& c : classes_) {
        if (c.clsid != clsid) continue;
        Factory* f = new Factory(*this, c);
        HRESULT hr = f->QueryInterface(riid, ppv);
        f->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT Server::CanUnloadNow() const { return objects_.load() == 0 && locks_.load() == 0 ? S_OK : S_FALSE; }

HRESULT Server::Register(const std::u16string& modulePath) const {
    for (const ServerClass& c : classes_) {
        const std::u16string description = c.name + u" Class";
        const std::u16string progId = prefix_ + u"." + c.name;
        const std::u16string clsid = GuidText(c.clsid);
        const std::u16string clsidKey = u"CLSID\\" + clsid;
        LSTATUS rc = ERROR_SUCCESS;
        auto set = [&](const std::u16string& key, const char16_t* name, const std::u16string& value) {
            if (rc == ERROR_SUCCESS) rc = SetText(HKEY_CLASSES_ROOT, key, name, value);
        };
        set(progId + u".1", nullptr, description);
        set(progId + u".1\\CLSID", nullptr, clsid);
        set(progId, nullptr, description);
        set(progId + u"\\CLSID", nullptr, clsid);
        set(progId + u"\\CurVer", nullptr, progId + u".1");
        set(clsidKey, nullptr, description);
        set(clsidKey + u"\\ProgID", nullptr, progId + u".1");
        set(clsidKey + u"\\VersionIndependentProgID", nullptr, progId);
        set(clsidKey + u"\\InprocServer32", nullptr, modulePath);
        set(clsidKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment");
        set(clsidKey + u"\\TypeLib", nullptr, GuidText(typeLibrary_));
        if (rc != ERROR_SUCCESS) return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT Server::Unregister() const {
    HRESULT result = S_OK;
    for (const ServerClass& c : classes_) {
        const std::u16string progId = prefix_ + u"." + c.name;
        for (const std::u16string& key : {progId + u".1", progId, u"CLSID\\" + GuidText(c.clsid)})
            if (DeleteTree(HKEY_CLASSES_ROOT, key) != ERROR_SUCCESS) result = SELFREG_E_CLASS;
    }
    return result;
}

void Server::AddToClassTable() {
    if (inTable_) return;
    inTable_ = true;
    for (const ServerClass& c : classes_) RegisterClass(c.clsid, prefix_ + u"." + c.name, c.creator);
}

}  // namespace com
