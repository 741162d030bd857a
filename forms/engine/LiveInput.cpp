/*
 * Moves a shown dialog onto a new input document and takes definitions out of an input.
 * RebindRecords points the stored records at the elements of the input now in the settings, and
 * LoadControlValues parses the source again and writes its values into the window's controls. The
 * two meet only through the node path, which the records hold as fields and the controls in their
 * tag. LoadEmbeddedDefinition works on a document of its own and hands the definition over as text
 * to the setters of XFDef, so it goes through the same load as one given by the host.
 */
#include "forms/engine/LiveInput.h"

#include <unicode/uchar.h>

#include <exception>
#include <unordered_map>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"
#include "forms/modules/ValueStore.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/errors.h"
#include "platform/ui/window.h"

namespace forms {
namespace {

constexpr std::u16string_view kDocumentMarker = u"/#document";

// "/#document/root/node" is "//root/node"; a path without the marker has
// no XPath.
bool XPathOfNodePath(const std::u16string& path, std::u16string& xpath) {
    if (path.find(kDocumentMarker) == std::u16string::npos) return false;
    xpath = u"/" + path.substr(kDocumentMarker.size());
    return true;
}

// Compares one UTF-16 unit at a time with simple case mapping, so texts that differ in length
// never match and a letter that would expand in upper case is not expanded.
bool SameNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (u_toupper(a[i]) != u_toupper(b[i])) return false;
    return true;
}

// The leading decimal digits of a tag field; 0 without any.
std::int64_t NumberOf(const std::u16string& field) {
    const std::u16string_view t = TrimBlanks(field);
    std::int64_t n = 0;
    for (char16_t c : t) {
        // The size test stops the loop once n is above 1,000,000,000. The largest result is thus
        // about ten times that, which 64 bits hold easily however long the field is.
        if (c < u'0' || c > u'9' || n > 1'000'000'000) break;
        n = n * 10 + (c - u'0');
    }
    return n;
}

std::u16string ElementOfPath(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The item whose value equals the value ignoring case: the value the list
// filler kept with it, else its text; -1 for none.
std::int32_t ItemOfValue(const Control& combo, const ItemValueTable& items, const std::u16string& value) {
    const std::int32_t n = combo.ListCount();
    for (std::int32_t i = 0; i < n; ++i) {
        std::u16string itemValue;
        // The table is keyed by the item's id and not by its position, and the displayed text
        // counts only when the table has no entry for that id. With duplicate values the first
        // item wins.
        if (!items.Find(GetItemValueId(combo, i), itemValue)) itemValue = combo.List(i);
        if (SameNoCase(itemValue, value)) return i;
    }
    return -1;
}

// Gives a null pointer when the source is neither a loadable file nor well-formed XML. Text that
// starts with "<" is never tried as a file name, and a name that fails to load as a file still
// gets the attempt as XML text.
_com_ptr_t<IXMLDOMDocument> LoadSource(const std::u16string& source) {
    _com_ptr_t<IXMLDOMDocument> document = dom::NewDocument();
    if (!document) return nullptr;
    if (!source.empty() && source.front() != u'<' && dom::LoadFile(document, source)) return document;
    if (dom::LoadText(document, source)) return document;
    return nullptr;
}

// Takes out every element named Script (any case).
void RemoveScripts(IXMLDOMNode* node) {
    for (const auto& child : dom::ChildrenOf(node)) {
        IXMLDOMNode* c = child.GetInterfacePtr();
        if (dom::TypeOf(c) != NODE_ELEMENT) continue;
        if (dom::UpperAscii(dom::NameOf(c)) == u"SCRIPT") {
            IXMLDOMNode* removed = nullptr;
            // removeChild returns the removed node with a reference of its own, which has to be
            // released here or the node would leak.
            if (SUCCEEDED(node->removeChild(c, &removed)) && removed) removed->Release();
        } else {
            // Only elements that stay are searched deeper, since a removed one takes its whole
            // subtree along. The node first passed in is not tested itself, so a caller has to
            // check that one.
            RemoveScripts(c);
        }
    }
}

}  // namespace

void RebindRecords(clssGlobals_& g) {
    if (!g.xml || !g.colNodes_) return;
    // The records come in document order, so the k-th record of a path is
    // the k-th element of that path in the new input (an entry of a
    // repeated group goes to the same entry); one the new input does not
    // have is written nowhere rather than into the document it replaced.
    std::unordered_map<std::u16string, std::vector<_com_ptr_t<IXMLDOMNode>>> elements;
    // Counts how many elements of a path have been handed out. The key starts with the sort of
    // record ("g", "v" or "a" plus the attribute name), so a group marker, a value and an
    // attribute at the same path each start at the first element instead of using up each other's.
    std::unordered_map<std::u16string, std::size_t> taken;
    const auto next = [&](const std::u16string& path, const std::u16string& key) -> _com_ptr_t<IXMLDOMNode> {
        std::u16string xpath;
        if (path.empty() || !XPathOfNodePath(path, xpath)) return nullptr;
        auto it = elements.find(xpath);
        // Each path is selected once and its elements are kept, so many records of a repeated
        // group cost one query. A failed query is kept as an empty list, which makes each record
        // of that path come out null.
        if (it == elements.end()) {
            std::vector<_com_ptr_t<IXMLDOMNode>> found;
            if (!dom::Select(g.xml, xpath, found)) found.clear();
            std::erase_if(found, [](const auto& n) { return dom::TypeOf(n) != NODE_ELEMENT; });
            it = elements.emplace(xpath, std::move(found)).first;
        }
        // With two elements at a path, the first record gets index 0, the second index 1, and a
        // third gets null. The count goes up even when nothing is found, so the order in which the
        // records are visited decides which element each one receives.
        const std::size_t k = taken[key + u"\n" + xpath]++;
        return k < it->second.size() ? it->second[k] : nullptr;
    };
    const auto rebind = [&](const std::shared_ptr<xmlInstance>& entry) {
        if (!entry) return;
        for (const std::shared_ptr<NodeInfo>& node : entry->cNodes_) {
            if (!node) continue;
            if (node->szName == u"__GROUP__") {
                // The group's marker holds the group's first element.
                if (node->xmlNode_) node->xmlNode_ = next(node->szValue, u"g");
                continue;
            }
            // A record with a true parent is looked up there, since that path takes precedence
            // over the plain parent path. LoadControlValues instead uses the part of the tag
            // before the true parent.
            const std::u16string& path = node->szTrueParent.empty() ? node->szParents : node->szTrueParent;
            const _com_ptr_t<IXMLDOMNode> element = next(path, u"v");
            if (!element) {
                // szValue keeps its old text here. Only the node is dropped, so the record no
                // longer refers to the replaced document.
                node->xmlNode_ = nullptr;
                continue;
            }
            node->szValue = dom::TextOf(element);
            _com_ptr_t<IXMLDOMNode> text;
            for (const auto& c : dom::ChildrenOf(element))
                if (dom::TypeOf(c) == NODE_TEXT) {
                    text = c;
                    break;
                }
            // An element such as <a/> has no text node, and the record needs one to write to
            // later. An empty one is appended, and appendChild hands back the node that is now in
            // the tree.
            if (!text) {
                _com_ptr_t<IXMLDOMText> made;
                if (g.xml->createTextNode(dom::Bstr(u""), &made) == S_OK && made) element->appendChild(made, &text);
            }
            node->xmlNode_ = text;
        }
        for (const std::shared_ptr<AttribInfo>& a : entry->aNodes_) {
            if (!a || !a->xmlNode_) continue;
            const std::u16string name = dom::NameOf(a->xmlNode_);
            const std::u16string& path = a->szTrueParent.empty() ? a->szParents : a->szTrueParent;
            _com_ptr_t<IXMLDOMNode> moved;
            // The attribute name is part of the counting key because one element can carry several
            // attributes. With "id" and "type" on the same element, both records must get element
            // 0, not 0 and 1.
            if (const _com_ptr_t<IXMLDOMNode> element = next(path, u"a" + name))
                for (const auto& na : dom::AttributesOf(element))
                    if (dom::NameOf(na) == name) moved = na;
            // Null when the element or its attribute is missing in the new input. The old name had
            // to be read before this, as it comes from the old node.
            a->xmlNode_ = moved;
            if (moved) a->szValue = WithCrLf(dom::ValueOf(moved));
        }
    };
    for (const std::shared_ptr<xmlInstance>& entry : *g.colNodes_) rebind(entry);
    // Entries of repeated groups are kept apart from the plain ones but share the same counters,
    // so this second walk continues where the first left off.
    if (g.colGrps_xml)
        for (const std::shared_ptr<clsColNames>& group : g.colGrps_xml->getColNodes())
            if (group)
                for (const std::shared_ptr<xmlInstance>& entry : group->getColxmlInst()) rebind(entry);
}

bool LoadControlValues(XFDef& x, const std::u16string& source) {
    xmlWin* content = x.ContentWindow();
    if (!content) return false;
    _com_ptr_t<IXMLDOMDocument> document = LoadSource(source);
    if (!document) return false;
    clssGlobals_& g = x.Globals();
    const bool internal = g.g_IsIntrnChange;
    // Marks the changes below as internal while the controls are filled. The earlier state is put
    // back after the catch block, so it also returns when a control throws, and a caller that had
    // set it already keeps it set.
    g.g_IsIntrnChange = true;
    std::u16string unmatched;
    try {
        for (Control* control : content->Window().Controls()) {
            if (!control || !control->Loaded() || control->Tag().empty()) continue;
            // For example "/#document/a/b:/#document/a/c" is cut to "/#document/a/b", the part
            // that can be turned into an XPath.
            std::u16string path = GetTagField(control->Tag(), 2);
            // A record of a group entry carries ":" and its true parent.
            if (const std::size_t mark = path.find(u":/#document"); mark != std::u16string::npos) path.resize(mark);
            std::u16string xpath;
            if (path.empty() || !XPathOfNodePath(path, xpath)) continue;
            std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
            // A control whose path finds nothing keeps its present value. With several matches the
            // first element supplies the value.
            if (!dom::Select(document, xpath, nodes) || nodes.empty()) continue;
            std::u16string value = dom::TextOf(nodes.front().GetInterfacePtr());
            const std::u16string kind = dom::UpperAscii(std::u16string(control->TypeName()));
            if (kind == u"CHECKBOX") {
                control->SetValue(IsTrueString(value) ? 1 : 0);
            } else if (kind == u"COMBOBOX") {
                const std::u16string flags = GetTagField(control->Tag(), 9);
                // When bit 1 of tag field 9 is set and the value parses as a quoted label, the
                // label alone is looked up in the list. Otherwise the value is compared as it
                // stands.
                std::u16string label, second, rest;
                if ((NumberOf(flags) & 1) && ParseQuotedLabel(value, label, second, rest))
                    value = label;
                const std::int32_t item = ItemOfValue(*control, content->Items(), value);
                if (item >= 0) {
                    control->SetListIndex(item);
                } else if (IsDropDownList(*control)) {
                    // No free text: no selection, and the walk goes on.
                    if (control->ListIndex() != -1) control->SetListIndex(-1);
                    // Only the first list without a match is remembered, so the status names that
                    // one even when later lists fail too.
                    if (unmatched.empty()) unmatched = ElementOfPath(path);
                } else {
                    control->SetText(value);
                }
            } else {
                control->SetText(value);
            }
        }
    } catch (const std::exception&) {
        // A control that refuses its value ends the walk; the ones before
        // keep their new values.
    }
    g.g_IsIntrnChange = internal;
    if (!unmatched.empty()) {
        g.gnStatusCode = kStatusNoListItem;
        g.gszStatusString = u"No item of the list \"" + unmatched + u"\" matches its value";
    }
    return false;
}

bool LoadEmbeddedDefinition(XFDef& x, std::int16_t kind) {
    if (kind != kLoadAttributeDefinition && kind != kLoadFormDefinition) return false;
    clssGlobals_& g = x.Globals();
    const std::u16string& file = kind == kLoadAttributeDefinition ? g.sz_dhr_xadName : g.sz_dhr_xfdName;
    const std::u16string& xpath = kind == kLoadAttributeDefinition ? g.sz_hdr_xad_xPath : g.sz_hdr_xfd_xPath;
    if (xpath.empty()) return false;
    _com_ptr_t<IXMLDOMDocument> document = dom::NewDocument();
    if (!document) return false;
    const bool inside = file.empty();
    if (inside) {
        // The input is serialised and parsed again, so taking out Script elements below changes
        // this copy and leaves the live input as it was.
        if (!g.xml || !dom::LoadText(document, dom::XmlOf(g.xml))) return false;
    } else {
        // A definition file comes only from the definition places.
        if (!FileExists(file) || !x.Places().Allows(file) || !dom::LoadFile(document, file)) return false;
    }
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    if (!dom::Select(document, xpath, nodes) || nodes.empty()) return false;
    // The XPath names the holder and not the definition itself: for <holder><def/></holder> it
    // must select holder, and def is what gets loaded.
    _com_ptr_t<IXMLDOMNode> first = dom::FirstChildOf(nodes.front());
    if (!first) return false;
    const std::u16string* allow = g.colSP ? g.colSP->Find(kAllowEmbeddedScripts) : nullptr;
    // Applies only to a definition carried in the input; one read from a file keeps its scripts. A
    // missing setting counts as not allowed.
    if (inside && !(allow && IsTrueString(*allow))) {
        RemoveScripts(first);
        // RemoveScripts looks only below the node it is given, so a definition that is itself a
        // Script element has to be turned down here.
        if (dom::TypeOf(first) == NODE_ELEMENT && dom::UpperAscii(dom::NameOf(first)) == u"SCRIPT") return false;
    }
    const std::u16string text = dom::XmlOf(first);
    if (kind == kLoadAttributeDefinition) x.SetXADef(text);
    else x.SetXFDef(text);
    // Reports that a definition was assigned. Whether it also loaded shows in the status fields
    // that the setter's load fills.
    return true;
}

}  // namespace forms
