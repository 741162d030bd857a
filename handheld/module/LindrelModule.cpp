/*
 * Builds the library's single COM module object and forwards the server calls to it. The first
 * call of any kind constructs the module from the class table, registers the library's resources
 * and picks the module that resources are loaded from; later calls reuse the same object.
 */
#include "handheld/module/LindrelModule.h"

#include "handheld/commands/VzCommands.h"
#include "handheld/dialogs/DialogMessages.h"
#include "handheld/extension/FennicExtension.h"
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

// Each row ties a class id to its name, its creating function and the component categories it is
// registered under. The log needs a lambda because its creator also takes a path, which is worked
// out anew for each object; it belongs to no category.
std::vector<comsupport::ObjectMapEntry> ObjectMap() {
    return {
        {CLSID_VzTransToolbar, u"VzTransToolbar", CreateTransToolbar, {kToolbarCategory}},
        {CLSID_VzCheckinCommand, u"VzCheckinCommand", CreateCheckinCommand, {kCommandCategory}},
        {CLSID_VzUndoCheckoutCommand, u"VzUndoCheckoutCommand", CreateUndoCheckoutCommand, {kCommandCategory}},
        {CLSID_VzCheckoutCommand, u"VzCheckoutCommand", CreateCheckoutCommand, {kCommandCategory}},
        {CLSID_VzTransLog, u"VzTransLog", [](IUnknown** out) { return CreateCheckoutLog(DefaultCheckoutLogPath(), out); },
         {}},
        {CLSID_FennicExtension, u"FennicExtension", [](IUnknown** out) { return CreateFennicExtension(out); },
         {kExtensionCategory}},
    };
}

}  // namespace

// The static initialiser runs once, so the resources are registered a single time however often
// the handle is asked for.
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
    // Initialised on first use, and thread-safe as a local static. The resource module is set last
    // because the choice depends on the language and switches held by the finished object and on
    // the library's own handle.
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
