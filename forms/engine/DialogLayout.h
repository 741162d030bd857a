// The arithmetic of a dialog build: the control kind an element's type
// word asks for, the control budget, the command bar and header read from
// the form definition's header, and the frame's outer geometry (sizes,
// scroll range, command button row). Sizes are pixels; nothing here
// touches a window, so the builder applies the results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/engine/Lookups.h"
#include "forms/model/Settings.h"
#include "platform/xmldom/dom.h"

namespace forms {

// Control kinds of generated value controls.
enum ElementControlKind : std::int16_t {
    kKindText = 0,
    kKindCombo = 3,
    kKindComboNoSort = 4,
    kKindCheck = 5,
    kKindList = 6,
    kKindListNoSort = 7,
    kKindFrame = 10,
    kKindCommand = 11,
};

// The value type and first control kind of a "_TYPE_" word (any case);
// `multiLine` for memo text. A word outside the table is plain text and
// not `known`.
struct ElementKind {
    std::int16_t valueType = 0;
    std::int16_t kind = kKindText;
    bool multiLine = false;
    bool known = false;
};
ElementKind KindOfTypeWord(std::u16string_view typeWord);
// "TEXTBOX", "COMBOBOX", ...; empty for the frame and unknown kinds.
const char16_t* KindName(std::int16_t kind);
// The control array a kind takes its members from.
const char16_t* KindArray(std::int16_t kind, bool multiLine);

// Raises an array's counter and gives the member that is the new control:
// the first control of an array is member 0, the second member 1.
std::int32_t TakeMember(std::int16_t& counter);

// The most value controls one dialog build creates unless set otherwise.
inline constexpr std::int32_t kDefaultControlLimit = 5000;
// Status of a build refused for holding more controls than the limit.
inline constexpr std::int32_t kStatusTooManyControls = 415;

// Counts the controls of one build against its limit.
class ControlBudget {
public:
    explicit ControlBudget(std::int32_t limit = kDefaultControlLimit) : limit_(limit < 1 ? 1 : limit) {}
    std::int32_t Count() const { return count_; }
    std::int32_t Limit() const { return limit_; }
    // Takes one control; false, with status 415 naming the definition's
    // count and the limit, when the definition holds more (`wanted` is the
    // number of elements it asks for).
    bool Take(clssGlobals_& settings, std::int32_t wanted);

private:
    std::int32_t limit_;
    std::int32_t count_ = 0;
};

class clsVisibleCtrls;

// The tab bookkeeping of an element about to get its controls on tab
// `tab` (from 1) of `pages` (index 0 = tab 1): when an earlier tab holds the
// element already, that entry is shown on `tab` too and the result is
// false (no new control); otherwise the element is named on `tab` and the
// result is true. False too for a tab the list does not hold.
bool EnterElementOnTab(const std::vector<std::shared_ptr<clsVisibleCtrls>>& pages, std::int32_t tab,
                       const std::u16string& name, const std::u16string& parents);

// ---- Command bar and header

// Smallest and largest pixel size taken from a header or a command bar.
inline constexpr std::int32_t kMinPixelSize = 1;
inline constexpr std::int32_t kMaxPixelSize = 32767;
// The header's "not given" size.
inline constexpr std::int16_t kSizeNotGiven = -400;

struct BarButton {
    std::u16string id, caption, command;
};

// The buttons to add in order and the width of every button.
struct CommandBarPlan {
    std::int16_t width = 80;
    std::vector<BarButton> buttons;
};

// Reads the "cmdBar" element (null: none): its width (absolute; 0 or
// unreadable: 80; larger than 32767 clamped, with a note), its BUTTON
// children unless "ignorecmdbar" is true (a command never twice, a user
// command only with an id), and the default OK and Cancel buttons after
// them when the last BUTTON gave no usable command.
CommandBarPlan ReadCommandBar(IXMLDOMNode* cmdBar, std::vector<std::u16string>& notes);

// The dialog values the header's attributes give.
struct HeaderValues {
    std::u16string caption;
    std::u16string startupPosition;  // trimmed, upper-cased
    std::u16string acceptCaption;    // trimmed
    std::int16_t left = 0, top = 0;
    std::int16_t width = kSizeNotGiven, height = kSizeNotGiven;
};

// Reads the header's attributes (null: none). hostCaption, hostWidth and
// hostHeight (-1: not set) are the host's properties, which win; a WIDTH
// gets the frame allowance (14 + thumb + border). Sizes outside 1..32767
// are clamped with a note; a negative one is taken as its size; a value
// that is no 16-bit number leaves the previous one.
HeaderValues ReadHeader(IXMLDOMNode* header, const std::u16string& hostCaption, std::int32_t hostWidth,
                        std::int32_t hostHeight, std::vector<std::u16string>& notes);

// ---- Tab pages

// Page numbers run from 1 to this.
inline constexpr std::int32_t kMaxTabPages = 77;

// The pages the definition's "__TAB__" nodes name.
struct TabPages {
    bool hasTabs = false;
    std::int32_t tabCount = 1;
    std::vector<std::u16string> headings;  // slot = page number - 1; tabCount slots
};

// Reads the "__TAB__" nodes in document order. A node without "index" is
// skipped; an index that is no number is written back into the definition
// as the highest page met so far; the magnitude is taken, 0 as 1, past 77
// as 77. A node without "heading" keeps the one before; the first heading
// given for a page wins.
TabPages ReadTabPages(IXMLDOMDocument* definition);

// After the walk: the page numbers whose tabs stay, in order, given the
// page numbers that received elements (in any order, repeats allowed).
// Pages are told apart by number, so equal headings never confuse them.
std::vector<std::int32_t> KeptTabPages(std::int32_t tabCount, const std::vector<std::int32_t>& usedPages);

// The tab position (from 1) to select again on a rebuild: the kept
// position `lastIndex` when it exists and still shows `lastCaption`; 0 for
// none.
std::int32_t ReselectedTab(const std::vector<std::u16string>& keptCaptions, std::int32_t lastIndex,
                           const std::u16string& lastCaption);

// ---- Placement of an element's controls

// The display keywords an element gives (flags: DisplayFlag).
struct DisplayKeywords {
    std::int32_t flags = 0;
    std::u16string align, left, top, width, height;  // pixels as text
};

// The running layout of a build, in pixels.
struct LayoutCursor {
    std::int16_t nLeftPos = 10, nTopPos = 10, nCtrlWidth = 150, nCtrlHeight = 20, nMaxRight = 10;
    bool afterLayout = false;  // the item placed last was a layout element
};

// A control's place in twips.
struct Box {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    std::int32_t Right() const { return left + width; }
    std::int32_t Bottom() const { return top + height; }
};

// What one element's controls are before they are placed (twips).
struct PlacementInput {
    std::int16_t kind = kKindText;
    std::int16_t mode = 0;                 // -255 group selector, -254 frame
    std::int32_t columnPad = -1;           // widest label of the column in pixels; -1: none recorded
    Box label;                             // width and height as the caption sizes it
    std::int32_t controlHeight = 0;        // a combo box's own height (it takes no other)
    std::int32_t containerLeft = 0, containerTop = 0;  // the control area's place
    bool hasSide = false, sideIsSlider = false;
    std::int32_t sideWidth = 0;
    bool hasUnit = false;
    std::int32_t unitWidth = 0;
};

struct Placement {
    Box label, control, side, unit;
};

// The text of a label as its column measures it: the caption, ":" and two
// spaces.
std::u16string MeasuredLabelText(const std::u16string& caption);
// The column an element's label counts in: "CHS", or for a member of a
// repeated group its group's path (the parent path up to its last "/").
std::u16string LabelColumnKey(const std::u16string& parentPath, bool groupMember);

// Places the element's value control, its description label, side
// control and unit label from its display keywords and the cursor, and
// moves the cursor on. A list box without HEIGHT is 77 pixels high, a
// command button 25; LEFT becomes the left of the elements that follow;
// ALIGN BOTTOM puts the control under its label.
Placement PlaceElementControls(const DisplayKeywords& keywords, const PlacementInput& in, LayoutCursor& cursor);

// ---- Frame geometry

// The line height scroll ranges are counted in when the measured one is
// below 1: the cell height of the dialog face's test font.
inline constexpr std::int32_t kTestFontLineHeight = 13;

struct FrameInputs {
    bool hasHeader = false;
    std::int32_t dialogWidth = kSizeNotGiven, dialogHeight = kSizeNotGiven;
    std::int32_t maxTop = 0, nTopPos = 10, nMaxRight = 10;
    std::int32_t hostWidth = -1, hostHeight = -1;
    std::int32_t screenHeight = 1024;
    std::int32_t tabCount = 1;
    std::int32_t lineHeight = kTestFontLineHeight;
    bool embedded = false;
    // The frame's client height for a content window of the dialog height
    // (the caption and borders taken off); the builder's measure.
    std::int32_t captionAndBorders = 0;
    std::int32_t buttonCount = 2, buttonWidth = 80, buttonHeight = 25;
};

struct ButtonPlace {
    std::int32_t left = 0, top = 0, width = 0;
};

struct FrameGeometry {
    std::int32_t contentHeight = 0;
    std::int32_t dialogWidth = 0, dialogHeight = 0;
    std::int32_t clientHeight = 0;
    std::int32_t tabWidth = 0, tabHeight = 0;
    bool scrollShown = false;
    std::int32_t scrollMax = 0, scrollLargeChange = 1;
    std::int32_t barWidth = 0, barGap = 5;
    std::int32_t areaWidth = 0, areaHeight = 0;
    std::vector<ButtonPlace> buttons;  // index order
    std::int32_t windowHeight = 0;     // the content window above the button row
    std::int32_t frameHeight = 0;      // embedded: the content window + 3
    bool linesShown = true;
    std::int32_t lineY = 0, lineRight = 0;
};

// Sizes the frame, the tab strip and control area, the scroll range and
// the button row. A line height below 1 is taken as the test font's, with
// a note.
FrameGeometry ComputeFrameGeometry(const FrameInputs& in, std::vector<std::u16string>& notes);

// Where the frame stands (pixels): centred on the screen, or at left/top.
struct FramePosition {
    bool centred = false;
    std::int32_t left = 0, top = 0;
};

// With a start-up position: a rebuild centres a list-view dialog and puts
// any other back where it stood (kept), else "CS" centres and any other
// value takes the header's LEFT and TOP. Without one: LEFT or TOP not 0
// places it there, else it is centred.
FramePosition ChooseFramePosition(const std::u16string& startupPosition, std::int32_t dialogLeft,
                                  std::int32_t dialogTop, bool rebuild, bool listView, std::int32_t keptLeft,
                                  std::int32_t keptTop);

}  // namespace forms
