// The content window's drop-down lists: "ctrl_cb" lists whose text can
// only be picked and "ctrl_cb_ns" lists whose text can also be typed, as
// plain choice lists, multi-select lists, entry selectors of repeated
// groups, spatial-reference lists and folder lists.
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Records.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/modules/TypedValues.h"
#include "forms/modules/ValueStore.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace forms {

namespace {

// Turns picks, typed text and focus moves in drop-down lists into stored values, shown group
// entries and script events. The click handlers first rule out changes made by the program or by a
// handler itself. They then show the picked entry of a repeated group, or resolve the shown text
// with ResolveComboValue and hand the result to StoreValue. The leave handlers check the value and
// update the cached spatial references and folders. The handlers share inPick_, which mutes clicks
// raised while it is set, and g_IsIntrnChange, which marks changes made by the program.
constexpr std::int16_t kMarkerSelector = 10;
constexpr std::int32_t kScriptRan = 100;
constexpr std::int32_t kSpatialReferenceFlag = 1;
constexpr std::int16_t kReplyClose = 255;
constexpr char16_t kSrsKey[] = u"SRS";
constexpr char16_t kSrsPrefix[] = u"{SRS}";
constexpr char16_t kFolderCache[] = u"DIR_CACHE";
constexpr std::int16_t kLocaleDecimal = 14;

// Set while a handler changes its own list, so that the clicks it raises
// are not taken for the user's.
class PickScope {
public:
    // Keeps the former state instead of assuming false: when ResolveComboValue opens a scope
    // inside EditableListClick, its end restores true and the outer handler stays muted.
    explicit PickScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~PickScope() { flag_ = was_; }
    PickScope(const PickScope&) = delete;
    PickScope& operator=(const PickScope&) = delete;

private:
    bool& flag_;
    bool was_;
};

std::int16_t Marker(const Control& c) {
    // The zero stands when IsInGroup sets no marker, so such a control is not taken for an entry
    // selector.
    std::int16_t marker = 0;
    IsInGroup(c, marker);
    return marker;
}

// Removes a whole run of CR and LF at the end, so a text closed by two line ends loses both; line
// ends inside the text stay.
void WithoutTrailingLineEnd(std::u16string& text) {
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
}

bool HasLine(const Control& list, const std::u16string& text) {
    for (std::int32_t i = 0; i < list.ListCount(); ++i)
        if (SameKey(list.List(i), text)) return true;
    return false;
}

}  // namespace

// Works in two stages: the item table maps the text first, then a spatial reference is replaced by
// its cached full text. It fails only without settings; a reference the cache does not hold still
// returns true with the best value known.
bool xmlWin::ResolveComboValue(Control& list, std::u16string& shown, std::u16string& value) {
    if (!settings_) return false;
    MapListValues(list, shown, value, items_);
    if (ContainsAsciiCaseless(value, kSrsPrefix)) {
        // The full spatial-reference text, however long.
        std::u16string full;
        // On a cache miss the value keeps its {SRS} key.
        if (GetCacheItem(value, settings_->colSP.get(), full)) {
            WithoutTrailingLineEnd(full);
            value = full;
        }
        return true;
    }
    std::u16string name, second, rest;
    // Reached when the mapping gave no {SRS} key: a shown text in quoted-label form on a list
    // flagged for spatial references is looked up as a reference line.
    if (HasTagFlag(list, kSpatialReferenceFlag) && ParseQuotedLabel(shown, name, second, rest)) {
        const PickScope pick(inPick_);
        std::u16string picked;
        // The CR LF gives the text the form of a complete cache line. When nothing is selected,
        // the value from MapListValues stands.
        if (SelectSpatialReference(list, shown + u"\r\n", *settings_, picked, items_)) {
            std::u16string full;
            if (GetCacheItem(kSrsPrefix + picked, settings_->colSP.get(), full)) {
                WithoutTrailingLineEnd(full);
                value = full;
            } else {
                value = shown;
            }
        }
    }
    return true;
}

