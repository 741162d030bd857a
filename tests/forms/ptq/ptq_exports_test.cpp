// The deliverable loaded as a host loads it: by path, through its four
// exports only.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/server.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT (*)();

// The same class id that the registration test looks for as text under HKCR\\CLSID.
constexpr CLSID kXFDef = {0x45B50515, 0xCBCD, 0x495D, {0xBF, 0xB9, 0x45, 0x5E, 0x03, 0x25, 0xAD, 0xD0}};

TEST(PtqExports, AnXFDefThroughTheClassFactory) {
    // RTLD_NOW resolves every function symbol at load, so a missing one fails here and not in a
    // later call. RTLD_LOCAL keeps the library's symbols out of the global scope, so they are
    // reached through this handle.
    void* lib = dlopen(PTQ_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "PtqGetClassObject"), nullptr);  // nothing else is exported
    auto get = reinterpret_cast<GetClassObject>(dlsym(lib, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<CanUnloadNow>(dlsym(lib, "DllCanUnloadNow"));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(kXFDef, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    // Released before the question below, so that the object alone accounts for the S_FALSE. Once
    // the object is released too, the answer turns to S_OK.
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    object->Release();
    EXPECT_EQ(canUnload(), S_OK);
    // Last, because the code behind the factory, the object and the function pointers lives in the
    // library.
    dlclose(lib);
}

// Ptq.XFDef is registered with the library's own file and the type library
// Ptq 2.2; unregistering removes it all.
TEST(PtqExports, Registration) {
    const testsupport::ScratchRegistry registry;
    void* lib = dlopen(PTQ_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllUnregisterServer"));
    ASSERT_EQ(reg(), S_OK);
    // The library's path with symbolic links resolved, in the form expected in the registry. The
    // dump shows it as %MODULE%, so the expected text is the same wherever the build directory
    // lies.
    const std::string module =
        win32::HostPath(win32::Utf16FromUtf8(std::filesystem::canonical(PTQ_LIBRARY_PATH).string()));
    const std::string dump = testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR", {{module, "%MODULE%"}});
    // Key and default value are matched as one string across the line break, which ties the path
    // to this class's InprocServer32 key.
    EXPECT_NE(dump.find("[HKCR\\CLSID\\{45B50515-CBCD-495D-BFB9-455E0325ADD0}\\InprocServer32]\n@ = \"%MODULE%\""),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("[HKCR\\Ptq.XFDef]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[HKCR\\TypeLib\\{30F2D798-FE0D-411D-B860-BE575D40E2D1}\\2.2]"), std::string::npos) << dump;
    EXPECT_EQ(unreg(), S_OK);
    // Only the shared "CLSID" and "TypeLib" keys stay.
    const std::string after = testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR");
    // Bare fragments are searched for, so a leftover at any depth, in a key or a value, is caught.
    EXPECT_EQ(after.find("45B50515"), std::string::npos) << after;
    EXPECT_EQ(after.find("30F2D798"), std::string::npos) << after;
    EXPECT_EQ(after.find("Ptq"), std::string::npos) << after;
    dlclose(lib);
}

}  // namespace
