// XFDef: the settings interface, control lookup and script calls of a
// running dialog; the scripts of a dialog the engine builds.
#include "forms/engine/XFDefScripts.h"

#include "forms/engine/ControlLookup.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Lookups.h"
#include "forms/engine/ScriptEvents.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Tags.h"
#include "forms/controls/ListView.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/control.h"

namespace forms {

void RunScriptEntry(const ScriptEntry& entry, const std::u16string& procedure) {
    if (!entry) return;
    std::u16string proc = procedure, value, args;
    std::int32_t status = 0, result = 0;
    entry(proc, value, args, status, result);
}

namespace {

// A list-view click reaches the host as "Click" or "DblClick"; a double
// click that opens a folder (or goes up) shows the lists the settings hold
// now, from the form definition's header (none: nothing is rebuilt).
void ListViewEvent(xmlWin& content, const NotifyHook& notify, const char16_t* name, bool isDouble,
                   std::int16_t keyCode, std::int16_t& selected, IXMLDOMDocument* definition,
                   const clssGlobals_& settings) {
    if (!notify || !content.HasListView()) return;
    ListView& lv = content.mlv();
    const ListViewItem item{lv.Attributes(false, isDouble), lv.Path(), lv.Selected(), lv.SelectedIndex()};
    HostEvents events;
    events.Notify = notify;
    NotifyListViewEvent(&item, name, keyCode, events, selected, definition, settings,
                        [&lv, definition] { lv.Init(dom::XmlOf(definition), u""); });
}

}  // namespace

void BindContentEvents(xmlWin& content, const ScriptEntry* entry, const NotifyHook* notify) {
    content.events.doScriptEvent = [entry](std::u16string& proc, std::u16string& value, std::u16string& args,
                                           std::int32_t& status, std::int32_t& result) {
        if (entry && *entry) (*entry)(proc, value, args, status, result);
    };
    content.events.SetEvent = [&content, notify](const std::u16string& id, const std::u16string& name,
                                                 const std::u16string& args, const std::u16string& value,
                                                 WindowHandle hWnd) {
        if (!notify || !*notify) return;
        HostEvents events;
        events.Notify = *notify;
        NotifyControlEvent(content.Window(), events, id, name, args, value, hWnd);
    };
    // The list view's clicks reach the host as "Click" and "DblClick".
    auto listViewEvent = [&content, notify](const char16_t* name, bool isDouble, std::int16_t keyCode) {
        if (!notify) return;
        std::int16_t selected = -1;
        const clssGlobals_ none;
        ListViewEvent(content, *notify, name, isDouble, keyCode, selected, nullptr, none);
    };
    content.events.lvClick = [listViewEvent](const std::u16string&, std::int16_t keyCode) {
        listViewEvent(u"Click", false, keyCode);
    };
    content.events.lvDblClick = [listViewEvent](const std::u16string&, std::int16_t keyCode) {
        listViewEvent(u"DblClick", true, keyCode);
    };
}

ScriptHost ContentScripts(clssGlobals_& settings, _com_ptr_t<IXMLDOMDocument> definition, xmlWin& content) {
    ScriptHost host;
    host.site.settings = &settings;
    host.site.content = &content;
    host.site.updateWithEvent = [&content](const clsIDInfo& info) { content.UpdateWithEvent(info); };
    host.definition = std::move(definition);
    return host;
}

ScriptEntry DefinitionScripts(clssGlobals_& settings, _com_ptr_t<IXMLDOMDocument> definition, xmlWin& content) {
    return [&settings, definition, &content](std::u16string& proc, std::u16string& value, std::u16string& args,
                                             std::int32_t& status, std::int32_t& result) {
        ContentScripts(settings, definition, content).doScriptEvent(proc, value, args, status, result);
    };
}

std::u16string ControlIdOf(const InstanceCollection* definition, const clssGlobals_& settings,
                           const std::u16string& elementName) {
    std::u16string id;
    if (definition)
        FindInstanceValue(*definition, settings.colGrps_xad.get(), elementName + u"_ID_", id, u"", u"", false);
    return id;
}

bool RegisterControl(clssGlobals_& settings, const std::u16string& id, const std::u16string& parents, Control& control,
                     std::int32_t ctrlType, std::int16_t valueType, WindowHandle cmdWnd) {
    if (id.empty()) return false;
    if (!settings.gclsID) settings.gclsID = std::make_shared<clsID>();
    auto info = std::make_shared<clsIDInfo>();
    info->szXPath = parents;
    info->hCtrlWnd = control.hWnd();
    info->hCmdWnd = cmdWnd;
    info->ctrlType_ = ctrlType;
    info->nValType = valueType;
    info->ctrl_ = control.weak_from_this();
    return settings.gclsID->AddID(id, std::move(info));
}

bool RegisterCommandButton(clssGlobals_& settings, const std::u16string& id, Control& button) {
    return RegisterControl(settings, id, u"", button, kIdCommand, kTypeCommand);
}

ScriptSite XFDef::Site() {
    ScriptSite site;
    site.settings = &Globals();
    site.content = ContentWindow();
    if (xmlWin* content = ContentWindow())
        site.updateWithEvent = [content](const clsIDInfo& info) { content->UpdateWithEvent(info); };
    return site;
}

void XFDef::BindScripts(DialogHostEvents& host, xmlWin& content) {
    // The definition is read at each call: a reload's new one is the one
    // its rebuilt dialog runs.
    host.doScript = [this, &content](std::u16string& proc, std::u16string& value, std::u16string& args,
                                     std::int32_t& status, std::int32_t& result) {
        ContentScripts(Globals(), xfd_, content).doScriptEvent(proc, value, args, status, result);
    };
    host.Notify = [this](Control* sender, EventInfo& e) {
        if (hostEvents.Notify) hostEvents.Notify(sender, e);
    };
    host.SetClientCtrlFocus = [this](std::int16_t nMode) {
        if (hostEvents.SetClientCtrlFocus) hostEvents.SetClientCtrlFocus(nMode);
    };
    // The list view's events are the list-view mode's (BindListView).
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
