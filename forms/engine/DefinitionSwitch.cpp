/*
 * Replaces the definitions of a running dialog in two stages. ApplyIfInclude checks the chosen
 * files, records the choice in the engine, collects the entered values and asks the frame to
 * close; CompleteIfSwitch then loads the recorded files and builds the new dialog, or puts the
 * former state back. Between the two, the engine's pending input carries the entered values while
 * the settings hold a copy taken before them. BindIfSwitch connects the first stage to the combo
 * box clicks of the content window.
 */
#include "forms/engine/DefinitionSwitch.h"

#include "forms/engine/Definitions.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Includes.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"

namespace forms {
namespace {

bool Parsed(IXMLDOMDocument* document) {
    std::vector<_com_ptr_t<IXMLDOMNode>> roots;
    return document && dom::Select(document, u"/*", roots) && !roots.empty();
}

// A relative include names a file of the definition root.
std::u16string InRoot(const XFDef& x, const std::u16string& path) {
    if (path.empty() || IsAbsolute(path) || x.Places().root.empty()) return path;
    return x.Places().root + u"\\" + path;
}

// The file must exist and also lie in one of the definition places; an include cannot lead out of
// them.
bool Usable(const XFDef& x, const std::u16string& path) {
    return !path.empty() && FileExists(path) && x.Places().Allows(path);
}

_com_ptr_t<IXMLDOMDocument> CopyOf(IXMLDOMDocument* document) {
    _com_ptr_t<IXMLDOMDocument> copy = dom::NewDocument();
    if (!copy || !dom::LoadText(copy, dom::XmlOf(document))) return nullptr;
    return copy;
}

}  // namespace

bool ApplyIfInclude(XFDef& x, const IfInclude& include, const std::u16string& ifId, std::int16_t ifIndex,
                    SwitchWindow& window) {
    clssGlobals_& g = x.Globals();
    if (!Parsed(g.xml) && !FileExists(x.InputFile())) return false;
    const std::u16string xadPath = InRoot(x, include.xadPath), xfdPath = InRoot(x, include.xfdPath);
    if (!Usable(x, xadPath) || !Usable(x, xfdPath)) {
        std::u16string title;
        ShowMessage(kIfFilesMissing + ifId + u"'>", 64, g, title);
        return false;
    }
    // The held input stays as it is until the new dialog stands: the
    // values are written into the bound document, which becomes the
    // pending one, and a copy taken before takes its place.
    _com_ptr_t<IXMLDOMDocument> before = Parsed(g.xml) ? CopyOf(g.xml) : nullptr;
    x.SetReloadDialog(true);
    x.szIfXadPath = xadPath;
    x.szIfXfdPath = xfdPath;
    x.szIfXfdXPath = include.xfdXPath;
    x.szLastIfId = ifId;
    x.nLastIfIndex = ifIndex;
    if (window.tabCount > 0) {
        x.nLastTabIndex = window.selectedTab;
        x.szLastTabCaption = window.selectedCaption;
    }
    // The modified state is noted before it is cleared, and both happen before the values are
    // written. CompleteIfSwitch sets it again from this note, whether the switch succeeds or
    // fails.
    x.bIfModified = g.g_bIsDirty;
    x.bIfAllowPopups = g.gbAllowUI;
    g.g_bIsDirty = false;
    if (window.writeValues) window.writeValues();
    // Without a parsed input there is no copy to swap in: the written values then stay in the
    // settings' document and no pending input is set.
    if (before) {
        x.ifPendingInput = g.xml;
        g.xml = before;
    }
    if (window.close) window.close();
    return true;
}

bool CompleteIfSwitch(XFDef& x, const std::function<bool()>& build) {
    clssGlobals_& g = x.Globals();
    x.SetReloadDialog(false);
    _com_ptr_t<IXMLDOMDocument> held = g.xml, heldXad = g.xad_;
    const std::u16string heldXPath = g.sz_hdr_xfd_xPath;
    _com_ptr_t<IXMLDOMDocument> heldXfd = x.FormDefinition();
    // The form definition is remembered as text, because it is put back by loading it again,
    // unlike the input and the attribute definition, whose documents are simply set back.
    const std::u16string heldXfdText = heldXfd ? dom::XmlOf(heldXfd) : std::u16string();
    _com_ptr_t<IXMLDOMDocument> pending = x.ifPendingInput;
    x.ifPendingInput = nullptr;
    // The attribute definition is loaded first, and a failure there skips the form definition and
    // the build.
    bool ok = x.LoadDefinition(x.szIfXadPath, kLoadAttributeDefinition) &&
              x.LoadDefinition(x.szIfXfdPath, kLoadFormDefinition);
    // The entered values win over an input found next to the new files.
    if (pending) g.xml = pending;
    if (ok && !x.szIfXfdXPath.empty()) g.sz_hdr_xfd_xPath = x.szIfXfdXPath;
    if (ok && build) ok = build();
    if (ok) {
        g.g_bIsDirty = x.bIfModified;
        return true;
    }
    // Status and text are saved before the restore, since loading the former form definition below
    // may overwrite them. A failure that left status 0 is reported as kStatusLoadFailed.
    const std::int32_t status = g.gnStatusCode;
    const std::u16string text = g.gszStatusString;
    g.xml = held;
    g.xad_ = heldXad;
    g.sz_hdr_xfd_xPath = heldXPath;
    if (!heldXfdText.empty()) x.LoadDefinition(heldXfdText, kLoadFormDefinition);
    g.g_bIsDirty = x.bIfModified;
    g.gnStatusCode = status ? status : kStatusLoadFailed;
    g.gszStatusString = text;
    return false;
}

void BindIfSwitch(XFDef& x, xmlWin& content, std::function<void()> close, std::function<void(SwitchWindow&)> tabs) {
    // The handler refers to the engine and the content window, so both must outlive it. Each click
    // gets a fresh SwitchWindow; without a tabs function its tab count stays 0 and no tab is
    // recorded.
    content.events.CmbClick = [&x, &content, close = std::move(close), tabs = std::move(tabs)](
                                  WindowHandle combo, const std::u16string& tag, const std::u16string& text,
                                  std::int16_t& reply) {
        SwitchWindow window;
        if (tabs) tabs(window);
        window.writeValues = [&content] { content.setUpdates(); };
        window.close = close;
        IfComboClick(x, combo, tag, text, reply, window);
    };
}

}  // namespace forms
