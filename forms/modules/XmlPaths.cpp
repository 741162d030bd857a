#include "forms/modules/XmlPaths.h"

#include <vector>

#include "platform/com/ptr.h"

namespace forms {

namespace {

std::u16string NameOf(IXMLDOMNode* node) {
    BSTR b = nullptr;
    std::u16string name;
    if (SUCCEEDED(node->get_nodeName(&b)) && b) name = b;
    SysFreeString(b);
    return name;
}

DOMNodeType TypeOf(IXMLDOMNode* node) {
    DOMNodeType t = NODE_INVALID;
    if (node == nullptr || FAILED(node->get_nodeType(&t))) return NODE_INVALID;
    return t;
}

}  // namespace

bool GetNodeXPath(IXMLDOMNode* node, std::u16string& path) {
    std::vector<std::u16string> steps;
    _com_ptr_t<IXMLDOMNode> at(node);
    while (at && TypeOf(at) == NODE_ELEMENT) {
        const std::u16string name = NameOf(at);
        std::size_t count = 0;
        _com_ptr_t<IXMLDOMNode> sibling;
        IXMLDOMNode* raw = nullptr;
        if (SUCCEEDED(at->get_previousSibling(&raw))) sibling = _com_ptr_t<IXMLDOMNode>(raw, false);
        while (sibling) {
            if (TypeOf(sibling) == NODE_ELEMENT && NameOf(sibling) == name) ++count;
            raw = nullptr;
            if (FAILED(sibling->get_previousSibling(&raw))) raw = nullptr;
            sibling = _com_ptr_t<IXMLDOMNode>(raw, false);
        }
        const std::string digits = std::to_string(count);
        steps.push_back(count == 0 ? name : name + u"[" + std::u16string(digits.begin(), digits.end()) + u"]");
        raw = nullptr;
        if (FAILED(at->get_parentNode(&raw))) raw = nullptr;
        at = _com_ptr_t<IXMLDOMNode>(raw, false);
    }
    if (steps.empty()) return false;
    std::u16string joined = u"/";
    for (auto s = steps.rbegin(); s != steps.rend(); ++s) joined += u"/" + *s;
    path = joined;
    return true;
}

bool SplitDocumentPath(const std::u16string& path, std::u16string& xpath, std::u16string& leaf) {
    xpath.clear();
    static constexpr std::u16string_view kDocument = u"/#document";
    if (path.find(kDocument) == std::u16string::npos) return false;
    xpath = u"/" + path.substr(kDocument.size());
    leaf = xpath.substr(xpath.rfind(u'/') + 1);
    return true;
}

}  // namespace forms
