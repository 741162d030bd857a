/*
 * Ties the library together: it sets up the module and its resources, lists the creatable classes,
 * and implements the entry points for class objects, unloading and registration. ObjectMap is the
 * central table; BramwickServer turns its rows into server classes on first use, and the entry
 * points at the end pass their work to that server. Categories take a separate path, from
 * kCategories through CCategoryRegistrar into the registry. The handles and the server are
 * function statics, made once on the first call. Texts come from ResourceInstance, which may be a
 * language module, but registration scripts come from ModuleInstance.
 */
#include "survey/common/Module.h"

#include <vector>

#include "platform/atl/axhost.h"
#include "platform/atl/registrar.h"
#include "platform/com/classes.h"
#include "platform/win32/codepage.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/resource.h"
#include "survey/commands/AcceleratorCommands.h"
#include "survey/commands/CommandBars.h"
#include "survey/common/ComUtilities.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/ResultSets.h"
#include "survey/editor/SnapAgentManager.h"
#include "survey/editor/ScalarReferences.h"
#include "survey/editor/Tessaly.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "survey/explorer/panes/ListRows.h"
#include "survey/uom/Category.h"
#include "survey/uom/Environment.h"
#include "survey/uom/Interfaces.h"
#include "survey/uom/QuadBearingFormat.h"
#include "survey/uom/SimpleFormat.h"

// The resources compiled from res/Bramwick.rc and res/ResBramwick.rc.
bool RegisterBramwickResources(HMODULE module);
bool RegisterResBramwickResources(HMODULE module);

