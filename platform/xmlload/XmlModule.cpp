#include "platform/xmlload/XmlModule.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "platform/win32/on_demand.h"

#ifndef QUILLON_XML_MODULE
#error "QUILLON_XML_MODULE: the file name the loader finds the XML module by, is not defined"
#endif

namespace platformxml {

namespace {

std::atomic<bool> g_loaded{false};

// The module's path: beside this library (in the build tree and the
// installed one alike), else its bare name for the loader's search.
std::string ModulePath() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&ModuleLoaded), &self) || !self.dli_fname) return QUILLON_XML_MODULE;
    const std::string library = self.dli_fname;
    const std::size_t slash = library.rfind('/');
    return slash == std::string::npos ? QUILLON_XML_MODULE : library.substr(0, slash + 1) + QUILLON_XML_MODULE;
}

// Opened from this library, so that the loader finalises the module after
// this library at exit.
const XmlModule& Load() noexcept {
    const std::string path = ModulePath();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = library ? dlsym(library, "quillon_xml_module") : nullptr;
    const XmlModule* module = entry ? reinterpret_cast<decltype(&quillon_xml_module)>(entry)() : nullptr;
    if (!module) {
        const char* why = dlerror();
        win32::detail::LoaderFailure(why ? why : path.c_str());
    }
    g_loaded.store(true, std::memory_order_release);
    return *module;
}

}  // namespace

const XmlModule& Module() {
    static const XmlModule& module = Load();
    return module;
}

bool ModuleLoaded() noexcept { return g_loaded.load(std::memory_order_acquire); }

}  // namespace platformxml
