/*
 * Decides whether a dialog shows a list view, a tree or its ordinary controls, lays the list and
 * tree out, and wires the list's events. The list's state lives in XFDef (header XML, selected
 * path, selected index), so it outlasts a rebuild of the dialog: the event handlers and
 * LayoutListOrTree write it, and the next LayoutListOrTree reads it back. The form definition
 * document itself is changed on the way, since kept field and value lists are put into its header
 * before the list view is filled from its XML.
 */
#include "forms/engine/ListViewMode.h"

#include <algorithm>
#include <vector>

#include "forms/controls/ListView.h"
#include "forms/controls/XmlTree.h"
#include "forms/engine/DefinitionSettings.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Common.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/control.h"
#include "platform/ui/controls/treeview.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"

namespace forms {
namespace {

// A null node, a failed select and an empty result all give a null pointer, so callers test one
// thing and may pass a missing document.
_com_ptr_t<IXMLDOMNode> First(IXMLDOMNode* node, std::u16string_view path) {
    std::vector<_com_ptr_t<IXMLDOMNode>> found;
    if (!node || !dom::Select(node, path, found) || found.empty()) return {};
    return found.front();
}

constexpr const char16_t* kHeaderLists[] = {u"//xfd_header/list_fields", u"//xfd_header/list_values"};

// The kept header's lists take the place of the definition's own; false
// when the kept header no longer loads (the definition's lists are gone).
bool RestoreKeptLists(IXMLDOMDocument* definition, IXMLDOMNode* header, const std::u16string& keptHeader) {
    // A view_type the definition already has is left alone. The attribute is set before the kept
    // header is parsed, so it stays even when this function returns false.
    if (!First(definition, u"//xfd_header/@view_type")) dom::SetAttribute(header, u"view_type", u"listview");
    if (dom::FirstChildOf(header)) {
        for (const char16_t* path : kHeaderLists)
            if (_com_ptr_t<IXMLDOMNode> old = First(definition, path)) {
                _com_ptr_t<IXMLDOMNode> removed;
                // Removed through its own parent, because the "//" path finds the first such list
                // anywhere in the document, not necessarily under header.
                dom::ParentOf(old)->removeChild(old, &removed);
            }
    }
    _com_ptr_t<IXMLDOMDocument> kept = dom::NewDocument();
    if (!kept || !dom::LoadText(kept, keptHeader)) return false;
    for (const char16_t* path : kHeaderLists)
        if (_com_ptr_t<IXMLDOMNode> list = First(kept, path)) {
            // The list belongs to the temporary document, so a copy made for the definition is
            // appended instead of the node itself.
            _com_ptr_t<IXMLDOMNode> copy = dom::CopyInto(definition, list);
            _com_ptr_t<IXMLDOMNode> added;
            if (copy) header->appendChild(copy, &added);
        }
    return true;
}

// Moves and sizes without changing the stacking order or taking the focus.
void Place(HWND window, const ViewBox& box) {
    SetWindowPos(window, nullptr, box.left, box.top, box.width, box.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::int32_t AskSaveQuestion(clssGlobals_& settings, xmlWin& content) {
    if (!settings.gbAllowUI) {
        // Recorded, never shown: the box's default button answers.
        settings.gszMessagesNotShown.emplace_back(kSaveQuestion);
        // With the UI off, a changed form is therefore saved and the open action goes on; it is
        // never cancelled from here.
        return kAnswerYes;
    }
    const std::u16string title(kApplicationTitle);
    return MessageBoxW(content.Window().Window(), kSaveQuestion, title.c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION);
}

}  // namespace

// Never gives vUserDefined: that mode comes from settings and is chosen in LayoutListOrTree.
eViewType GetViewType(IXMLDOMDocument* formDefinition) {
    const _com_ptr_t<IXMLDOMNode> viewType = First(formDefinition, u"//xfd_header/@view_type");
    if (!viewType) return vDefault;
    return dom::UpperAscii(dom::ValueOf(viewType)) == u"LISTVIEW" ? vListView : vDefault;
}

// cancel is only ever set to true, so the caller must start it at false. Without an ask function
// the answer is No: the changes are dropped and the dirty flag is cleared.
void AskSaveBeforeOpen(clssGlobals_& settings, const std::function<std::int32_t()>& ask,
                       const std::function<void()>& save, bool& cancel) {
    if (!settings.g_bIsDirty) return;
    const std::int32_t answer = ask ? ask() : kAnswerNo;
    if (answer == kAnswerCancel) {
        cancel = true;
        return;
    }
    // Saving comes before clearing the flag, so a save that throws leaves the form dirty. An
    // answer other than Yes, No or Cancel neither saves nor clears.
    if (answer == kAnswerYes && save) save();
    if (answer == kAnswerYes || answer == kAnswerNo) settings.g_bIsDirty = false;
}

// Only hides: the list and its frame are left as they are, not made visible. False means that the
// window is not loaded and nothing was touched.
bool ShowListViewOnly(Form& window) {
    if (!window.Loaded()) return false;
    for (Control* control : window.Controls()) {
        const std::u16string& name = control->Name();
        if (name != u"mlv" && name != u"bctrl_frm") control->SetVisible(false);
    }
    return true;
}

// Example: for 800 by 600, with a scroll thumb of 17 and a border of 1, the frame is 782 wide and
// the list 772 by 520. A height of 50 would give -30, so 150 is used.
ViewBox ListViewBox(std::int32_t nWidth, std::int32_t nHeight) {
    ViewBox frame;
    frame.left = 10;
    frame.top = 10;
    // Without a host width the list keeps its smallest width; a negative
    // one would be refused.
    const std::int32_t w = nWidth - (GetSystemMetrics(SM_CXHTHUMB) + GetSystemMetrics(SM_CXBORDER));
    frame.width = std::max(w, kListViewMinimum);
    const std::int32_t h = nHeight - 80;
    frame.height = h < 0 ? 150 : h;
    ViewBox list = frame;
    list.width = frame.width - 10;
    return list;
}

ViewBox TreeViewBox(std::int32_t nWidth, std::int32_t nHeight) {
    ViewBox box;
    box.left = 10;
    box.top = 10;
    box.width = std::max(nWidth - 30, kListViewMinimum);
    // Here -1 stands for a height that is not known. Example: a host of 800 by 600 gives a tree of
    // 770 by 530.
    box.height = nHeight == -1 ? kTreeViewHeight : std::max(nHeight - 70, 1);
    return box;
}

// Returns where content below the list or tree may start, or -1 when neither is shown; right is
// then 0. noControls becomes true only when the tree window was created.
std::int32_t LayoutListOrTree(XFDef& x, xmlWin& content, std::int32_t& right, bool& noControls) {
    noControls = false;
    right = 0;
    clssGlobals_& g = x.Globals();
    IXMLDOMDocument* xfd = x.FormDefinition();
    std::int32_t top = -1;
    eViewType mode = GetViewType(xfd);
    if (mode == vDefault && !GetDefSetting(g, u"LIST_FIELDS").empty() && !GetDefSetting(g, u"LIST_VALUES").empty())
        mode = vUserDefined;
    const _com_ptr_t<IXMLDOMNode> header = First(xfd, u"//xfd_header");
    // The tests stand before RestoreKeptLists because that call rewrites the definition: it may
    // run only when a list was shown before and there is a header to fill. On success the kept
    // list wins over both modes found above.
    if (x.ListViewShown() && header && RestoreKeptLists(xfd, header, x.szLvHeaderXml)) mode = vListView;
    if (mode != vDefault && xfd) {
        ListView& lv = content.mlv();
        const std::u16string sort = dom::UpperAscii(GetDefSetting(g, u"ListViewSort"));
        if (sort == u"LVSORTASC") lv.SetSortOrder(1);
        if (sort == u"LVSORTDES") lv.SetSortOrder(2);
        bool filled = false;
        // A user-defined list gets its header from SetListViewHeader before the definition is
        // serialized for Init, and opens with an empty path; otherwise the list reopens at the
        // path kept in XFDef.
        if (mode == vUserDefined)
            filled = SetListViewHeader(xfd, g) && lv.Init(dom::XmlOf(xfd), u"");
        else
            filled = lv.Init(dom::XmlOf(xfd), x.szLvSelPath);
        // Looked up again, because SetListViewHeader has worked on the definition since header was
        // fetched.
        const _com_ptr_t<IXMLDOMNode> filledHeader = First(xfd, u"//xfd_header");
        if (filled && filledHeader) {
            x.szLvHeaderXml = dom::XmlOf(filledHeader);
            x.SetListViewShown(true);
            if (x.nLvSelIndex != -1) lv.SetSelectedIndex(x.nLvSelIndex);
            const ViewBox box = ListViewBox(x.width(), x.Height());
            Place(lv.Window(), box);
            ShowWindow(lv.Window(), SW_SHOWNA);
            // With the 800 by 600 example of ListViewBox this gives 10 + 520 + 15 = 545, and right
            // becomes 782.
            top = box.top + box.height + 15;
            right = box.left + box.width;
        } else {
            // The list's frame stays hidden: no empty list over the controls.
            x.szLvHeaderXml.clear();
            x.szLvSelPath.clear();
            x.nLvSelIndex = -1;
            // Together with the cleared state above, this keeps the next layout from restoring a
            // header that did not fill a list.
            x.SetListViewShown(false);
            ShowWindow(lv.Window(), SW_HIDE);
        }
    }
    if (IsTrueString(TrimBlanks(GetDefSetting(g, u"TreeViewDisplay")))) {
        const ViewBox box = TreeViewBox(x.width(), x.Height());
        HWND tree = CreateWindowExW(0, WC_TREEVIEWW, nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
                                    box.left, box.top, box.width, box.height, content.Window().Window(),
                                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kTreeViewId)), nullptr, nullptr);
        if (tree) {
            // List and tree both start at 10, 10, so the tree is raised to lie over the list when
            // both are shown.
            SetWindowPos(tree, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            if (g.xml) FillXmlTree(g.xml, tree, false);
            noControls = true;
            // The larger extent counts: at 800 by 600 the list ends at 545 and the tree at 555, so
            // 555 is returned, while right stays at the list's 782.
            top = std::max(top, box.top + box.height + 15);
            right = std::max(right, box.left + box.width);
        }
    }
    return top;
}

// The handlers hold x and dialog by reference, so both must live as long as the content window can
// raise these events.
void BindListView(XFDef& x, FormDialog& dialog) {
    xmlWin& content = dialog.Content();
    content.events.lvPreDblClick = [&x, &dialog](const std::u16string&, bool& cancel) {
        clssGlobals_& g = x.Globals();
        AskSaveBeforeOpen(
            g, [&] { return AskSaveQuestion(g, dialog.Content()); },
            [&] {
                dialog.Content().setUpdates();
                dialog.GetDialogResult();
            },
            cancel);
    };
    auto listViewEvent = [&x, &dialog](const char16_t* name, bool isDouble, std::int16_t keyCode) {
        xmlWin& window = dialog.Content();
        if (!window.HasListView()) return;
        ListView& lv = window.mlv();
        // A rebuild of the dialog opens the list at the folder shown now.
        x.szLvSelPath = lv.Level() > 0 ? lv.XPath() : std::u16string();
        // Taken before the notification, whose callback may refill the list and so change its path
        // and selection.
        const ListViewItem item{lv.Attributes(false, isDouble), lv.Path(), lv.Selected(), lv.SelectedIndex()};
        IXMLDOMDocument* xfd = x.FormDefinition();
        const bool read = NotifyListViewEvent(&item, name, keyCode, x.hostEvents, x.nLvSelIndex, xfd, x.Globals(), [&] {
            // Refills from the definition with an empty path. If that fails, the kept path and
            // header stay; if it works, both are renewed together so that a rebuild finds a
            // matching pair.
            if (!lv.Init(dom::XmlOf(xfd), u"")) return;
            x.szLvSelPath.clear();
            if (const _com_ptr_t<IXMLDOMNode> header = First(xfd, u"//xfd_header")) x.szLvHeaderXml = dom::XmlOf(header);
        });
        if (!read) ShowListViewOnly(window.Window());
    };
    content.events.lvClick = [listViewEvent](const std::u16string&, std::int16_t keyCode) {
        listViewEvent(u"Click", false, keyCode);
    };
    content.events.lvDblClick = [listViewEvent](const std::u16string&, std::int16_t keyCode) {
        listViewEvent(u"DblClick", true, keyCode);
    };
}

}  // namespace forms
