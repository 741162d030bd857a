// The ADD and REMOVE buttons of a repeated group: ADD copies the group's
// last element and its model entry and lists the copy in the entry
// selector; REMOVE takes the selected entry out of the XML, the model and
// the selector. The selector's lines and the model's entries keep one order.
#include <string>

#include "forms/engine/Dom.h"
#include "forms/model/Settings.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"

namespace forms {

namespace {

constexpr std::int16_t kTagGroupKey = 4, kTagGroupAction = 5;
constexpr std::int32_t kDuplicateKeyText = 109;
constexpr std::size_t kDocumentPrefix = 10;  // "/#document"
constexpr char16_t kLastEntryText[] = u"Deleting the last group entry is not allowed.";

bool Registered(const clsGrpNames& groups, const std::u16string& key) {
    for (const std::u16string& p : groups.getColxPaths())
        if (SameKey(p, key)) return true;
    return false;
}

std::u16string Number(std::size_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The lines the list finds for the text, which it compares without letter
// case, from the first on.
template <typename Accept>
bool FindLine(const Control& selector, const std::u16string& text, Accept accept) {
    LRESULT first = CB_ERR;
    for (LRESULT from = -1;;) {
        const LRESULT i = SendMessageW(selector.Window(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(from),
                                       reinterpret_cast<LPARAM>(text.c_str()));
        if (i == CB_ERR || i == first) return false;
        if (first == CB_ERR) first = i;
        if (accept(selector.List(static_cast<std::int32_t>(i)))) return true;
        from = i;
    }
}

bool Listed(const Control& selector, const std::u16string& line) {
    return FindLine(selector, line, [&](const std::u16string& found) { return found == line; });
}

// Keys compare as the group registry compares them, without letter case.
bool KeyListed(const Control& selector, const std::u16string& key) {
    return FindLine(selector, key, [&](const std::u16string& found) { return SameKey(found, key); });
}

// The element child of `element` named `name`; null when there is none.
_com_ptr_t<IXMLDOMNode> ChildNamed(IXMLDOMNode* element, const std::u16string& name) {
    for (const _com_ptr_t<IXMLDOMNode>& c : dom::ChildrenOf(element))
        if (dom::TypeOf(c) == NODE_ELEMENT && dom::NameOf(c) == name) return c;
    return nullptr;
}

// The only child of `node` when it is a text; null otherwise.
_com_ptr_t<IXMLDOMNode> OnlyText(IXMLDOMNode* node) {
    if (!node) return nullptr;
    const std::vector<_com_ptr_t<IXMLDOMNode>> children = dom::ChildrenOf(node);
    return children.size() == 1 && dom::TypeOf(children[0]) == NODE_TEXT ? children[0] : nullptr;
}

}  // namespace

bool xmlWin::GroupClick(Control& button, Control& selector) {
    clssGlobals_& g = *settings_;
    const std::int32_t selected = selector.ListIndex();
    const std::u16string key = GetTagField(button.Tag(), kTagGroupKey);
    const bool add = GetTagField(button.Tag(), kTagGroupAction) == u"ADD";
    std::shared_ptr<clsColNames> group, declared;
    if (!g.colGrps_xml || !Registered(*g.colGrps_xml, key) || !g.colGrps_xml->getColGrp(key, group) ||
        group->getColxmlInst().empty())
        return true;
    InstanceCollection& entries = group->getColxmlInst();
    const std::shared_ptr<xmlInstance> model = entries.back();
    std::shared_ptr<xmlInstance> tmpl;
    if (g.colGrps_xad && g.colGrps_xad->getColGrp(key, declared) && !declared->getColxmlInst().empty())
        tmpl = declared->getColxmlInst().front();
    const bool keyed = tmpl && (tmpl->nFlags & (kInstanceGroupEntry | kInstanceKeyedEntry)) ==
                                   (kInstanceGroupEntry | kInstanceKeyedEntry);
    std::u16string keyText;
    if (keyed && add) {
        keyText = std::u16string(TrimBlanks(selector.Text()));
        if (keyText.empty()) return false;
        if (KeyListed(selector, keyText)) {
            std::u16string title(kApplicationTitle);
            ShowMessage(LoadResText(kDuplicateKeyText), MB_OK | MB_ICONINFORMATION, g, title);
            return true;
        }
    }
    std::u16string path = u"/" + (key.size() > kDocumentPrefix ? key.substr(kDocumentPrefix) : std::u16string());
    const bool extended = !(model->nFlags & kInstanceGroupEntry);
    if (extended && !model->cNodes_.empty() && model->cNodes_[0]) path += u"/" + model->cNodes_[0]->szName;
    std::vector<_com_ptr_t<IXMLDOMNode>> elements;
    if (!g.xml || !dom::Select(g.xml, path, elements) || elements.empty()) return false;
    _com_ptr_t<IXMLDOMNode> parent = dom::ParentOf(elements.back());
    if (!parent) return false;

    if (!add) {
        if (entries.size() == 1 && selector.ListCount() == 1) {
            std::u16string title(kApplicationTitle);
            ShowMessage(kLastEntryText, MB_OK | MB_ICONINFORMATION, g, title);
            return false;
        }
        // Nothing selected, or no such element: nothing removed.
        if (selected < 0 || static_cast<std::size_t>(selected) >= elements.size()) return true;
        _com_ptr_t<IXMLDOMNode> removed;
        if (FAILED(parent->removeChild(elements[selected], &removed))) return true;
        // The selector's line k is the group's entry k.
        if (static_cast<std::size_t>(selected) < entries.size()) entries.erase(entries.begin() + selected);
        selector.RemoveItem(selected);
        if (selector.ListCount() > 0) {
            selector.SetListIndex(selector.ListCount() - 1);
            MarkChanged();
        }
        return true;
    }

    _com_ptr_t<IXMLDOMDocument> document = g.xml;
    _com_ptr_t<IXMLDOMNode> copy = dom::CopyInto(document, elements.back());
    _com_ptr_t<IXMLDOMNode> appended;
    if (!copy || FAILED(parent->appendChild(copy, &appended))) return true;
    auto entry = std::make_shared<xmlInstance>();
    entry->nAttribs = model->nAttribs;
    entry->nFlags = model->nFlags;
    entry->nChild = model->nChild;
    entry->nEmptyNodeCnt = 0;
    for (std::int32_t i = 0; i < model->nChild && static_cast<std::size_t>(i) < model->cNodes_.size(); ++i) {
        const NodeInfo& from = *model->cNodes_[i];
        auto node = std::make_shared<NodeInfo>();
        node->szName = from.szName;
        node->szParents = from.szParents;
        node->szTrueParent = from.szTrueParent;
        if (keyed && from.szName == tmpl->szKey) node->szValue = keyText;
        _com_ptr_t<IXMLDOMNode> text = OnlyText(extended ? copy : ChildNamed(copy, from.szName));
        if (text) {
            text->put_text(dom::Bstr(node->szValue));
            node->xmlNode_ = text;
        }
        entry->cNodes_.push_back(node);
    }
    for (std::int32_t i = 0; i < model->nAttribs && static_cast<std::size_t>(i) < model->aNodes_.size(); ++i) {
        const AttribInfo& from = *model->aNodes_[i];
        auto attr = std::make_shared<AttribInfo>();
        attr->szAttribute = from.szAttribute;
        attr->szParents = from.szParents;
        attr->szTrueParent = from.szTrueParent;
        attr->bGotCreated = from.bGotCreated;
        attr->bHasParent = from.bHasParent;
        IXMLDOMNode* owner = copy;
        _com_ptr_t<IXMLDOMNode> step;
        if (!extended) {
            const std::size_t slash = from.szParents.rfind(u'/');
            step = ChildNamed(copy, from.szParents.substr(slash == std::u16string::npos ? 0 : slash + 1));
            owner = step;
        }
        for (const _com_ptr_t<IXMLDOMNode>& a : owner ? dom::AttributesOf(owner) : std::vector<_com_ptr_t<IXMLDOMNode>>{})
            if (dom::NameOf(a) == from.szAttribute) {
                a->put_text(dom::Bstr(u""));
                attr->xmlNode_ = a;
            }
        entry->aNodes_.push_back(attr);
    }
    std::u16string line = keyText;
    if (!keyed) {
        const std::u16string name = dom::NameOf(extended ? parent : copy) + u": ";
        std::size_t n = entries.size();
        while (Listed(selector, name + Number(n))) ++n;
        line = name + Number(n);
    }
    selector.AddItem(line);
    g.colGrps_xml->addNode(key, entry);
    selector.SetListIndex(selector.ListCount() - 1);
    MarkChanged();
    return true;
}

}  // namespace forms
