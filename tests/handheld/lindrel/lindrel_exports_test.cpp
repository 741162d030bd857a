// The deliverable loaded as a host loads it: by path, through its four
// exports only.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "platform/com/server.h"

namespace {

TEST(LindrelExports, OnlyTheFourEntryPoints) {
    void* lib = dlopen(LINDREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // This is the mangled name of a C++ function inside the library. Finding it would mean that
    // internal symbols leak out beside the four exports.
    EXPECT_EQ(dlsym(lib, "_ZN8handheld21LindrelGetClassObjectERK5_GUIDS2_PPv"), nullptr);
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(lib, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
    constexpr CLSID kUnknown = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    // A non-null start value proves that the failing call itself clears the out pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(kUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    constexpr CLSID kLog = {0x08304944, 0xE9C2, 0x4D87, {0xBA, 0xDA, 0xC2, 0xF4, 0x88, 0x1A, 0x1D, 0xAF}};
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(kLog, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->Release();
    // The library answers S_FALSE even after the one factory obtained here has been released, so a
    // host is told to keep it loaded.
    EXPECT_EQ(canUnload(), S_FALSE);
    dlclose(lib);
}

}  // namespace
