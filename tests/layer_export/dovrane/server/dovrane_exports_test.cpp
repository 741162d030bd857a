// The deliverable loaded as a host loads it: by path, through its four
// exports only; loading starts the library's application and unloading
// ends it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/com/server.h"
#include "platform/win32/debug.h"

namespace {

// The search resumes one character after each match, so overlapping matches count too. `line` must
// not be empty.
std::size_t Count(const std::u16string& text, const std::u16string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::u16string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// An outer object: answers IUnknown itself, counts on the test's stack.
struct Outer final : IUnknown {
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        // The inner object's own interfaces are not reachable through the outer one, so the test
        // has to ask `inner` for them.
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Never deletes: the object lives on the stack, and the count is there to be read by the test.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(DovraneExports, OnlyTheFourEntryPointsAndTheApplicationsLife) {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the lookups below go
    // through `lib`.
    void* lib = dlopen(DOVRANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_EQ(Count(win32::DebugOutput(), u"Dovrane.DLL Initializing!\n"), 1u);
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // A C++ function behind the entry points must stay hidden, so looking up its mangled name has
    // to give null.
    EXPECT_EQ(dlsym(lib, "_ZN7dovrane21DovraneGetClassObjectERK5_GUIDS2_PPv"), nullptr);
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(lib, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
    constexpr CLSID kUnknown = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Starts non-null so that the check below proves the failed call cleared it.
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
    // Both classes aggregate through the loaded library's class objects.
    constexpr CLSID kZvSubsetDivider = {0xD9736B10, 0xEBCD, 0x11D2, {0x8D, 0x07, 0x00, 0xC0, 0x4F, 0x5B, 0x87, 0xB2}};
    constexpr IID kILayerExport = {0x10F40C54, 0xC15A, 0x11D2, {0xAA, 0xF4, 0x00, 0xC0, 0x4F, 0xA3, 0x75, 0xFB}};
    constexpr IID kISubsetDivider = {0x7F49D3E0, 0xEBCD, 0x11D2, {0x8D, 0x07, 0x00, 0xC0, 0x4F, 0x5B, 0x87, 0xB2}};
    const std::pair<CLSID, IID> classes[] = {{kDovraneUI, kILayerExport}, {kZvSubsetDivider, kISubsetDivider}};
    for (const auto& [clsid, own] : classes) {
        Outer outer;
        ASSERT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        p = reinterpret_cast<void*>(1);
        // Under COM's aggregation rule an outer object may ask only for IUnknown at creation, so
        // asking for the class's own interface is refused.
        EXPECT_EQ(factory->CreateInstance(&outer, own, &p), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(p, nullptr);
        IUnknown* inner = nullptr;
        ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
        IUnknown* asked = nullptr;
        // The interface handed out delegates its count to the outer object, which goes from 1 to
        // 2, while `inner` keeps a count of its own.
        ASSERT_EQ(inner->QueryInterface(own, reinterpret_cast<void**>(&asked)), S_OK);
        EXPECT_EQ(outer.refs, 2u);  // counted on the outer object
        IUnknown* identity = nullptr;
        // Asked for IUnknown, the aggregated interface must answer with the outer object's
        // identity. This takes the outer count to 3, and the two releases below bring it back to
        // 1.
        ASSERT_EQ(asked->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
        identity->Release();
        asked->Release();
        EXPECT_EQ(outer.refs, 1u);
        // Zero shows that the test held the last reference to the inner object.
        EXPECT_EQ(inner->Release(), 0u);
        factory->Release();
    }
    // S_FALSE is expected even though the test has released its objects and factories by now.
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(Count(win32::DebugOutput(), u"Dovrane.DLL Terminating!\n"), 0u);
    dlclose(lib);
    // RTLD_NOLOAD loads nothing and gives null only if the library has really left the process. If
    // something still keeps it resident, its ending cannot be expected and the check is skipped.
    if (!dlopen(DOVRANE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) {
        EXPECT_EQ(Count(win32::DebugOutput(), u"Dovrane.DLL Terminating!\n"), 1u);
    }
}

}  // namespace
