#include "forms/engine/IfIncludes.h"

#include <vector>

#include "forms/engine/DefinitionSwitch.h"
#include "forms/engine/Dom.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {
namespace {

std::u16string Trim(std::u16string_view text) { return std::u16string(TrimBlanks(text)); }

// An attribute of the element, its name matched ignoring case.
bool AttributeNoCase(IXMLDOMNode* element, const std::u16string& upperName, std::u16string& value) {
    for (const auto& a : dom::AttributesOf(element)) {
        if (dom::UpperAscii(dom::NameOf(a.GetInterfacePtr())) != upperName) continue;
        value = dom::ValueOf(a.GetInterfacePtr());
        return true;
    }
    return false;
}

bool Matches(const std::u16string& wanted, const std::u16string& value) {
    if (wanted.empty() || wanted.front() != u'!') return value == wanted;
    std::u16string bare;
    for (char16_t c : wanted)
        if (c != u'!') bare += c;
    return value != bare;
}

// The include parsed on its own; its paths override the ones kept.
void ReadPaths(IXMLDOMNode* include, IfInclude& kept) {
    _com_ptr_t<IXMLDOMDocument> own = dom::NewDocument();
    if (!own || !dom::LoadText(own, dom::XmlOf(include))) return;
    std::vector<_com_ptr_t<IXMLDOMNode>> children;
    if (!dom::Select(own, u"/If/*", children)) return;
    for (const auto& child : children) {
        const std::u16string name = dom::UpperAscii(dom::NameOf(child.GetInterfacePtr()));
        std::u16string* target = name == u"XAD_PATH"    ? &kept.xadPath
                                 : name == u"XFD_PATH"  ? &kept.xfdPath
                                 : name == u"XFD_XPATH" ? &kept.xfdXPath
                                                        : nullptr;
        if (target) *target = Trim(dom::TextOf(child.GetInterfacePtr()));
    }
}

}  // namespace

bool FindIfInclude(IXMLDOMDocument* xad, const std::u16string& id, const std::u16string& value, IfInclude& found) {
    std::vector<_com_ptr_t<IXMLDOMNode>> includes;
    if (!xad || !dom::Select(xad, u"//X_DEF/If", includes)) return false;
    IfInclude kept;
    for (const auto& include : includes) {
        IXMLDOMNode* e = include.GetInterfacePtr();
        std::u16string ifId, wanted;
        if (!AttributeNoCase(e, u"ID", ifId) || dom::UpperAscii(Trim(ifId)) != id) continue;
        if (!AttributeNoCase(e, u"VALUE", wanted)) continue;
        if (!Matches(Trim(wanted), value)) continue;
        ReadPaths(e, kept);
        if (!kept.xadPath.empty()) {
            found = kept;
            return true;
        }
    }
    return false;
}

void IfComboClick(XFDef& x, WindowHandle combo, const std::u16string& tag, const std::u16string& value,
                  std::int16_t& retCode, SwitchWindow& window) {
    std::u16string id;
    GetSplitItem(tag, 7, u",", id);
    HWND box = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(combo)));
    const auto index = static_cast<std::int16_t>(SendMessageW(box, CB_GETCURSEL, 0, 0));
    if (id == x.szLastIfId && index == x.nLastIfIndex) {
        retCode = kIfChoiceRepeated;
        return;
    }
    IfInclude include;
    if (!FindIfInclude(x.Globals().xad_, id, value, include)) return;
    const auto now = static_cast<std::int16_t>(SendMessageW(box, CB_GETCURSEL, 0, 0));
    ApplyIfInclude(x, include, id, now, window);
}

}  // namespace forms
