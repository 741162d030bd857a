#include "platform/xmlload/XmlModule.h"

#include <atomic>

#include "platform/win32/on_demand.h"

#ifndef QUILLON_XML_MODULE
#error "QUILLON_XML_MODULE: the file name the loader finds the XML module by, is not defined"
#endif

namespace platformxml {

namespace {

std::atomic<bool> g_loaded{false};

// Opened from this library, so that the loader finalises the module after
// this library at exit: the copy beside this library (in the build tree and
// the installed one alike), else the one the loader's search finds.
const XmlModule& Load() noexcept {
    const auto entry = reinterpret_cast<decltype(&quillon_xml_module)>(win32::detail::LibraryEntry(
        QUILLON_XML_MODULE, reinterpret_cast<const void*>(&ModuleLoaded), QUILLON_XML_MODULE, "quillon_xml_module"));
    const XmlModule* module = entry();
    if (!module) win32::detail::LoaderFailure(QUILLON_XML_MODULE);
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
