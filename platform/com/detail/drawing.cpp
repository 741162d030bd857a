#include "platform/com/detail/drawing.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#if !defined(QUILLON_GDI_SONAME) || !defined(QUILLON_BUILD_GDI)
#error "QUILLON_GDI_SONAME and QUILLON_BUILD_GDI (the drawing library's name and its build-tree path) must be defined"
#endif

namespace com::detail {

namespace {

std::atomic<bool> g_loaded{false};

std::string BesideThisLibrary() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&DrawingLoaded), &self) || !self.dli_fname) return {};
    const std::string library = self.dli_fname;
    const std::size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string() : library.substr(0, slash + 1) + QUILLON_GDI_SONAME;
}

// Opened from this library and never closed: the loader finalises it after
// this library at exit.
const gdi::Calls& Load() noexcept {
    void* library = dlopen(QUILLON_GDI_SONAME, RTLD_NOW | RTLD_NOLOAD);
    for (const std::string& path : {BesideThisLibrary(), std::string(QUILLON_BUILD_GDI)}) {
        if (library) break;
        if (!path.empty()) library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* entry = library ? dlsym(library, "quillon_gdi_calls") : nullptr;
    const gdi::Calls* calls = entry ? reinterpret_cast<decltype(&quillon_gdi_calls)>(entry)() : nullptr;
    if (!calls) {
        const char* why = dlerror();
        std::fprintf(stderr, "error while loading shared libraries: %s\n", why ? why : QUILLON_GDI_SONAME);
        std::fflush(stderr);
        std::_Exit(127);
    }
    g_loaded.store(true, std::memory_order_release);
    return *calls;
}

}  // namespace

const gdi::Calls& Drawing() {
    static const gdi::Calls& calls = Load();
    return calls;
}

bool DrawingLoaded() noexcept { return g_loaded.load(std::memory_order_acquire); }

}  // namespace com::detail