namespace survey {

namespace {

constexpr GUID kTypeLibrary = TessalyGuid(0xCBE2AE87, 0xCF35, 0x11D4, 0x947B009027BE2299ull);

// The name doubles as the description that registration writes for the component category.
struct Category {
    const char16_t* name;
    CATID catid;
};

// In registration order.
const Category kCategories[] = {
    {u"Vosk Tessaly Bramwick Tools", TessalyGuid(0x5BCE3B12, 0xDB2E, 0x11D4, 0xBAAC705471000000ull)},
    {u"Vosk Tessaly SurveyExplorer List Rows", TessalyGuid(0xD8C75791, 0x1C40, 0x11D5, 0xBAF5CAD001000000ull)},
    {u"Vosk Tessaly SurveyExplorer Toolbar Items", TessalyGuid(0x4ABAE651, 0xED86, 0x11D4, 0xBABB88A42E000000ull)},
    {u"Vosk Tessaly SurveyExplorer LeftColumn Menu Items",
     TessalyGuid(0xED1F64A1, 0xE0F0, 0x11D4, 0xBAAD2E4AF0000000ull)},
    {u"Vosk Tessaly Bramwick Extensions", TessalyGuid(0x5406EE51, 0xF23A, 0x11D4, 0xBAC0106938000000ull)},
    {u"Vosk Tessaly Bramwick UOM Formats", CATID_UOMFormats},
};

// Takes the place of a null creator in the server's list, so the server is not handed a null
// function and the request ends in a normal COM error.
HRESULT NotBuilt(IUnknown** out) {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

// One creatable class. The script is the resource identifier of its registration script, looked up
// in this module and not in the language module.
struct MapEntry {
    const char16_t* name;
    CLSID clsid;
    UINT script;
    com::Creator creator;  // null: the class is not part of this build
    com::FactoryKind kind;
};

const std::vector<MapEntry>& ObjectMap() {
    using com::FactoryKind;
    // Built on the first call and then shared, so callers can walk it by reference. A class must
    // have a row here to reach the server's class list.
    static const std::vector<MapEntry> map = {
        {u"SimpSvyObjListRow", CLSID_SimpSvyObjListRow, 11130, CreateSimpleListRow, FactoryKind::kOrdinary},
        {u"SurveyExpListCols", CLSID_SurveyExpListCols, 11031, CreateListColumnSet, FactoryKind::kOrdinary},
        {u"Bramwick", CLSID_Bramwick, 11001, CreateBramwick,
         FactoryKind::kOrdinary},
        {u"MultiObjResSetDef", CLSID_MultiObjResSetDef, 11003, CreateMultiObjResSetDef,
         FactoryKind::kOrdinary},
        {u"SingleObjResSetDef", CLSID_SingleObjResSetDef, 11004, CreateSingleObjResSetDef,
         FactoryKind::kOrdinary},
        {u"ListViewLColMenu", CLSID_ListViewLColMenu, 11008, CreateListViewLColMenu,
         FactoryKind::kOrdinary},
        {u"EditorAccel", CLSID_EditorAccel, 11017, CreateEditorAccel,
         FactoryKind::kOrdinary},
        {u"ToolAccel", CLSID_ToolAccel, 11018, CreateToolAccel,
         FactoryKind::kOrdinary},
        {u"SurveyExplorerTbr", CLSID_SurveyExplorerTbr, 11019, CreateSurveyExplorerTbr,
         FactoryKind::kOrdinary},
        {u"SurveySnapAgntMngr", CLSID_SurveySnapAgntMngr, 11033, CreateSnapAgentManager,
         FactoryKind::kSingleton},
        {u"SimpleUOMFormat", CLSID_SimpleUOMFormat, 11046, CreateSimpleFormat, FactoryKind::kOrdinary},
        {u"QuadBearingUOMFmt", CLSID_QuadBearingUOMFmt, 11141, CreateQuadBearingFormat, FactoryKind::kOrdinary},
        {u"UOMFmtEnvironment", CLSID_UOMFmtEnvironment, 11061, CreateFormatEnvironment, FactoryKind::kSingleton},
        {u"UOMFormatCategory", CLSID_UOMFormatCategory, 11079, CreateCategoryObject, FactoryKind::kOrdinary},
    };
    return map;
}

std::u16string RegisteredCategoryKey(const std::u16string& root, const CATID& catid) {
    return u"SOFTWARE\\" + root + u"\\RegisteredCategories\\" + com::GuidText(catid);
}

}  // namespace

HINSTANCE ModuleInstance() {
    // The resources are registered inside the initializer, so no caller gets the handle before
    // they are there.
    static const HINSTANCE module = [] {
        HMODULE m = win32::RegisterModule(kModuleName);
        RegisterBramwickResources(m);
        return static_cast<HINSTANCE>(m);
    }();
    return module;
}

HINSTANCE ChooseResourceInstance(HINSTANCE own, LANGID language, const char16_t* languageModule) {
    // The low ten bits of a LANGID are the primary language, and 9 is English. US English 0x0409
    // and British English 0x0809 both give 9 and use the module's own resources; German 0x0407
    // gives 7 and goes on to the language module.
    if ((language & 0x3FF) == 9) return own;
    HMODULE lang = LoadLibraryW(languageModule);
    // Falls back to the module's own resources, so a missing language module does not leave the
    // user without texts. The loaded module is not freed here because the returned handle depends
    // on it.
    return lang ? static_cast<HINSTANCE>(lang) : own;
}

HINSTANCE ResourceInstance() {
    // Chosen once for the life of the process. A language module that becomes loadable after the
    // first call, or a later change of the user's language, has no effect.
    static const HINSTANCE instance = ChooseResourceInstance(ModuleInstance(), GetUserDefaultLangID(), kLanguageModuleName);
    return instance;
}

void RegisterLanguageModule() {
    // The static exists only to run the registration once, however often the function is called.
    static const bool done = [] {
        HMODULE m = win32::RegisterModule(kLanguageModuleName);
        return RegisterResBramwickResources(m);
    }();
    (void)done;
}

// Calling ResourceInstance here already fixes the choice of resource module, so anything the
// language module needs in order to load must be done before this.
void ProcessAttach() {
    // Thread notifications and the common controls need no step here: the
    // platform sends no thread notifications and its window layer has the
    // common controls from the start.
    (void)ResourceInstance();
    (void)atl::AtlAxWinInit();
    // The dialog hook gets the module that holds the code, not the one chosen for texts.
    ModelessDialogHook::SetModuleInstance(ModuleInstance());
}

void ProcessDetach() {
    ModelessDialogHook::ClearModuleInstance();
}

std::u16string ModuleText(unsigned id) {
    char16_t text[512];
    // At most 511 units are returned, and a longer string is cut. A missing identifier gives an
    // empty string, which the error functions treat as no description.
    const int n = LoadStringW(ResourceInstance(), id, text, 512);
    return n > 0 ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
}

com::Server& BramwickServer() {
    static com::Server server = [] {
        RegisterScalarReferenceClasses();
        std::vector<com::ServerClass> classes;
        for (const MapEntry& e : ObjectMap()) {
            com::ServerClass c{e.clsid, e.name, e.creator ? e.creator : com::Creator(NotBuilt), e.kind};
            c.script = atl::ResourceScript(ModuleInstance(), e.script);
            classes.push_back(std::move(c));
        }
        return com::Server(u"VoskSurveyExt", kTypeLibrary, std::move(classes));
    }();
    // Done on the finished static and not on the temporary inside the initializer. The comma
    // expression only supplies a value, so that the call runs once.
    static const bool inTable = (server.AddToClassTable(), true);
    (void)inTable;
    return server;
}

HRESULT CCategoryRegistrar::Register(const std::u16string& root, const CATID& catid) {
    // The empty description makes the other overload skip the component category and write only
    // the product's own key.
    return Register(root, std::u16string(), catid);
}

HRESULT CCategoryRegistrar::Register(const std::u16string& root, const std::u16string& description,
                                     const CATID& catid) {
    // An empty root would put an empty level in the key path.
    if (root.empty() || root.size() > 1000) return E_INVALIDARG;
    // The result is not checked: the return value speaks only for the key under
    // HKEY_LOCAL_MACHINE.
    if (!description.empty()) CreateComponentCategory(catid, description);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegisteredCategoryKey(root, catid).c_str(), 0, nullptr, 0,
                        KEY_CREATE_SUB_KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    RegCloseKey(key);
    return S_OK;
}

HRESULT CCategoryRegistrar::Unregister(const std::u16string& root, const CATID& catid, bool removeCategory) {
    if (root.empty() || root.size() > 1000) return E_INVALIDARG;
    if (removeCategory) RemoveComponentCategory(catid);
    const LSTATUS s = RegDeleteKeyW(HKEY_LOCAL_MACHINE, RegisteredCategoryKey(root, catid).c_str());
    // RegDeleteKeyW refuses a key that still has subkeys, so the parent goes only with its last
    // category. With six registered, the first five calls leave it and the sixth removes it. The
    // outcome does not affect the result.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\" + root + u"\\RegisteredCategories").c_str());
    return s == ERROR_SUCCESS ? S_OK : E_FAIL;
}

std::u16string DefaultBramwickTool() {
    // The user's setting comes before the machine's. A missing key, a missing value or one of
    // another type moves on to the next root.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kConfigurationKey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        char16_t text[260] = {};
        DWORD type = 0, size = sizeof(text) - sizeof(char16_t);
        const LSTATUS s = RegQueryValueExW(key, u"DefaultBramwickTool", nullptr, &type, reinterpret_cast<BYTE*>(text),
                                           &size);
        RegCloseKey(key);
        if (s != ERROR_SUCCESS || type != REG_SZ) continue;
        std::u16string v(text, size / 2);
        while (!v.empty() && v.back() == 0) v.pop_back();
        // An empty string stored for the user also ends the search here, so it hides the machine's
        // value.
        return v;
    }
    return std::u16string();
}

}  // namespace survey

