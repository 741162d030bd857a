// The deliverable loaded as a host loads it: by path, through its four
// exports only.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "platform/com/server.h"

namespace {

TEST(SelvaneExports, OnlyTheFourEntryPoints) {
    // RTLD_NOW resolves the library's symbols at load, so an unresolved one fails here with
    // dlerror's text; RTLD_LOCAL keeps its names out of the global scope.
    void* lib = dlopen(SELVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The C++ function with DllGetClassObject's parameters must stay hidden, so even its mangled
    // name finds nothing.
    EXPECT_EQ(dlsym(lib, "_ZN9symbology21SelvaneGetClassObjectERK5_GUIDS2_PPv"), nullptr);
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(lib, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
    // A category identifier names no class.
    constexpr CLSID kSymbolPages = {0x818B37C0, 0xF34E, 0x11D2, {0xBC, 0x8F, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
    // Starts non-null, so the null check below shows that the refusing call itself cleared the
    // pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(kSymbolPages, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    constexpr CLSID kOptions = {0xE9B3917E, 0x9096, 0x48A2, {0x9E, 0xD1, 0x4E, 0x7A, 0x4D, 0xBF, 0x80, 0x8A}};
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(kOptions, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->Release();
    // S_FALSE is expected although the one reference taken here is already released.
    EXPECT_EQ(canUnload(), S_FALSE);
    dlclose(lib);
}

}  // namespace
