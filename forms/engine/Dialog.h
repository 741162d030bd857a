// A dialog built from a form definition: its command bar and header, then
// the definition's elements page by page (headings, texts and frame
// headings as labels, one labelled control per element the input holds:
// a check box, a memo or a text box by its type), or, for a definition
// without elements, one per record of the input's first entry; the frame
// sized around them, shown, ended and saved. The content window holds the
// controls; the frame holds the commands; the host hears EndDialog once
// and Apply per apply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/controls/Tooltips.h"
#include "forms/engine/DialogEnd.h"
#include "forms/engine/DialogEvents.h"
#include "forms/engine/DialogLayout.h"
#include "forms/engine/XFDefScripts.h"
#include "forms/engine/DialogScroll.h"
#include "forms/engine/DialogTabs.h"
#include "forms/model/Settings.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/gdi/gdi.h"

namespace forms {

// The tag's group field: a repeated group's member and its entry selector.
inline constexpr std::int16_t kGroupMemberMarker = 1;
inline constexpr std::int16_t kGroupSelectorMarker = 10;

struct DialogOptions {
    bool embedded = false;
    bool saveOnOK = true;
    std::u16string caption;     // the host's; wins over the header's
    std::u16string outputXml;   // where saves go when set
    std::u16string inputFile;   // the file the input came from, if any
    std::int32_t width = -1, height = -1;
    std::int32_t controlLimit = kDefaultControlLimit;
    // The attribute definition's models, whose "_TYPE_" keywords choose
    // each record's control (text when there are none).
    const InstanceCollection* definition = nullptr;
    // An embedded dialog's host window, where its frame and content window
    // go; left and top (pixels, -1: the origin) place them there.
    HWND parent = nullptr;
    std::int32_t left = -1, top = -1;
    // Visible false: an embedded dialog is built but not shown.
    bool visible = true, disabled = false;
    bool minimizeBox = false;
    // The file of the recent spatial references and folders, written at
    // the dialog's end; empty: the user's, found only when there is a list
    // to write.
    std::u16string cachePath;
    // A rebuild after a switch of definitions: its jump lists show the
    // input's choice (a first build shows their first entry), and it
    // selects the tab (1-based) again when it still has the caption;
    // otherwise the first tab is shown.
    bool rebuild = false;
    std::int32_t reselectTab = 0;
    std::u16string reselectCaption;
    // A list-view or tree-view dialog's list or tree, placed in the content
    // window before the controls: the top (pixels) the controls start at,
    // -1 without one, and its right edge; noControls: the tree shows the
    // input instead.
    std::function<std::int32_t(xmlWin& content, std::int32_t& right, bool& noControls)> listOrTree;
    // A rebuild's frame goes back where the last one stood (screen pixels;
    // -1: unknown); a list-view dialog is centred instead.
    std::int32_t keptLeft = -1, keptTop = -1;
    bool listView = false;
};

class FormDialog {
public:
    // settings: the input document and its records (colNodes_), kept by
    // the caller for the dialog's life.
    FormDialog(clssGlobals_& settings, DialogOptions options);
    ~FormDialog();
    FormDialog(const FormDialog&) = delete;
    FormDialog& operator=(const FormDialog&) = delete;

    DialogHostEvents host;

    // Shows the dialog built from the definition (null: no header);
    // modal returns once it has closed: true after OK or Save-and-exit.
    // False with the status when refused or the build failed.
    bool Show(IXMLDOMDocument* definition, bool modal);
    // Writes the values and saves them (destination: explicit, else
    // OutputXml, else the input's file). False, nothing written, without
    // a dialog or for an embedded one; status 700 when the write failed.
    bool Save(const std::u16string& destination);
    // Presses the command button of the keyword ("OK", "CANCEL", ...);
    // false when the bar has none.
    bool Command(const std::u16string& keyword);
    // The result step of OK and Apply: changed values are saved when
    // SaveOnOK is on; true when they changed.
    bool GetDialogResult() { return DialogResult(); }

    // Fits the content window, tab strip, control area, scroll bar, command
    // buttons and separator lines to a new width (pixels; below 0: the
    // current one) for content `height` pixels high, in the room of the
    // frame's client area (embedded: the host's room it was built for).
    // buttonTop (twips) puts the button row there; below 0 it stands 5
    // pixels above the bottom of the room. keepFrame leaves the frame's
    // width alone. An Apply button asked for (applyButton) and missing is
    // added; applyButton ends true when the bar has one. False before the
    // dialog is built.
    bool ResizeDialog(std::int32_t width, std::int32_t buttonTop, std::int32_t height, bool keepFrame,
                      bool& applyButton);
    // The height (pixels) the laid-out content needs.
    std::int32_t RequiredHeight() const;