extern "C" {
HRESULT BramwickGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Checked before BramwickServer is called, so a class without a creator is refused without
    // building the server.
    for (const survey::MapEntry& e : survey::ObjectMap())
        if (e.clsid == clsid && !e.creator) return CLASS_E_CLASSNOTAVAILABLE;
    return survey::BramwickServer().GetClassObject(clsid, riid, ppv);
}

HRESULT BramwickCanUnloadNow() { return survey::BramwickServer().CanUnloadNow(); }

HRESULT BramwickRegisterServer() {
    HKEY key = nullptr;
    // Creates the per-user key that DefaultBramwickTool reads. A failure here ends registration
    // before any category or class is written.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, survey::kConfigurationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    RegCloseKey(key);
    for (const survey::Category& c : survey::kCategories)
        survey::CCategoryRegistrar::Register(survey::kProductRoot, c.name, c.catid);
    // The file that holds this code, not the program that loaded it.
    const std::u16string path = com::ModulePathOf(reinterpret_cast<const void*>(&BramwickRegisterServer));
    if (path.empty()) return SELFREG_E_CLASS;
    return survey::BramwickServer().Register(path);
}

HRESULT BramwickUnregisterServer() {
    // Passing true also removes the component category and its description, not just the product's
    // list entry.
    for (const survey::Category& c : survey::kCategories)
        survey::CCategoryRegistrar::Unregister(survey::kProductRoot, c.catid, true);
    // The product keys go when nothing else is left below them.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vosk\\Tessaly");
    // Deleted after its subkey, since a key with subkeys cannot be deleted; other products' keys
    // below it keep it in place. Only the server's result is returned, so keys that were already
    // gone do not fail the call.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vosk");
    return survey::BramwickServer().Unregister();
}
}
