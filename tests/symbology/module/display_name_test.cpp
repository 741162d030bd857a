// Class display names: the object's own name, else the registry's default
// value from its first point on, else "Unnamed Object".
#include <gtest/gtest.h>

#include <string>

#include "platform/com/classes.h"
#include "platform/com/unknown.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/win32/bstr.h"
#include "platform/win32/registry.h"
#include "symbology/module/DisplayName.h"
#include "symbology/module/PageClasses.h"
#include "symbology/module/SelvaneModule.h"
#include "tests/support/RegistryDump.h"

namespace {

// Exercises ClassDisplayName with fake classes and registry keys, one CLSID for each source a name
// can come from. Named supplies its own name, while Nameless doesn't implement IHostDisplayName
// and so leaves the answer to the registry. The first test sets up classes and keys before looking
// up any name; the second lets the module's registration write the keys and checks the names
// before and after unregistration.
class Named final : public com::Object<IHostDisplayName> {
public:
    HRESULT get_DisplayName(BSTR* name) override {
        *name = SysAllocString(u"Fancy");
        return S_OK;
    }
};
class Nameless final : public com::Object<IHostSymbol> {};

// Only Data1 differs between these CLSIDs, so the number printed with a failed case identifies it.
constexpr CLSID C(DWORD n) { return {n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// Creates the class's key and, unless text is null, its default value. Null therefore gives a key
// without a value, which is a different case from an empty text.
void SetDefault(REFCLSID clsid, const char16_t* text) {
    HKEY key = nullptr;
    const std::u16string path = u"CLSID\\" + com::GuidText(clsid);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (text) {
        const std::u16string value = text;
        // The size is in bytes and includes the terminator: "Plain Name" has 10 characters, so (10
        // + 1) * 2 = 22 bytes, and an empty text still stores 2.
        ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

TEST(SymbologyDisplayName, ObjectRegistryOrFallback) {
    const testsupport::ScratchRegistry registry;
    ASSERT_TRUE(com::RegisterClass(C(1), u"", [](IUnknown** out) {
        *out = (new Named)->Identity();
        return S_OK;
    }));
    ASSERT_TRUE(com::RegisterClass(C(2), u"", [](IUnknown** out) {
        *out = (new Nameless)->Identity();
        return S_OK;
    }));
    SetDefault(C(1), u"lib.Registered");
    SetDefault(C(2), u"lib.Nameless.Class");
    SetDefault(C(3), u"Plain Name");
    SetDefault(C(4), nullptr);  // a key without a default value
    SetDefault(C(5), u"");
    const DWORD number = 5;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + com::GuidText(C(6))).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);
    const struct {
        CLSID clsid;
        const char16_t* name;
    } cases[] = {
        {C(1), u"Fancy"},  // the object's own name over the registry
        {C(2), u".Nameless.Class"},  // from the first point on, the point kept
        {C(3), u"Plain Name"},
        {C(4), u"Unnamed Object"},
        {C(5), u""},
        {C(6), u"Unnamed Object"},  // not a text
        {C(7), u"Unnamed Object"},  // neither made nor registered
    };
    // C(1) would read ".Registered" if the registry won. C(5) shows that an existing empty value
    // counts as a name and doesn't lead to the fallback, unlike the missing value of C(4).
    for (const auto& c : cases) EXPECT_EQ(symbology::ClassDisplayName(c.clsid), c.name) << c.clsid.Data1;
    com::UnregisterClass(C(1));
    com::UnregisterClass(C(2));
}

// The names of the registered page classes, read back from registration.
TEST(SymbologyDisplayName, RegisteredPageClasses) {
    const testsupport::ScratchRegistry registry;
    ASSERT_EQ(symbology::SelvaneRegisterServer(u"C:\\bin\\Selvane.dll"), S_OK);
    // These names come back whole, with no leading point, since a text without a point isn't cut.
    for (const symbology::PageClass& page : symbology::PageClasses())
        EXPECT_EQ(symbology::ClassDisplayName(page.clsid), std::u16string(page.name) + u" Class");
    ASSERT_EQ(symbology::SelvaneUnregisterServer(), S_OK);
    EXPECT_EQ(symbology::ClassDisplayName(symbology::PageClasses()[0].clsid), u"Unnamed Object");
}

}  // namespace