void xmlWin::ListClick(EventArgs& args) {
    Control& c = *args.control;
    // This test comes before the fill test, so a click raised inside a PickScope runs neither the
    // store nor the script.
    if (inPick_) return;
    // The program's own fill stores nothing; the list's script still runs.
    if (settings_->g_IsIntrnChange) {
        RaiseControlEvent(args);
        return;
    }
    const std::int32_t n = c.ListIndex();
    const std::u16string tag = c.Tag();
    if (Marker(c) == kMarkerSelector) {
        // While the entry is shown, clicks raised by other pick-only lists take the fill path
        // above and store nothing. Resetting to false is right because a set flag has already
        // returned.
        settings_->g_IsIntrnChange = true;
        ShowGroupEntry(*form_, static_cast<std::int16_t>(n + 1), true, GetTagField(tag, kTagPath), *settings_, items_,
                       false);
        settings_->g_IsIntrnChange = false;
        return;
    }
    std::u16string text = c.Text();
    // An item without a value id is stored as its shown text.
    if (n >= 0 && GetItemValueId(c, n) != 0) {
        std::u16string value;
        ResolveComboValue(c, text, value);
        text = value;
    }
    // Taken before the store, so that a jumping list can put the dialog's changed state back
    // afterwards.
    const bool wasDirty = settings_->g_bIsDirty;
    std::u16string id;
    const bool jump = HasJumpScript(tag, id, *settings_);
    const bool internal = settings_->g_IsIntrnChange;
    if (jump) settings_->g_IsIntrnChange = true;
    // The value is stored before the script event, so a script reading the store finds the new
    // pick. EditableListClick uses the opposite order.
    StoreValue(c, text, true);
    if (jump) settings_->g_IsIntrnChange = internal;
    if (!jump) {
        RaiseControlEvent(args);
        return;
    }
    // A list that jumps: the pick does not make the dialog changed.
    settings_->g_bIsDirty = wasDirty;
    std::int16_t reply = -1;
    if (events.CmbClick) events.CmbClick(c.hWnd(), tag, text, reply);
    if (reply == kReplyClose) {
        // Posted, not sent: the close is processed from the message queue, after this handler has
        // finished using its control.
        HWND frame = GetParent(form_->Window());
        if (frame) PostMessageW(frame, WM_CLOSE, 0, 0);
    }
}

void xmlWin::ListLostFocus(EventArgs& args) {
    Control& c = *args.control;
    // The result is not used: the cache update and the script event follow even when the value is
    // refused.
    CheckTextValue(c);
    std::u16string cache;
    if (HasTagFlag(c, kSpatialReferenceFlag) && GetCacheItem(kSrsKey, settings_->colSP.get(), cache)) {
        // The chosen reference becomes the first line of the cache.
        const std::u16string text = c.Text();
        const std::vector<std::u16string> lines = SplitAll(cache, u"\r\n");
        for (std::size_t k = 0; k < lines.size(); ++k) {
            std::u16string label, second, rest, moved;
            if (!ParseQuotedLabel(lines[k], label, second, rest) || !SameKey(label, text)) continue;
            // Only the first line whose label matches is moved. If the move fails, the cache stays
            // as it was.
            if (MoveCacheLineToTop(*settings_, static_cast<std::int16_t>(k), moved)) {
                settings_->colSP->Remove(kSrsKey);
                settings_->colSP->Add(kSrsKey, moved);
            }
            break;
        }
    }
    RaiseControlEvent(args);
}

void xmlWin::EditableListClick(EventArgs& args) {
    Control& c = *args.control;
    // Unlike ListClick, a fill by the program raises no script event here.
    if (inPick_ || settings_->g_IsIntrnChange) return;
    // Covers the whole handler, the script included. The flag belongs to the window, so picks in
    // its other lists are muted as well.
    const PickScope pick(inPick_);
    const std::int32_t picked = c.ListIndex();
    nCbNsIndex_ = picked;
    const std::u16string tag = c.Tag();
    const std::u16string path = GetTagField(tag, kTagPath);
    if (Marker(c) == kMarkerSelector) {
        // Showing another entry is no edit.
        settings_->g_IsIntrnChange = true;
        ShowGroupEntry(*form_, static_cast<std::int16_t>(picked + 1), true, path, *settings_, items_, false);
        settings_->g_IsIntrnChange = false;
        RaiseControlEvent(args);
        return;
    }
    const std::u16string pickedText = c.Text();
    std::u16string text = pickedText;
    if (EqualsAsciiCaseless(GetTagField(tag, kTagMultiSelect), u"M_NS")) {
        // The earlier choices come from the store, because the list's own text already shows just
        // the new pick.
        std::u16string current = GetStoredValue(GetTagField(tag, kTagName), nVisibleTabIndex_, path, *settings_);
        std::u16string decimal;
        // Every point in the stored value becomes the locale's decimal sign before the value is
        // matched with the list's texts: with a comma, "1.5" is looked up as "1,5".
        if (GetLocaleText(kLocaleDecimal, decimal) && decimal.size() == 1)
            for (char16_t& ch : current)
                if (ch == u'.') ch = decimal[0];
        std::u16string shown;
        if (!current.empty()) MapValuesToListText(c, current, shown, *settings_, items_);
        if (!shown.empty()) {
            bool already = false;
            for (const std::u16string& part : SplitAll(shown, u";"))
                if (SameKey(part, pickedText)) already = true;
            // With "A;B" shown, picking C gives "A;B;C". Picking B leaves "A;B", so a second pick
            // does not take an item out.
            text = already ? shown : shown + u";" + pickedText;
            // The list shows the picked item before it tells of the pick,
            // so the joined text written now stays.
            SetWindowTextW(c.Window(), text.c_str());
        }
    }
    std::u16string value;
    // Resolved before the script runs and stored after it: text the script writes into the list
    // does not alter the value handed to StoreValue.
    ResolveComboValue(c, text, value);
    RaiseControlEvent(args);
    StoreValue(c, value, true);
}

