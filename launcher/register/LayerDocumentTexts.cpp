// The texts of the layer document rows: no registrar here, so that the
// program gathers them without the window libraries.
#include <vector>

#include "launcher/register/LayerDocument.h"
#include "launcher/server/Resources.h"
#include "platform/win32/error.h"
#include "platform/win32/module.h"

namespace launcher {

LayerDocumentTexts MakeLayerDocumentTexts(const std::u16string& program, const std::u16string& description) {
    const std::u16string quoted = u"\"" + program + u"\"";
    const std::u16string open = u"open(\"%1\")";
    return {description, quoted + u",1", quoted + u" /dde " + open, open};
}

std::optional<LayerDocumentTexts> ProgramLayerDocumentTexts(std::u16string* error) {
    RegisterProgramResources();
    std::vector<char16_t> path(4096);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) {
        if (error) *error = u"the program's own path: " + win32::ErrorText(GetLastError());
        return std::nullopt;
    }
    const char16_t* name = nullptr;
    const int units = LoadStringW(nullptr, kDocumentNameString, reinterpret_cast<LPWSTR>(&name), 0);
    const std::u16string description = units > 0 ? std::u16string(name, static_cast<std::size_t>(units)) : u"";
    return MakeLayerDocumentTexts(std::u16string(path.data(), n), description);
}

}  // namespace launcher
