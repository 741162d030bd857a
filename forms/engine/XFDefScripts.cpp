// XFDef: the settings interface, control lookup and script calls of a
// running dialog.
#include "forms/engine/ControlLookup.h"
#include "forms/engine/ScriptEvents.h"
#include "forms/engine/ScriptHost.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/engine/XFDef.h"

namespace forms {

ScriptSite XFDef::Site() {
    ScriptSite site;
    site.settings = &Globals();
    site.content = ContentWindow();
    return site;
}

bool XFDef::setProperty(const std::u16string& aName, const std::u16string& aVal) {
    return SetProperty(Globals(), ContentWindow(), aName, aVal);
}

std::u16string XFDef::getProperty(const std::u16string& aName) { return GetProperty(Globals(), aName); }

IDispatch* XFDef::GetControl(const std::u16string& szID) {
    const _com_ptr_t<SharedClass> ptq(new SharedClass(Site()), false);
    return ptq->GetControl(szID);
}

ScriptHost XFDef::Scripts() {
    ScriptHost host;
    host.site = Site();
    host.definition = xfd_;
    return host;
}

void XFDef::doScript(const std::u16string& head, const std::u16string& argv, std::int32_t& lResult,
                     std::int32_t& lReturn) {
    Scripts().doScript(head, argv, lResult, lReturn);
}

void XFDef::doScriptEvent(const std::u16string& proc, std::u16string& value, std::u16string& argv,
                          std::int32_t& lResult, std::int32_t& lReturn) {
    Scripts().doScriptEvent(proc, value, argv, lResult, lReturn);
}

void XFDef::RunStartupScript(bool reloaded) {
    ScriptHost host = Scripts();
    forms::RunStartupScript(host, reloaded);
}

}  // namespace forms
