// The context of a form definition's element during a layout run (its tab
// page, frame and frame box), the layout element kinds, tab pages and
// group membership.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/model/Settings.h"

namespace forms {

// Where an element of the form definition stands. The layout keeps one
// record for its whole run: fields a call does not set keep the previous
// call's values, and nFrameCount accumulates.
struct NodeContext {
    std::u16string szTabHeading;
    std::int32_t nTabPage = 1;  // 1..77
    bool bInFrame = false;
    std::u16string szFrameHeading;
    std::int32_t nFrameId = -1;  // -1: in no frame
    std::int32_t nFrameCount = 0;  // the highest frame id met so far
    std::int16_t nFrameCtrl = 0;  // set by the frame's creation
    std::u16string szFramePath;  // the frame element's path + "/__FRAME__"
    // The frame's box in pixels, each the absolute value of its number as
    // the shortest decimal text.
    std::u16string szFrameWidth = u"0";
    std::u16string szFrameHeight;
    std::u16string szFrameLeft;
    std::u16string szFrameTop;
};

// The six layout elements, by kind.
enum LayoutKind : std::int32_t {
    kLayoutLine = 0,
    kLayoutHeading = 1,
    kLayoutText = 2,
    kLayoutTab = 3,
    kLayoutFrame = 4,
    kLayoutCommand = 5,
};
inline constexpr std::array<const char16_t*, 6> kLayoutKinds = {u"__LINE__", u"__HEADING__", u"__TEXT__",
                                                               u"__TAB__",  u"__FRAME__",   u"__COMMAND__"};

struct LayoutElement {
    std::int32_t nKind = 0;
    std::u16string szText;  // the node's text (a caption for headings, texts and commands)
    _com_ptr_t<IXMLDOMNode> oNode;
    std::int32_t nFlags = 0;  // bit 0: the enclosing group's selector is locked
};

// The path of the node's ancestors (the layout containers left out, the
// document's name first) after updating `ctx` from the innermost "__TAB__"
// and "__FRAME__" ancestors; `leftPos` is the layout's current left edge,
// the frame's left when it names none. "" and no change for a null node.
std::u16string GetNodeContext(IXMLDOMNode* node, NodeContext& ctx, std::int32_t leftPos);

// True, filling `kindOut`, when `name` is one of the layout kinds (any
// case); false leaves `kindOut` as it was.
bool IsLayoutElement(const std::u16string& name, IXMLDOMNode* node, LayoutElement& kindOut);

// Opens the context's tab page when it is not the current one: its heading
// is appended to `tabHeadings` (then `tabCount` + 1 long). False when the
// page is the current one.
bool AddTabPage(std::int16_t& currentTab, const NodeContext& ctx, std::vector<std::u16string>& tabHeadings,
                std::int16_t& tabCount, std::int16_t& maxTab);

// Whether a model of colNodes_ holds a value or attribute of the name (any
// case) at the element's path (its GetNodeContext path, else
// `fallbackPath`). Never for "__GROUP__".
bool IsGroupMember(const clssGlobals_& settings, const std::u16string& name, IXMLDOMNode* node,
                   const std::u16string& fallbackPath);

}  // namespace forms
