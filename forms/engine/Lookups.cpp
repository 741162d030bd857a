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

bool FindInstanceValue(const InstanceCollection& instances, const clsGrpNames* groups, const std::u16string& key,
                       std::u16string& value, const std::u16string& parents, const std::u16string& trueParent,
                       bool groupMember) {
    if (!groupMember) {
        if (instances.empty() || !instances.front() || instances.front()->nAttribs == 0) return false;
        return FindAttributeValue(*instances.front(), key, parents, false, value);
    }
    if (groups == nullptr || groups->getColxPaths().empty()) return false;
    std::u16string parent;
    if (!GetXPathParent(parent, parents)) return false;
    for (const std::u16string& path : groups->getColxPaths()) {
        if (path + u"/" != parent) continue;
        std::shared_ptr<clsColNames> group;
        if (!groups->getColGrp(path, group)) return false;
        for (const auto& entry : group->getColxmlInst())
            if (entry && FindAttributeValue(*entry, key, trueParent, true, value)) return true;
        return false;
    }
    return false;
}

bool ParseBracketKeyword(const std::u16string& text, bool wantParts, std::u16string& keyword, std::u16string& argument) {
    const std::u16string t(TrimBlanks(text));
    if (t.size() < 3 || t.front() != u'[' || t.back() != u']') return false;
    const std::u16string inner(TrimBlanks(std::u16string_view(t).substr(1, t.size() - 2)));
    const std::size_t eq = inner.find(u'=');
    const std::u16string name = dom::UpperAscii(std::u16string(TrimBlanks(std::u16string_view(inner).substr(0, eq))));
    bool known = false;
    for (const char16_t* k : kBracketKeywords) {
        if (dom::UpperAscii(k) == name) {
            known = true;
            break;
        }
    }
    if (wantParts) {
        keyword = name;
        if (eq != std::u16string::npos) argument = inner.substr(eq + 1, inner.find(u'=', eq + 1) - eq - 1);
    }
    return known;
}

bool ReadLocValue(clssGlobals_& settings, const std::u16string& file, std::u16string& value, const std::u16string& key) {
    std::vector<win32::ProfileEntry> entries;
    std::u16string message;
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
    folder.clear();
    if (slash == std::u16string::npos) return;
    for (char16_t c : std::u16string_view(path).substr(0, slash + 1))
        if (c != u'"') folder.push_back(c);
}

bool FindTextChild(IXMLDOMNode* node, std::int16_t& index) {
    const auto children = dom::ChildrenOf(node);
    if (children.empty() || dom::TypeOf(children.front()) == NODE_TEXT) return false;
    for (std::size_t i = 1; i < children.size() && i < 0x7FFF; ++i)
        if (dom::TypeOf(children[i]) == NODE_TEXT) {
            index = static_cast<std::int16_t>(i);
            return true;
        }
    return false;
}

}  // namespace forms
