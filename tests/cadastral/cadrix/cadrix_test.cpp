// The deliverable loaded as a host loads it: by path, through its four
// exports only.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "cadastral/com/Interfaces.h"
#include "platform/com/server.h"

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT (*)();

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
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(packet->Clear(), S_OK);
    VARIANT_BOOL modified = VARIANT_TRUE;
    EXPECT_EQ(packet->GetModified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_FALSE);
    packet->Release();
    EXPECT_EQ(canUnload(), S_OK);
    dlclose(lib);
}

}  // namespace
