/*
 * Finds where an element of a form definition stands by climbing its ancestors, and answers layout
 * questions about it. GetNodeContext reads the nearest tab and frame through ReadTab and ReadFrame
 * into a NodeContext that the caller keeps between calls, so values not given again carry over and
 * frame numbers go on counting. AddTabPage then compares that context with the current page and
 * opens another when they differ. Numbers in attributes pass through LeadingNumber, which ignores
 * trailing text instead of rejecting the value.
 */
#include "forms/engine/Context.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Records.h"

namespace forms {

using namespace dom;

namespace {

// The number at the start of the text (blanks skipped, a sign, digits, a
// fraction); 0 when there is none.
double LeadingNumber(std::u16string_view text) {
    text = TrimBlanks(text);
    std::string ascii;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ascii.push_back(static_cast<char>(text[i++]));
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
        ascii.push_back(static_cast<char>(c));
    }
    // Without a digit, as in "-" or ".", there is nothing to convert. For "12.5px" the loop has
    // stopped at the p, and 12.5 is converted.
    if (!digits) return 0;
    // std::from_chars accepts a leading minus but not a plus.
    if (!ascii.empty() && ascii.front() == '+') ascii.erase(0, 1);
    double v = 0;
    std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    return v;
}

// The absolute value rounded to the nearest whole number, halves to even;
// false for one beyond 32 bits.
bool WholeMagnitude(std::u16string_view text, std::int32_t& out) {
    const double r = std::nearbyint(std::fabs(LeadingNumber(text)));
    // Tested before the cast, since converting a double that does not fit is undefined. `out` is
    // untouched on failure; "-2.5" passes and gives 2.
    if (!(r <= std::numeric_limits<std::int32_t>::max())) return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

// The absolute value as the shortest decimal text ("12.5", "7").
std::u16string MagnitudeText(std::u16string_view text) {
    const double v = std::fabs(LeadingNumber(text));
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::u16string(buffer, r.ptr);
}

std::u16string Decimal(std::int32_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

void ReadTab(IXMLDOMNode* tab, NodeContext& ctx) {
    for (const auto& a : AttributesOf(tab)) {
        const std::u16string name = UpperAscii(NameOf(a));
        if (name == u"HEADING") {
            ctx.szTabHeading = ValueOf(a);
        } else if (name == u"INDEX") {
            const double index = std::nearbyint(std::fabs(LeadingNumber(ValueOf(a))));
            // Limited while still a double, so a huge index cannot overflow the cast: 0.4 rounds
            // to 0 and becomes page 1, 500 becomes 77.
            ctx.nTabPage = index < 1 ? 1 : index > 77 ? 77 : static_cast<std::int32_t>(index);
        }
    }
}

void ReadFrame(IXMLDOMNode* frame, NodeContext& ctx, std::int32_t leftPos) {
    const std::vector<_com_ptr_t<IXMLDOMNode>> attributes = AttributesOf(frame);
    // A frame without attributes leaves the box as the context holds it; the defaults at the end
    // are not applied either.
    if (attributes.empty()) return;
    for (const auto& a : attributes) {
        const std::u16string name = UpperAscii(NameOf(a));
        const std::u16string value(TrimBlanks(ValueOf(a)));
        if (name == u"HEADING") {
            ctx.szFrameHeading = value;
        } else if (name == u"ID") {
            std::int32_t id = 0;
            if (!WholeMagnitude(value, id)) continue;
            ctx.nFrameId = id;
            // Raising the count keeps numbers given out later above this one: after an ID of 5 the
            // next automatic number is 6.
            if (ctx.nFrameCount < id) ctx.nFrameCount = id;
        } else if (name == u"WIDTH") {
            ctx.szFrameWidth = MagnitudeText(value);
        } else if (name == u"HEIGHT") {
            ctx.szFrameHeight = MagnitudeText(value);
        } else if (name == u"LEFT") {
            ctx.szFrameLeft = MagnitudeText(value);
        } else if (name == u"TOP") {
            ctx.szFrameTop = MagnitudeText(value);
        }
    }
    // Only empty fields are filled, so a width or left kept from an earlier call stays in force.
    if (ctx.szFrameWidth.empty()) ctx.szFrameWidth = u"0";
    if (ctx.szFrameLeft.empty()) ctx.szFrameLeft = Decimal(leftPos);
}

}  // namespace

std::u16string GetNodeContext(IXMLDOMNode* node, NodeContext& ctx, std::int32_t leftPos) {
    if (node == nullptr) return {};
    bool tab = false, frame = false;
    // Climbs from the parent to the document node. The two flags let only the nearest tab and the
    // nearest frame be read; outer frames still replace the path.
    for (_com_ptr_t<IXMLDOMNode> p = ParentOf(node); p; p = ParentOf(p)) {
        const std::u16string name = NameOf(p);
        if (EqualsAsciiCaseless(name, u"__TAB__")) {
            if (!tab) {
                tab = true;
                ctx.bInFrame = true;
                ReadTab(p, ctx);
            }
        } else if (EqualsAsciiCaseless(name, u"__FRAME__")) {
            if (!frame) {
                frame = true;
                ctx.bInFrame = true;
                ReadFrame(p, ctx, leftPos);
            }
            // The outermost frame's path is the one that stays.
            ctx.szFramePath = NodePath(p) + u"/__FRAME__";
        }
        if (TypeOf(p) == NODE_DOCUMENT) break;
    }
    if (!tab) ctx.nTabPage = 1;
    // Outside a frame the box is reset, so the next frame does not inherit it, while nFrameCount
    // goes on. The id of -1 is what makes a later frame without a usable ID take a new number; the
    // following elements of that frame then keep it.
    if (!frame) {
        ctx.nFrameId = -1;
        ctx.bInFrame = false;
        ctx.szFramePath.clear();
        ctx.szFrameHeight.clear();
        ctx.szFrameLeft.clear();
        ctx.szFrameTop.clear();
        ctx.szFrameHeading.clear();
        ctx.szFrameWidth = u"0";
    } else if (ctx.nFrameId == -1) {
        ctx.nFrameId = ++ctx.nFrameCount;
    }
    return NodePath(node);
}

bool IsLayoutElement(const std::u16string& name, IXMLDOMNode* node, LayoutElement& kindOut) {
    // The position in kLayoutKinds becomes nKind, so that array must keep the order of the
    // LayoutKind values. nFlags is left as the caller had it.
    for (std::size_t kind = 0; kind < kLayoutKinds.size(); ++kind) {
        if (!EqualsAsciiCaseless(name, kLayoutKinds[kind])) continue;
        BSTR b = nullptr;
        kindOut.szText = node != nullptr && SUCCEEDED(node->get_text(&b)) ? Take(b) : std::u16string();
        kindOut.nKind = static_cast<std::int32_t>(kind);
        kindOut.oNode = node;
        return true;
    }
    return false;
}

bool AddTabPage(std::int16_t& currentTab, const NodeContext& ctx, std::vector<std::u16string>& tabHeadings,
                std::int16_t& tabCount, std::int16_t& maxTab) {
    if (currentTab == ctx.nTabPage) return false;
    currentTab = static_cast<std::int16_t>(ctx.nTabPage);
    if (maxTab < currentTab) maxTab = currentTab;
    // The list is cut or padded to tabCount + 1 before its last slot is written, which keeps it in
    // step with the count. Only the current page is compared: starting from zeros, pages 1, 2, 1
    // give three headings and a maxTab of 2.
    tabHeadings.resize(static_cast<std::size_t>(tabCount < 0 ? 0 : tabCount) + 1);
    tabHeadings.back() = ctx.szTabHeading;
    ++tabCount;
    return true;
}

bool IsGroupMember(const clssGlobals_& g, const std::u16string& name, IXMLDOMNode* node,
                   const std::u16string& fallbackPath) {
    if (name == u"__GROUP__" || !g.colNodes_) return false;
    std::u16string path = node != nullptr ? NodePath(node) : std::u16string();
    // The fallback serves a null node as well as a node whose path comes out empty.
    if (path.empty()) path = fallbackPath;
    for (const auto& instance : *g.colNodes_) {
        FoundRecord record;
        if (instance && FindNodeInfo(name, *instance, record, path)) return true;
    }
    return false;
}

}  // namespace forms
