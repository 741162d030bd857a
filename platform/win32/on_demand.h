// Outside libraries bound on first use. GDAL, GEOS and PROJ bring large
// dependency trees, and so do the image and font libraries of the drawing
// library; their callers reach them through pointers that are bound the
// first time each call is made, so that a process that never reads
// geodata or draws does not map those trees at start.
//
// A source includes a library's list (platform/host/gdal_on_demand.h, the
// stand-in's own detail/geos_on_demand.h and detail/proj_on_demand.h, the
// drawing library's detail/outside_on_demand.h) after every header of that
// library it uses; from there on each function of the list names a call
// through its bound pointer.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace win32::detail {

// Ends the process as the loader does at start for a library it cannot
// use (status 127), `why` on standard error: no caller can go on without it.
[[noreturn]] inline void LoaderFailure(const char* why) noexcept {
    std::fprintf(stderr, "error while loading shared libraries: %s\n", why);
    std::fflush(stderr);
    std::_Exit(127);
}

// `name` of the library `soname`, loaded on the first call; a library or
// function that cannot be found is a LoaderFailure. Hidden, so that the
// loader counts the library as a dependency of the calling library itself
// and finalises it after that one at exit.
[[gnu::visibility("hidden")]] inline void* OnDemandSymbol(const char* soname, const char* name) noexcept {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    void* symbol = library ? dlsym(library, name) : nullptr;
    if (!symbol) {
        const char* why = dlerror();
        LoaderFailure(why ? why : name);
    }
    return symbol;
}

// The entry `entry` of one of the system's own libraries, `fileName`: the
// copy the process already has, else the one in the folder of the library
// that holds `anchor` (the installed layout), else `buildPath` (the build
// tree's). Never closed; a library that cannot be opened or lacks the entry
// is a LoaderFailure. Hidden, as OnDemandSymbol.
[[gnu::visibility("hidden")]] inline void* LibraryEntry(const char* fileName, const void* anchor, const char* buildPath,
                                                        const char* entry) noexcept {
    void* library = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        Dl_info holder{};
        if (dladdr(anchor, &holder) && holder.dli_fname) {
            const std::string beside = holder.dli_fname;
            const std::size_t slash = beside.rfind('/');
            if (slash != std::string::npos)
                library = dlopen((beside.substr(0, slash + 1) + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    if (!library && buildPath && *buildPath) library = dlopen(buildPath, RTLD_NOW | RTLD_LOCAL);
    void* found = library ? dlsym(library, entry) : nullptr;
    if (!found) {
        const char* why = dlerror();
        LoaderFailure(why ? why : fileName);
    }
    return found;
}

}  // namespace win32::detail

// The function `name` of `soname` as a `pointer` (a pointer-to-function
// type), bound once per call site; for a name the library's C++ header also
// overloads.
#define QUILLON_ON_DEMAND_AS(soname, name, pointer)                                                  \
    (*[]() noexcept {                                                                                \
        static auto* const bound = reinterpret_cast<pointer>(::win32::detail::OnDemandSymbol(soname, #name)); \
        return bound;                                                                                \
    }())

// The function `name` of `soname`, bound once per call site.
#define QUILLON_ON_DEMAND(soname, name) QUILLON_ON_DEMAND_AS(soname, name, decltype(&::name))
