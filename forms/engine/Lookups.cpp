/*
 * Small lookups used while a form is laid out: attribute values, display settings of an element,
 * bracketed keywords, entries of a settings file, folders, text nodes and label controls. Values
 * of a repeated group are reached in two steps, from the member's parent path to the registered
 * group and from there to its entries, while other elements are read straight from an instance.
 * Most results come back through reference parameters beside a true or false, and a caller should
 * rely on them only after true.
 */
#include "forms/engine/Lookups.h"

#include <vector>

#include "forms/engine/Definitions.h"
#include "forms/engine/Dom.h"
#include "forms/engine/XFDef.h"
#include "forms/model/Groups.h"
#include "forms/modules/Common.h"
#include "forms/modules/Records.h"
#include "forms/modules/Text.h"
#include "platform/win32/files.h"

namespace forms {

namespace {

// The registered group path that, followed by "/", is the parent path of
// `parents`; null when there is none.
const std::u16string* GroupOfMember(const clsGrpNames* groups, const std::u16string& parents) {
    // A null collection ends here, which is why FindInstanceValue may use groups without a test of
    // its own once a path was found.
    if (groups == nullptr || groups->getColxPaths().empty()) return nullptr;
    std::u16string parent;
    if (!GetXPathParent(parent, parents)) return nullptr;
    for (const std::u16string& path : groups->getColxPaths())
        if (path.size() + 1 == parent.size() && parent.compare(0, path.size(), path) == 0) return &path;
    return nullptr;
}

// An optional sign and digits within 16 bits.
bool IsShortInteger(std::u16string_view text) {
    // Skips one leading sign. Empty text and a lone sign both end up at the end of the text and
    // are refused by the next line.
    std::size_t i = text.empty() || (text[0] != u'-' && text[0] != u'+') ? 0 : 1;
    if (i == text.size()) return false;
    std::int32_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        v = v * 10 + (text[i] - u'0');
        // Stopping here keeps v at 327,689 or less, so a long row of digits cannot overflow it.
        if (v > 32768) return false;
    }
    // The range is not symmetric: "-32768" passes, while "32768" and "+32768" do not.
    return v < 32768 || text[0] == u'-';
}

}  // namespace

bool FindInstanceValue(const InstanceCollection& instances, const clsGrpNames* groups, const std::u16string& key,
                       std::u16string& value, const std::u16string& parents, const std::u16string& trueParent,
                       bool groupMember) {
    // Outside a group only the first instance is searched, and the plain parent path is the one
    // compared. Inside a group the true parent is used, since the plain one served to find the
    // group.
    if (!groupMember) {
        if (instances.empty() || !instances.front() || instances.front()->nAttribs == 0) return false;
        return FindAttributeValue(*instances.front(), key, parents, false, value);
    }
    const std::u16string* path = GroupOfMember(groups, parents);
    std::shared_ptr<clsColNames> group;
    if (path == nullptr || !groups->getColGrp(*path, group)) return false;
    // The entries are searched in order and the first one that has the attribute supplies the
    // value.
    for (const auto& entry : group->getColxmlInst())
        if (entry && FindAttributeValue(*entry, key, trueParent, true, value)) return true;
    return false;
}

void ReadDisplayAttribute(const std::u16string& elementName, const AttribInfo& entry, std::int32_t& flags,
                          DisplayTexts& texts, const PositionResolver& resolve) {
    const std::u16string value(TrimBlanks(entry.szValue));
    std::u16string element, keyword;
    // The element part is put in upper case before the comparison but elementName is not, so the
    // caller has to pass it in upper case.
    if (!XFDef::SplitKeyword(element, entry.szAttribute, keyword) || keyword.empty() ||
        dom::UpperAscii(element) != elementName)
        return;
    struct Position {
        const char16_t* keyword;
        std::int32_t flag;
        std::u16string DisplayTexts::*text;
        std::int16_t edge;
    };
    static const Position kPositions[] = {{u"LEFT", kDisplayLeft, &DisplayTexts::left, 0},
                                          {u"TOP", kDisplayTop, &DisplayTexts::top, 1},
                                          {u"WIDTH", kDisplayWidth, &DisplayTexts::width, 2},
                                          {u"HEIGHT", kDisplayHeight, &DisplayTexts::height, 3}};
    for (const Position& p : kPositions) {
        if (keyword != p.keyword) continue;
        std::int32_t position = 0;
        // A plain number is kept as written, so "+40" keeps its sign. Other text, such as an
        // expression, goes to the resolver with the edge number (0 left to 3 height), and its
        // result is stored as digits.
        if (IsShortInteger(value)) {
            flags |= p.flag;
            texts.*p.text = value;
        } else if (resolve && resolve(value, p.edge, position) == 1) {
            flags |= p.flag;
            const std::string digits = std::to_string(position);
            texts.*p.text = std::u16string(digits.begin(), digits.end());
        } else {
            // A position that cannot be resolved clears the flag, so it also cancels a valid one
            // read earlier. The old text stays behind, so the flag and not the text tells whether
            // a position is set.
            flags &= ~p.flag;
        }
        return;
    }
    if (keyword == u"ALIGN") {
        flags |= kDisplayAlign;
        texts.align = dom::UpperAscii(value);
    } else if (keyword == u"BOLD") {
        // Only a true text has an effect; a false one does not clear a flag set before.
        if (IsTrueString(value)) flags |= kDisplayBold;
    } else if (keyword == u"READONLY") {
        if (IsTrueString(value)) flags |= kDisplayReadOnly;
    } else if (keyword == u"TABINDEX") {
        if (!value.empty()) {
            flags |= kDisplayTabIndex;
            texts.tabIndex = value;
        }
    } else if (keyword == u"PASSWORD") {
        flags |= kDisplayPassword;
    }
}