// Enter in an entry selector picks the line equal to the typed text, letter case included. Text
// that matches no line is left alone here and meets CheckGroupKeyNew when the focus leaves.
void xmlWin::EditableListKey(EventArgs& args) {
    Control& c = *args.control;
    if (args.keyCode != 13 || Marker(c) != kMarkerSelector) return;
    const std::u16string text(TrimBlanks(c.Text()));
    if (text.empty()) return;
    for (std::int32_t i = 0; i < c.ListCount(); ++i)
        if (c.List(i) == text) {
            if (c.ListIndex() != i) c.SetListIndex(i);
            return;
        }
}

void xmlWin::EditableListLostFocus(EventArgs& args) {
    Control& c = *args.control;
    const HWND focus = GetFocus();
    // When the focus went to tmp_btn, the leave is ignored entirely: no folder is cached, no
    // script runs and nothing is checked.
    if (focus && focus == form_->Item(u"tmp_btn").Window()) return;
    std::u16string text = c.Text();
    Control* companion = CompanionButtonOf(*form_, c);
    if (companion && EqualsAsciiCaseless(GetTagField(companion->Tag(), kTagPath), u"DIR")) {
        // A folder typed in goes to the top of the recent folders.
        std::u16string folder;
        // Quotes around a pasted path are dropped, so the same folder with and without them counts
        // as one.
        for (char16_t ch : text)
            if (ch != u'"') folder += ch;
        if (!folder.empty() && !HasLine(c, folder)) {
            if (!settings_->colSP) settings_->colSP = std::make_shared<TextCollection>();
            std::u16string former, item;
            if (GetCacheItem(kFolderCache, settings_->colSP.get(), former)) {
                // With "C:\A" cached, typing "C:\B" gives the lines "C:\B" and "C:\A", in that
                // order.
                item = folder + u"\r\n" + former;
            } else {
                item = folder + u"\r\n";
                const PickScope pick(inPick_);
                c.AddItem(folder, 0);
            }
            settings_->colSP->Remove(kFolderCache);
            settings_->colSP->Add(kFolderCache, item);
        }
    }
    const ScriptOutcome outcome = RaiseControlEvent(args);
    // The script steers the leave: -1 sends the focus back to the list, 1 ends the leave unchecked
    // and 0, also the result when no procedure ran, checks the value. Any other result skips that
    // check but still reaches the selector's key check.
    if (outcome.status == kScriptRan && outcome.result == -1) {
        ClickWindow(c.hWnd());
        return;
    }
    if (outcome.status == kScriptRan && outcome.result == 1) return;
    if (outcome.result == 0) CheckTextValue(c);
    if (Marker(c) == kMarkerSelector) {
        // The focus went to the selector's own ADD or REMOVE button: that
        // button finishes the check when it loses the focus.
        Control* active = form_->ActiveControl();
        double handle = 0;
        // The button belongs to this selector when the number that opens its tag is the selector's
        // window handle.
        if (active && EqualsAsciiCaseless(active->Name(), u"ctrl_btn") &&
            LeadingNumber(GetTagField(active->Tag(), kTagName), handle) &&
            static_cast<WindowHandle>(handle) == c.hWnd())
            ctrlPending_ = c.weak_from_this();
        else
            CheckGroupKeyNew(c);
    }
}

// Runs the complete leave handler on a hand-made LostFocus event, so the script event and the
// value check run too, although the focus has not moved.
void xmlWin::TakeTypedFolder(Control& list) {
    Control* companion = CompanionButtonOf(*form_, list);
    if (!companion || !EqualsAsciiCaseless(GetTagField(companion->Tag(), kTagPath), u"DIR")) return;
    EventArgs leave{*form_, &list, Event::LostFocus};
    EditableListLostFocus(leave);
}

Control* CompanionButtonOf(const Form& form, const Control& control) {
    for (Control* b : form.Controls(u"CommandButton")) {
        // Member 0 is the design-time button and serves no control.
        if (b->Index() < 1 || !EqualsAsciiCaseless(b->Name(), u"ctrl_btn")) continue;
        double handle = 0;
        // The handle is written in the tag as a number. A double holds it exactly, since window
        // handles have no more than 32 significant bits.
        if (LeadingNumber(GetTagField(b->Tag(), kTagName), handle) && static_cast<WindowHandle>(handle) == control.hWnd())
            return b;
    }
    return nullptr;
}

}  // namespace forms
