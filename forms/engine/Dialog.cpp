/*
 * Builds a dialog from a form definition and the records in the settings, shows it and reports its
 * end to the host. The constructor wires the button frame and the content window together; Show
 * then has Build read the header, place the controls down a running cursor and size the frame from
 * the space they took. With tabs, the pages share one area and the same starting top, and a set of
 * controls per page decides what is visible. Later size changes go through ResizeDialog, which
 * recomputes the stored geometry that PlaceFrameParts applies.
 */
#include "forms/engine/Dialog.h"

#include <algorithm>
#include <cmath>

#include "forms/engine/ComboLists.h"
#include "forms/engine/CommandButtons.h"
#include "forms/engine/ComputedDefaults.h"
#include "forms/engine/DefinitionSettings.h"
#include "forms/engine/Context.h"
#include "forms/engine/DialogShow.h"
#include "forms/engine/DialogTabs.h"
#include "forms/engine/Dom.h"
#include "forms/engine/ElementFrames.h"
#include "forms/engine/ElementLabels.h"
#include "forms/engine/Instances.h"
#include "forms/engine/ListForms.h"
#include "forms/engine/Lookups.h"
#include "forms/engine/RecentCache.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/model/CmdBar.h"
#include "forms/model/LabelWidths.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/modules/ValueStore.h"
#include "forms/modules/WriteEntries.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/metrics.h"
#include "platform/ui/pump.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace forms {
namespace {

// TABINDEX: the text's number, rounded.
void SetTabIndexOf(Control& control, const DisplayKeywords& display, const DisplayTexts& texts) {
    double n = 0;
    // Numbers outside the 16-bit range are ignored and leave the index the control already has.
    // Halves round away from zero, so "2.5" gives 3.
    if ((display.flags & kDisplayTabIndex) && LeadingNumber(texts.tabIndex, n) && std::fabs(n) < 32768)
        control.SetTabIndex(static_cast<std::int32_t>(std::lround(n)));
}

void Apply(Control& control, const Box& box) {
    control.SetLeft(static_cast<float>(box.left));
    control.SetTop(static_cast<float>(box.top));
    control.SetWidth(static_cast<float>(box.width));
    control.SetHeight(static_cast<float>(box.height));
}

// A button that has no entry in the command bar is treated as a script button.
std::int32_t CommandOf(clssGlobals_& settings, std::int16_t index) {
    std::shared_ptr<clsCmdInfo> cmd;
    if (!settings.gclsCmdBtn || !settings.gclsCmdBtn->GetCmdAtIndex(index, cmd) || !cmd) return kCmdScript;
    return CommandCode(cmd->szCmd);
}

}  // namespace

FormDialog::FormDialog(clssGlobals_& settings, DialogOptions options)
    : settings_(settings), options_(std::move(options)) {
    // The command bar and the page sets are created only when the settings bring none, so objects
    // a caller prepared stay in use. The handlers below capture this object, which therefore must
    // stay at its address while the two windows can raise events.
    settings_.mb_Parent = options_.embedded;
    if (!settings_.gclsCmdBtn) settings_.gclsCmdBtn = std::make_shared<clsCmdBar>();
    if (!settings_.colVisibleCtrls_)
        settings_.colVisibleCtrls_ = std::make_shared<std::vector<std::shared_ptr<clsVisibleCtrls>>>();
    frame_.setOCX(options_.embedded);
    frame_.Init();
    frame_.setSettings(&settings_);
    content_.setSettings(&settings_);
    content_.writeEntries = [](clssGlobals_& s) { WriteEntriesToXml(s); };
    frame_.events.DoCmdBtn = [this](std::int16_t& i) {
        // The command is recorded before the click is handed on, so it is already there for Show's
        // steps if the click ends the dialog.
        endCommand_ = CommandOf(settings_, i);
        content_.cmd_btn_Click(i);
    };
    frame_.events.EndPrompt = [this](std::int32_t& r) { content_.procEndPrompt(r); };
    frame_.events.SetCtrlFocus = [this](bool first) { content_.SetCtrlFocus(first); };
    // Off the content window's ends: the host's controls when embedded,
    // else the frame's buttons.
    content_.events.SetCtrlFocus = [this](bool flag) {
        HostEvents events;
        events.SetClientCtrlFocus = host.SetClientCtrlFocus;
        RequestFocusLeave(settings_, events, flag, [this](bool first) { frame_.SetCtrlFocus(first); });
    };
    // Both the window's close and the frame's end reach the host once.
    frame_.events.EndDialog = [this] {
        // The Loaded tests here and in DialogClosed let either window close the other without
        // asking one that is already gone.
        if (content_.Window().Loaded()) content_.extrnUnload();
        ending_.Finish();
    };
    content_.events.DialogClosed = [this] {
        if (frame_.form().Loaded()) frame_.frame().Close();
        ending_.Finish();
    };
    content_.events.saveUpdates = [this] { Save(u""); };
    content_.events.Apply = [this] {
        DialogResult();
        if (host.Apply) host.Apply();
    };
    BindContentEvents(content_, &host.doScript, &host.Notify);
    ending_.dialogResult = [this] { return DialogResult(); };
    ending_.endDialog = [this](std::int16_t r) {
        // The host is told last, after the visible flag is cleared and the recent lists are
        // written, so its handler finds both done.
        settings_.gxfdVisible = false;
        WriteRecentLists();
        if (host.EndDialog) host.EndDialog(r);
    };
}

// Takes the parts down in dependency order. The content window lets go of the tab strip and of the
// focus function that uses it before the strip is destroyed. The bold font goes last, because
// controls do not own a font given to them by WM_SETFONT and must not be left showing a deleted
// one.
FormDialog::~FormDialog() {
    settings_.g_bIsDirty = false;
    scroll_.Destroy();
    content_.SetTabStrip(nullptr);
    content_.tabFocus = nullptr;
    tabs_.Destroy();
    if (content_.Window().Loaded()) content_.extrnUnload();
    if (frame_.form().Loaded()) frame_.frame().Close();
    if (boldFont_) DeleteObject(boldFont_);
}

// Makes the bold font once, from the face of the first control that needs it, and shares it with
// the later ones. A control that reports no font of its own gets the face of the default GUI font.
void FormDialog::SetBoldFont(Control& control) {
    const HWND window = control.Window();
    if (!boldFont_) {
        LOGFONTW face{};
        const auto current = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        if (!current || !GetObjectW(current, sizeof face, &face)) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
        face.lfWeight = 700;  // bold
        boldFont_ = CreateFontIndirectW(&face);
    }
    if (boldFont_) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), TRUE);
}

// The answer is the outcome of the update. The file is written only after a successful update and
// when the options ask for it.
bool FormDialog::DialogResult() {
    const bool updated = content_.Update();
    if (updated && options_.saveOnOK) Save(u"");
    return updated;
}

void FormDialog::WriteRecentLists() {
    // Nothing to write: the user's folders are not even looked for.
    if (GetProperty(settings_, u"SRS").empty() && GetProperty(settings_, u"DIR_CACHE").empty()) return;
    // A path given in the options, or put there when a picker was made, is used before a new
    // lookup; when none can be found, nothing is written.
    std::u16string path = options_.cachePath;
    if (path.empty() && !GetCachePath(path)) return;
    WriteOutSRS(u"SRS", path, settings_);
    WriteOutSRS(u"DIR_CACHE", path, settings_);
}

// Refused only when the window is gone and the dialog has not finished. An embedded dialog still
// gets its values written into the input document, but no file is made and the result is false.
bool FormDialog::Save(const std::u16string& destination) {
    if (!content_.Window().Loaded() && !ending_.Finished()) return false;
    content_.setUpdates();
    if (options_.embedded) return false;
    return WriteXmlFile(settings_, settings_.xml.GetInterfacePtr(),
                        SaveDestination(destination, options_.outputXml, options_.inputFile));
}

// Runs a command as if its button had been pressed, through the same event, so the command is also
// recorded as the ending one. False when the bar has no such keyword.
bool FormDialog::Command(const std::u16string& keyword) {
    std::shared_ptr<clsCmdInfo> cmd;
    if (!settings_.gclsCmdBtn || !settings_.gclsCmdBtn->GetCmdAtKey(keyword, cmd) || !cmd) return false;
    std::int16_t index = cmd->nIndex;
    frame_.events.DoCmdBtn(index);
    return true;
}