void GetDisplayAttributes(const clssGlobals_& g, const xmlInstance& instance, const std::u16string& elementName,
                          std::int32_t& flags, DisplayTexts& texts, const std::u16string& elementPath, bool groupMember,
                          const PositionResolver& resolve) {
    if (!groupMember) {
        // The collected flags and texts add to what the caller passes in, so both should be in
        // their starting state on the first call.
        for (const auto& a : instance.aNodes_)
            if (a && a->szParents == elementPath) ReadDisplayAttribute(elementName, *a, flags, texts, resolve);
        return;
    }
    // The group is recognised by its path among the attribute definition's groups, but its entries
    // are read from the form definition's groups. Both collections must therefore use the same
    // path for a group.
    const std::u16string* path = GroupOfMember(g.colGrps_xad.get(), elementPath);
    std::shared_ptr<clsColNames> group;
    if (path == nullptr || !g.colGrps_xfd || !g.colGrps_xfd->getColGrp(*path, group) || group->getColxmlInst().empty())
        return;
    // All entries of a group share the display settings of its first one. The parent path is not
    // compared here; the element name alone selects the attributes.
    const std::shared_ptr<xmlInstance>& first = group->getColxmlInst().front();
    if (!first) return;
    for (const auto& a : first->aNodes_)
        if (a) ReadDisplayAttribute(elementName, *a, flags, texts, resolve);
}

bool ParseBracketKeyword(const std::u16string& text, bool wantParts, std::u16string& keyword, std::u16string& argument) {
    const std::u16string t(TrimBlanks(text));
    if (t.size() < 3 || t.front() != u'[' || t.back() != u']') return false;
    const std::u16string inner(TrimBlanks(std::u16string_view(t).substr(1, t.size() - 2)));
    const std::size_t eq = inner.find(u'=');
    // Without "=" eq is npos and substr takes the whole inner text, so "[ name ]" gives NAME.
    const std::u16string name = dom::UpperAscii(std::u16string(TrimBlanks(std::u16string_view(inner).substr(0, eq))));
    bool known = false;
    for (const char16_t* k : kBracketKeywords) {
        if (dom::UpperAscii(k) == name) {
            known = true;
            break;
        }
    }
    if (wantParts) {
        // The parts are filled in even for an unknown keyword, so the result must be checked
        // before they are used. Without "=" the argument keeps what the caller had in it.
        keyword = name;
        // The argument ends at a second "=": in "AB=c=d" the signs are at 2 and 4, the length is 4
        // - 2 - 1 = 1, and the result is "c". Without a second one the length becomes huge and
        // substr cuts it at the end of the text.
        if (eq != std::u16string::npos) argument = inner.substr(eq + 1, inner.find(u'=', eq + 1) - eq - 1);
    }
    return known;
}

bool ReadLocValue(clssGlobals_& settings, const std::u16string& file, std::u16string& value, const std::u16string& key) {
    std::vector<win32::ProfileEntry> entries;
    std::u16string message;
    // An unreadable file sets the status and shows a message, whereas a key that is not found just
    // returns false. A caller can tell the two apart only by the status.
    if (!ReadLocSection(file, entries, message)) {
        settings.gszStatusString = message;
        settings.gnStatusCode = kStatusLocUnreadable;
        std::u16string title;
        ShowMessage(settings.gszStatusString, 16, settings, title);
        return false;
    }
    const std::u16string wanted = FoldedKey(TrimBlanks(key));
    for (const auto& e : entries)
        if (FoldedKey(e.key) == wanted) {
            value = e.value;
            return true;
        }
    return false;
}

void GetFolderOfPath(const std::u16string& path, std::u16string& folder) {
    const std::size_t slash = path.rfind(u'\\');
    // Cleared before the path is read below, so the two arguments must not be the same string. A
    // path without a backslash gives an empty folder.
    folder.clear();
    if (slash == std::u16string::npos) return;
    for (char16_t c : std::u16string_view(path).substr(0, slash + 1))
        if (c != u'"') folder.push_back(c);
}

bool FindTextChild(IXMLDOMNode* node, std::int16_t& index) {
    const auto children = dom::ChildrenOf(node);
    // A leading text node counts as not found, so a reported index is at least 1: for
    // <a><b/>text</a> it is 1.
    if (children.empty() || dom::TypeOf(children.front()) == NODE_TEXT) return false;
    // The upper limit keeps the index within 16 bits for the cast below.
    for (std::size_t i = 1; i < children.size() && i < 0x7FFF; ++i)
        if (dom::TypeOf(children[i]) == NODE_TEXT) {
            index = static_cast<std::int16_t>(i);
            return true;
        }
    return false;
}

Control& AddLabelControl(Form& window, clssGlobals_& settings) {
    ++settings.nCtrlLbl;
    // The counter holds the number of labels in use and the index is one less. The first call uses
    // the label already on the window at index 0, and the second loads index 1.
    const std::int32_t index = settings.nCtrlLbl - 1;
    if (index >= 1) return window.Load(u"ctrl_lbl", index);
    return window.Item(u"ctrl_lbl", 0);
}

}  // namespace forms
