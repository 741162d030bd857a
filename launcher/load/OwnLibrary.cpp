#include "launcher/load/OwnLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/paths.h"

namespace launcher {

namespace {

// fileName in the folder of the base platform library, which every
// launcher binary links.
std::string BesideThePlatformLibrary(const char* fileName) {
    Dl_info self{};
    const auto anchor = static_cast<std::u16string (*)(const std::string&)>(&win32::FromHostPath);
    if (!dladdr(reinterpret_cast<void*>(anchor), &self) || !self.dli_fname) return {};
    const std::string library = self.dli_fname;
    const std::size_t slash = library.rfind('/');
    return slash == std::string::npos ? std::string() : library.substr(0, slash + 1) + fileName;
}

}  // namespace

void* OwnLibraryEntry(const char* fileName, const char* buildPath, const char* entry) {
    void* library = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    for (const std::string& path : {BesideThePlatformLibrary(fileName), std::string(buildPath)}) {
        if (library) break;
        if (!path.empty()) library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* found = library ? dlsym(library, entry) : nullptr;
    if (!found) {
        const char* why = dlerror();
        LoaderFailure(why ? why : fileName);
    }
    return found;
}

void LoaderFailure(const char* why) {
    std::fprintf(stderr, "error while loading shared libraries: %s\n", why);
    std::fflush(stderr);
    std::_Exit(127);
}

}  // namespace launcher
