#include "forms/engine/HostNotifications.h"

#include <vector>

#include "forms/engine/Dom.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Tags.h"
#include "platform/forms/control.h"
#include "platform/forms/form.h"

namespace forms {

void RequestFocusLeave(const clssGlobals_& settings, HostEvents& events, bool flag,
                       const std::function<void(bool)>& frameSetCtrlFocus) {
    if (settings.mb_Parent) {
        if (events.SetClientCtrlFocus) events.SetClientCtrlFocus(flag ? 1 : -1);
    } else if (frameSetCtrlFocus) {
        frameSetCtrlFocus(flag);
    }
}

void NotifyControlEvent(const Form& window, HostEvents& events, const std::u16string& szID,
                        const std::u16string& szName, const std::u16string& szArgs, const std::u16string& szUserData,
                        WindowHandle hWnd) {
    EventInfo e;
    e.Id = szID;
    e.Name = szName;
    e.Args = szArgs;
    e.szUserData0 = szUserData;
    Control* sender = nullptr;
    if (!window.Loaded() || !FindControlByHwnd(window, hWnd, sender)) return;
    if (events.Notify) events.Notify(sender, e);
}

bool NotifyListViewEvent(const ListViewItem* item, const std::u16string& eventName, std::int16_t keyCode,
                         HostEvents& events, std::int16_t& nLvSelIndex, IXMLDOMDocument* formDefinition,
                         const clssGlobals_& settings, const std::function<void()>& rebuild) {
    const bool isDouble = EqualsAsciiCaseless(eventName, u"DBLCLICK");
    if (!item) return false;
    nLvSelIndex = item->selectedIndex;
    EventInfo e;
    e.Name = eventName;
    e.Id = kListViewId;
    e.Args = item->attributes;
    e.szUserData0 = item->path;
    e.szUserData1 = item->selected;
    e.KeyCode = keyCode;
    if (events.Notify) events.Notify(nullptr, e);
    if (!isDouble) return true;
    const std::u16string folderMark(u"icon\0fldr", 9);
    const bool folder = ContainsAsciiCaseless(e.Args, folderMark);
    if (!folder && e.szUserData1 != u".." && keyCode != 8) return true;
    if (SetListViewHeader(formDefinition, settings) && rebuild) rebuild();
    return true;
}

bool SetListViewHeader(IXMLDOMDocument* formDefinition, const clssGlobals_& settings) {
    const std::u16string* fields = settings.colSP ? settings.colSP->Find(u"LIST_FIELDS") : nullptr;
    const std::u16string* values = settings.colSP ? settings.colSP->Find(u"LIST_VALUES") : nullptr;
    if (!formDefinition || !fields || !values) return false;
    const std::u16string lists = u"<xfd_header>" + *fields + *values + u"</xfd_header>";
    std::vector<_com_ptr_t<IXMLDOMNode>> headers, viewTypes;
    if (!dom::Select(formDefinition, u"//xfd_header", headers) || headers.empty()) return false;
    IXMLDOMNode* header = headers[0];
    dom::Select(formDefinition, u"//xfd_header/view_type", viewTypes);
    if (viewTypes.empty()) {
        if (FAILED(dom::SetAttribute(header, u"view_type", u"listview"))) return false;
    } else if (FAILED(viewTypes[0]->put_text(dom::Bstr(u"listview")))) {
        return false;
    }
    for (const char16_t* path : {u"//xfd_header/list_fields", u"//xfd_header/list_values"}) {
        std::vector<_com_ptr_t<IXMLDOMNode>> old;
        if (dom::Select(formDefinition, path, old) && !old.empty()) {
            _com_ptr_t<IXMLDOMNode> removed;
            if (FAILED(dom::ParentOf(old[0])->removeChild(old[0], &removed))) return false;
        }
    }
    _com_ptr_t<IXMLDOMDocument> parsed = dom::NewDocument();
    if (!parsed || !dom::LoadText(parsed, lists)) return false;
    for (const char16_t* path : {u"//xfd_header/list_fields", u"//xfd_header/list_values"}) {
        std::vector<_com_ptr_t<IXMLDOMNode>> found;
        if (!dom::Select(parsed, path, found) || found.empty()) continue;
        _com_ptr_t<IXMLDOMNode> copy = dom::CopyInto(formDefinition, found[0]);
        _com_ptr_t<IXMLDOMNode> added;
        if (!copy || FAILED(header->appendChild(copy, &added))) return false;
    }
    return true;
}

}  // namespace forms
