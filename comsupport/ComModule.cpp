/*
 * Builds a COM server from an object map and picks right-to-left settings and resources by the
 * user's language. The ComModule constructor turns each map entry into a server class whose
 * creators first note the calling thread, then make the object. Class requests are checked against
 * the map before they reach the server, while the unload walk asks the server directly for each
 * factory it notifies. The free functions keep no state of their own, though the error helper
 * replaces the calling thread's COM error object.
 */
#include "comsupport/ComModule.h"

#include "platform/com/error.h"
#include "platform/kernfold/kernfold.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

namespace comsupport {

HINSTANCE ChooseResourceModule(LANGID userLanguage, bool rightToLeftInterface, HINSTANCE own,
                               const std::u16string& ownFile) {
    const LANGID primary = PrimaryLanguage(userLanguage);
    if (primary == kLanguageEnglish) return own;
    if ((primary == kLanguageArabic || primary == kLanguageHebrew) && !rightToLeftInterface) return own;
    // Expanding short names first makes the library name follow the long file name: for a French
    // user (0x040C, primary 12) and a file Foo.dll this asks for ResFoo.dll.
    const kf::String file = kf::FileSystemPath(kf::KfConvertShort2LongNames(ownFile)).GetFile();
    const std::u16string library = u"Res" + file.Text();
    HMODULE loaded = LoadLibraryW(library.c_str());  // registered modules only
    return loaded ? loaded : own;
}

bool IsRightToLeftEnabled(LANGID userLanguage, const char16_t* variable, bool fallback) {
    const LANGID primary = PrimaryLanguage(userLanguage);
    if (primary != kLanguageArabic && primary != kLanguageHebrew) return false;
    std::u16string value(261, u'\0');
    DWORD n = GetEnvironmentVariableW(variable, value.data(), static_cast<DWORD>(value.size()));
    // On success n excludes the terminator and is below the buffer size. The call repeats because
    // the variable can grow between two reads.
    while (n >= value.size()) {  // too long for the buffer: n is the size needed
        value.resize(n);
        n = GetEnvironmentVariableW(variable, value.data(), static_cast<DWORD>(value.size()));
    }
    if (n == 0) return fallback;  // not set (or empty)
    value.resize(n);
    return kf::String(value).CompareNoCase(u"false") != 0;
}

RightToLeft RightToLeftSwitches(LANGID userLanguage) {
    RightToLeft s;
    s.readingOrder = IsRightToLeftEnabled(userLanguage, u"VOSK_RTL", true);
    // Reading order gates both other switches: with VOSK_RTL set to "false", neither of the other
    // variables is read and both switches stay off.
    s.userInterface = s.readingOrder && IsRightToLeftEnabled(userLanguage, u"VOSK_RTLUI", false);
    s.tables = s.readingOrder && IsRightToLeftEnabled(userLanguage, u"VOSK_TABLERTL", true);
    return s;
}

ComModule::ComModule(std::u16string libraryName, const GUID& typeLibrary, std::vector<ObjectMapEntry> map,
                     std::vector<com::ServerCategory> declared, UnloadNotification rule, LANGID userLanguage)
    : map_(std::move(map)),
      rule_(rule),
      language_(PrimaryLanguage(userLanguage)),
      switches_(RightToLeftSwitches(userLanguage)),
      objectThread_(std::make_shared<std::atomic<std::thread::id>>()) {
    std::vector<com::ServerClass> classes;
    for (const ObjectMapEntry& e : map_) {
        com::ServerClass c{e.clsid, e.name, nullptr};
        if (e.creator) {
            // The lambda shares ownership of the thread slot instead of capturing this, so it
            // doesn't depend on the module's lifetime.
            c.creator = [make = e.creator, thread = objectThread_](IUnknown** out) {
                std::thread::id none;
                // A default id means no thread yet, so only the first creation stores its id. A
                // failed exchange overwrites none, which is why each call starts with a fresh one.
                thread->compare_exchange_strong(none, std::this_thread::get_id());
                return make(out);
            };
        } else {
            // An entry without a creator still becomes a server class, with a creator that clears
            // the output and refuses.
            c.creator = [](IUnknown** out) {
                *out = nullptr;
                return CLASS_E_CLASSNOTAVAILABLE;
            };
        }
        if (e.creator && e.aggregator) {
            c.aggregator = [make = e.aggregator, thread = objectThread_](IUnknown* outer, IUnknown** inner) {
                std::thread::id none;
                thread->compare_exchange_strong(none, std::this_thread::get_id());
                return make(outer, inner);
            };
        }
        c.categories = {CATID_TindrelObjects, CATID_Programmable};
        c.categories.insert(c.categories.end(), e.categories.begin(), e.categories.end());
        classes.push_back(std::move(c));
    }
    declared.insert(declared.begin(), com::ServerCategory{CATID_TindrelObjects, u"Tindrel Objects"});
    com::ServerOptions options;
    // Matches CanUnloadNow, which answers S_FALSE whatever the factories return.
    options.neverUnload = true;
    options.categories = std::move(declared);
    server_ = std::make_unique<com::Server>(std::move(libraryName), typeLibrary, std::move(classes), std::move(options));
}

HRESULT ComModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The first entry with the class id decides; an id outside the map never reaches the server.
    for (const ObjectMapEntry& e : map_) {
        if (e.clsid != clsid) continue;
        if (!e.creator) {
            *ppv = nullptr;
            return CLASS_E_CLASSNOTAVAILABLE;
        }
        return server_->GetClassObject(clsid, riid, ppv);
    }
    *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComModule::CanUnloadNow() {
    for (const ObjectMapEntry& e : map_) {
        // Entries without a creator are passed over under either rule.
        if (!e.creator || (rule_ == UnloadNotification::kFlaggedEntries && !e.notifyUnload)) continue;
        IUnloadNotification* notify = nullptr;
        // A factory lacking the interface is skipped; a successful query holds a reference,
        // released after the call.
        if (SUCCEEDED(server_->GetClassObject(e.clsid, IID_IUnloadNotification, reinterpret_cast<void**>(&notify))) &&
            notify) {
            notify->Unloading();
            notify->Release();
        }
    }
    return S_FALSE;
}

std::thread::id ComModule::ObjectThread() const { return objectThread_->load(); }

HRESULT SetComErrorInfo(HINSTANCE resources, const std::u16string& source, const std::u16string& helpFile,
                        HRESULT hr, UINT stringId, DWORD helpContext, REFIID iid) {
    kf::String description;
    // Only the low 16 bits select the string: 0x12345 loads string 0x2345.
    description.LoadStringW(resources, static_cast<UINT>(stringId & 0xFFFF));
    if (description.IsEmpty()) return hr;
    com::ReportError(hr, iid, source, description.Text());
    // The help file and context join the error object just made.
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the object off the thread, so it must be set again below, even when it
    // offers no ICreateErrorInfo.
    if (GetErrorInfo(0, &info) != S_OK || !info) return hr;
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(info->QueryInterface(IID_ICreateErrorInfo, reinterpret_cast<void**>(&create)))) {
        // SetHelpFile takes a writable pointer, hence the local copy.
        std::u16string help = helpFile;
        create->SetHelpFile(help.data());
        create->SetHelpContext(helpContext);
        create->Release();
    }
    SetErrorInfo(0, info);
    info->Release();
    return hr;
}

}  // namespace comsupport