    xmlWin& Content() { return content_; }
    clsxmlMain& Frame() { return frame_; }
    const FrameGeometry& Geometry() const { return geometry_; }
    const std::vector<std::u16string>& Notes() const { return notes_; }
    bool Ended() const { return ending_.Finished(); }
    // The pages' tab strip; no window when the definition has no pages.
    DialogTabs& Tabs() { return tabs_; }
    // The tooltips of the elements that have a long description.
    const clsTT& Tooltips() const { return tips_; }
    // The scroll bar of a dialog with pages; it scrolls the shown page.
    DialogScroll& ScrollBar() { return scroll_; }
    // The running top (pixels) each page reached, by page number - 1.
    const std::vector<std::int16_t>& TabTops() const { return tabTops_; }
    // The frame's client height (pixels), which a page's range is
    // measured against.
    std::int32_t ClientHeight() const;
    // The range of the shown page (its number) and the scroll to a value;
    // without them the bar stays hidden and moves nothing.
    std::function<bool(std::int16_t page, ScrollRange& range)> scrollRange;
    std::function<void(std::int16_t value)> scrolled;

private:
    // The control's font made bold (one bold face per dialog, made from the
    // first control that asks for it).
    void SetBoldFont(Control& control);
    bool Build(IXMLDOMDocument* definition);
    bool PlaceRecords();
    // The definition's elements under its root (the header left out), by
    // tab page; false when it has none, so the records are shown instead.
    bool WalkDefinition(IXMLDOMDocument* definition, bool& ok);
    // One labelled control; forcedKind (-1: by the element's type) and the
    // tag's group marker; `made` gets the control.
    bool PlaceValue(HDC dc, std::int32_t pad, const NodeInfo& node, std::int32_t tab, ControlBudget& budget,
                    std::int32_t wanted, std::int16_t forcedKind = -1, std::int16_t groupMarker = 0,
                    Control** made = nullptr);
    // The controls of the input's attributes on the value's element or its
    // parent that the definition's element names and leaves visible; each
    // attribute gets one.
    bool PlaceAttributes(HDC dc, std::int32_t pad, const NodeInfo& record, IXMLDOMNode* element, std::int32_t tab,
                         ControlBudget& budget, std::int32_t wanted);
    // A repeated group: its entry selector (the key values, or "<name>: k")
    // and the controls of the members its first entry holds, the key's
    // folded into the selector's tag.
    bool PlaceGroup(HDC dc, std::int32_t pad, const std::u16string& path, IXMLDOMNode* element, std::int32_t tab,
                    ControlBudget& budget, std::int32_t wanted);
    void PlaceText(HDC dc, const std::u16string& text, std::int32_t page);
    // A command button of the definition (its parent's _WIDTH_, _HEIGHT_,
    // _ID_ and _READONLY_ keywords), under the cursor.
    void PlaceCommand(const std::u16string& text, IXMLDOMNode* element, std::int32_t page);
    void ShowTabStrip();
    void SizeFrame(bool hasHeader, const HeaderValues& header);
    // The frame's place on the screen (own frames only).
    void PlaceFrame(const HeaderValues& header);
    void PlaceFrameParts();
    // The bar (made when first needed) at the top of the range, the
    // content moved back to its top.
    void StartScrollRange(const ScrollRange& range);
    bool Resize(std::int32_t width, std::int32_t buttonTop, std::int32_t height, bool keepFrame, bool& applyButton);
    bool DialogResult();
    // The recent spatial references, then the folders, into the cache file.
    void WriteRecentLists();

    clssGlobals_& settings_;
    DialogOptions options_;
    clsxmlMain frame_;
    xmlWin content_;
    DialogEnding ending_;
    FrameGeometry geometry_;
    FrameInputs frameInputs_;
    LayoutCursor cursor_;
    std::int32_t maxTop_ = 0;
    std::int32_t endCommand_ = -1;
    std::int16_t labels_ = 0, texts_ = 0, memos_ = 0, checks_ = 0, combos_ = 0, combosNS_ = 0, lists_ = 0;
    std::vector<std::u16string> notes_;
    std::vector<std::int32_t> tabPages_;  // the pages that hold controls, by number
    std::vector<std::u16string> tabCaptions_;
    DialogTabs tabs_;
    DialogScroll scroll_;
    clsTT tips_;
    std::vector<std::int16_t> tabTops_;
    HFONT boldFont_ = nullptr;
};

}  // namespace forms
