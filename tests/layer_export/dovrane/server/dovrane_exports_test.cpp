// The deliverable loaded as a host loads it: by path, through its four
// exports only; loading starts the library's application and unloading
// ends it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/com/server.h"
#include "platform/win32/debug.h"

namespace {

std::size_t Count(const std::u16string& text, const std::u16string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::u16string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST(DovraneExports, OnlyTheFourEntryPointsAndTheApplicationsLife) {
    void* lib = dlopen(DOVRANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_EQ(Count(win32::DebugOutput(), u"Dovrane.DLL Initializing!\n"), 1u);
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "_ZN7dovrane21DovraneGetClassObjectERK5_GUIDS2_PPv"), nullptr);
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(lib, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
    constexpr CLSID kUnknown = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(kUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    constexpr CLSID kDovraneUI = {0x3FDE30A6, 0xC15C, 0x11D2, {0xAA, 0xF4, 0x00, 0xC0, 0x4F, 0xA3, 0x75, 0xFB}};
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(kDovraneUI, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    object->Release();
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(Count(win32::DebugOutput(), u"Dovrane.DLL Terminating!\n"), 0u);
    dlclose(lib);
    if (!dlopen(DOVRANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) {
        EXPECT_EQ(Count(win32::DebugOutput(), u"Dovrane.DLL Terminating!\n"), 1u);
    }
}

}  // namespace
