// What the engine tells its host about a running dialog: Notify with an
// EventInfo for control events and list-view clicks, SetClientCtrlFocus
// when the focus is to leave an embedded dialog; and the list definition
// the list view is rebuilt from after a double click on a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

class Control;
class Form;

// Made new for every notification; the host may change it.
struct EventInfo {
    std::u16string Name;         // the event: "OnClick" ..., or "Click", "DblClick"
    std::u16string Id;           // the control's id, or "PtqListView"
    std::u16string Args;         // the event's arguments, or the item's attributes
    std::u16string szUserData0;  // the control's value, or the list view's path
    std::u16string szUserData1;  // the list view's selected entry
    std::int16_t KeyCode = 0;
};

inline constexpr char16_t kListViewId[] = u"PtqListView";

struct HostEvents {
    // Sender: the dialog's control (null for the list view, which the
    // caller owns).
    std::function<void(Control* sender, EventInfo& e)> Notify;
    std::function<void(std::int16_t nMode)> SetClientCtrlFocus;
};

// The window asks to move the focus out of the dialog: an embedded dialog
// (mb_Parent) raises SetClientCtrlFocus with 1 (flag true) or -1; any other
// passes the flag to the frame.
void RequestFocusLeave(const clssGlobals_& settings, HostEvents& events, bool flag,
                       const std::function<void(bool)>& frameSetCtrlFocus);

// A control event the scripts let through: Notify with the window's
// control of the handle (list, text, combo and picture boxes, command
// buttons, check boxes); nothing when none has it.
void NotifyControlEvent(const Form& window, HostEvents& events, const std::u16string& szID,
                        const std::u16string& szName, const std::u16string& szArgs, const std::u16string& szUserData,
                        WindowHandle hWnd);

// What the list view answers for its current item.
struct ListViewItem {
    std::u16string attributes, path, selected;
    std::int16_t selectedIndex = -1;
};

// A click ("Click") or double click ("DblClick") in the list view: Notify
// for both; after a double click on a folder (its attributes, read back,
// hold "icon", NUL, "fldr" in any case), on "..", or with key code 8, the
// header gets the lists the settings hold now and `rebuild` runs. nLvSelIndex
// takes the item's index. False when the item could not be read (null).
bool NotifyListViewEvent(const ListViewItem* item, const std::u16string& eventName, std::int16_t keyCode,
                         HostEvents& events, std::int16_t& nLvSelIndex, IXMLDOMDocument* formDefinition,
                         const clssGlobals_& settings, const std::function<void()>& rebuild);

// The header of the form definition made a list view's: view_type
// "listview" (the element's value, or else an attribute), its list_fields
// and list_values replaced by those of the settings "LIST_FIELDS" and
// "LIST_VALUES". False when a setting is missing, the definition has no
// header or the lists do not parse.
bool SetListViewHeader(IXMLDOMDocument* formDefinition, const clssGlobals_& settings);

}  // namespace forms
