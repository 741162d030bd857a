/*
 * Turns a form definition's words and numbers into the values a dialog build works with: control
 * kinds, command bar, header values, tab pages, control places and frame sizes. Definition text
 * passes through DecimalNumber and WholeNumber, which give none for unreadable input, so that the
 * readers keep a default or an earlier value. The LayoutCursor is the state shared between calls
 * of PlaceElementControls: each call starts where the one before left it and moves it on, so
 * elements must be placed in their display order. ComputeFrameGeometry takes the extents reached
 * that way and belongs after the last placement. Placement works in twips, while the cursor,
 * header and frame count in pixels.
 */
#include "forms/engine/DialogLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "forms/engine/Dom.h"
#include "forms/model/VisibleCtrls.h"
#include "forms/modules/Common.h"
#include "platform/ui/metrics.h"

namespace forms {
namespace {

// The word must be written in upper case here: KindOfTypeWord upper-cases what it looks for and
// then compares exactly.
struct TypeRow {
    const char16_t* word;
    std::int16_t valueType;
    std::int16_t kind;
    bool multiLine;
};

// The "_TYPE_" words; any other word is text of value type 0.
constexpr TypeRow kTypeRows[] = {
    {u"BOOL", 1, kKindCheck, false},    {u"FLOAT", 2, kKindText, false},   {u"INT", 3, kKindText, false},
    {u"COLOR", 3, kKindText, false},    {u"DATE", 4, kKindText, false},    {u"DATE_NR", 5, kKindText, false},
    {u"TIME", 6, kKindText, false},     {u"TIME_NR", 7, kKindText, false}, {u"DATETIME", 8, kKindText, false},
    {u"MEMO", 10, kKindText, true},     {u"MATGRID", 0, kKindText, false}, {u"CMDBTN", 0, kKindCommand, false},
    {u"STRING", 0, kKindText, false},   {u"CURRENCY", 0, kKindText, false},
};

// The frame's name is empty on purpose of the lookup: KindName gives the same empty text for it as
// for a kind without a row.
struct KindRow {
    std::int16_t kind;
    const char16_t* name;
    const char16_t* array;
};

// LISTBOX_NS shares the array ctrl_cb_ns with COMBOBOX_NS, so both kinds must draw their members
// from one counter. IsComboKind treats the two alike as well.
constexpr KindRow kKindRows[] = {
    {kKindText, u"TEXTBOX", u"ctrl_txt"},         {kKindCombo, u"COMBOBOX", u"ctrl_cb"},
    {kKindComboNoSort, u"COMBOBOX_NS", u"ctrl_cb_ns"}, {kKindCheck, u"CHECKBOX", u"ctrl_chk"},
    {kKindList, u"LISTBOX", u"ctrl_lst"},         {kKindListNoSort, u"LISTBOX_NS", u"ctrl_cb_ns"},
    {kKindFrame, u"", u"ctrl_frm"},               {kKindCommand, u"COMMAND", u"ctrl_btn"},
};

// The result points into the constant table, so it stays valid and nobody frees it; it is null for
// a kind without a row, which callers must test.
const KindRow* FindKind(std::int16_t kind) {
    for (const KindRow& row : kKindRows)
        if (row.kind == kind) return &row;
    return nullptr;
}

// Copying char by char into UTF-16 is enough because to_string yields ASCII digits and perhaps a
// "-".
std::u16string Narrowed(std::int32_t n) {
    std::string digits = std::to_string(n);
    return {digits.begin(), digits.end()};
}

// The text as a plain decimal number (sign, digits, one "."), blanks at
// both ends allowed; none for anything else or a magnitude past 1e15.
std::optional<double> DecimalNumber(std::u16string_view text) {
    std::u16string_view t = TrimBlanks(text);
    // The length limit bounds the work on overlong text; a longer run of digits is refused even if
    // its value would be small, as with many leading zeros.
    if (t.empty() || t.size() > 40) return std::nullopt;
    std::string ascii;
    bool digit = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Letters are refused here, so the exponents, hexadecimal forms, "inf" and "nan" that
        // strtod would accept never reach it. A sign counts only as the first character.
        char16_t c = t[i];
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (!((c == u'-' || c == u'+') && i == 0) && c != u'.')
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    // Without a digit, texts such as "-" or "." would come back from strtod as 0 and pass for a
    // given number. "1.2.3" fails on its second point.
    if (!digit || std::count(ascii.begin(), ascii.end(), '.') > 1) return std::nullopt;
    double v = std::strtod(ascii.c_str(), nullptr);
    // The bound also protects WholeNumber, whose cast to 64 bits needs a value in range.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return std::nullopt;
    return v;
}

// The number rounded half to even, as the definitions' whole numbers are
// read.
std::optional<std::int64_t> WholeNumber(std::u16string_view text) {
    std::optional<double> v = DecimalNumber(text);
    if (!v) return std::nullopt;
    // In the default rounding mode "2.5" gives 2 and "3.5" gives 4.
    return static_cast<std::int64_t>(std::nearbyint(*v));
}

// A pixel size from the definitions: its magnitude within 1..32767, with a
// note naming the setting when it had to be clamped.
std::int32_t ClampedSize(std::int64_t v, std::u16string_view what, std::vector<std::u16string>& notes) {
    // Negating cannot overflow for values from WholeNumber, whose magnitude ends at 1e15.
    std::int64_t size = v < 0 ? -v : v;
    std::int64_t kept = std::clamp<std::int64_t>(size, kMinPixelSize, kMaxPixelSize);
    // Dropping the sign alone leaves no note: -200 becomes 200 silently, while 0 becomes 1 and
    // 40000 becomes 32767, each with a note.
    if (kept != size) {
        std::u16string note(what);
        note += u" of ";
        // The magnitude is capped before the cast because Narrowed takes 32 bits; 5000000000 is
        // therefore reported as 2147483647.
        note += (v < 0 ? u"-" : u"") + Narrowed(static_cast<std::int32_t>(std::min<std::int64_t>(size, 2147483647)));
        note += u" pixels taken as ";
        note += Narrowed(static_cast<std::int32_t>(kept));
        notes.push_back(std::move(note));
    }
    return static_cast<std::int32_t>(kept);
}

bool Fits16(std::int64_t v) { return v >= -32768 && v <= 32767; }

// ReadHeader and ComputeFrameGeometry both widen a dialog by this amount, so a width from the
// definition and one derived from the controls carry the same allowance.
std::int32_t FrameAllowance() { return 14 + GetSystemMetrics(SM_CXHTHUMB) + GetSystemMetrics(SM_CXBORDER); }

// Compares exactly, so the command has to be trimmed and upper-cased before the call.
bool IsKnownCommand(const std::u16string& command) {
    return command == u"SAVE" || command == u"CANCEL" || command == u"APPLY" || command == u"OK" ||
           command == u"SAVE_AND_EXIT";
}

}  // namespace

// A word without a row returns the defaults of ElementKind, which differ from the STRING row only
// in `known` being false.
ElementKind KindOfTypeWord(std::u16string_view typeWord) {
    std::u16string upper = dom::UpperAscii(std::u16string(typeWord));
    for (const TypeRow& row : kTypeRows)
        if (upper == row.word) return {row.valueType, row.kind, row.multiLine, true};
    return {};
}

const char16_t* KindName(std::int16_t kind) {
    const KindRow* row = FindKind(kind);
    return row ? row->name : u"";
}

// Memo text has an array of its own, apart from single-line text; for the other kinds multiLine
// changes nothing.
const char16_t* KindArray(std::int16_t kind, bool multiLine) {
    if (kind == kKindText && multiLine) return u"ctrl_mtxt";
    const KindRow* row = FindKind(kind);
    return row ? row->array : u"";
}

std::int32_t TakeMember(std::int16_t& counter) {
    ++counter;
    return counter - 1;
}

// A refusal leaves the count as it is, so once the limit is reached each further call fails too
// and writes the status again.
bool ControlBudget::Take(clssGlobals_& settings, std::int32_t wanted) {
    if (count_ >= limit_) {
        settings.gnStatusCode = kStatusTooManyControls;
        // The larger of the two keeps the message consistent when `wanted` is too low: with a
        // limit of 5000 and `wanted` 10 it names 5001 controls.
        settings.gszStatusString = u"The form definition asks for " + Narrowed(std::max(wanted, count_ + 1)) +
                                   u" controls, more than the limit of " + Narrowed(limit_) + u".";
        return false;
    }
    ++count_;
    return true;
}

bool EnterElementOnTab(const std::vector<std::shared_ptr<clsVisibleCtrls>>& pages, std::int32_t tab,
                       const std::u16string& name, const std::u16string& parents) {
    // Rejects a null page as well as a number out of range, so the page can be dereferenced below
    // without another test.
    if (tab < 1 || tab > static_cast<std::int32_t>(pages.size()) || !pages[static_cast<std::size_t>(tab - 1)])
        return false;
    // Tabs are searched from the first upwards and the first match takes the new tab number. The
    // page `tab` itself is not searched, so entering the same element twice on one tab names it
    // twice.
    for (std::int32_t i = 1; i < tab; ++i) {
        const auto& earlier = pages[static_cast<std::size_t>(i - 1)];
        std::shared_ptr<clsVInfo> info;
        if (earlier && earlier->srchName(name, parents, info) && info) {
            info->colGrpIndx.push_back(tab);
            return false;
        }
    }
    clsVisibleCtrls& page = *pages[static_cast<std::size_t>(tab - 1)];
    page.setGrpIndex(tab);
    page.AddName(name, parents);
    return true;
}

CommandBarPlan ReadCommandBar(IXMLDOMNode* cmdBar, std::vector<std::u16string>& notes) {
    CommandBarPlan plan;
    // Stays false without a bar, with an ignored bar and with a bar that holds no BUTTON, so the
    // default buttons at the end cover these cases too.
    bool known = false;
    if (cmdBar) {
        std::u16string text;
        // Ignoring the bar skips its buttons only; its width is still read and applies to the
        // default buttons.
        bool ignore = dom::AttributeOf(cmdBar, u"ignorecmdbar", text) && IsTrueString(text);
        std::u16string widthText;
        if (dom::AttributeOf(cmdBar, u"width", widthText)) {
            std::optional<std::int64_t> w = WholeNumber(widthText);
            if (w && *w != 0) plan.width = static_cast<std::int16_t>(ClampedSize(*w, u"Command bar width", notes));
        }
        if (!ignore) {
            for (const auto& child : dom::ChildrenOf(cmdBar)) {
                if (dom::TypeOf(child.GetInterfacePtr()) != NODE_ELEMENT) continue;
                if (dom::UpperAscii(dom::NameOf(child.GetInterfacePtr())) != u"BUTTON") continue;
                BarButton button;
                dom::AttributeOf(child.GetInterfacePtr(), u"caption", button.caption);
                dom::AttributeOf(child.GetInterfacePtr(), u"command", button.command);
                dom::AttributeOf(child.GetInterfacePtr(), u"id", button.id);
                // IsKnownCommand and the duplicate test compare exactly, so " save" and "SAVE"
                // must be brought to one form first. The caption keeps its blanks.
                button.command = dom::UpperAscii(std::u16string(TrimBlanks(button.command)));
                button.id = std::u16string(TrimBlanks(button.id));
                known = false;
                if (!button.command.empty()) {
                    if (IsKnownCommand(button.command))
                        known = true;
                    else if (!button.id.empty())
                        known = true;
                }
                if (!known) continue;
                // The first button with a command wins. A repeated one is dropped but still counts
                // as known, so it does not bring in the default buttons.
                bool taken = std::any_of(plan.buttons.begin(), plan.buttons.end(),
                                         [&](const BarButton& b) { return b.command == button.command; });
                if (!taken) plan.buttons.push_back(std::move(button));
            }
        }
    }
    if (!known) {
        // The values follow BarButton's member order: id, caption, command. Reordering the struct
        // would silently swap them, as all three are strings.
        plan.buttons.push_back({u"CMDBTN_OK", u"&OK", u"OK"});
        plan.buttons.push_back({u"CMDBTN_CANCEL", u"&Cancel", u"CANCEL"});
    }
    return plan;
}

HeaderValues ReadHeader(IXMLDOMNode* header, const std::u16string& hostCaption, std::int32_t hostWidth,
                        std::int32_t hostHeight, std::vector<std::u16string>& notes) {
    HeaderValues v;
    // The cap lets the host's size fit 16 bits and adds no note. A host size of 0 is kept as 0,
    // since only negative values mean "not set" here.
    if (hostWidth >= 0) v.width = static_cast<std::int16_t>(std::min(hostWidth, kMaxPixelSize));
    if (hostHeight >= 0) v.height = static_cast<std::int16_t>(std::min(hostHeight, kMaxPixelSize));
    v.caption = hostCaption;
    if (!header) return v;
    for (const auto& attribute : dom::AttributesOf(header)) {
        std::u16string name = dom::UpperAscii(dom::NameOf(attribute.GetInterfacePtr()));
        std::u16string text = dom::ValueOf(attribute.GetInterfacePtr());
        if (name == u"CAPTION") {
            // The host's caption is already in place, so the attribute counts only when the host
            // gave none.
            if (hostCaption.empty()) v.caption = text;
        } else if (name == u"STARTUPPOSITION") {
            v.startupPosition = dom::UpperAscii(std::u16string(TrimBlanks(text)));
        } else if (name == u"ACCEPTCAPTION") {
            v.acceptCaption = std::u16string(TrimBlanks(text));
        } else if (name == u"LEFT" || name == u"TOP") {
            std::optional<std::int64_t> n = WholeNumber(text);
            if (n && Fits16(*n)) (name == u"LEFT" ? v.left : v.top) = static_cast<std::int16_t>(*n);
        } else if (name == u"WIDTH") {
            std::optional<std::int64_t> n = WholeNumber(text);
            if (!n) continue;
            // A host width replaces the number but still needs a readable WIDTH attribute to get
            // the allowance. The value -400 passes unclamped as "not given", since clamping would
            // turn it into a real width of 400.
            std::int32_t w = hostWidth >= 0 ? v.width
                             : *n == kSizeNotGiven ? kSizeNotGiven
                                                   : ClampedSize(*n, u"Dialog WIDTH", notes);
            if (w != kSizeNotGiven) w += FrameAllowance();
            // The allowance can carry a width of 32767 past 16 bits, so the cap comes after the
            // addition and before the cast.
            v.width = static_cast<std::int16_t>(std::min(w, kMaxPixelSize));
        } else if (name == u"HEIGHT") {
            std::optional<std::int64_t> n = WholeNumber(text);
            if (!n) continue;
            // Unlike WIDTH, the height gets no allowance; a host height simply stays as set above.
            v.height = static_cast<std::int16_t>(hostHeight >= 0       ? v.height
                                                 : *n == kSizeNotGiven ? kSizeNotGiven
                                                                       : ClampedSize(*n, u"Dialog HEIGHT", notes));
        }
    }
    return v;
}

TabPages ReadTabPages(IXMLDOMDocument* definition) {
    TabPages pages;
    // A definition without "__TAB__" nodes still has one page, so it needs one heading slot to
    // match tabCount.
    pages.headings.resize(1);
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    if (!definition || !dom::Select(definition, u"//__TAB__", nodes) || nodes.empty()) return pages;
    pages.hasTabs = true;
    pages.headings.resize(nodes.size());
    std::u16string pendingHeading;
    for (const auto& node : nodes) {
        std::u16string index;
        if (!dom::AttributeOf(node.GetInterfacePtr(), u"index", index)) continue;
        std::u16string heading;
        // The heading carries over to later nodes: after index 1 with heading "A", a node with
        // index 2 and no heading names page 2 "A" as well.
        if (dom::AttributeOf(node.GetInterfacePtr(), u"heading", heading)) pendingHeading = heading;
        std::optional<double> number = DecimalNumber(index);
        if (!number) {
            // Writing the number back means that whoever reads this node afterwards finds the page
            // it was counted under.
            dom::SetAttribute(node.GetInterfacePtr(), u"index", Narrowed(pages.tabCount));
            number = pages.tabCount;
        }
        // The magnitude is cut down, not rounded: 2.9 gives 2, -3 gives 3, and 0.4 gives 0, which
        // becomes 1 below. Capping before the cast keeps huge numbers within 32 bits.
        std::int32_t k = static_cast<std::int32_t>(std::min(std::floor(std::fabs(*number)), double{kMaxTabPages}));
        if (k == 0) k = 1;
        if (k > pages.tabCount) pages.tabCount = k;
        // A page number can exceed the number of nodes, as when two nodes name pages 1 and 5, so
        // the slots must grow before one is used.
        if (pages.headings.size() < static_cast<std::size_t>(pages.tabCount))
            pages.headings.resize(static_cast<std::size_t>(pages.tabCount));
        std::u16string& slot = pages.headings[static_cast<std::size_t>(k - 1)];
        if (!pendingHeading.empty() && slot.empty()) slot = pendingHeading;
    }
    // The slots were first sized by node count. Three nodes for pages 1, 1 and 2 leave one too
    // many, which goes here; a page number that was passed over keeps an empty heading.
    pages.headings.resize(static_cast<std::size_t>(pages.tabCount));
    return pages;
}

// Walking the page numbers instead of usedPages gives ascending order, drops repeats and leaves
// out numbers out of range: with 3 tabs, {3, 1, 3} gives {1, 3}.
std::vector<std::int32_t> KeptTabPages(std::int32_t tabCount, const std::vector<std::int32_t>& usedPages) {
    std::vector<std::int32_t> kept;
    for (std::int32_t t = 1; t <= tabCount; ++t)
        if (std::find(usedPages.begin(), usedPages.end(), t) != usedPages.end()) kept.push_back(t);
    return kept;
}

std::int32_t ReselectedTab(const std::vector<std::u16string>& keptCaptions, std::int32_t lastIndex,
                           const std::u16string& lastCaption) {
    if (lastIndex < 1 || lastIndex > static_cast<std::int32_t>(keptCaptions.size())) return 0;
    // The caption is checked too because a rebuild may keep other pages, and the same position
    // could then show a different tab.
    return keptCaptions[static_cast<std::size_t>(lastIndex - 1)] == lastCaption ? lastIndex : 0;
}

std::u16string MeasuredLabelText(const std::u16string& caption) { return caption + u":  "; }

std::u16string LabelColumnKey(const std::u16string& parentPath, bool groupMember) {
    if (!groupMember) return u"CHS";
    std::size_t slash = parentPath.rfind(u'/');
    if (slash == std::u16string::npos) return u"CHS";
    // The parent path up to and including its last "/", without that "/"
    // when more than the "/" is left.
    std::u16string key = parentPath.substr(0, slash + 1);
    // "/a/b/c" gives "/a/b", while "/a" gives "/": the slash stays when it is all that is left, so
    // the key is never empty.
    if (key.size() > 1) key.pop_back();
    return key;
}

namespace {

constexpr std::int32_t Tw(std::int32_t pixels) { return pixels * 15; }

// These kinds keep the height handed in as controlHeight; PlaceCoordinate ignores a height for
// them.
bool IsComboKind(std::int16_t kind) {
    return kind == kKindCombo || kind == kKindComboNoSort || kind == kKindListNoSort;
}

// One coordinate of the control and its label; false when the text gives
// none (empty or -1).
bool PlaceCoordinate(Placement& p, const PlacementInput& in, bool label, const std::u16string& text,
                     std::int32_t coordinate, std::int32_t flags) {
    // Text that is no number counts as "none" too, and the caller then places the coordinate from
    // the cursor instead.
    std::optional<std::int64_t> number = WholeNumber(text);
    if (!number || *number == -1) return false;
    // Bounding the pixels keeps the later conversion to twips and the sums of positions well
    // within 32 bits.
    std::int32_t n = static_cast<std::int32_t>(std::clamp<std::int64_t>(*number, -kMaxPixelSize, kMaxPixelSize));
    bool check = in.kind == kKindCheck;
    std::int32_t baseLeft = label ? in.containerLeft + PixelsToTwips(n, false) : p.control.left;
    std::int32_t baseTop = label ? in.containerTop + PixelsToTwips(n, true) : p.control.top;
    // The coordinates are 0 left, 1 top, 2 width and, by default, 3 height; the caller records
    // success in the bits 1, 2, 4 and 8 in the same order.
    switch (coordinate) {
        case 0: {
            if (label) p.label.left = baseLeft;
            std::int32_t right = baseLeft + p.label.width;
            // The column's widest label replaces this label's own width, so the controls of a
            // column line up. With LEFT 10 and a pad of 100 the control starts 110 pixels into the
            // container, however short its caption is.
            if (in.columnPad >= 0) right = baseLeft + PixelsToTwips(in.columnPad, false);
            if (!check) {
                p.control.left = right;
            } else {
                // A check box carries its caption itself.
                p.label.left = PixelsToTwips(n - 2, false);
                p.control.left = p.label.left;
                // Without a WIDTH keyword the check box spans the label column and 13 pixels more.
                // Case 2 tests the same flag, so the cursor's default width does not overwrite
                // this one.
                if (!(flags & kDisplayWidth)) p.control.width = right - p.label.left + PixelsToTwips(13, false);
            }
            break;
        }
        case 1:
            if (label) p.label.top = baseTop;
            p.control.top = baseTop;
            break;
        case 2:
            if (!check || (flags & kDisplayWidth)) p.control.width = PixelsToTwips(n < 0 ? -n : n, false);
            break;
        default:
            // A negative size is taken as its magnitude, except -1, which was already turned away
            // as "none".
            if (!IsComboKind(in.kind)) p.control.height = PixelsToTwips(n < 0 ? -n : n, true);
            break;
    }
    return true;
}

std::u16string Decimal(std::int32_t n) { return Narrowed(n); }

// The clamp comes before the cast so that a far-off position stops at the 16-bit limit instead of
// wrapping to the other side.
std::int16_t Pixels16(std::int32_t twips, bool vertical) {
    return static_cast<std::int16_t>(std::clamp(TwipsToPixels(twips, vertical), -32768, 32767));
}

}  // namespace

Placement PlaceElementControls(const DisplayKeywords& keywords, const PlacementInput& in, LayoutCursor& cursor) {
    Placement p;
    p.label = in.label;
    if (IsComboKind(in.kind)) p.control.height = in.controlHeight;
    // A copy, because the default heights below are added as if the element had given them, and
    // the caller's keywords must stay unchanged.
    DisplayKeywords k = keywords;
    // A list box gets its default for a blank HEIGHT too. A command button gets its own only when
    // the keyword is absent; with a blank one it takes the cursor's height.
    if (in.kind == kKindList && TrimBlanks(k.height).empty()) {
        k.flags |= kDisplayHeight;
        k.height = u"77";
    } else if (in.kind == kKindCommand && !(k.flags & kDisplayHeight)) {
        k.flags |= kDisplayHeight;
        k.height = u"25";
    }
    // A check box counts as labelled even with an empty label box, since its caption is part of
    // the control.
    const bool labelled = in.label.width > 0 || in.label.height > 0 || in.kind == kKindCheck;
    std::int32_t placed = 0;
    std::u16string align;
    if (k.flags & kDisplayAlign) align = dom::UpperAscii(std::u16string(TrimBlanks(k.align)));
    if ((k.flags & kDisplayLeft) && PlaceCoordinate(p, in, labelled, k.left, 0, k.flags)) {
        placed |= 1;
        // The cursor keeps the number as given, in pixels and without the container's offset, so
        // that it can serve as LEFT for later elements in the same way.
        if (std::optional<std::int64_t> left = WholeNumber(k.left))
            cursor.nLeftPos = static_cast<std::int16_t>(std::clamp<std::int64_t>(*left, -32768, 32767));
    }
    if ((k.flags & kDisplayTop) && PlaceCoordinate(p, in, labelled, k.top, 1, k.flags)) {
        placed |= 2;
        // Right after a layout element the cursor's position overrides the TOP just read. Clearing
        // the flag limits this to one element; the branch for elements without TOP clears it as
        // well.
        if (cursor.afterLayout) {
            p.control.top = PixelsToTwips(cursor.nTopPos, true) + 20;
            cursor.afterLayout = false;
        }
    }
    if ((k.flags & kDisplayWidth) && PlaceCoordinate(p, in, labelled, k.width, 2, k.flags)) placed |= 4;
    if ((k.flags & kDisplayHeight) && PlaceCoordinate(p, in, labelled, k.height, 3, k.flags)) placed |= 8;

    // Whatever the keywords did not settle comes from the cursor, through the same function, so
    // defaults follow the same rules for labels, columns and check boxes.
    if (!(placed & 1)) PlaceCoordinate(p, in, labelled, Decimal(cursor.nLeftPos), 0, k.flags);
    if (!(placed & 2)) PlaceCoordinate(p, in, labelled, Decimal(cursor.nTopPos), 1, k.flags);
    if (!(placed & 4)) PlaceCoordinate(p, in, labelled, Decimal(cursor.nCtrlWidth), 2, k.flags);
    if (!(placed & 8) && in.kind != kKindCombo) PlaceCoordinate(p, in, labelled, Decimal(cursor.nCtrlHeight), 3, k.flags);
    // The next element goes below this one once its height is known.
    if (!(placed & 2)) cursor.nTopPos = static_cast<std::int16_t>(Pixels16(p.control.Bottom(), true) + 5);

    // For a labelled text box in a container at 0, a cursor top of 10 and a height of 20 end at
    // 30, so the next element starts at 35. Following a layout element the box moves down to 30
    // and the next one starts at 55.
    if (placed & 2) {
        cursor.nTopPos = static_cast<std::int16_t>(Pixels16(p.control.Bottom(), true) + 5);
    } else if (cursor.afterLayout) {
        p.control.top += PixelsToTwips(20, true);
        cursor.nTopPos = static_cast<std::int16_t>(Pixels16(p.control.Bottom(), true) + 5);
        cursor.afterLayout = false;
    }

    // Derives the side control from the control's present place, so it has to run again after
    // ALIGN has moved the control.
    auto placeSide = [&] {
        if (!in.hasSide) return;
        p.side.width = in.sideWidth;
        p.side.left = p.control.Right() + 30;
        p.side.top = p.control.top + (in.sideIsSlider ? PixelsToTwips(7, true) : 0);
        p.side.height = p.control.height;
    };
    placeSide();

    // Taken after the shift for a layout element, so the label moves along, and before ALIGN
    // BOTTOM, so the label stays on the upper line.
    p.label.top = p.control.top;
    if (in.kind == kKindText || in.kind == kKindCombo || in.kind == kKindComboNoSort)
        p.label.top += PixelsToTwips(3, true);
    // A label taller than its control, such as a wrapped caption, decides where the next element
    // starts; otherwise that element would overlap it.
    if (p.label.height > p.control.height)
        cursor.nTopPos = static_cast<std::int16_t>(Pixels16(p.label.Bottom(), true) + 5);
    if (in.kind == kKindCommand || in.mode == -254) p.control.left = p.label.left;
    // A group selector goes below its label whatever its ALIGN keyword says.
    if (in.mode == -255) align = u"BOTTOM";
    // With a text box at 10 and 20 high, the label stands at 13, the control moves to 30 and the
    // next element starts at 55.
    if (align == u"BOTTOM") {
        p.control.left = p.label.left;
        p.control.top += PixelsToTwips(20, true);
        cursor.nTopPos = static_cast<std::int16_t>(Pixels16(p.control.Bottom(), true) + 5);
    }
    if (!align.empty()) placeSide();
    // Comes after the alignment steps because it needs the control's final right edge; the top and
    // height are the label's.
    if (in.hasUnit) {
        p.unit.left = p.control.Right() + PixelsToTwips(5, false);
        p.unit.top = p.label.top;
        p.unit.width = in.unitWidth;
        p.unit.height = p.label.height;
    }

    std::int32_t right = Pixels16(p.control.Right(), false);
    if (in.hasSide) right = std::max(right, TwipsToPixels(p.side.Right(), false));
    if (in.hasUnit) right = std::max(right, TwipsToPixels(p.unit.Right(), false));
    // The value only grows, so after the last element it holds the right edge of the widest row.
    cursor.nMaxRight = static_cast<std::int16_t>(std::clamp<std::int32_t>(std::max<std::int32_t>(cursor.nMaxRight, right), -32768, 32767));
    return p;
}

FrameGeometry ComputeFrameGeometry(const FrameInputs& in, std::vector<std::u16string>& notes) {
    FrameGeometry g;
    std::int32_t step = in.lineHeight;
    // The step divides the scroll range below, so a zero must not get through.
    if (step < 1) {
        notes.push_back(u"Line height " + Narrowed(step) + u" taken as " + Narrowed(kTestFontLineHeight) +
                        u" pixels");
        step = kTestFontLineHeight;
    }
    g.contentHeight = std::max(in.maxTop, in.nTopPos) + 80;
    g.dialogWidth = in.dialogWidth;
    g.dialogHeight = in.dialogHeight;
    // A derived width needs both: no size from the header and none from the host. With a host
    // width, that width fills in only for the "not given" mark.
    if ((!in.hasHeader || in.dialogWidth == kSizeNotGiven) && in.hostWidth == -1)
        g.dialogWidth = in.nMaxRight + FrameAllowance();
    else if (g.dialogWidth == kSizeNotGiven)
        g.dialogWidth = in.hostWidth;
    if ((!in.hasHeader || in.dialogHeight == kSizeNotGiven) && in.hostHeight == -1)
        g.dialogHeight = std::min(g.contentHeight + 40, (in.screenHeight / 4) * 3);
    else if (g.dialogHeight == kSizeNotGiven)
        g.dialogHeight = in.hostHeight;

    g.tabWidth = g.dialogWidth;
    g.tabHeight = g.contentHeight;
    g.clientHeight = std::max(0, g.dialogHeight - in.captionAndBorders);
    std::int32_t c = g.clientHeight;
    // Content exactly as high as the client area counts as not fitting and shows the bar, with a
    // range of 0.
    if (g.tabHeight >= c) {
        if (in.tabCount == 1) {
            // Adding one step first makes the range at least one step, so scrollMax is never
            // negative. Content 900, client 740 and step 13 give 173, thus 13 whole steps and a
            // maximum of 12, with a large change of 56.
            std::int32_t range = g.contentHeight - c + step;
            g.scrollMax = range / step - 1;
            g.scrollLargeChange = std::max(1, c / step);
        }
        g.barWidth = GetSystemMetrics(SM_CXHTHUMB) + GetSystemMetrics(SM_CXBORDER);
        g.scrollShown = true;
    } else {
        g.tabHeight = c;
        g.scrollShown = false;
    }
    // Without a bar a margin of 5 pixels takes its place, so the control area stays clear of the
    // right edge in both cases.
    g.barGap = g.scrollShown ? g.barWidth : 5;
    g.areaWidth = g.tabWidth - g.barGap;
    g.areaHeight = g.tabHeight - 20;

    // The button row: right-aligned, 4 pixels apart, the rightmost ending
    // 2 pixels beyond the control area.
    std::int32_t w = in.buttonWidth;
    std::int32_t rowTop = c - 5 - in.buttonHeight;
    // A negative count is taken as no buttons; converted directly to an unsigned size it would
    // become enormous.
    g.buttons.resize(static_cast<std::size_t>(std::max(0, in.buttonCount)));
    // Runs from the last button to the first because each place depends on its right neighbour.
    // With an area 400 wide and buttons of 80, the last starts at 322 and the one before at 238.
    for (std::size_t k = g.buttons.size(); k-- > 0;) {
        g.buttons[k].top = rowTop;
        g.buttons[k].width = w;
        g.buttons[k].left = k + 1 == g.buttons.size() ? g.areaWidth + 2 - w : g.buttons[k + 1].left - w - 4;
    }
    g.windowHeight = g.dialogHeight;
    // The content window ends 10 pixels above the button row. Without buttons, or when the client
    // area is too low to hold the row, it keeps the dialog's full height.
    if (!g.buttons.empty() && g.buttons[0].top >= 0) g.windowHeight = g.buttons[0].top - 10;
    std::int32_t lineGap = g.scrollShown ? 0 : g.barGap;
    g.lineY = g.windowHeight;
    // Both cases come to the full tab width: the bar's width or the 5-pixel margin, whichever was
    // taken off for the area, is added back.
    g.lineRight = g.areaWidth + g.barWidth + lineGap;
    g.frameHeight = g.dialogHeight;
    if (in.embedded) {
        // The button row starts 10 pixels below the content window's end, so an embedded frame
        // stops short of it, although the button places are still filled in.
        g.frameHeight = g.windowHeight + 3;
        g.linesShown = false;
    }
    return g;
}

FramePosition ChooseFramePosition(const std::u16string& startupPosition, std::int32_t dialogLeft,
                                  std::int32_t dialogTop, bool rebuild, bool listView, std::int32_t keptLeft,
                                  std::int32_t keptTop) {
    FramePosition at;
    if (startupPosition.empty()) {
        // left and top are filled in even when centred is set, so centred has to be tested first.
        // Without a start-up position a rebuild makes no difference and the kept place is not
        // used.
        at.centred = dialogLeft == 0 && dialogTop == 0;
        at.left = dialogLeft, at.top = dialogTop;
    } else if (rebuild) {
        at.centred = listView;
        at.left = keptLeft, at.top = keptTop;
    } else {
        // An exact comparison, which relies on ReadHeader having trimmed and upper-cased the
        // position.
        at.centred = startupPosition == u"CS";
        at.left = dialogLeft, at.top = dialogTop;
    }
    return at;
}

}  // namespace forms
