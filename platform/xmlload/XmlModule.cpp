#include "platform/xmlload/XmlModule.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifndef QUILLON_XML_MODULE
#error "QUILLON_XML_MODULE: the file name the loader finds the XML module by, is not defined"
#endif

namespace platformxml {

namespace {

std::atomic<bool> g_loaded{false};

// Opened from this library, so that the loader finds the module by this
// library's run path and finalises it after this library at exit.
const XmlModule& Load() noexcept {
    void* library = dlopen(QUILLON_XML_MODULE, RTLD_NOW | RTLD_LOCAL);
    void* entry = library ? dlsym(library, "quillon_xml_module") : nullptr;
    const XmlModule* module = entry ? reinterpret_cast<decltype(&quillon_xml_module)>(entry)() : nullptr;
    if (!module) {
        const char* why = dlerror();
        std::fprintf(stderr, "error while loading shared libraries: %s\n", why ? why : QUILLON_XML_MODULE);
        std::fflush(stderr);
        std::_Exit(127);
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
