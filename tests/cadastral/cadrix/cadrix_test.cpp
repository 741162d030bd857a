// The deliverable loaded as a host loads it: by path, through its four
// exports only.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cadastral/com/Interfaces.h"
#include "platform/com/server.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT (*)();

// Must match the CLSID string in the registry path of the registration test below.
constexpr CLSID kPacket = {0x3CC0EB81, 0x5AA4, 0x4AFC, {0xB1, 0xBF, 0xB5, 0x9F, 0x77, 0x2D, 0xE9, 0x0D}};

TEST(CadrixExports, APacketThroughTheClassFactory) {
    void* lib = dlopen(CADRIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "CadrixGetClassObject"), nullptr);  // nothing else is exported
    auto get = reinterpret_cast<GetClassObject>(dlsym(lib, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<CanUnloadNow>(dlsym(lib, "DllCanUnloadNow"));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(kPacket, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    cadastral::ICadastralPacket* packet = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, cadastral::IID_ICadastralPacket, reinterpret_cast<void**>(&packet)), S_OK);
    // With the factory gone, the packet alone must hold the library in use, so the S_FALSE below
    // is due to it.
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(packet->Clear(), S_OK);
    // Starts as true so that the check fails if GetModified returns S_OK without writing.
    VARIANT_BOOL modified = VARIANT_TRUE;
    EXPECT_EQ(packet->GetModified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_FALSE);
    // The last release must come before dlclose: the object's methods live in the library, and a
    // call after unloading would jump into unmapped code.
    packet->Release();
    EXPECT_EQ(canUnload(), S_OK);
    dlclose(lib);
}

// The registered server is the library's own file, in native form, not
// the program that loaded it.
TEST(CadrixExports, RegistrationNamesTheLibraryFile) {
    const testsupport::ScratchRegistry registry;
    void* lib = dlopen(CADRIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllUnregisterServer"));
    ASSERT_EQ(reg(), S_OK);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{3CC0EB81-5AA4-4AFC-B1BF-B59F772DE90D}\\InprocServer32", 0,
                            KEY_READ, &k),
              ERROR_SUCCESS);
    char16_t path[4096] = {};
    // One char16_t is held back from the size, 8190 of 8192 bytes, so the zeroed array keeps a
    // terminator even if the stored value fills the rest or has none.
    DWORD size = sizeof path - sizeof path[0];
    EXPECT_EQ(RegQueryValueExW(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
    RegCloseKey(k);
    // canonical resolves links and relative parts, so the registered path must be absolute and
    // free of links too.
    EXPECT_EQ(std::u16string(path),
              win32::Utf16FromUtf8(std::filesystem::canonical(CADRIX_LIBRARY_PATH).string()));
    // Runs while the library is still loaded, as unreg points into it.
    EXPECT_EQ(unreg(), S_OK);
    dlclose(lib);
}

}  // namespace
