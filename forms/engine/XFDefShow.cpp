#include <memory>

#include "forms/engine/DefaultXml.h"
#include "forms/engine/DefinitionSwitch.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/DialogShow.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/engine/ListViewMode.h"
#include "forms/engine/Scrolling.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "forms/modules/QbDialog.h"
#include "forms/modules/Records.h"
#include "platform/ui/pump.h"
#include "platform/win32/handles.h"

namespace forms {
namespace {

bool SettingIsTrue(const clssGlobals_& g, const char16_t* name) {
    const std::u16string* value = g.colSP ? g.colSP->Find(name) : nullptr;
    return value != nullptr && IsTrueString(TrimBlanks(*value));
}

// The input without its X_DEF settings, as the form definition's text.
std::u16string InputAsFormDefinition(IXMLDOMDocument* input) {
    auto copy = dom::NewDocument();
    if (!copy || !dom::LoadText(copy, dom::XmlOf(input))) return {};
    std::vector<_com_ptr_t<IXMLDOMNode>> settings;
    dom::Select(copy, u"//X_DEF", settings);
    for (const auto& node : settings) {
        IXMLDOMNode* parent = nullptr;
        if (SUCCEEDED(node->get_parentNode(&parent)) && parent) {
            IXMLDOMNode* removed = nullptr;
            parent->removeChild(node.GetInterfacePtr(), &removed);
            if (removed) removed->Release();
            parent->Release();
        }
    }
    return dom::XmlOf(copy);
}

// The spatial-reference mode: the host's spatial-reference dialog instead
// of a form, the setting's reference preselected. The choice, or nothing
// when cancelled or when it is no reference ("{" first).
std::u16string ChooseSpatialReference(const clssGlobals_& g, HWND owner) {
    clsQbDialog chooser;
    const std::u16string* preset = g.colSP ? g.colSP->Find(u"DEFAULTSPATIALREFERENCE") : nullptr;
    const std::u16string reference = preset ? std::u16string(TrimBlanks(*preset)) : std::u16string();
    if (!reference.empty()) {
        chooser.LoadSRS(true);
        chooser.SRSString(reference);
    }
    chooser.filter(kQbFilterSpatialReferences);
    chooser.Title(u"Select file");
    chooser.NewSRSDialog(true);
    if (!chooser.DoModalRun(owner) || chooser.Selection().empty() || chooser.Selection().front() == u'{') return {};
    return chooser.Selection();
}

}  // namespace

// The documents a dialog needs, settled before it is built.
void XFDef::PrepareShow() {
    clssGlobals_& g = Globals();
    if (g.xad_) SetXADef(dom::XmlOf(g.xad_));
    if (!g.xml) {
        const std::u16string text = forms::CreateDefaultXml(g);
        if (!text.empty()) SetInputXml(text);
    }
    if (!xfd_ && g.xml) SetXFDef(InputAsFormDefinition(g.xml));
}

bool XFDef::show() {
    BeginOperation();
    clssGlobals_& g = Globals();
    if (SettingIsTrue(g, u"SPATIALREFERENCEDIALOG")) {
        szOutputXml_ = ChooseSpatialReference(g, win32::HandleFromValue<HWND>(static_cast<std::uint32_t>(hParent_)));
        return false;
    }
    // Refused before anything is touched: the live dialog keeps its
    // documents.
    if (RefuseSecondShow(g)) return false;
    if (dialogCalls_ == 0) retired_.reset();
    PrepareShow();
    if (!g.xml) {
        if (g.gnStatusCode == 0) {
            g.gnStatusCode = kStatusLoadFailed;
            g.gszStatusString = u"There is no input document to show.";
        }
        return false;
    }
    BeginOperation();
    ResetControlCounters(g);
    g.colNodes_ = std::make_shared<InstanceCollection>();
    g.colGrps_xml = std::make_shared<clsGrpNames>();
    InstanceBuilder input(g, xfd_);
    if (!input.BuildInputInstances(szXMLXPath_ == u"/" ? u"/*" : szXMLXPath_)) return false;

    const bool embedded = g.mb_Parent;
    if (embedded) SetModeless(true);
    DialogOptions options;
    options.embedded = embedded;
    options.saveOnOK = bSaveOnOK_;
    options.caption = szCaption_;
    options.outputXml = szOutputXml_;
    options.inputFile = inputFile_;
    options.width = nWidth_;
    options.height = nHeight_;
    options.definition = &colInstances;
    options.parent = embedded ? win32::HandleFromValue<HWND>(static_cast<std::uint32_t>(hParent_)) : nullptr;
    options.left = nLeft_;
    options.top = nTop_;
    options.visible = bVisible_;
    options.disabled = bDisabled_;
    options.minimizeBox = !embedded && SettingIsTrue(g, u"MINIMIZEBOX");
    options.listView = ListViewShown();
    if (ReloadDialog()) {
        options.rebuild = true;
        options.keptLeft = nFrameLeft;
        options.keptTop = nFrameTop;
        options.reselectTab = nLastTabIndex;
        options.reselectCaption = szLastTabCaption;
        SetReloadDialog(false);
    }
    options.listOrTree = [this](xmlWin& content, std::int32_t& right, bool& noControls) {
        return LayoutListOrTree(*this, content, right, noControls);
    };
    const bool modal = !bModeless_;
    AttachDialog(std::make_unique<FormDialog>(g, std::move(options)));
    FormDialog& dialog = *dialog_;
    BindListView(*this, dialog);
    // The host's handlers run inside the dialog's own calls. A frame closed
    // for a switch of definitions is no end: the dialog is built again
    // from the new ones, a modal one once its run is over.
    bool switching = false;
    dialog.host.EndDialog = [this, modal, &switching](std::int16_t result) {
        ++dialogCalls_;
        if (!ReloadDialog()) {
            if (dialogEvents.EndDialog) dialogEvents.EndDialog(result);
        } else if (modal) {
            RememberFramePlace();
            switching = true;
        } else {
            RememberFramePlace();
            DisposeDialog();
            SwitchDefinitions();
        }
        --dialogCalls_;
    };
    // The shown page scrolls in lines when it is taller than the room.
    dialog.scrollRange = [this, &dialog](std::int16_t page, ScrollRange& range) {
        anTabTop = dialog.TabTops();
        nClientHeight = dialog.ClientHeight();
        return TabScrollRange(*this, page, 0, range);
    };
    dialog.scrolled = [this](std::int16_t value) { ScrollContent(*this, value); };
    BindIfSwitch(
        *this, dialog.Content(),
        [&dialog] { PostMessageW(win32::HandleFromValue<HWND>(dialog.Frame().hWnd()), WM_CLOSE, 0, 0); },
        [&dialog](SwitchWindow& window) {
            DialogTabs& tabs = dialog.Tabs();
            if (!tabs.Window()) return;
            window.tabCount = static_cast<std::int16_t>(tabs.Count());
            window.selectedTab = static_cast<std::int16_t>(tabs.Current());
            window.selectedCaption = tabs.Caption(tabs.Current());
        });
    dialog.host.Apply = [this] {
        ++dialogCalls_;
        if (dialogEvents.Apply) dialogEvents.Apply();
        --dialogCalls_;
    };
    // The definition's scripts, unless the host runs them itself.
    BindScripts(dialog.host, dialog.Content());
    dialog.host.doScript = [this, scripts = std::move(dialog.host.doScript)](
                               std::u16string& proc, std::u16string& value, std::u16string& args, std::int32_t& status,
                               std::int32_t& result) {
        ++dialogCalls_;
        if (dialogEvents.doScript)
            dialogEvents.doScript(proc, value, args, status, result);
        else
            scripts(proc, value, args, status, result);
        --dialogCalls_;
    };
    ++dialogCalls_;
    bool shown = dialog.Show(xfd_.GetInterfacePtr(), modal);
    --dialogCalls_;
    lastShowBuilt_ = dialog.Ended() || g.gxfdVisible;
    if (!g.sz_hdr_cmd_ok_caption.empty()) szOKButtonCaption_ = g.sz_hdr_cmd_ok_caption;
    bReloadPending = false;
    // A modal dialog is over; a failed build leaves nothing up.
    if (modal || !g.gxfdVisible) DisposeDialog();
    if (switching) shown = SwitchDefinitions();
    if (dialogCalls_ == 0) retired_.reset();
    return shown;
}

void XFDef::RememberFramePlace() {
    nFrameLeft = nFrameTop = -1;
    if (!dialog_) return;
    RECT r{};
    if (GetWindowRect(win32::HandleFromValue<HWND>(dialog_->Frame().hWnd()), &r)) {
        nFrameLeft = r.left;
        nFrameTop = r.top;
    } else {
        // The window is gone already: the place the wrapper kept.
        nFrameLeft = TwipsToPixels(dialog_->Frame().Left(), false);
        nFrameTop = TwipsToPixels(dialog_->Frame().Top(), true);
    }
}

bool XFDef::SwitchDefinitions() {
    bool shown = false;
    CompleteIfSwitch(*this, [&] {
        // The switch stays recorded for the build: its tab is chosen again.
        SetReloadDialog(true);
        shown = show();
        return lastShowBuilt_;
    });
    return shown;
}

}  // namespace forms
