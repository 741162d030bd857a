/*
 * Fills a tree view from a DOM subtree by sending the control its messages directly. FillXmlTree
 * empties the control, picks the one node to show and hands it to AddXmlTreeNode, which recurses
 * in document order and passes down the item that children hang from. Nothing is kept between
 * calls: the control holds the texts, and each item's lParam holds its colour.
 */
#include "forms/controls/XmlTree.h"

#include <string>

#include "forms/engine/Dom.h"
#include "platform/ui/pump.h"

namespace forms {
namespace {

// Cuts a namespace prefix at the first colon: "a:b" gives "b", and a name without a colon comes
// back whole.
std::u16string BaseName(IXMLDOMNode* node) {
    std::u16string name = dom::NameOf(node);
    const std::size_t colon = name.find(u':');
    return colon == std::u16string::npos ? name : name.substr(colon + 1);
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, std::u16string text, COLORREF colour) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    ins.item.pszText = text.data();
    ins.item.lParam = static_cast<LPARAM>(colour);
    ins.item.state = TVIS_EXPANDED;
    ins.item.stateMask = TVIS_EXPANDED;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

std::u16string TextOf(HWND tree, HTREEITEM item) {
    std::u16string buffer(256, u'\0');
    for (;;) {
        TVITEMW it{};
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = item;
        it.pszText = buffer.data();
        it.cchTextMax = static_cast<int>(buffer.size());
        if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return {};
        // A text cut to the buffer looks the same as one that just fits, so a text of 255 or more
        // characters is read again with a larger buffer: 256, then 1024, then 4096.
        const std::size_t n = std::char_traits<char16_t>::length(buffer.c_str());
        if (n + 1 < buffer.size()) return buffer.substr(0, n);
        buffer.assign(buffer.size() * 4, u'\0');
    }
}

void SetText(HWND tree, HTREEITEM item, std::u16string text) {
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = text.data();
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

}  // namespace

void AddXmlTreeNode(IXMLDOMNode* n, HTREEITEM parent, HWND tree, bool bAttrAsNodes) {
    HTREEITEM current = parent;
    switch (dom::TypeOf(n)) {
        case NODE_ELEMENT: current = Insert(tree, parent, BaseName(n), kTreeElement); break;
        case NODE_TEXT: current = Insert(tree, parent, dom::ValueOf(n), kTreeText); break;
        case NODE_COMMENT: current = Insert(tree, parent, u"* " + dom::ValueOf(n) + u" *", kTreeComment); break;
        default: break;
    }
    // A failed insert has to end here: the control takes a null parent as the root, so the
    // children would land at the top level.
    if (!current) return;
    const std::vector<_com_ptr_t<IXMLDOMNode>> attributes = dom::AttributesOf(n);
    if (!attributes.empty()) {
        // Attributes are gathered behind the item's present text and written back once: element a
        // with x="1" becomes "a [x=1]".
        std::u16string text = bAttrAsNodes ? std::u16string() : TextOf(tree, current);
        for (const auto& a : attributes) {
            const std::u16string pair = BaseName(a) + u"=" + dom::ValueOf(a);
            if (bAttrAsNodes) Insert(tree, current, u"[" + pair + u"]", kTreeAttribute);
            else text += u" [" + pair + u"]";
        }
        if (!bAttrAsNodes) SetText(tree, current, text);
    }
    for (const auto& child : dom::ChildrenOf(n)) AddXmlTreeNode(child, current, tree, bAttrAsNodes);
}

void FillXmlTree(IXMLDOMNode* xmlNode, HWND tree, bool bAttrAsNodes) {
    // Runs before the null test, so a null node leaves an empty tree.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    if (!xmlNode) return;
    _com_ptr_t<IXMLDOMNode> first;
    if (dom::TypeOf(xmlNode) == NODE_DOCUMENT) {
        for (const auto& child : dom::ChildrenOf(xmlNode))
            if (dom::TypeOf(child) == NODE_ELEMENT) {
                first = child;
                break;
            }
    } else {
        first = dom::FirstChildOf(xmlNode);
    }
    if (!first) return;
    // The root shows the element as every element node does (with its
    // attributes); its children go under it.
    AddXmlTreeNode(first, TVI_ROOT, tree, bAttrAsNodes);
}

}  // namespace forms
