// The symbology library's module: registration of the page classes and
// categories, the class objects and the language resources.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "comsupport/ComModule.h"
#include "platform/win32/module.h"
#include "symbology/module/PageClasses.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "symbology/module/SimpleTextPropsReadOnly.h"
#include "tests/support/RegistryDump.h"

namespace {

const std::string kGolden = std::string(QUILLON_TEST_DATA_DIR) + "/symbology/registration_pages.txt";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The options object and the 29 page classes with ProgIDs on
// "voskDisplayUI", and the three categories, as a sorted dump; the store is
// as before after unregistration.
TEST(SelvaneModule, RegistrationOfThePageClassesAndCategories) {
    const testsupport::ScratchRegistry registry;
    const std::string before = testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR");
    const std::u16string module = u"C:\\Program Files\\Dorvane\\bin\\Selvane.dll";
    ASSERT_EQ(symbology::SelvaneRegisterServer(module), S_OK);
    ASSERT_EQ(symbology::SelvaneRegisterServer(module), S_OK);  // twice: the same keys
    const std::string dump = testsupport::DumpRegistry(
        HKEY_CLASSES_ROOT, "HKCR", {{"C:\\Program Files\\Dorvane\\bin\\Selvane.dll", "%MODULE%"}});
    if (::getenv("QUILLON_UPDATE_GOLDENS")) std::ofstream(kGolden, std::ios::binary) << dump;
    EXPECT_EQ(dump, ReadFile(kGolden));
    // Independent of the golden: 37 classes (the symbol, text symbol, text
    // background, line decoration and chart editors, the symbol selector,
    // the legend symbol editor, the options object and 29 pages), the pages
    // in the host's page category, 4 of them in the text background
    // category, none in the legend editors' category.
    EXPECT_EQ(Count(dump, "\\InprocServer32]"), 37u);
    for (const char* name : {"TextSymbolEditor", "TextBackgroundEditor", "DefaultLegendSymbolEditor",
                             "LineDecorationEditor", "ChartSymbolEditor"})
        EXPECT_NE(dump.find(std::string("@ = \"voskDisplayUI.") + name + ".1\""), std::string::npos) << name;
    EXPECT_NE(dump.find("[HKCR\\CLSID\\{95CF95D0-2819-11D3-80DC-0080C79F0371}]"), std::string::npos);
    EXPECT_NE(dump.find("[HKCR\\CLSID\\{8EC121B0-25C3-11D3-80DA-0080C79F0371}]"), std::string::npos);
    EXPECT_EQ(Count(dump, "\\Implemented Categories\\{C899AE27-E515-11D1-877C-0000F8751720}]"), 29u);
    EXPECT_EQ(Count(dump, "\\Implemented Categories\\{818B37C0-F34E-11D2-BC8F-0080C7E04196}]"), 25u);
    EXPECT_EQ(Count(dump, "\\Implemented Categories\\{F1CAF8B0-25C3-11D3-80DA-0080C79F0371}]"), 4u);
    EXPECT_EQ(Count(dump, "\\Implemented Categories\\{9C275BE0-2A66-11D3-80E3-0080C79F0371}]"), 0u);
    EXPECT_NE(dump.find("[HKCR\\Component Categories\\{9C275BE0-2A66-11D3-80E3-0080C79F0371}]\n\"409\" = "
                        "\"Legend Symbol Editors\""),
              std::string::npos);
    EXPECT_EQ(dump.find("[HKCR\\Component Categories\\{C899AE27"), std::string::npos);  // the host's own
    EXPECT_EQ(dump.find("[HKCR\\TypeLib"), std::string::npos);
    ASSERT_EQ(symbology::SelvaneUnregisterServer(), S_OK);
    // The shared "CLSID" key stays.
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR"), before + "[HKCR\\CLSID]\n");
}

TEST(SelvaneModule, ClassObjects) {
    void* p = reinterpret_cast<void*>(1);
    const CLSID unavailable[] = {
        symbology::CATID_SymbolPropertyPages,  // a category names no class
        symbology::CATID_TextBackgroundPropertyPages,
        {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const CLSID& c : unavailable) {
        p = reinterpret_cast<void*>(1);
        EXPECT_EQ(symbology::SelvaneGetClassObject(c, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(p, nullptr);
    }
    // Each page class makes a page object: IPropertyPage first, the row's
    // priority, points and not read-only to begin with.
    for (const symbology::PageClass& page : symbology::PageClasses()) {
        SCOPED_TRACE(std::string(page.name, page.name + std::char_traits<char16_t>::length(page.name)).c_str());
        IClassFactory* f = nullptr;
        ASSERT_EQ(symbology::SelvaneGetClassObject(page.clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
        IUnknown* object = nullptr;
        ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
        IPropertyPage* pp = nullptr;
        IHostPageContext* context = nullptr;
        IPageUnits* units = nullptr;
        IReadOnlyEditing* ro = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&pp)), S_OK);
        EXPECT_EQ(static_cast<IUnknown*>(pp), object);
        ASSERT_EQ(object->QueryInterface(IID_IHostPageContext, reinterpret_cast<void**>(&context)), S_OK);
        ASSERT_EQ(object->QueryInterface(IID_IPageUnits, reinterpret_cast<void**>(&units)), S_OK);
        ASSERT_EQ(object->QueryInterface(IID_IReadOnlyEditing, reinterpret_cast<void**>(&ro)), S_OK);
        LONG priority = -1, u = 0;
        VARIANT_BOOL flag = 1;
        EXPECT_EQ(context->get_Priority(&priority), S_OK);
        EXPECT_EQ(priority, page.priority);
        EXPECT_EQ(context->get_Priority(nullptr), E_POINTER);
        EXPECT_EQ(units->get_Units(&u), S_OK);
        EXPECT_EQ(u, 2);
        EXPECT_EQ(ro->get_ReadOnly(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_FALSE);
        EXPECT_EQ(units->put_Units(7), S_OK);
        EXPECT_EQ(units->get_Units(&u), S_OK);
        EXPECT_EQ(u, 7);
        EXPECT_EQ(ro->put_ReadOnly(VARIANT_TRUE), S_OK);
        EXPECT_EQ(ro->get_ReadOnly(&flag), S_OK);
        EXPECT_EQ(flag, VARIANT_TRUE);
        ro->Release();
        units->Release();
        context->Release();
        pp->Release();
        object->Release();
        f->Release();
    }
    IClassFactory* factory = nullptr;
    ASSERT_EQ(symbology::SelvaneGetClassObject(CLSID_SimpleTextPropsReadOnly, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)),
              S_OK);
    IReadOnlyTextProps* props = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IReadOnlyTextProps, reinterpret_cast<void**>(&props)), S_OK);
    VARIANT_BOOL v = 1;
    EXPECT_EQ(props->get_FlipAngleLocked(&v), S_OK);
    EXPECT_EQ(v, 0);
    props->Release();
    factory->Release();
    EXPECT_EQ(symbology::SelvaneCanUnloadNow(), S_FALSE);
}

// The language library is "Res" + the library's name.
TEST(SelvaneModule, LanguageLibraryName) {
    const HINSTANCE own = symbology::SelvaneOwnModule();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(comsupport::ChooseResourceModule(0x0407, false, own, symbology::kSelvaneModuleName), own);
    HMODULE res = win32::RegisterModule(u"ResSelvane.dll");
    EXPECT_EQ(comsupport::ChooseResourceModule(0x0407, false, own, symbology::kSelvaneModuleName), res);
    EXPECT_EQ(comsupport::ChooseResourceModule(0x0409, false, own, symbology::kSelvaneModuleName), own);
}

}  // namespace
