// Loads the deliverable library as a caller outside the build would and
// checks that it exports its interface and nothing of its internals.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/extensions/dda/DDA.h"

#include <cstring>

namespace {

struct Library {
    void* handle = dlopen(QUILLON_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle) dlclose(handle);
    }
};

// Name of the object that defines the symbol found for name, or "" if none.
std::string DefiningObject(void* handle, const char* name) {
    void* sym = dlsym(handle, name);
    if (!sym) return "";
    Dl_info info{};
    if (!dladdr(sym, &info) || !info.dli_fname) return "?";
    return info.dli_fname;
}

TEST(QuillonExports, LoadsAndAnswersThroughItsExports) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    using VersionFn = const char* (*)();
    auto version = reinterpret_cast<VersionFn>(dlsym(lib.handle, "QuillonVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "0.1");
    // The extension factories are exported.
    for (const char* name : {"GetDDAGeocodeExtension", "GetDDARoutingExtension", "GetDDARoamviewExtension"}) {
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    }
    // The routing extension: a null out gives false, else one object with
    // one reference.
    auto routing = reinterpret_cast<bool (*)(dda::IDDAExtension**)>(dlsym(lib.handle, "GetDDARoutingExtension"));
    ASSERT_NE(routing, nullptr);
    EXPECT_FALSE(routing(nullptr));
    dda::IDDAExtension* r = nullptr;
    ASSERT_TRUE(routing(&r));
    EXPECT_EQ(std::u16string(r->GetName()), u"DDARoutingExtension");
    EXPECT_EQ(r->CreateTask(), nullptr);
    r->Release();

    // The geocoding extension: one object with one reference a call.
    using ExtensionFn = bool (*)(dda::IDDAExtension**);
    auto geocode = reinterpret_cast<ExtensionFn>(dlsym(lib.handle, "GetDDAGeocodeExtension"));
    ASSERT_NE(geocode, nullptr);
    EXPECT_FALSE(geocode(nullptr));
    dda::IDDAExtension* g = nullptr;
    ASSERT_TRUE(geocode(&g));
    EXPECT_EQ(std::u16string(g->GetName()), u"DDAGeocodeExtension");
    EXPECT_EQ(g->CreateTask(), nullptr);
    g->Release();

    // The Roamview extension is built: each call a new object with one
    // reference for the caller; a null out gives false.
    using RoamviewFn = bool (*)(dda::IDDAExtension**);
    auto roamview = reinterpret_cast<RoamviewFn>(dlsym(lib.handle, "GetDDARoamviewExtension"));
    ASSERT_NE(roamview, nullptr);
    EXPECT_FALSE(roamview(nullptr));
    dda::IDDAExtension* a = nullptr;
    dda::IDDAExtension* b = nullptr;
    ASSERT_TRUE(roamview(&a));
    ASSERT_TRUE(roamview(&b));
    EXPECT_NE(a, b);
    EXPECT_EQ(std::u16string(a->GetName()), u"DYX map converter extension");
    a->Release();
    b->Release();
}

TEST(QuillonExports, KeepsInternalsAndThePlatformOutOfItsInterface) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // The stand-in's functions come from the platform library, not Quillon.
    std::string where = DefiningObject(lib.handle, "CreateFileW");
    EXPECT_EQ(where.find("libQuillon"), std::string::npos) << where;
    // Engine internals (C++ names) are not exported at all.
    for (const char* internal : {"_ZN6decore9Exception5ThrowEPKDs", "_ZN13kvodb_utils12CTableDriverC1Ev"}) {
        EXPECT_EQ(dlsym(lib.handle, internal), nullptr) << internal;
    }
}

}  // namespace
