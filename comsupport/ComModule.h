// The COM module support of the in-process servers: the right-to-left
// switches of Hebrew and Arabic users, the object map with its class
// factories (com::Server), the unload notification walk, registration, and
// COM error information from a string table.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/server.h"
#include "platform/win32/types.h"

namespace comsupport {

// The factory interface DllCanUnloadNow notifies: its first operation.
inline constexpr IID IID_IUnloadNotification = {
    0x932AB930, 0xA190, 0x11D1, {0x84, 0x67, 0x00, 0x00, 0xF8, 0x75, 0xB9, 0xC6}};
struct IUnloadNotification : IUnknown {
    static constexpr const IID& iid = IID_IUnloadNotification;
    virtual HRESULT Unloading() = 0;
};

// Every class is marked as implementing these.
inline constexpr CATID CATID_TindrelObjects = {
    0xC0CE08F6, 0x9CC1, 0x11D0, {0xB4, 0xAD, 0x00, 0x00, 0xF8, 0x03, 0x73, 0x68}};
inline constexpr CATID CATID_Programmable = {
    0x40FC6ED5, 0x2438, 0x11CF, {0xA3, 0xDB, 0x08, 0x00, 0x36, 0xF1, 0x25, 0x02}};

inline constexpr LANGID kLanguageArabic = 1;
inline constexpr LANGID kLanguageEnglish = 9;
inline constexpr LANGID kLanguageHebrew = 13;

// The primary language of a language identifier (its low 10 bits).
constexpr LANGID PrimaryLanguage(LANGID language) { return static_cast<LANGID>(language & 0x3FF); }

// For Arabic and Hebrew users: the environment variable when it is set and
// not empty (true unless it is "false" in any case), else the default.
// False for every other language. The value is read whole, however long.
bool IsRightToLeftEnabled(LANGID userLanguage, const char16_t* variable, bool fallback);

struct RightToLeft {
    bool readingOrder = false;  // "VOSK_RTL", default on
    bool userInterface = false;  // and "VOSK_RTLUI", default off
    bool tables = false;  // and "VOSK_TABLERTL", default on
};
RightToLeft RightToLeftSwitches(LANGID userLanguage);

// The resource module of a library for a user: the library itself for
// English users and for Arabic and Hebrew users without the right-to-left
// user interface; otherwise the language library "Res" + the file name part
// of `ownFile` when it is a registered module (never a file found on a
// search path), else the library itself.
HINSTANCE ChooseResourceModule(LANGID userLanguage, bool rightToLeftInterface, HINSTANCE own,
                               const std::u16string& ownFile);

// Which factories DllCanUnloadNow notifies.
enum class UnloadNotification {
    kFlaggedEntries,  // those whose entry asks for it
    kEveryFactory,  // every class factory of the map
};

struct ObjectMapEntry {
    CLSID clsid;
    std::u16string name;  // the class name: "<library>.<name>" its ProgID
    // Null: the class is registered but not available yet
    // (CLASS_E_CLASSNOTAVAILABLE).
    com::Creator creator;
    std::vector<CATID> categories{};  // up to five
    bool notifyUnload = false;
    // Set: the class can be made inside an outer object, which may ask for
    // IUnknown only (anything else: CLASS_E_NOAGGREGATION); it gets the new
    // object's own IUnknown. Null: an outer object is refused.
    com::Aggregator aggregator = nullptr;
};

class ComModule {
public:
    ComModule(std::u16string libraryName, const GUID& typeLibrary, std::vector<ObjectMapEntry> map,
              std::vector<com::ServerCategory> declared, UnloadNotification rule, LANGID userLanguage);

    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
    // Notifies the factories the rule names; always S_FALSE (the library
    // stays loaded for the life of the process).
    HRESULT CanUnloadNow();
    HRESULT Register(const std::u16string& modulePath) const { return server_->Register(modulePath); }
    HRESULT Unregister() const { return server_->Unregister(); }

    LANGID UserLanguage() const { return language_; }
    const RightToLeft& Switches() const { return switches_; }
    HINSTANCE ResourceModule() const { return resources_; }
    void SetResourceModule(HINSTANCE module) { resources_ = module; }
    // The thread that made the module's first object (none before).
    std::thread::id ObjectThread() const;
    com::Server& Server() { return *server_; }

private:
    std::vector<ObjectMapEntry> map_;
    UnloadNotification rule_;
    LANGID language_;
    RightToLeft switches_;
    HINSTANCE resources_ = nullptr;
    std::shared_ptr<std::atomic<std::thread::id>> objectThread_;
    std::unique_ptr<com::Server> server_;
};

// Fills the thread's COM error information: the description is string
// `stringId` of the resource module; source and help file as given. A
// string without text sets nothing. Answers hr in every case.
HRESULT SetComErrorInfo(HINSTANCE resources, const std::u16string& source, const std::u16string& helpFile,
                        HRESULT hr, UINT stringId, DWORD helpContext, REFIID iid);

}  // namespace comsupport
