#include "forms/modules/WriteEntries.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/model/Groups.h"

namespace forms {

using namespace dom;

namespace {

constexpr std::u16string_view kDocument = u"/#document";

// Where a record of a group entry stands, relative to the group.
struct Place {
    bool valid = false;
    bool perEntry = false;     // below the entry's own element (flag 1)
    std::u16string below;      // perEntry: element steps below the entry's element, "" for that element
    std::u16string child;      // otherwise: the entry's element among the children of the group's element
    std::u16string attribute;  // empty for a text
};

// The steps of a document path below the group's path g ("/root/item"),
// letter case ignored; false when the path lies outside the group.
bool Below(const std::u16string& path, const std::u16string& g, std::u16string& rest) {
    std::u16string_view p(path);
    if (p.substr(0, kDocument.size()) != kDocument) return false;
    p.remove_prefix(kDocument.size());
    if (p.size() < g.size() || FoldedKey(p.substr(0, g.size())) != FoldedKey(g)) return false;
    if (p.size() == g.size()) {
        rest.clear();
        return true;
    }
    if (p[g.size()] != u'/' || p.size() == g.size() + 1) return false;
    rest.assign(p.substr(g.size() + 1));
    return true;
}

// The group path without "/#document"; false for other paths.
bool GroupSteps(const std::u16string& groupPath, std::u16string& g) {
    if (groupPath.compare(0, kDocument.size(), kDocument) != 0 || groupPath.size() == kDocument.size()) return false;
    g = groupPath.substr(kDocument.size());
    return true;
}

Place PlaceOf(const std::u16string& g, const xmlInstance& entry, const NodeInfo& node) {
    Place place;
    place.perEntry = (entry.nFlags & kInstanceGroupEntry) != 0;
    if (!place.perEntry) {
        place.child = node.szName;
        place.valid = !node.szName.empty();
    } else if (!node.szTrueParent.empty()) {
        place.valid = Below(node.szTrueParent, g, place.below);
    } else {
        // The entry's own text stands at the group path itself.
        if (!Below(node.szParents, g, place.below)) place.below = node.szName;
        place.valid = true;
    }
    return place;
}

Place PlaceOf(const std::u16string& g, const xmlInstance& entry, const AttribInfo& attribute) {
    Place place;
    place.perEntry = (entry.nFlags & kInstanceGroupEntry) != 0;
    place.attribute = attribute.szAttribute;
    const std::u16string& element = attribute.szTrueParent.empty() ? attribute.szParents : attribute.szTrueParent;
    std::u16string rest;
    const bool inside = Below(element, g, rest);
    if (place.perEntry) {
        place.below = rest;
        place.valid = inside;
    } else {
        place.child = rest;
        place.valid = inside && !rest.empty() && rest.find(u'/') == std::u16string::npos;
    }
    place.valid = place.valid && !place.attribute.empty();
    return place;
}

std::u16string Decimal(std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string PathOf(const Place& place, const std::u16string& g, std::int32_t number) {
    if (!place.valid || number < 1) return {};
    const std::u16string k = u"[" + Decimal(static_cast<std::size_t>(number - 1)) + u"]";
    std::u16string path = u"/" + g;
    if (place.perEntry)
        path += k + (place.below.empty() ? u"" : u"/" + place.below);
    else
        path += u"/" + place.child + k;
    if (!place.attribute.empty()) path += u"/@" + place.attribute;
    return path;
}

// The elements of one group in the document, selected once when a record
// has no node of its own. The entry k is the first element of the group's
// path that is the k-th of its name below its parent, and child k of a name
// the first such child of the group's elements: what "//g[k]" and
// "//g/name[k]" select.
class GroupElements {
public:
    GroupElements(IXMLDOMDocument* document, std::u16string g) : document_(document), g_(std::move(g)) {}

    _com_ptr_t<IXMLDOMNode> Find(const Place& place, std::int32_t number) {
        if (!place.valid || number < 1) return {};
        const std::size_t k = static_cast<std::size_t>(number - 1);
        Load();
        _com_ptr_t<IXMLDOMNode> element;
        if (place.perEntry) {
            if (k >= entries_.size()) return {};
            element = entries_[k];
            if (!place.below.empty()) {
                std::vector<_com_ptr_t<IXMLDOMNode>> found;
                if (!Select(element, place.below, found) || found.empty()) return {};
                element = found.front();
            }
        } else {
            element = Child(place.child, k);
        }
        if (!element || place.attribute.empty()) return element;
        std::vector<_com_ptr_t<IXMLDOMNode>> found;
        if (!Select(element, u"@" + place.attribute, found) || found.empty()) return {};
        return found.front();
    }

private:
    void Load() {
        if (loaded_) return;
        loaded_ = true;
        if (!Select(document_, u"/" + g_, elements_)) elements_.clear();
        std::unordered_map<IUnknown*, std::size_t> counts;
        for (const auto& e : elements_) {
            const std::size_t k = counts[Identity(ParentOf(e))]++;
            if (k == entries_.size()) entries_.push_back(e);
        }
    }

    _com_ptr_t<IXMLDOMNode> Child(const std::u16string& name, std::size_t k) {
        auto& lists = children_[name];
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            if (i == lists.size()) {
                lists.emplace_back();
                for (const auto& c : ChildrenOf(elements_[i]))
                    if (TypeOf(c) == NODE_ELEMENT && NameOf(c) == name) lists.back().push_back(c);
            }
            if (k < lists[i].size()) return lists[i][k];
        }
        return {};
    }

    IXMLDOMDocument* document_;
    std::u16string g_;
    bool loaded_ = false;
    std::vector<_com_ptr_t<IXMLDOMNode>> elements_;
    std::vector<_com_ptr_t<IXMLDOMNode>> entries_;
    std::unordered_map<std::u16string, std::vector<std::vector<_com_ptr_t<IXMLDOMNode>>>> children_;
};

void SetValue(IXMLDOMNode* node, const std::u16string& value) {
    if (node) node->put_text(Bstr(WithLf(value)));
}

// Whether the text node still has its element (one replaced by setting the
// element's text has none).
bool Attached(IXMLDOMNode* node) { return node != nullptr && ParentOf(node); }

// The element's first text child, made when it has none.
_com_ptr_t<IXMLDOMNode> TextChildOf(IXMLDOMNode* element, IXMLDOMDocument* document) {
    for (const auto& c : ChildrenOf(element))
        if (TypeOf(c) == NODE_TEXT) return c;
    _com_ptr_t<IXMLDOMText> text;
    if (document == nullptr || document->createTextNode(Bstr(u""), &text) != S_OK || !text) return {};
    _com_ptr_t<IXMLDOMNode> appended;
    if (FAILED(element->appendChild(text, &appended))) return {};
    return appended;
}

void WriteGroup(clssGlobals_& g, const std::u16string& groupPath, clsColNames& group) {
    std::u16string steps;
    const bool located = GroupSteps(groupPath, steps);
    GroupElements elements(g.xml, steps);
    std::int32_t number = 0;
    for (const std::shared_ptr<xmlInstance>& entry : group.getColxmlInst()) {
        // The model of a comment or instruction among the entries holds no
        // record and stands for no element.
        if (!entry || (entry->cNodes_.empty() && entry->aNodes_.empty())) continue;
        ++number;
        for (const std::shared_ptr<NodeInfo>& node : entry->cNodes_) {
            if (!node || node->szName == u"__GROUP__") continue;
            if (!Attached(node->xmlNode_)) {
                if (!located) continue;
                const _com_ptr_t<IXMLDOMNode> element = elements.Find(PlaceOf(steps, *entry, *node), number);
                if (!element || TypeOf(element) != NODE_ELEMENT) continue;
                node->xmlNode_ = TextChildOf(element, g.xml);
            }
            SetValue(node->xmlNode_, node->szValue);
        }
        for (const std::shared_ptr<AttribInfo>& attribute : entry->aNodes_) {
            if (!attribute) continue;
            _com_ptr_t<IXMLDOMNode> target = attribute->xmlNode_;
            if (!target && located) target = elements.Find(PlaceOf(steps, *entry, *attribute), number);
            SetValue(target, attribute->szValue);
        }
    }
}

}  // namespace

std::u16string GroupRecordPath(const std::u16string& groupPath, std::int32_t number, const xmlInstance& entry,
                               const NodeInfo& node) {
    std::u16string g;
    return GroupSteps(groupPath, g) ? PathOf(PlaceOf(g, entry, node), g, number) : std::u16string();
}

std::u16string GroupRecordPath(const std::u16string& groupPath, std::int32_t number, const xmlInstance& entry,
                               const AttribInfo& attribute) {
    std::u16string g;
    return GroupSteps(groupPath, g) ? PathOf(PlaceOf(g, entry, attribute), g, number) : std::u16string();
}

bool WriteEntriesToXml(clssGlobals_& g) {
    if (!g.colNodes_) return true;
    for (const std::shared_ptr<xmlInstance>& entry : *g.colNodes_) {
        if (!entry) continue;
        for (const std::shared_ptr<NodeInfo>& node : entry->cNodes_)
            if (node && node->szName != u"__GROUP__") SetValue(node->xmlNode_, node->szValue);
    }
    // Each group once, after the plain values, as the last writer of its nodes.
    if (!g.colNodes_->empty() && g.colGrps_xml && g.xml) {
        const auto& paths = g.colGrps_xml->getColxPaths();
        const auto& groups = g.colGrps_xml->getColNodes();
        for (std::size_t i = 0; i < paths.size() && i < groups.size(); ++i)
            if (groups[i]) WriteGroup(g, paths[i], *groups[i]);
    }
    for (const std::shared_ptr<xmlInstance>& entry : *g.colNodes_) {
        if (!entry) continue;
        for (const std::shared_ptr<AttribInfo>& attribute : entry->aNodes_)
            if (attribute) SetValue(attribute->xmlNode_, attribute->szValue);
    }
    return true;
}

}  // namespace forms