// Hands the stages of showing to RunShow as functions. They refer to the locals of this call, so
// they are valid only until it returns. An embedded dialog is shown modeless even when modal is
// asked for.
bool FormDialog::Show(IXMLDOMDocument* definition, bool modal) {
    ShowSteps steps;
    steps.build = [&] { return Build(definition); };
    steps.fill = [&] {
        // The flag brackets the filling, so that values set by the program can be told from
        // changes made by the user.
        settings_.g_IsIntrnChange = true;
        ShowGroupEntry(content_.Window(), 1, false, u"", settings_, content_.Items(), options_.rebuild);
        settings_.g_IsIntrnChange = false;
    };
    steps.runScript = [&](const std::u16string& procedure) { RunScriptEntry(host.doScript, procedure); };
    steps.showFrame = [&](bool asModal) {
        // The content window becomes a child of the frame, above its
        // button row.
        HWND content = content_.Window().Window();
        // SetParent does not change the popup and child style bits, so they are set by hand first.
        // WS_EX_CONTROLPARENT lets the Tab key move into the controls inside the content window.
        LONG style = GetWindowLongW(content, GWL_STYLE);
        style = (style | WS_CHILD | WS_TABSTOP) & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        SetWindowLongW(content, GWL_STYLE, style);
        SetWindowLongW(content, GWL_EXSTYLE, GetWindowLongW(content, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        const HWND frame = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(frame_.hWnd()));
        SetParent(content, frame);
        // With a host window, the frame and the content both become its children, side by side,
        // instead of the content staying in the frame. A position of -1 means not given and
        // becomes 0.
        const bool inHost = options_.embedded && options_.parent;
        SetWindowPos(content, nullptr, inHost && options_.left != -1 ? options_.left : 0,
                     inHost && options_.top != -1 ? options_.top : 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        if (inHost) {
            SetWindowLongW(frame, GWL_STYLE, (GetWindowLongW(frame, GWL_STYLE) | WS_CHILD) & ~WS_POPUP);
            SetParent(frame, options_.parent);
            SetParent(content, options_.parent);
        }
        if (options_.left >= 0) frame_.setLeft(PixelsToTwips(options_.left, false));
        if (options_.top >= 0) frame_.setTop(PixelsToTwips(options_.top, true));
        const bool visible = !options_.embedded || options_.visible;
        if (visible) ShowWindow(content, SW_SHOWNA);
        if (options_.minimizeBox && !options_.embedded)
            SetWindowLongW(frame, GWL_STYLE, GetWindowLongW(frame, GWL_STYLE) | WS_MINIMIZEBOX);
        // Embedded, the content window itself is enabled or disabled; otherwise it is the first
        // child window in the frame.
        const HWND enabled = options_.embedded ? content : GetWindow(frame, GW_CHILD);
        if (enabled) EnableWindow(enabled, options_.disabled ? FALSE : TRUE);
        if (visible) frame_.show(asModal && !options_.embedded ? 1 : 0);
    };
    steps.updated = [&] { return content_.Update(); };
    steps.endCommand = [&] { return endCommand_; };
    return RunShow(settings_, modal && !options_.embedded, options_.rebuild, steps);
}

// The order matters: the buttons come first because the frame's size depends on their number, then
// the controls, whose extent gives the needed height and width, then the size, and last the tab
// strip or scroll range, which use the computed geometry. False means the dialog cannot be shown.
bool FormDialog::Build(IXMLDOMDocument* definition) {
    std::vector<_com_ptr_t<IXMLDOMNode>> headers, bars;
    if (definition) dom::Select(definition, u"//xfd_header", headers);
    IXMLDOMNode* header = headers.empty() ? nullptr : headers.front().GetInterfacePtr();
    if (header) dom::Select(header, u"cmdBar", bars);
    CommandBarPlan plan = ReadCommandBar(bars.empty() ? nullptr : bars.front().GetInterfacePtr(), notes_);
    settings_.gclsCmdBtn->setWidth(plan.width);
    for (const BarButton& b : plan.buttons) AddCommandButton(frame_, settings_, false, b.id, b.caption, b.command);
    if (!settings_.colNodes_ || settings_.colNodes_->empty() || !settings_.colNodes_->front()) {
        settings_.gnStatusCode = 2;
        settings_.gszStatusString = u"The form definition has no instance to show.";
        return false;
    }
    HeaderValues values = ReadHeader(header, options_.caption, options_.width, options_.height, notes_);
    if (!values.acceptCaption.empty()) settings_.sz_hdr_cmd_ok_caption = values.acceptCaption;
    if (values.caption.empty()) values.caption = kApplicationTitle;
    if (!options_.embedded) frame_.setCaption(values.caption);
    // Starts with a single page set, enough for a dialog without tabs; WalkDefinition replaces it
    // with one set for each page of the definition.
    settings_.colVisibleCtrls_->assign(1, std::make_shared<clsVisibleCtrls>(&settings_));
    bool noControls = false;
    std::int32_t listRight = 0;
    // A negative bottom means that no list or tree was made. Otherwise the elements start below
    // it, and its right edge counts towards the dialog's width.
    const std::int32_t listBottom = options_.listOrTree ? options_.listOrTree(content_, listRight, noControls) : -1;
    if (listBottom >= 0) {
        cursor_.nTopPos = static_cast<std::int16_t>(listBottom);
        cursor_.nMaxRight = static_cast<std::int16_t>(std::max<std::int32_t>(cursor_.nMaxRight, listRight));
        maxTop_ = std::max(maxTop_, listBottom);
    }
    // WalkDefinition gives two answers: its result tells whether there was a layout to follow, and
    // walked whether the placing succeeded. With no layout the records are placed in their plain
    // order; a failed walk ends the build.
    bool walked = false;
    if (noControls) {
        // The tree shows the input: no element control.
    } else if (!WalkDefinition(definition, walked)) {
        if (!PlaceRecords()) return false;
    } else if (!walked) {
        return false;
    }
    if (!tabPages_.empty()) {
        // The strip takes room above the pages, so the content is taller by its height. This has
        // to be added before SizeFrame reads both values.
        maxTop_ += kTabStripHeight;
        cursor_.nTopPos = static_cast<std::int16_t>(cursor_.nTopPos + kTabStripHeight);
    }
    SizeFrame(header != nullptr, values);
    if (!tabPages_.empty()) {
        ShowTabStrip();
    } else {
        // Content taller than the room scrolls as a whole.
        ScrollRange range;
        DialogScrollRange(geometry_.contentHeight, geometry_.clientHeight, settings_.g_nTextExtY, range);
        StartScrollRange(range);
    }
    return true;
}

void FormDialog::ShowTabStrip() {
    if (!tabs_.Create(content_.Window().Window(), geometry_.areaWidth, tabPages_, tabCaptions_)) {
        // Without a strip the build still succeeds: the early return leaves the page controls as
        // they are and starts no scroll range here.
        notes_.push_back(u"The tab strip could not be made: the pages are shown together");
        return;
    }
    content_.SetTabStrip(tabs_.Window());
    content_.tabFocus = [this] { return tabs_.SetTabFocusToCurrent(); };
    Control& area = content_.Window().Item(u"ctrls_f");
    area.SetTop(static_cast<float>(PixelsToTwips(kTabStripHeight, true)));
    // A page scrolled up goes under the strip, not over it.
    const HWND pane = area.Window();
    SetWindowLongW(pane, GWL_STYLE, GetWindowLongW(pane, GWL_STYLE) | WS_CLIPSIBLINGS);
    SetWindowPos(tabs_.Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The parts were placed by SizeFrame while there was no strip. Now that one exists, the second
    // pass moves the scroll bar down and shortens the area by the strip's height.
    PlaceFrameParts();
    tabs_.pageShown = [this](std::int32_t page) {
        ShowPageControls(*settings_.colVisibleCtrls_, page);
        // A new page starts at its top, with its own range; the bar is
        // made for the first page that needs it.
        ScrollRange range;
        if (!scrollRange || !scrollRange(static_cast<std::int16_t>(page), range)) return;
        StartScrollRange(range);
    };
    // A rebuilt dialog returns to its former tab only when a tab of that number still has the same
    // caption, since the new definitions may have other pages. Otherwise the first tab is
    // selected.
    const std::int32_t again = options_.reselectTab;
    tabs_.Select(again >= 1 && again <= tabs_.Count() && tabs_.Caption(again) == options_.reselectCaption ? again : 1);
}

void FormDialog::StartScrollRange(const ScrollRange& range) {
    const std::int32_t strip = tabs_.Window() ? kTabStripHeight : 0;
    // The bar is made the first time a range needs one and is kept afterwards. Its place starts
    // below the strip, if there is one.
    if (!scroll_.Window() && range.max > 0 &&
        scroll_.Create(content_.Window().Window(), geometry_.areaWidth, strip, geometry_.windowHeight - strip))
        scroll_.scrolled = [this](std::int16_t value) {
            if (scrolled) {
                scrolled(value);
                return;
            }
            // Without a host the dialog moves its own controls pane.
            Control& pane = content_.Window().Item(u"ctrls_f");
            const std::int32_t line = settings_.g_nTextExtY < 1 ? kTestFontLineHeight : settings_.g_nTextExtY;
            // The pane moves up by whole lines: without a strip, a line height of 13 and the value
            // 3 give a top of -39 pixels. With a strip, value 0 puts the pane right under it.
            const std::int32_t top = (tabs_.Window() ? kTabStripHeight : 0) - line * value;
            pane.Move(0, static_cast<float>(PixelsToTwips(top, true)), pane.Width(), pane.Height());
        };
    scroll_.SetRange(range);
    if (scrolled) scrolled(0);
}

namespace {

std::u16string ToText(std::int32_t n) {
    const std::string s = std::to_string(n);
    return {s.begin(), s.end()};
}

// The last step of a group's path.
std::u16string ShortName(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// A layout element's control shown with its page (from 1) alone.
void ShowOnPage(std::vector<std::shared_ptr<clsVisibleCtrls>>& sets, std::int32_t page, const std::u16string& name,
                const std::u16string& key, Control& control) {
    // Page numbers start at 1; a page without a set is ignored, and the control is then not tied
    // to a page. The key, such as "#f2", keeps layout controls with the same name apart.
    if (page < 1 || page > static_cast<std::int32_t>(sets.size())) return;
    clsVisibleCtrls& set = *sets[static_cast<std::size_t>(page - 1)];
    set.setGrpIndex(page);
    set.AddName(name, key);
    set.addCtrl(name, key, control);
}

// An element the walk places: a value element's record or a layout text.
struct WalkItem {
    // A hidden item stands for a definition element without a record. It stays in the list until
    // WalkDefinition filters it, so that a heading right before it can be seen to have nothing to
    // introduce.
    enum Kind { kValue, kText, kFrame, kHidden, kGroup, kCommand } kind = kValue;
    std::int32_t tab = 1;
    const NodeInfo* record = nullptr;  // a value element's
    std::u16string text;               // a text's or frame's heading; a group's path
    IXMLDOMNode* element = nullptr;    // a value's or group's definition element
    NodeContext ctx;                   // its page and frame
};

// The element's path as the models write it: "/#document/a/b", the
// layout elements around it left out.
std::u16string PathOf(IXMLDOMNode* node) {
    std::vector<std::u16string> names;
    for (_com_ptr_t<IXMLDOMNode> n(node); n && dom::TypeOf(n.GetInterfacePtr()) == NODE_ELEMENT;) {
        const std::u16string name = dom::NameOf(n.GetInterfacePtr());
        if (!IsLayoutKeyword(name)) names.push_back(name);
        IXMLDOMNode* parent = nullptr;
        n->get_parentNode(&parent);
        // get_parentNode hands over a reference that is already counted; false takes it without
        // counting again, which would leak the node.
        n = _com_ptr_t<IXMLDOMNode>(parent, false);
    }
    std::u16string path = u"/#document";
    for (auto it = names.rbegin(); it != names.rend(); ++it) path += u"/" + *it;
    return path;
}

// A repeated group of the input whose path is the element's.
bool IsInputGroup(const clssGlobals_& settings, IXMLDOMNode* element, std::u16string& path) {
    if (!settings.colGrps_xml) return false;
    std::shared_ptr<clsColNames> group;
    const std::u16string p = PathOf(element);
    if (!settings.colGrps_xml->getColGrp(p, group) || !group || group->getColxmlInst().empty()) return false;
    // The path is compared without regard to letter case, but handed back in the spelling the
    // input uses, as that is the one later lookups take.
    for (const std::u16string& known : settings.colGrps_xml->getColxPaths())
        if (dom::UpperAscii(known) == dom::UpperAscii(p)) path = known;
    return true;
}

// Gives out each record once. Two definition elements of the same name therefore get the first and
// the second record of that name, and a third gets null when there are only two.
const NodeInfo* RecordOf(const xmlInstance& entry, const std::u16string& name, std::vector<const NodeInfo*>& used) {
    for (const auto& node : entry.cNodes_) {
        if (!node || node->szName != name || std::find(used.begin(), used.end(), node.get()) != used.end()) continue;
        used.push_back(node.get());
        return node.get();
    }
    return nullptr;
}

// Deeper elements are not walked (a note says so): the walk recurses.
constexpr int kMaxWalkDepth = 200;

// Flattens the definition into a list in document order. The context is shared by the whole walk
// and carries the current page and frame from one element to the next; each item takes a copy of
// it. Tabs and plain parents leave no item of their own, and their children are collected in their
// place.
void CollectItems(clssGlobals_& settings, IXMLDOMNode* parent, const xmlInstance& entry, NodeContext& ctx,
                  std::vector<WalkItem>& items, std::vector<const NodeInfo*>& used, std::vector<std::u16string>& notes,
                  int depth = 0) {
    if (depth > kMaxWalkDepth) {
        notes.push_back(u"Elements nested deeper than 200 levels are not shown");
        return;
    }
    for (const auto& child : dom::ChildrenOf(parent)) {
        IXMLDOMNode* e = child.GetInterfacePtr();
        if (dom::TypeOf(e) != NODE_ELEMENT) continue;
        const std::u16string name = dom::NameOf(e);
        // The header and the scripts hold no values.
        if (dom::UpperAscii(name) == u"XFD_HEADER" || dom::UpperAscii(name) == u"SCRIPT") continue;
        GetNodeContext(e, ctx, 10);
        // After an element in a frame the frame's width and height are read
        // again for the next.
        const auto forgetFrameSize = [&] {
            // Runs after the item was stored, so the item's copy of the context still has the
            // frame's size while the shared one starts without it.
            if (ctx.bInFrame) {
                ctx.szFrameWidth.clear();
                ctx.szFrameHeight.clear();
            }
        };
        LayoutElement layout;
        if (IsLayoutElement(name, e, layout)) {
            if (layout.nKind == kLayoutTab) {
                CollectItems(settings, e, entry, ctx, items, used, notes, depth + 1);
            } else if (layout.nKind == kLayoutFrame) {
                // The frame itself is drawn around its elements; its item
                // keeps a heading before it.
                std::u16string heading;
                dom::AttributeOf(e, u"heading", heading);
                items.push_back({WalkItem::kFrame, ctx.nTabPage, nullptr, heading, e, ctx});
                forgetFrameSize();
                CollectItems(settings, e, entry, ctx, items, used, notes, depth + 1);
            } else if (layout.nKind == kLayoutHeading || layout.nKind == kLayoutText) {
                items.push_back({WalkItem::kText, ctx.nTabPage, nullptr, layout.szText, e, ctx});
                forgetFrameSize();
            } else if (layout.nKind == kLayoutCommand) {
                items.push_back({WalkItem::kCommand, ctx.nTabPage, nullptr, layout.szText, e, ctx});
                forgetFrameSize();
            }
            continue;
        }
        bool hasElements = false;
        // An element with child elements is a container and holds no value itself; one with text
        // or attributes alone is a value element.
        for (const auto& grand : dom::ChildrenOf(e)) hasElements = hasElements || dom::TypeOf(grand.GetInterfacePtr()) == NODE_ELEMENT;
        std::u16string groupPath;
        // A repeated group stays one item and the walk does not go into it, since PlaceGroup reads
        // the children itself.
        if (hasElements && IsInputGroup(settings, e, groupPath)) {
            items.push_back({WalkItem::kGroup, ctx.nTabPage, nullptr, groupPath, e, ctx});
            forgetFrameSize();
            continue;
        }
        if (hasElements) {
            CollectItems(settings, e, entry, ctx, items, used, notes, depth + 1);
            continue;
        }
        // Without a record in the input's entry, the element becomes a hidden item and gets no
        // control.
        const NodeInfo* record = RecordOf(entry, name, used);
        items.push_back({record ? WalkItem::kValue : WalkItem::kHidden, ctx.nTabPage, record, {}, e, ctx});
        forgetFrameSize();
    }
}

}  // namespace

// Returns false when there is nothing to follow, so that Build can fall back to the plain records;
// ok then stays true. Once items were found the result is true, and ok turns false when a control
// could not be placed.
bool FormDialog::WalkDefinition(IXMLDOMDocument* definition, bool& ok) {
    ok = true;
    std::vector<_com_ptr_t<IXMLDOMNode>> roots;
    if (!definition || !dom::Select(definition, u"/*", roots) || roots.empty()) return false;
    const xmlInstance& entry = *settings_.colNodes_->front();
    NodeContext ctx;
    std::vector<WalkItem> items;
    std::vector<const NodeInfo*> used;
    CollectItems(settings_, roots.front().GetInterfacePtr(), entry, ctx, items, used, notes_);
    if (items.empty()) return false;
    // A heading or text shows only before a shown element or a frame;
    // hidden elements and headingless frames leave no item.
    std::vector<WalkItem> shown;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const WalkItem& item = items[k];
        if (item.kind == WalkItem::kHidden || (item.kind == WalkItem::kFrame && item.text.empty())) continue;
        // Looks at the unfiltered list: of two headings in a row the first goes, because what
        // follows it is a text, and so does a heading at the end or before a hidden element.
        if (item.kind == WalkItem::kText &&
            (k + 1 == items.size() || (items[k + 1].kind != WalkItem::kValue && items[k + 1].kind != WalkItem::kFrame &&
                                       items[k + 1].kind != WalkItem::kGroup && items[k + 1].kind != WalkItem::kCommand)))
            continue;
        shown.push_back(item);
    }
    items.swap(shown);
    const TabPages pages = ReadTabPages(definition);
    settings_.colVisibleCtrls_->clear();
    for (std::int32_t k = 0; k < pages.tabCount; ++k)
        settings_.colVisibleCtrls_->push_back(std::make_shared<clsVisibleCtrls>(&settings_));
    std::vector<std::int32_t> usedPages;
    // A page number outside the tabs is moved to the nearest page. The placing loop below clamps
    // in the same way, so that an item is not lost between the two; the clamp needs at least one
    // page.
    for (const WalkItem& item : items) usedPages.push_back(std::clamp(item.tab, 1, pages.tabCount));
    const std::vector<std::int32_t> kept = KeptTabPages(pages.tabCount, usedPages);
    tabPages_.clear();
    tabCaptions_.clear();
    // The tab lists are filled only when the definition has tabs; left empty, they tell Build to
    // make no strip. The page numbers stay those of the definition, even when pages without
    // content are dropped.
    if (pages.hasTabs)
        for (std::int32_t page : kept) {
            tabPages_.push_back(page);
            tabCaptions_.push_back(pages.headings[static_cast<std::size_t>(page - 1)]);
        }
    HWND window = content_.Window().Window();
    HDC dc = GetDC(window);
    SIZE line{};
    if (GetTextExtentPoint32W(dc, u"IJ", 2, &line)) settings_.g_nTextExtY = static_cast<std::int16_t>(line.cy);
    std::int32_t pad = 0;
    std::int32_t wanted = 0;
    // This pass measures before anything is placed, because the widest label sets the column where
    // the value controls start. It also adds up the number of controls expected, which the budget
    // gets with every request.
    for (const WalkItem& item : items) {
        if (item.kind == WalkItem::kValue) {
            pad = std::max<std::int32_t>(pad, MeasureLabel(dc, MeasuredLabelText(item.record->szName)));
            ++wanted;
            // The attributes it may show share the column.
            for (const auto& a : dom::AttributesOf(item.element)) {
                const std::u16string name = dom::NameOf(a.GetInterfacePtr());
                // A name that ends in an underscore is a keyword of the definition and not an
                // attribute to be shown, so it does not widen the column.
                if (!name.empty() && name.back() != u'_')
                    pad = std::max<std::int32_t>(pad, MeasureLabel(dc, MeasuredLabelText(name)));
            }
        } else if (item.kind == WalkItem::kGroup) {
            for (const auto& child : dom::ChildrenOf(item.element))
                if (dom::TypeOf(child.GetInterfacePtr()) == NODE_ELEMENT) {
                    pad = std::max<std::int32_t>(pad, MeasureLabel(dc, MeasuredLabelText(dom::NameOf(child.GetInterfacePtr()))));
                    ++wanted;
                }
            pad = std::max<std::int32_t>(pad, MeasureLabel(dc, MeasuredLabelText(ShortName(item.text))));
            ++wanted;
        }
    }
    ControlBudget budget(options_.controlLimit);
    // The frames of this build, around the elements inside "__FRAME__"s.
    ElementFrames frames;
    Form& form = content_.Window();
    Control& area = form.Item(u"ctrls_f");
    std::vector<std::int16_t> frameTabTops;
    // What one item needs between entering and leaving its frame. The list before holds the
    // controls that existed at the start, so the new ones can be told apart afterwards.
    struct InFrame {
        NodeContext ctx;
        bool newFrame = false, inFrame = false;
        std::vector<Control*> before;
    };
    const auto enterFrame = [&](const WalkItem& item, std::int32_t page, InFrame& f) {
        f.ctx = item.ctx;
        std::int16_t frameTop = 0;
        FindElementFrame(f.newFrame, f.inFrame, frameTop, frames, f.ctx, cursor_.nTopPos);
        if (f.newFrame) {
            // The frame's description label is the next of the build's labels.
            settings_.nCtrlLbl = labels_;
            Control& frame = CreateElementFrame(frameTop, frames, content_, settings_, f.ctx, cursor_.nTopPos, notes_);
            labels_ = settings_.nCtrlLbl;
            // The frame takes the spacing after a layout element; its first
            // element goes 20 pixels below its top.
            cursor_.afterLayout = false;
            // The description label holds no text: the frame's caption is
            // its heading.
            form.Item(u"ctrl_lbl", labels_).SetVisible(false);
            ShowOnPage(*settings_.colVisibleCtrls_, page, u"__FRAME__", u"#f" + ToText(settings_.nCtrlFrm), frame);
        }
        if (f.inFrame) f.before = form.Controls();
    };
    // The element's controls go into its frame, which widens to hold them
    // and ends below them; the running top continues under the frame.
    const auto leaveFrame = [&](InFrame& f) {
        if (!f.inFrame) return;
        // A negative index becomes a very large one here and fails the size test, so an item
        // without a valid frame is left where it is.
        const auto at = static_cast<std::size_t>(f.ctx.nFrameCtrl);
        Control* frame = at < frames.entries.size() ? frames.entries[at].control.lock().get() : nullptr;
        if (!frame) return;
        // Sorted for the binary search below. Controls qualify when they are new, are not the
        // frame itself and sit directly in the area; those inside another container move with it.
        std::sort(f.before.begin(), f.before.end());
        float right = 0;
        for (Control* c : form.Controls()) {
            if (c == frame || c->Container() != &area || std::binary_search(f.before.begin(), f.before.end(), c))
                continue;
            c->SetContainer(*frame);
            right = std::max(right, c->Left() + c->Width());
        }
        // Ten pixels of margin stay to the right of the widest control. A frame with a width
        // keyword keeps that width, but is at least 2000 twips wide; one without grows to fit and
        // does not shrink.
        right += static_cast<float>(PixelsToTwips(10, false));
        const bool fixedWidth = !f.ctx.szFrameWidth.empty() && f.ctx.szFrameWidth != u"0";
        if (fixedWidth && frame->Width() < 2000) frame->SetWidth(2000);
        if (!fixedWidth && frame->Width() < right) frame->SetWidth(right);
        std::int16_t newTop = 0;
        FitElementFrame(f.newFrame, frame, frames, f.ctx, content_, frameTabTops, newTop, cursor_.nTopPos);
        cursor_.nMaxRight = static_cast<std::int16_t>(std::max<std::int32_t>(
            cursor_.nMaxRight, TwipsToPixels(static_cast<std::int32_t>(frame->Left() + frame->Width()), false)));
        maxTop_ = std::max<std::int32_t>(maxTop_, cursor_.nTopPos);
    };
    // Pages by number, so equal headings stay apart; every page starts at
    // the same top, under the tab strip.
    const LayoutCursor start = cursor_;
    for (std::int32_t page : kept) {
        // With tabs the cursor goes back to the common start, which also resets the right edge
        // reached on the page before.
        if (pages.hasTabs) cursor_ = start;
        for (const WalkItem& item : items) {
            if (std::clamp(item.tab, 1, pages.tabCount) != page) continue;
            // A frame is drawn around its elements, not placed itself.
            if (item.kind == WalkItem::kFrame) continue;
            InFrame f;
            enterFrame(item, page, f);
            if (item.kind == WalkItem::kGroup) {
                // A failure ends the loops by break instead of a return, so the device context is
                // still released at the end.
                if (!PlaceGroup(dc, pad, item.text, item.element, page, budget, wanted)) {
                    ok = false;
                    break;
                }
            } else if (item.kind == WalkItem::kCommand) {
                PlaceCommand(item.text, item.element, page);
            } else if (item.kind != WalkItem::kValue) {
                PlaceText(dc, item.text, page);
            } else if (!PlaceValue(dc, pad, *item.record, page, budget, wanted) ||
                       !PlaceAttributes(dc, pad, *item.record, item.element, page, budget, wanted)) {
                ok = false;
                break;
            }
            // A group in a frame ends where its frame does, without the
            // 30 pixels below a group outside one.
            if (item.kind == WalkItem::kGroup && f.inFrame) cursor_.nTopPos = static_cast<std::int16_t>(cursor_.nTopPos - 30);
            leaveFrame(f);
        }
        if (!ok) break;
        maxTop_ = std::max<std::int32_t>(maxTop_, cursor_.nTopPos);
        if (pages.hasTabs) {
            // The bottom of each page is stored at its number less one. The list grows as needed,
            // and pages that were skipped stay at 0.
            if (tabTops_.size() < static_cast<std::size_t>(page)) tabTops_.resize(static_cast<std::size_t>(page), 0);
            tabTops_[static_cast<std::size_t>(page - 1)] = cursor_.nTopPos;
        }
    }
    // The frame is sized once for all the pages, so the height that counts is that of the tallest,
    // not that of the page placed last.
    if (pages.hasTabs) cursor_.nTopPos = static_cast<std::int16_t>(maxTop_);
    ReleaseDC(window, dc);
    return true;
}

namespace {

constexpr std::int32_t kTextLineHeight = 13;  // pixels
// A command button's size without keywords, pixels.
constexpr std::int32_t kCommandWidth = 80, kCommandHeight = 23;

}  // namespace

void FormDialog::PlaceText(HDC dc, const std::u16string& text, std::int32_t page) {
    Control& label = content_.AddControl(u"ctrl_lbl", TakeMember(labels_) + 1, u"");
    // A backslash and "n" break the text's lines (a backslash before them
    // keeps them as text).
    std::vector<std::u16string> lines;
    SplitAtLineMarks(text, lines);
    if (lines.empty()) lines.emplace_back();
    label.SetCaption(lines.size() == 1 ? text : JoinLabelLines(text));
    // A layout text belongs to its page alone.
    ShowOnPage(*settings_.colVisibleCtrls_, page, u"__TEXT__", u"#" + ToText(labels_), label);
    Box box;
    box.left = PixelsToTwips(10, false);
    box.top = PixelsToTwips(cursor_.nTopPos, true);
    std::int32_t widest = 0;
    for (const std::u16string& line : lines) widest = std::max<std::int32_t>(widest, MeasureLabel(dc, line));
    // Three lines give 26 extra pixels: the label is 39 high and the cursor moves on by 46. A
    // single line is 13 high and moves it by 20.
    const auto more = static_cast<std::int32_t>(lines.size() - 1) * kTextLineHeight;
    box.width = PixelsToTwips((lines.size() == 1 ? MeasureLabel(dc, text) : widest) + 4, false);
    box.height = PixelsToTwips(kTextLineHeight + more, true);
    Apply(label, box);
    cursor_.nTopPos = static_cast<std::int16_t>(cursor_.nTopPos + 20 + more);
    cursor_.afterLayout = true;
    maxTop_ = std::max<std::int32_t>(maxTop_, cursor_.nTopPos);
}

// Places a command button down the left side. With the keywords of a parent named Item, the width
// comes from "Item_WIDTH_" and the id from "Item_ID_". The cursor and the right edge are capped at
// 32000 because both are 16-bit values.
void FormDialog::PlaceCommand(const std::u16string& text, IXMLDOMNode* element, std::int32_t page) {
    // The keywords are attributes of the parent, named after it.
    const _com_ptr_t<IXMLDOMNode> parent = dom::ParentOf(element);
    const std::u16string pn = parent ? dom::NameOf(parent.GetInterfacePtr()) : std::u16string();
    auto keyword = [&](const char16_t* suffix, std::u16string& value) {
        value.clear();
        return parent && dom::AttributeOf(parent.GetInterfacePtr(), pn + suffix, value);
    };
    auto size = [&](const char16_t* suffix, std::int32_t fallback) {
        std::u16string v;
        double n = 0;
        // A missing, unreadable or zero size gives the fallback; a negative one is used without
        // its sign. With the default size and the cursor at 40, the next element starts at 40 + 23
        // + 7 = 70 pixels.
        if (!keyword(suffix, v) || !LeadingNumber(TrimBlanks(v), n) || n == 0) return fallback;
        return static_cast<std::int32_t>(std::min(std::fabs(n), 32000.0));
    };
    std::u16string readOnly, id;
    keyword(u"_READONLY_", readOnly);
    keyword(u"_ID_", id);
    const std::int32_t width = size(u"_WIDTH_", kCommandWidth), height = size(u"_HEIGHT_", kCommandHeight);
    Control& button = content_.AddControl(u"ctrl_btn", ++settings_.nCtrlBtn, u"");
    button.SetEnabled(!IsTrueString(TrimBlanks(readOnly)));
    button.SetCaption(JoinLabelLines(text));
    button.SetTag(MakeCommandTag(button.hWnd(), id));
    RegisterControl(settings_, id, u"", button, kIdCommand, kTypeCommand);
    ShowOnPage(*settings_.colVisibleCtrls_, page, u"__COMMAND__", u"#b" + ToText(settings_.nCtrlBtn), button);
    Box box;
    box.left = PixelsToTwips(10, false);
    box.top = PixelsToTwips(cursor_.nTopPos, true);
    box.width = PixelsToTwips(width, false);
    box.height = PixelsToTwips(height, true);
    Apply(button, box);
    cursor_.nTopPos = static_cast<std::int16_t>(std::min<std::int32_t>(cursor_.nTopPos + height + 7, 32000));
    cursor_.nMaxRight = static_cast<std::int16_t>(std::max<std::int32_t>(cursor_.nMaxRight, std::min(10 + width, 32000)));
    cursor_.afterLayout = true;
    maxTop_ = std::max<std::int32_t>(maxTop_, cursor_.nTopPos);
}

// The layout for a definition that gives nothing to walk: the records of the first entry go on
// page 1 in their own order, without frames, headings or groups. False when the budget refuses a
// control.
bool FormDialog::PlaceRecords() {
    const xmlInstance& entry = *settings_.colNodes_->front();
    HWND window = content_.Window().Window();
    HDC dc = GetDC(window);
    // The scroll step: the height of a line of the window's font.
    SIZE line{};
    if (GetTextExtentPoint32W(dc, u"IJ", 2, &line)) settings_.g_nTextExtY = static_cast<std::int16_t>(line.cy);
    // One column: the widest caption sets where every control starts.
    std::int32_t pad = 0;
    for (const auto& node : entry.cNodes_)
        if (node) pad = std::max<std::int32_t>(pad, MeasureLabel(dc, MeasuredLabelText(node->szName)));
    ControlBudget budget(options_.controlLimit);
    bool ok = true;
    const auto wanted = static_cast<std::int32_t>(entry.cNodes_.size());
    for (const auto& node : entry.cNodes_) {
        if (!node || node->szName == u"__GROUP__") continue;
        if (!PlaceValue(dc, pad, *node, 1, budget, wanted)) {
            ok = false;
            break;
        }
    }
    ReleaseDC(window, dc);
    return ok;
}

// Places the attributes that belong to an element right below it. An attribute qualifies when its
// path is the element's own or that of its parent: for "/#document/a/b" also "/#document/a". False
// means that the budget ran out.
bool FormDialog::PlaceAttributes(HDC dc, std::int32_t pad, const NodeInfo& record, IXMLDOMNode* element,
                                 std::int32_t tab, ControlBudget& budget, std::int32_t wanted) {
    if (!element || settings_.colNodes_->empty()) return true;
    xmlInstance& entry = *settings_.colNodes_->front();
    const std::u16string& p = record.szParents;
    const std::size_t slash = p.rfind(u'/');
    const std::u16string q = slash == std::u16string::npos ? std::u16string() : p.substr(0, slash);
    // The count in the entry and the real length of the list may differ, so the smaller one is the
    // limit, and a negative count becomes 0.
    const auto n = std::min<std::size_t>(entry.aNodes_.size(), static_cast<std::size_t>(std::max(0, entry.nAttribs)));
    for (std::size_t k = 0; k < n; ++k) {
        AttribInfo* a = entry.aNodes_[k].get();
        if (!a || (a->szParents != p && a->szParents != q)) continue;
        a->bHasParent = true;
        // An attribute of the parent path can match several elements. The mark, set after a
        // successful placing, gives it a control at the first one only.
        if (a->bGotCreated) continue;
        // Shown when the definition's element names the attribute and does
        // not switch it off with "<name>_VISIBLE_".
        std::u16string given, visible;
        if (!dom::AttributeOf(element, a->szAttribute, given)) continue;
        if (dom::AttributeOf(element, a->szAttribute + u"_VISIBLE_", visible) && !IsTrueString(visible)) continue;
        // The attribute is dressed up as an element record, so it runs through PlaceValue like an
        // element, with the keywords of its own name.
        NodeInfo shown;
        shown.szName = a->szAttribute;
        shown.szParents = a->szParents;
        shown.szTrueParent = a->szTrueParent;
        ++wanted;
        if (!PlaceValue(dc, pad, shown, tab, budget, wanted)) return false;
        a->bGotCreated = true;
    }
    return true;
}

// Places a repeated group as a selector combo box followed by the controls of its members. True is
// also the answer when the input has no entries or the selector is already on the page; false
// comes only from a refused control.
bool FormDialog::PlaceGroup(HDC dc, std::int32_t pad, const std::u16string& path, IXMLDOMNode* element,
                            std::int32_t tab, ControlBudget& budget, std::int32_t wanted) {
    std::shared_ptr<clsColNames> group;
    if (!settings_.colGrps_xml->getColGrp(path, group) || !group || group->getColxmlInst().empty()) return true;
    const InstanceCollection& inputs = group->getColxmlInst();
    const xmlInstance* first = inputs.front().get();
    const std::u16string shortName = ShortName(path);
    // The key and whether its values label the entries: from the
    // attribute definition's group.
    std::u16string key;
    bool keyed = false;
    std::shared_ptr<clsColNames> defined;
    if (settings_.colGrps_xad && settings_.colGrps_xad->getColGrp(path, defined) && defined &&
        !defined->getColxmlInst().empty() && defined->getColxmlInst().front()) {
        key = defined->getColxmlInst().front()->szKey;
        keyed = (defined->getColxmlInst().front()->nFlags & kInstanceKeyedEntry) != 0;
    }
    NodeInfo selectorNode;
    selectorNode.szName = shortName;
    selectorNode.szParents = path;
    Control* selector = nullptr;
    if (!PlaceValue(dc, pad, selectorNode, tab, budget, wanted, kKindCombo, kGroupSelectorMarker, &selector)) return false;
    if (!selector) return true;
    std::vector<std::u16string> keys;
    // Gathers the distinct key values that are not blank, passing over entries without children.
    // Within an entry, only the first member with the key's name counts.
    if (keyed && !key.empty())
        for (const auto& instance : inputs) {
            if (!instance || instance->nChild == 0) continue;
            for (const auto& member : instance->cNodes_) {
                if (!member || member->szName != key) continue;
                if (!TrimBlanks(member->szValue).empty() &&
                    std::find(keys.begin(), keys.end(), member->szValue) == keys.end())
                    keys.push_back(member->szValue);
                break;
            }
        }
    // The keys label the list only when there is one for each entry. Three entries with the keys
    // A, B and A give two distinct keys, so the items are numbered instead, as "Name: 1" to "Name:
    // 3"; the position in the list matches the entry either way.
    for (std::size_t k = 0; k < inputs.size(); ++k)
        selector->AddItem(keys.size() == inputs.size() ? keys[k] : shortName + u": " + ToText(static_cast<std::int32_t>(k + 1)));
    // CB_SETCURSEL raises no selection notice, so the first entry is chosen without running the
    // handlers of a user's pick.
    if (selector->ListCount() > 0) SendMessageW(selector->Window(), CB_SETCURSEL, 0, 0);
    // With the group's "_EDIT_" keyword the selector gets its ADD and
    // REMOVE buttons beside it.
    std::u16string edit;
    if (options_.definition &&
        FindInstanceValue(*options_.definition, settings_.colGrps_xad.get(), shortName + u"_EDIT_", edit, u"", u"",
                          false) &&
        IsTrueString(TrimBlanks(edit))) {
        const SelectorButtons buttons =
            CreateSelectorButtons(content_, settings_, *selector, kGroupSelectorMarker, path,
                                  static_cast<std::int16_t>(selector->TabIndex()), tab <= 1);
        // Both buttons are recorded under the same number, so the letters a and r at the end keep
        // their keys apart.
        for (Control* b : {buttons.add, buttons.remove}) {
            ShowOnPage(*settings_.colVisibleCtrls_, tab, u"__GROUP__", u"#b" + ToText(settings_.nCtrlBtn) +
                                                                        (b == buttons.add ? u"a" : u"r"), *b);
            cursor_.nMaxRight = static_cast<std::int16_t>(std::max<std::int32_t>(
                cursor_.nMaxRight, TwipsToPixels(static_cast<std::int32_t>(b->Left() + b->Width()), false)));
        }
    }
    // The members the input's first entry holds; the key's control folds
    // into the selector's tag.
    for (const auto& child : dom::ChildrenOf(element)) {
        IXMLDOMNode* m = child.GetInterfacePtr();
        if (dom::TypeOf(m) != NODE_ELEMENT) continue;
        const std::u16string name = dom::NameOf(m);
        const NodeInfo* record = nullptr;
        if (first)
            for (const auto& node : first->cNodes_)
                if (node && node->szName == name) {
                    record = node.get();
                    break;
                }
        // A member of the definition that the first entry lacks gets no control, even if a later
        // entry has it.
        if (!record) continue;
        if (name == key) {
            ValueTag tag;
            tag.name = record->szName;
            tag.path = record->szParents;
            tag.trueParent = record->szTrueParent;
            tag.group = kGroupMemberMarker;
            // The selector also edits the key, so the key's tag is added to its own in brackets,
            // parted by a comma, and the key gets no control.
            std::u16string t = selector->Tag();
            if (!t.empty() && t.back() != u',') t += u",";
            selector->SetTag(t + u"(" + MakeValueTag(tag) + u")");
            continue;
        }
        if (!PlaceValue(dc, pad, *record, tab, budget, wanted, -1, kGroupMemberMarker)) return false;
    }
    cursor_.nTopPos = static_cast<std::int16_t>(cursor_.nTopPos + 30);
    maxTop_ = std::max<std::int32_t>(maxTop_, cursor_.nTopPos);
    return true;
}

// Makes the label, the value control and, where wanted, the unit and chooser of one record, and
// moves the cursor below them. False means that the budget refused; true is also returned when the
// page already has the element, and made is then not written. A forcedKind of 0 or more skips the
// lookup of list, description and display keywords, as the group selector needs.
bool FormDialog::PlaceValue(HDC dc, std::int32_t pad, const NodeInfo& node, std::int32_t tab, ControlBudget& budget,
                            std::int32_t wanted, std::int16_t forcedKind, std::int16_t groupMarker, Control** made) {
    if (!budget.Take(settings_, wanted)) return false;
    if (!EnterElementOnTab(*settings_.colVisibleCtrls_, tab, node.szName, node.szParents)) return true;
    ElementKind kind;
    std::u16string type;
    if (options_.definition && FindInstanceValue(*options_.definition, settings_.colGrps_xad.get(),
                                                 node.szName + u"_TYPE_", type, u"", u"", false)) {
        kind = KindOfTypeWord(type);
        if (!kind.known)
            notes_.push_back(u"Element \"" + node.szName + u"\": _TYPE_ \"" + type + u"\" is no known type; shown as text");
    }
    // A command button edits no value; the check box's caption is its
    // own label.
    if (kind.kind == kKindCommand) kind = {};
    // A list element: its rule's first part names the box, its "_LIST_"
    // the items.
    std::u16string listValue, rule;
    bool listed = false, hasList = false;
    if (forcedKind < 0 && options_.definition) {
        hasList = FindInstanceValue(*options_.definition, settings_.colGrps_xad.get(), node.szName + u"_LIST_",
                                               listValue, u"", u"", false);
        FindInstanceValue(*options_.definition, settings_.colGrps_xad.get(), node.szName + u"_VALIDATIONRULE_", rule, u"",
                          u"", false);
        std::int16_t listKind = kind.kind;
        // A rule that makes the element a list replaces the kind found from the type word and
        // rules out the multi-line form. If the rule gives no list kind, the type word stands.
        if (ApplyListFormRule(kind.valueType, hasList ? &listValue : nullptr, rule, listKind) &&
            ListKindArray(listKind)) {
            kind.kind = listKind;
            kind.multiLine = false;
            listed = true;
        }
    }
    // Comes after the type and list lookups, so a forced kind wins over what the definition says.
    if (forcedKind >= 0) {
        kind = {};
        kind.kind = forcedKind;
    }
    const bool check = kind.kind == kKindCheck;
    // The element's description and unit, when its definition gives them.
    bool described = false;
    // Looks a keyword up and, on the way, notes whether a description was found. That is why the
    // caption is chosen after GetElementTexts: without a description it is the element's name and
    // a colon.
    const KeywordLookup find = [&](const std::u16string& key, std::u16string& value) {
        if (!options_.definition || forcedKind >= 0 ||
            !FindInstanceValue(*options_.definition, settings_.colGrps_xad.get(), key, value, u"", u"", false))
            return false;
        if (key.find(u"_DESCRIPTION_") != std::u16string::npos && key.find(u"_LONGDESCRIPTION_") == std::u16string::npos)
            described = true;
        return true;
    };
    const ElementTexts texts = GetElementTexts(node.szName, find);
    const std::u16string caption = described ? texts.label : node.szName + u":";
    // A check box gets this label too, but without text, since it shows the caption itself. The
    // label numbering and the placement are then the same for the other kinds.
    Control& label = content_.AddControl(u"ctrl_lbl", TakeMember(labels_) + 1, u"");
    label.SetCaption(check ? std::u16string() : caption);
    Control* unit = nullptr;
    if (texts.hasUnit && !TrimBlanks(texts.unit).empty()) {
        unit = &content_.AddControl(u"ctrl_lbl", TakeMember(labels_) + 1, u"");
        unit->SetCaption(texts.unit);
    }
    ValueTag tag;
    tag.name = node.szName;
    tag.type = kind.valueType;
    tag.path = node.szParents;
    tag.trueParent = node.szTrueParent;
    tag.scriptId = ControlIdOf(options_.definition, settings_, node.szName);
    tag.group = groupMarker;
    if (listed) tag.rule = rule;
    const char16_t* array = listed ? ListKindArray(kind.kind) : KindArray(kind.kind, kind.multiLine);
    const std::u16string arrayName = array ? array : u"ctrl_txt";
    // Each control array is numbered on its own, so the counter has to match the array chosen
    // above; a wrong one would ask for an index already in use.
    std::int16_t& counter = check                          ? checks_
                            : arrayName == u"ctrl_cb"      ? combos_
                            : arrayName == u"ctrl_cb_ns"   ? combosNS_
                            : arrayName == u"ctrl_lst"     ? lists_
                            : kind.multiLine               ? memos_
                                                           : texts_;
    Control& control = content_.AddControl(arrayName, TakeMember(counter) + 1, MakeValueTag(tag));
    if (check) control.SetCaption(caption);
    if (listed) {
        ListFill fill{settings_, content_.Items(), node.szName};
        FillComboList(control, listValue, kind.valueType, fill);
    }
    if (texts.hasTooltip) {
        // One tooltip window serves the whole dialog and is made for the first element that has a
        // text.
        if (!tips_.Window() && tips_.CreateTool(content_.Window().hWnd())) {
            // Shown at once and for 20 seconds.
            std::int32_t visible = 20000, delay = 0;
            tips_.VisibleTime(visible);
            tips_.DelayTime(delay);
        }
        tips_.AddTool(control.hWnd(), u"");
        tips_.changeText(control.hWnd(), texts.tooltip);
    }
    // The registry takes the value control once it is final (a picker
    // may replace the text box by a combo box).
    const std::int32_t registered = kind.kind;
    const auto page = static_cast<std::size_t>(std::max(tab, 1) - 1);
    auto& pages = *settings_.colVisibleCtrls_;
    // The control and its label, on the page (one search of the record).
    std::shared_ptr<clsVInfo> shown;
    // The two lists grow together, one page number for each control, and have to stay the same
    // length. A page beyond the sets goes to the last one.
    if (pages[std::min(page, pages.size() - 1)]->srchName(node.szName, node.szParents, shown) && shown) {
        for (Control* c : {&control, &label, unit}) {
            if (!c) continue;
            shown->colhWnd_.push_back(c->weak_from_this());
            shown->colGrpIndx.push_back(std::max(tab, 1));
        }
    }
    // A computed default, then the locks of a read-only dialog and a
    // constant element.
    std::u16string source, computeAs;
    const bool hasSource = forcedKind < 0 && find(node.szName + u"_SOURCE_", source);
    // List elements and check boxes are left out, so their source serves only for the lock below.
    if (hasSource && !check && !listed && find(node.szName + u"_COMPUTEAS_", computeAs))
        ApplyComputedDefault(control, kind.kind, &source, &computeAs, LocalClock, settings_, node.szName);
    // The element's display keywords; a position naming another control
    // is resolved against the controls placed so far.
    DisplayKeywords display;
    DisplayTexts displayTexts;
    if (forcedKind < 0 && options_.definition) {
        const std::u16string upper = dom::UpperAscii(node.szName);
        const PositionResolver resolve = ElementPositions(settings_, upper, notes_);
        // Keywords are read one by one, and those found add their flag and text. The texts are
        // copied to the display values afterwards, when the last one is in.
        for (const char16_t* keyword :
             {u"ALIGN", u"LEFT", u"TOP", u"WIDTH", u"HEIGHT", u"BOLD", u"READONLY", u"TABINDEX", u"PASSWORD"}) {
            AttribInfo entry;
            entry.szAttribute = node.szName + u"_" + keyword + u"_";
            if (find(entry.szAttribute, entry.szValue))
                ReadDisplayAttribute(upper, entry, display.flags, displayTexts, resolve);
        }
        display.align = displayTexts.align;
        display.left = displayTexts.left;
        display.top = displayTexts.top;
        display.width = displayTexts.width;
        display.height = displayTexts.height;
    }
    LockReasons locks;
    locks.dialogReadOnly = settings_.g_bisReadOnly;
    // A source is passed on even if no default was computed from it, because a constant element is
    // recognized by its source.
    locks.source = hasSource ? &source : nullptr;
    locks.displayReadOnly = (display.flags & kDisplayReadOnly) != 0;
    ApplyLocks(control, nullptr, locks);
    if ((display.flags & kDisplayPassword) && control.Kind() == ControlKind::TextBox)
        SetWindowLongW(control.Window(), GWL_STYLE, GetWindowLongW(control.Window(), GWL_STYLE) | ES_PASSWORD);
    if (display.flags & kDisplayBold) SetBoldFont(control);
    PlacementInput in;
    in.kind = kind.kind;
    in.columnPad = pad;
    // A check box's label is empty but is measured with the element's name, as pad was, so its box
    // lines up in the common column.
    in.label.width = PixelsToTwips(MeasureLabel(dc, check ? node.szName + u":" : caption), false);
    if (unit) {
        in.hasUnit = true;
        in.unitWidth = PixelsToTwips(MeasureLabel(dc, texts.unit) + 4, false);
    }
    in.label.height = PixelsToTwips(13, true);
    // A combo box keeps its own height.
    if (arrayName == u"ctrl_cb" || arrayName == u"ctrl_cb_ns") in.controlHeight = static_cast<std::int32_t>(control.Height());
    if (groupMarker == kGroupSelectorMarker) in.mode = -255;
    // The placement is worked out from the cursor and moves it on, so this runs once for each
    // element and after the combo box's height is known.
    Placement p = PlaceElementControls(display, in, cursor_);
    Apply(label, p.label);
    Apply(control, p.control);
    if (unit) Apply(*unit, p.unit);
    maxTop_ = std::max<std::int32_t>(maxTop_, cursor_.nTopPos);
    // A bracket keyword of a text element's list puts its chooser beside
    // it; PRJ and DIR take a combo box of the recent entries instead.
    PickerPlan plan;
    // Choosers go only with plain one-line text elements: not with lists, check boxes, memos or
    // forced kinds, and only if the list text holds a known keyword.
    if (hasList && !listed && !check && forcedKind < 0 && kind.kind == kKindText && !kind.multiLine &&
        GetPickerPlan(listValue, plan)) {
        // The path found is kept in the options, so later pickers and the writing of the recent
        // lists use the same file.
        if (options_.cachePath.empty() && (plan.keyword == u"PRJ" || plan.keyword == u"DIR"))
            GetCachePath(options_.cachePath);
        // The pickers count in the settings' counters.
        settings_.nCtrlTxt = texts_;
        settings_.nCtrlCb = combos_;
        settings_.nCtrlCbNS = combosNS_;
        const PickerControls picker =
            CreatePickerControls(content_, settings_, plan, control, options_.cachePath, content_.Items());
        texts_ = settings_.nCtrlTxt;
        combos_ = settings_.nCtrlCb;
        combosNS_ = settings_.nCtrlCbNS;
        // The tag is linked to the chooser and written again, since the value control may be a new
        // one that does not carry the first tag. From here on, picker.value stands for the
        // element's control.
        LinkPickerTag(plan, picker, tag);
        picker.value->SetTag(MakeValueTag(tag));
        // A replaced text box is gone: its combo box may even sit where it was.
        const bool replaced = plan.valueKind != kKindText;
        RegisterControl(settings_, tag.scriptId, node.szParents, *picker.value,
                        replaced ? plan.valueKind : registered, tag.type,
                        picker.side ? picker.side->hWnd() : 0);
        ApplyLocks(*picker.value, picker.side, locks);
        for (Control* c : {picker.value, picker.side, picker.info}) {
            // A text box that was kept is already in the page's record from above; adding it again
            // would list it twice.
            if (!c || (c == picker.value && !replaced) || !shown) continue;
            shown->colhWnd_.push_back(c->weak_from_this());
            shown->colGrpIndx.push_back(std::max(tab, 1));
        }
        for (Control* c : {picker.side, picker.info})
            if (c) cursor_.nMaxRight = static_cast<std::int16_t>(
                       std::max<std::int32_t>(cursor_.nMaxRight, TwipsToPixels(static_cast<std::int32_t>(c->Left() + c->Width()), false)));
        SetTabIndexOf(*picker.value, display, displayTexts);
        if (made) *made = picker.value;
        return true;
    }
    RegisterControl(settings_, tag.scriptId, node.szParents, control, registered, tag.type);
    SetTabIndexOf(control, display, displayTexts);
    if (made) *made = &control;
    return true;
}

void FormDialog::SizeFrame(bool hasHeader, const HeaderValues& header) {
    FrameInputs in;
    in.hasHeader = hasHeader;
    in.dialogWidth = header.width;
    in.dialogHeight = header.height;
    in.hostWidth = options_.width;
    in.hostHeight = options_.height;
    in.maxTop = maxTop_;
    in.nTopPos = cursor_.nTopPos;
    in.nMaxRight = cursor_.nMaxRight;
    in.lineHeight = settings_.g_nTextExtY;
    // A dialog without a strip counts as one page.
    in.tabCount = std::max<std::int32_t>(1, static_cast<std::int32_t>(tabPages_.size()));
    in.embedded = options_.embedded;
    in.captionAndBorders =
        options_.embedded ? 0 : GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    in.buttonCount = settings_.nCtrlCmdBtn;
    in.buttonWidth = settings_.gclsCmdBtn->width();
    in.screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The inputs are kept, because a later resize and RequiredHeight start from the extent
    // measured here.
    frameInputs_ = in;
    geometry_ = ComputeFrameGeometry(in, notes_);
    const FrameGeometry& g = geometry_;
    SetWindowPos(content_.Window().Window(), nullptr, 0, 0, g.dialogWidth, g.windowHeight,
                 SWP_NOMOVE | SWP_NOZORDER);
    frame_.setWidth(PixelsToTwips(g.dialogWidth, false) + (options_.embedded ? PixelsToTwips(2, false) : 140));
    frame_.setHeight(PixelsToTwips(g.frameHeight, true));
    // Comes after the frame has its width and height, since centring is worked out from both.
    PlaceFrame(header);
    PlaceFrameParts();
}

// An embedded dialog is placed by its host. The former position is used only for a rebuild and
// only when both of its values were kept.
void FormDialog::PlaceFrame(const HeaderValues& header) {
    if (options_.embedded) return;
    const bool kept = options_.keptLeft >= 0 && options_.keptTop >= 0;
    const FramePosition at =
        ChooseFramePosition(header.startupPosition, header.left, header.top, options_.rebuild && kept,
                            options_.listView, options_.keptLeft, options_.keptTop);
    std::int32_t left = at.left, top = at.top;
    if (at.centred) {
        // A frame 600 pixels wide on a screen of 1920 starts at 660.
        left = (GetSystemMetrics(SM_CXSCREEN) - TwipsToPixels(frame_.width(), false)) / 2;
        top = (GetSystemMetrics(SM_CYSCREEN) - TwipsToPixels(frame_.Height(), true)) / 2;
    }
    frame_.setLeft(PixelsToTwips(left, false));
    frame_.setTop(PixelsToTwips(top, true));
}

// Shields the caller from a runtime error during the resizing, which becomes false. On entry
// applyButton asks for an Apply button; on return it tells whether there is one.
bool FormDialog::ResizeDialog(std::int32_t width, std::int32_t buttonTop, std::int32_t height, bool keepFrame,
                              bool& applyButton) {
    if (!content_.Window().Loaded()) return false;
    try {
        return Resize(width, buttonTop, height, keepFrame, applyButton);
    } catch (const RuntimeError&) {
        return false;
    }
}

bool FormDialog::Resize(std::int32_t width, std::int32_t buttonTop, std::int32_t height, bool keepFrame,
                        bool& applyButton) {
    std::shared_ptr<clsCmdInfo> apply;
    if (settings_.gclsCmdBtn->GetCmdAtKey(u"APPLY", apply)) {
        applyButton = true;
    } else if (applyButton) {
        // The counter is put back when the button could not be made, as the row's layout below is
        // computed from it.
        const std::int16_t count = settings_.nCtrlCmdBtn;
        if (!AddCommandButton(frame_, settings_, false, u"CMDBTN_APPLY", u"[A]pply", u"APPLY")) {
            // The row holds only the buttons there are.
            settings_.nCtrlCmdBtn = count;
            applyButton = false;
        }
    }
    // An unembedded dialog is measured by the frame's real client area, which the user may have
    // changed. It excludes the caption and borders, so captionAndBorders is set to 0 below.
    std::int32_t room = geometry_.clientHeight;
    if (!options_.embedded) {
        RECT client{};
        if (GetClientRect(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(frame_.hWnd())), &client))
            room = client.bottom - client.top;
    }
    FrameInputs in = frameInputs_;
    in.hasHeader = true;
    in.dialogWidth = width >= 0 ? width : geometry_.dialogWidth;
    in.dialogHeight = room;
    in.captionAndBorders = 0;
    // The height given includes 80 pixels for the button row, the same amount RequiredHeight adds:
    // a content of 220 is reported as 300 and comes back here as 220.
    in.maxTop = in.nTopPos = std::max(0, height - 80);
    in.buttonCount = settings_.nCtrlCmdBtn;
    in.buttonWidth = settings_.gclsCmdBtn->width();
    std::vector<std::u16string> notes;
    FrameGeometry g = ComputeFrameGeometry(in, notes);
    // A given button top, in twips, overrides the computed row. If it comes to 300 pixels, the
    // content window and the line end at 290, and an embedded frame is 293 high.
    if (buttonTop >= 0 && !g.buttons.empty()) {
        for (ButtonPlace& b : g.buttons) b.top = TwipsToPixels(buttonTop, true);
        g.windowHeight = g.buttons[0].top - 10;
        g.lineY = g.windowHeight;
        if (options_.embedded) g.frameHeight = g.windowHeight + 3;
    }
    geometry_ = g;
    SetWindowPos(content_.Window().Window(), nullptr, 0, 0, g.dialogWidth, std::max(0, g.windowHeight),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With keepFrame the frame's width is left alone, for a caller whose frame already has its new
    // size.
    if (!keepFrame)
        frame_.setWidth(PixelsToTwips(g.dialogWidth, false) + (options_.embedded ? PixelsToTwips(2, false) : 140));
    if (options_.embedded) frame_.setHeight(PixelsToTwips(g.frameHeight, true));
    PlaceFrameParts();
    // The shown page's range against the new room; without pages the
    // whole content scrolls when it does not fit.
    if (tabs_.Window()) {
        // Goes through the same function as a change of tab, so the shown page also starts again
        // at its top.
        if (tabs_.pageShown) tabs_.pageShown(tabs_.Current());
    } else {
        ScrollRange range;
        DialogScrollRange(height, g.clientHeight, settings_.g_nTextExtY, range);
        StartScrollRange(range);
    }
    return true;
}

std::int32_t FormDialog::RequiredHeight() const { return std::max(frameInputs_.maxTop, frameInputs_.nTopPos) + 80; }

std::int32_t FormDialog::ClientHeight() const { return geometry_.clientHeight; }

// Moves the scroll bar, control area, tabs, buttons and lines to the stored geometry. It reads
// nothing else about the size, so geometry_ has to be up to date before the call. The strip's
// height is taken off here, since the geometry does not know whether a strip was made.
void FormDialog::PlaceFrameParts() {
    const FrameGeometry& g = geometry_;
    const std::int32_t strip = tabs_.Window() ? kTabStripHeight : 0;
    scroll_.Move(g.areaWidth, strip, std::max(0, g.windowHeight - strip));
    Control& area = content_.Window().Item(u"ctrls_f");
    area.SetWidth(static_cast<float>(PixelsToTwips(g.areaWidth, false)));
    area.SetHeight(static_cast<float>(PixelsToTwips(std::max(0, g.areaHeight - strip), true)));
    tabs_.SetWidth(g.areaWidth);
    // Places and buttons are matched by their index from 0, so the geometry must come from the
    // current number of buttons.
    for (std::size_t k = 0; k < g.buttons.size(); ++k) {
        Control& b = frame_.CmdBtn(static_cast<std::int16_t>(k));
        b.SetLeft(static_cast<float>(PixelsToTwips(g.buttons[k].left, false)));
        b.SetTop(static_cast<float>(PixelsToTwips(g.buttons[k].top, true)));
        b.SetWidth(static_cast<float>(PixelsToTwips(g.buttons[k].width, false)));
    }
    for (FrameLine* line : {&frame_.LightLine(), &frame_.DarkLine()}) {
        line->X1 = 0;
        line->X2 = static_cast<float>(PixelsToTwips(g.lineRight, false));
        // The dark line lies 15 twips below the light one, which makes the pair look like a groove
        // above the buttons.
        line->Y1 = line->Y2 = static_cast<float>(PixelsToTwips(g.lineY, true) + (line == &frame_.DarkLine() ? 15 : 0));
    }
}

}  // namespace forms
