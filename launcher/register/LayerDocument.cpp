#include "launcher/register/LayerDocument.h"

#include <vector>

#include "platform/atl/registrar.h"
#include "platform/win32/error.h"
#include "platform/win32/module.h"

bool RegisterStartwellResources(HMODULE module);

namespace launcher {

void RegisterProgramResources() {
    static const bool done = RegisterStartwellResources(GetModuleHandleW(nullptr));
    (void)done;
}

std::u16string LayerDocumentScript() {
    // The texts go in as replacements after the script is read, so a path
    // with quotes or braces cannot change which keys are written.
    return u"HKCR\n"
           u"{\n"
           u"    '.lyr' = s 'Layer.Document'\n"
           u"    'Layer.Document' = s '%DESCRIPTION%'\n"
           u"    {\n"
           u"        val BrowserFlags = d 8\n"
           u"        val EditFlags = d 0\n"
           u"        DefaultIcon = s '%ICON%'\n"
           u"        shell\n"
           u"        {\n"
           u"            open\n"
           u"            {\n"
           u"                command = s '%COMMAND%'\n"
           u"                ddeexec = s '%OPENCOMMAND%'\n"
           u"                {\n"
           u"                    Application = s 'Startwell'\n"
           u"                    Topic = s 'system'\n"
           u"                }\n"
           u"            }\n"
           u"        }\n"
           u"    }\n"
           u"}\n";
}

LayerDocumentTexts MakeLayerDocumentTexts(const std::u16string& program, const std::u16string& description) {
    const std::u16string quoted = u"\"" + program + u"\"";
    const std::u16string open = u"open(\"%1\")";
    return {description, quoted + u",1", quoted + u" /dde " + open, open};
}

HRESULT RegisterLayerDocument(bool doRegister, std::u16string* error) {
    RegisterProgramResources();
    std::vector<char16_t> path(4096);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) {
        if (error) *error = u"the program's own path: " + win32::ErrorText(GetLastError());
        return E_FAIL;
    }
    const char16_t* name = nullptr;
    const int units = LoadStringW(nullptr, kDocumentNameString, reinterpret_cast<LPWSTR>(&name), 0);
    const std::u16string description = units > 0 ? std::u16string(name, static_cast<std::size_t>(units)) : u"";
    const LayerDocumentTexts texts = MakeLayerDocumentTexts(std::u16string(path.data(), n), description);

    atl::CRegObject registrar;
    registrar.AddReplacement(u"DESCRIPTION", texts.description);
    registrar.AddReplacement(u"ICON", texts.icon);
    registrar.AddReplacement(u"COMMAND", texts.command);
    registrar.AddReplacement(u"OPENCOMMAND", texts.openCommand);
    const std::u16string script = LayerDocumentScript();
    const HRESULT hr = doRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
    if (FAILED(hr) && error) *error = registrar.LastError();
    return hr;
}

}  // namespace launcher
