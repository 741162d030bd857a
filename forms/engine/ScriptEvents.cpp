/*
 * Turns control events and dialog start-up into procedure names and runs them through ScriptHost.
 * The Boolean results answer whether the host should still be told, so whatever cannot be matched
 * to a procedure yields true.
 */
#include "forms/engine/ScriptEvents.h"

#include "platform/forms/control.h"

namespace forms {

std::u16string ScriptEventProcedure(const std::u16string& id, Event event) {
    const char16_t* name = nullptr;
    switch (event) {
        case Event::Click: name = u"_OnClick"; break;
        case Event::Change: name = u"_OnChange"; break;
        case Event::GotFocus: name = u"_OnGotFocus"; break;
        case Event::LostFocus: name = u"_OnLostFocus"; break;
        default: return {};
    }
    return id.empty() ? std::u16string() : id + name;
}

// doScriptEvent leaves `ret` alone when nothing ran and sets it to 0 on failure, so the initial 0
// is what lets those events through.
bool RaiseScriptEvent(ScriptHost& host, const std::u16string& procedure) {
    std::u16string value, argv;
    std::int32_t result = 0, ret = 0;
    host.doScriptEvent(procedure, value, argv, result, ret);
    return ret == 0;
}

bool RaiseControlEvent(ScriptHost& host, const EventArgs& args) {
    if (!args.control || !host.site.settings || !host.site.settings->gclsID || !args.control->Loaded()) return true;
    std::u16string id;
    if (!host.site.settings->gclsID->getIdOf(args.control->hWnd(), id)) return true;
    const std::u16string procedure = ScriptEventProcedure(id, args.event);
    return procedure.empty() || RaiseScriptEvent(host, procedure);
}

void RunStartupScript(ScriptHost& host, bool reloaded) {
    // The result is dropped: a start-up procedure cannot veto anything.
    RaiseScriptEvent(host, reloaded ? u"Ptq_Load" : u"Ptq_Initialize");
}

}  // namespace forms
