// List-view and tree-view dialogs: the mode a form definition asks for,
// the list shown above the controls and kept across rebuilds of the same
// dialog, the save question before a double click opens an entry, and the
// tree that shows the whole input instead of controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/engine/XFDef.h"
#include "platform/forms/form.h"
#include "platform/xmldom/dom.h"

namespace forms {

class ListView;
class FormDialog;

// The smallest side (pixels) of a list or tree whose host gave no size.
inline constexpr std::int32_t kListViewMinimum = 250;
// The tree's height without a host height.
inline constexpr std::int32_t kTreeViewHeight = 250;
// The content window's tree of the input.
inline constexpr int kTreeViewId = 0x7A01;

// vListView when the header's view_type reads "LISTVIEW" in any case,
// else vDefault (also without a header or on any error).
eViewType GetViewType(IXMLDOMDocument* formDefinition);

// Before a double click in the list view: nothing while no values are
// unsaved. Otherwise the save question: Cancel (2) stops the double click
// and keeps the values marked; Yes (6) runs `save` (write the values, then
// the dialog's result step); Yes and No (7) clear the modified flag. `ask`
// shows the question and returns the answer.
void AskSaveBeforeOpen(clssGlobals_& settings, const std::function<std::int32_t()>& ask,
                       const std::function<void()>& save, bool& cancel);

// Hides every control of the window except "mlv" and "bctrl_frm" (their
// children are left as they are); the list view itself is no control of
// the collection and stays.
bool ShowListViewOnly(Form& window);

// A list or tree's place in the content window, in pixels.
struct ViewBox {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
};

// The list for a host of nWidth x nHeight pixels (-1: not set): 10 from the
// left and top, the host width less a scroll bar and border (at least
// kListViewMinimum, also without a host width), the host height less 80
// (150 when that is negative); the list takes the width less 10.
ViewBox ListViewBox(std::int32_t nWidth, std::int32_t nHeight);
// The tree: 10 from the left, the host width less 30 (at least
// kListViewMinimum), 250 high without a host height, else the host height
// less 70 (at least 1).
ViewBox TreeViewBox(std::int32_t nWidth, std::int32_t nHeight);

// Build steps 12 to 14 of the object's dialog on its content window: the
// mode (a list kept from the previous build forces list-view mode with its
// header), the list sorted by "ListViewSort", filled and placed, or the
// tree filled when "TreeViewDisplay" is true. The top (pixels) the
// controls start at, -1 without a list, and the right edge of what was
// placed; noControls for the tree.
std::int32_t LayoutListOrTree(XFDef& x, xmlWin& content, std::int32_t& right, bool& noControls);

// The list view's events of the object's dialog: the save question before
// a double click, Notify for clicks and double clicks, and after a double
// click on a folder, on ".." or by Backspace the list filled again from
// the header the host's lists now make.
void BindListView(XFDef& x, FormDialog& dialog);

}  // namespace forms
