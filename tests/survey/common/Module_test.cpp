#include "survey/common/Module.h"

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "survey/uom/Interfaces.h"
#include "tests/support/RegistryDump.h"

namespace {

const CLSID kSnapAgentManager = TessalyGuid(0xF1B3C265, 0x2371, 0x11D5, 0xBAFD00D05910D896ull);
const CLSID kBramwick = TessalyGuid(0xCBE2AE96, 0xCF35, 0x11D4, 0x947B009027BE2299ull);

void CreateKey(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(root, path, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string Dump(const std::string& module) {
    const std::vector<std::pair<std::string, std::string>> r = {{module, "%MODULE%"}};
    return testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR", r) +
           testsupport::DumpRegistry(HKEY_LOCAL_MACHINE, "HKLM", r) +
           testsupport::DumpRegistry(HKEY_CURRENT_USER, "HKCU", r);
}

TEST(BramwickRegistration, DumpGoldenAndUnregistrationRestores) {
    testsupport::ScratchRegistry registry;
    // What every system already has.
    CreateKey(HKEY_CLASSES_ROOT, u"CLSID");
    CreateKey(HKEY_CLASSES_ROOT, u"Component Categories");
    CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE");
    CreateKey(HKEY_CURRENT_USER, u"Software");
    const std::string module = testsupport::detail::Utf8(
        com::ModulePathOf(reinterpret_cast<const void*>(&BramwickRegisterServer)));
    const std::string before = Dump(module);
    ASSERT_EQ(BramwickRegisterServer(), S_OK);
    const std::string after = Dump(module);
    const std::string golden = QUILLON_TEST_DATA_DIR "/survey/registration.txt";
    if (std::getenv("SURVEY_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << after;
    std::ifstream in(golden, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(after, expected.str());
    ASSERT_EQ(BramwickUnregisterServer(), S_OK);
    // Everything but the user's configuration key goes.
    CreateKey(HKEY_CURRENT_USER, u"Software\\Vosk\\Tessaly\\Bramwick\\Configuration\\1.0");
    EXPECT_EQ(Dump(module), before + "[HKCU\\Software\\Vosk]\n[HKCU\\Software\\Vosk\\Tessaly]\n"
                                     "[HKCU\\Software\\Vosk\\Tessaly\\Bramwick]\n"
                                     "[HKCU\\Software\\Vosk\\Tessaly\\Bramwick\\Configuration]\n"
                                     "[HKCU\\Software\\Vosk\\Tessaly\\Bramwick\\Configuration\\1.0]\n");
    // Registering twice gives the same keys.
    ASSERT_EQ(BramwickRegisterServer(), S_OK);
    ASSERT_EQ(BramwickRegisterServer(), S_OK);
    EXPECT_EQ(Dump(module), after);
}

TEST(BramwickRegistration, CategoryRegistrar) {
    testsupport::ScratchRegistry registry;
    const CATID catid = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(survey::CCategoryRegistrar::Register(u"", catid), E_INVALIDARG);
    EXPECT_EQ(survey::CCategoryRegistrar::Register(std::u16string(1001, u'a'), catid), E_INVALIDARG);
    // No description: only the RegisteredCategories key.
    ASSERT_EQ(survey::CCategoryRegistrar::Register(u"Vosk\\Tessaly", catid), S_OK);
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR"), "");
    // A description of 200 units is kept to 127.
    ASSERT_EQ(survey::CCategoryRegistrar::Register(u"Vosk\\Tessaly", std::u16string(200, u'd'), catid), S_OK);
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR"),
              "[HKCR\\Component Categories]\n[HKCR\\Component Categories\\{01234567-89AB-CDEF-0102-030405060708}]\n"
              "\"409\" = \"" + std::string(127, 'd') + "\"\n");
    // The last category takes the RegisteredCategories key with it; other
    // product keys keep the product's.
    CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Tessaly\\Other");
    ASSERT_EQ(survey::CCategoryRegistrar::Unregister(u"Vosk\\Tessaly", catid, true), S_OK);
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_LOCAL_MACHINE, "HKLM"),
              "[HKLM\\SOFTWARE]\n[HKLM\\SOFTWARE\\Vosk]\n[HKLM\\SOFTWARE\\Vosk\\Tessaly]\n"
              "[HKLM\\SOFTWARE\\Vosk\\Tessaly\\Other]\n");
    EXPECT_EQ(survey::CCategoryRegistrar::Unregister(u"Vosk\\Tessaly", catid, true), E_FAIL);
}

TEST(BramwickRegistration, ConfigurationReadsUserThenMachine) {
    testsupport::ScratchRegistry registry;
    EXPECT_EQ(survey::DefaultBramwickTool(), u"");
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(root, survey::kConfigurationKey, &key), ERROR_SUCCESS);
        const std::u16string v = root == HKEY_CURRENT_USER ? u"{user}" : u"{machine}";
        RegSetValueExW(key, u"DefaultBramwickTool", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>((v.size() + 1) * 2));
        RegCloseKey(key);
        EXPECT_EQ(survey::DefaultBramwickTool(), v);
    }
}

TEST(BramwickServer, ClassObjects) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(BramwickGetClassObject(GUID_NULL, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(BramwickGetClassObject(GUID_NULL, IID_IClassFactory, nullptr), E_POINTER);
    IClassFactory* built = nullptr;
    EXPECT_EQ(BramwickGetClassObject(kBramwick, IID_IClassFactory, reinterpret_cast<void**>(&built)), S_OK);
    if (built) built->Release();
    IUnknown* x = nullptr;
    IUnknown* y = nullptr;
    // Singletons answer one object to every factory and refuse an outer object.
    for (const CLSID& c : {CLSID_UOMFmtEnvironment, kSnapAgentManager}) {
        IClassFactory* a = nullptr;
        IClassFactory* b = nullptr;
        ASSERT_EQ(BramwickGetClassObject(c, IID_IClassFactory, reinterpret_cast<void**>(&a)), S_OK);
        ASSERT_EQ(BramwickGetClassObject(c, IID_IClassFactory, reinterpret_cast<void**>(&b)), S_OK);
        ASSERT_EQ(a->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&x)), S_OK);
        ASSERT_EQ(b->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&y)), S_OK);
        EXPECT_EQ(x, y);
        IUnknown* inner = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(a->CreateInstance(x, IID_IUnknown, reinterpret_cast<void**>(&inner)), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(inner, nullptr);
        x->Release();
        y->Release();
        a->Release();
        b->Release();
    }
    // Ordinary classes make a new object every time.
    IClassFactory* f = nullptr;
    ASSERT_EQ(BramwickGetClassObject(CLSID_SimpleUOMFormat, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IUOMFormat, reinterpret_cast<void**>(&x)), S_OK);
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IUOMFormat, reinterpret_cast<void**>(&y)), S_OK);
    EXPECT_NE(x, y);
    // A live object keeps the module loaded.
    EXPECT_EQ(BramwickCanUnloadNow(), S_FALSE);
    x->Release();
    y->Release();
    f->Release();
    EXPECT_EQ(BramwickCanUnloadNow(), S_OK);
}

