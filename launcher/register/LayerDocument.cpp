/*
 * Registers the ".lyr" document type by running one registrar script with the caller's texts
 * filled in. RegisterLayerDocument fetches the running program's texts and passes them to
 * WriteLayerDocumentRows, which can also be called directly with other texts. Both report through
 * an HRESULT.
 */
#include "launcher/register/LayerDocument.h"

#include "platform/atl/registrar.h"

namespace launcher {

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

HRESULT WriteLayerDocumentRows(const LayerDocumentTexts& texts, bool doRegister, std::u16string* error) {
    atl::CRegObject registrar;
    // Each name here pairs with a %NAME% mark in the script, so a mark added there needs its
    // replacement here before the script is run.
    registrar.AddReplacement(u"DESCRIPTION", texts.description);
    registrar.AddReplacement(u"ICON", texts.icon);
    registrar.AddReplacement(u"COMMAND", texts.command);
    registrar.AddReplacement(u"OPENCOMMAND", texts.openCommand);
    const std::u16string script = LayerDocumentScript();
    // One script serves both directions, so a key added to it is covered by registration and
    // removal alike.
    const HRESULT hr = doRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
    if (FAILED(hr) && error) *error = registrar.LastError();
    return hr;
}

HRESULT RegisterLayerDocument(bool doRegister, std::u16string* error) {
    const std::optional<LayerDocumentTexts> texts = ProgramLayerDocumentTexts(error);
    // Without texts the registrar is not touched, and *error keeps what ProgramLayerDocumentTexts
    // put there.
    return texts ? WriteLayerDocumentRows(*texts, doRegister, error) : E_FAIL;
}

}  // namespace launcher
