/*
 * Builds the library's COM module on first use and passes the work of the exports on to it.
 * SelvaneModule gathers the object map and the declared categories and then settles where
 * resources come from; SelvaneModuleState wraps that choice for the pages. The function-local
 * statics lean on each other in one direction: the state needs the module, and the module needs
 * the own handle. A call back up that chain during construction would re-enter a static that is
 * still being made.
 */
#include "symbology/module/SelvaneModule.h"

#include "platform/win32/codepage.h"
#include "platform/win32/module.h"
#include "symbology/editors/ChartAndDecorationClasses.h"
#include "symbology/editors/EditorClasses.h"
#include "symbology/module/PageClasses.h"
#include "symbology/module/SimpleTextPropsReadOnly.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "symbology/pages/DialogPages.h"
#include "symbology/selector/SymbolSelector.h"

bool RegisterSelvaneResources(HMODULE module);

namespace symbology {

namespace {

std::vector<comsupport::ObjectMapEntry> ObjectMap() {
    std::vector<comsupport::ObjectMapEntry> map;
    map.push_back({CLSID_SymbolEditor, u"SymbolEditor", CreateSymbolEditorObject, {}});
    map.push_back({CLSID_TextBackgroundEditor, u"TextBackgroundEditor", CreateTextBackgroundEditorObject, {}});
    map.push_back({CLSID_TextSymbolEditor, u"TextSymbolEditor", CreateTextSymbolEditorObject, {}});
    map.push_back({CLSID_SymbolSelector, u"SymbolSelector", CreateSymbolSelectorObject, {}});
    map.push_back({CLSID_DefaultLegendSymbolEditor, u"DefaultLegendSymbolEditor",
                   CreateDefaultLegendSymbolEditorObject, {}});
    map.push_back({CLSID_LineDecorationEditor, u"LineDecorationEditor", CreateLineDecorationEditorObject, {}});
    map.push_back({CLSID_ChartSymbolEditor, u"ChartSymbolEditor", CreateChartSymbolEditorObject, {}});
    map.push_back({CLSID_SimpleTextPropsReadOnly, u"SimpleTextPropsReadOnly", CreateSimpleTextPropsReadOnly, {}});
    // The lambda holds a reference to the row, not a copy, so the rows behind PageClasses() must
    // live as long as the map. A page is listed under two categories, the host's and the row's
    // own, while the entries above carry none.
    for (const PageClass& page : PageClasses())
        map.push_back({page.clsid, page.name,
                       [&page](IUnknown** out) { return CreateSymbolPropertyPage(page, MakeDialogPage, out); },
                       {CATID_HostPropertyPages, page.category}});
    return map;
}

std::vector<com::ServerCategory> DeclaredCategories() {
    return {
        {CATID_SymbolPropertyPages, u"Symbol PropertyPages"},
        {CATID_TextBackgroundPropertyPages, u"Text Background PropertyPages"},
        {CATID_LegendSymbolEditors, u"Legend Symbol Editors"},
    };
}

}  // namespace

HINSTANCE SelvaneOwnModule() {
    static const HINSTANCE own = [] {
        // Registering the resources inside the initialiser means that no caller gets the handle
        // before they are registered, and that later calls do not register them again.
        const HINSTANCE m = win32::RegisterModule(kSelvaneModuleName);
        RegisterSelvaneResources(m);
        return m;
    }();
    return own;
}

comsupport::ComModule& SelvaneModule() {
    static comsupport::ComModule module = [] {
        comsupport::ComModule m(kSelvaneLibraryName, kSelvaneTypeLibrary, ObjectMap(), DeclaredCategories(),
                                comsupport::UnloadNotification::kFlaggedEntries, GetUserDefaultLangID());
        // The own handle has to exist before the choice, which takes it along with the user's
        // language and the interface switch.
        const HINSTANCE own = SelvaneOwnModule();
        m.SetResourceModule(
            comsupport::ChooseResourceModule(m.UserLanguage(), m.Switches().userInterface, own, kSelvaneModuleName));
        return m;
    }();
    return module;
}

HINSTANCE SelvaneResourceModule() { return SelvaneModule().ResourceModule(); }

AFX_MODULE_STATE* SelvaneModuleState() {
    static AFX_MODULE_STATE state = [] {
        AFX_MODULE_STATE s(SelvaneOwnModule());
        // The state starts out from the own handle; replacing its resource handle makes the pages
        // load from the chosen resource module instead.
        s.m_hCurrentResourceHandle = SelvaneResourceModule();
        return s;
    }();
    return &state;
}

HRESULT SelvaneGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return SelvaneModule().GetClassObject(clsid, riid, ppv);
}
HRESULT SelvaneCanUnloadNow() { return SelvaneModule().CanUnloadNow(); }
HRESULT SelvaneRegisterServer(const std::u16string& modulePath) { return SelvaneModule().Register(modulePath); }
HRESULT SelvaneUnregisterServer() { return SelvaneModule().Unregister(); }

}  // namespace symbology