TEST(BramwickResources, LanguageModuleChoice) {
    const HINSTANCE own = survey::ModuleInstance();
    HMODULE lang = win32::RegisterModule(u"ResBramwickTest.dll");
    const win32::StringEntry entries[] = {{11062, u"Meter (language)"}};
    ASSERT_TRUE(win32::RegisterStringTable(lang, entries, 1));
    // English (any sublanguage) never loads it.
    EXPECT_EQ(survey::ChooseResourceInstance(own, 0x0409, u"ResBramwickTest.dll"), own);
    EXPECT_EQ(survey::ChooseResourceInstance(own, 0x0809, u"ResBramwickTest.dll"), own);
    // Another language gets it, and without it the module's own texts.
    const HINSTANCE german = survey::ChooseResourceInstance(own, 0x0407, u"ResBramwickTest.dll");
    EXPECT_EQ(german, static_cast<HINSTANCE>(lang));
    char16_t text[64];
    ASSERT_GT(LoadStringW(german, 11062, text, 64), 0);
    EXPECT_EQ(std::u16string(text), u"Meter (language)");
    EXPECT_EQ(survey::ChooseResourceInstance(own, 0x0407, u"ResBramwickMissing.dll"), own);
    ASSERT_GT(LoadStringW(own, 11062, text, 64), 0);
    EXPECT_EQ(std::u16string(text), u"Meter");
}

// The deliverable exports exactly the four entry points.
TEST(BramwickExports, FourEntryPoints) {
    void* library = dlopen(BRAMWICK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    for (const char* name : {"BramwickGetClassObject", "BramwickRegisterServer"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(dlsym(library, "DllGetClassObject"));
    void* factory = nullptr;
    EXPECT_EQ(get(CLSID_SimpleUOMFormat, IID_IClassFactory, &factory), S_OK);
    if (factory) static_cast<IUnknown*>(factory)->Release();
    dlclose(library);
}

}  // namespace
