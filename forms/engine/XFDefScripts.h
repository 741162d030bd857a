// The scripts of a shown dialog: the one entry a dialog calls for its
// start-up, command and control procedures, the content window's events
// bound to it and to the host's Notify, and the registration of the
// dialog's generated controls by id.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/engine/HostNotifications.h"
#include "forms/engine/ScriptHost.h"
#include "forms/model/Settings.h"

namespace forms {

class xmlWin;

// procedure, value, arguments, status (100 once the procedure ran), result
// (non-zero vetoes the event that asked).
using ScriptEntry = std::function<void(std::u16string& proc, std::u16string& value, std::u16string& args,
                                       std::int32_t& status, std::int32_t& result)>;
using NotifyHook = std::function<void(Control* sender, EventInfo& e)>;

// A procedure without arguments through the entry (nothing when unset).
void RunScriptEntry(const ScriptEntry& entry, const std::u16string& procedure);

// The content window's command and control events run *entry (a command
// or event goes on when it is unset); the control events it lets through
// reach *notify with the window's control as sender. Both are read when an
// event comes, so they may be set later, and must outlive the window.
void BindContentEvents(xmlWin& content, const ScriptEntry* entry, const NotifyHook* notify);

// The script host of a dialog over the form definition: "ptq" reaches the
// window's controls, and a list's ListIndex set by a script replays the
// list's click in the window (UpdateWithEvent).
ScriptHost ContentScripts(clssGlobals_& settings, _com_ptr_t<IXMLDOMDocument> definition, xmlWin& content);

// The entry over ContentScripts: each call a new host (new "ptq", new
// script control). The settings, definition and window must outlive it.
ScriptEntry DefinitionScripts(clssGlobals_& settings, _com_ptr_t<IXMLDOMDocument> definition, xmlWin& content);

// The id the definition gives an element (its "_ID_" keyword); empty when
// it gives none or there is no definition.
std::u16string ControlIdOf(const InstanceCollection* definition, const clssGlobals_& settings,
                           const std::u16string& elementName);

// Registers a generated control under the id (kind: kIdTextBox,
// kIdCheckBox, ...; cmdWnd: its picker button or picture). False, nothing
// changed, for an empty id or one registered already (the first control
// keeps it).
bool RegisterControl(clssGlobals_& settings, const std::u16string& id, const std::u16string& parents, Control& control,
                     std::int32_t ctrlType, std::int16_t valueType, WindowHandle cmdWnd = 0);

// A script command button under its command id: kind 11, value type 13,
// no parent path.
bool RegisterCommandButton(clssGlobals_& settings, const std::u16string& id, Control& button);

}  // namespace forms
