#include "handheld/module/LindrelModule.h"

#include "handheld/dialogs/DialogMessages.h"
#include "handheld/log/VzTransLog.h"
#include "platform/kernfold/kernfold.h"
#include "platform/win32/codepage.h"
#include "platform/win32/module.h"

bool RegisterLindrelResources(HMODULE module);

namespace handheld {

namespace {

constexpr CATID kToolbarCategory = {0xB56A7C4A, 0x83D4, 0x11D2, {0xA2, 0xE9, 0x08, 0x00, 0x09, 0xB6, 0xF2, 0x2B}};
constexpr CATID kCommandCategory = {0xB56A7C42, 0x83D4, 0x11D2, {0xA2, 0xE9, 0x08, 0x00, 0x09, 0xB6, 0xF2, 0x2B}};
constexpr CATID kExtensionCategory = {0xB8C1C6CD, 0xBE34, 0x4EED, {0xBA, 0xE9, 0x85, 0x84, 0xF7, 0xA6, 0x1B, 0x07}};

std::vector<comsupport::ObjectMapEntry> ObjectMap() {
    // The classes without a creator are registered now and made by later
    // steps of the library.
    return {
        {{0xC377D597, 0xCE59, 0x4534, {0x8F, 0xD4, 0xAD, 0x01, 0xD6, 0xC1, 0x71, 0x54}}, u"VzTransToolbar", nullptr,
         {kToolbarCategory}},
        {{0x5C963B87, 0xBEBA, 0x47BB, {0x90, 0xC5, 0x62, 0x47, 0x0F, 0xD8, 0xEB, 0x7F}}, u"VzCheckinCommand", nullptr,
         {kCommandCategory}},
        {{0x6B9E8F2E, 0xE158, 0x4987, {0xBD, 0xFA, 0x90, 0x7D, 0x44, 0x12, 0x8E, 0x71}}, u"VzUndoCheckoutCommand",
         nullptr, {kCommandCategory}},
        {{0x0B955860, 0xA3AD, 0x466B, {0x95, 0x18, 0x42, 0x87, 0x62, 0x58, 0x3A, 0x03}}, u"VzCheckoutCommand", nullptr,
         {kCommandCategory}},
        {CLSID_VzTransLog, u"VzTransLog", [](IUnknown** out) { return CreateCheckoutLog(DefaultCheckoutLogPath(), out); },
         {}},
        {{0x1536D839, 0x3CE3, 0x4400, {0x94, 0x03, 0x25, 0x40, 0xD2, 0x4E, 0x4E, 0x26}}, u"FennicExtension", nullptr,
         {kExtensionCategory}},
    };
}

}  // namespace

HINSTANCE LindrelOwnModule() {
    static const HINSTANCE own = [] {
        HMODULE m = win32::RegisterModule(kLindrelModuleName);
        RegisterLindrelResources(m);
        return m;
    }();
    return own;
}

HINSTANCE ChooseResourceModule(LANGID userLanguage, bool rightToLeftInterface, HINSTANCE own,
                               const std::u16string& ownFile) {
    return comsupport::ChooseResourceModule(userLanguage, rightToLeftInterface, own, ownFile);
}

comsupport::ComModule& LindrelModule() {
    static comsupport::ComModule module = [] {
        RegisteredDialogMessages();
        comsupport::ComModule m(kLindrelLibraryName, kLindrelTypeLibrary, ObjectMap(), {},
                                comsupport::UnloadNotification::kFlaggedEntries, GetUserDefaultLangID());
        const HINSTANCE own = LindrelOwnModule();
        m.SetResourceModule(ChooseResourceModule(m.UserLanguage(), m.Switches().userInterface, own, kLindrelModuleName));
        return m;
    }();
    return module;
}

HRESULT LindrelGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return LindrelModule().GetClassObject(clsid, riid, ppv);
}
HRESULT LindrelCanUnloadNow() { return LindrelModule().CanUnloadNow(); }
HRESULT LindrelRegisterServer(const std::u16string& modulePath) { return LindrelModule().Register(modulePath); }
HRESULT LindrelUnregisterServer() { return LindrelModule().Unregister(); }

}  // namespace handheld
