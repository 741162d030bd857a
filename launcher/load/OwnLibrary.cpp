#include "launcher/load/OwnLibrary.h"

#include "platform/win32/on_demand.h"
#include "platform/win32/paths.h"

namespace launcher {

void* OwnLibraryEntry(const char* fileName, const char* buildPath, const char* entry) {
    // Every launcher binary links the base platform library: its folder is
    // the installed place of the launcher's own libraries.
    const auto anchor = static_cast<std::u16string (*)(const std::string&)>(&win32::FromHostPath);
    return win32::detail::LibraryEntry(fileName, reinterpret_cast<const void*>(anchor), buildPath, entry);
}

void LoaderFailure(const char* why) { win32::detail::LoaderFailure(why); }

}  // namespace launcher
