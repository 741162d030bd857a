// Control scenarios in .uis scripts: each builds its controls on a frame
// whose notifications become notes, runs tests/data/ui/controls/<name>.uis
// and compares the notes and dumps with <name>.golden (UI_UPDATE_GOLDENS=1
// writes them).
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/ui/test/script.h"
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

// The window procedure is a plain function with no object behind it, so it reaches the session
// through this pointer. It is set before the frame is created and cleared only after the frame is
// destroyed.
ui::test::Session* g_session = nullptr;
// A scenario's own hook, called before the general handling for each message to the frame. Setting
// the flag makes its result the answer; leaving it false lets the general note be written as well.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool&)> g_extra;

// Binary mode keeps line ends as they are, so the golden comparison is byte for byte. A file that
// cannot be opened yields an empty string rather than an error.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Keeps the low byte of each unit, which is exact for the ASCII text used here. A null pointer
// gives an empty string.
std::string Utf8(const char16_t* p) {
    std::string s;
    for (; p && *p; ++p) s += static_cast<char>(*p);
    return s;
}

LRESULT FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (g_extra) {
        bool done = false;
        // The hook runs first, so a note it writes comes before the general note for the same
        // message.
        const LRESULT r = g_extra(h, m, wp, lp, done);
        if (done) return r;
    }
    switch (m) {
        case WM_COMMAND:
            // The low word holds the control's id and the high word the notification code:
            // 0x000100C8 is noted as id=200 code=1.
            g_session->Note("command id=" + std::to_string(LOWORD(wp)) + " code=" + std::to_string(HIWORD(wp)));
            return 0;
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const NMHDR*>(lp);
            // These are kept out of the notes. Returning 0 for the item-changing notification also
            // matters in itself, because a nonzero answer would forbid the change.
            if (nm->code == NM_SETFOCUS || nm->code == NM_KILLFOCUS || nm->code == LVN_ITEMCHANGING) return 0;
            // Common control codes are negative numbers held in an unsigned field. The cast prints
            // NM_CLICK as -2 instead of 4294967294.
            g_session->Note("notify id=" + std::to_string(nm->idFrom) + " code=" + std::to_string(static_cast<int>(nm->code)));
            return 0;
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The high word is read as a signed 16-bit value, so 0xFFFF is noted as -1 and not
            // 65535.
            g_session->Note(std::string(m == WM_HSCROLL ? "hscroll " : "vscroll ") + std::to_string(LOWORD(wp)) + " " +
                            std::to_string(static_cast<short>(HIWORD(wp))));
            return 0;
        default: return DefWindowProcW(h, m, wp, lp);
    }
}

// A child window takes its id through the menu argument. The id is widened to pointer size first
// so that the cast to a handle is well formed.
HWND Child(HWND frame, const char16_t* cls, DWORD style, int id, int x, int y, int w, int h, const char16_t* text = u"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, frame,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

struct Row {
    std::u16string cols[3];
};
// List items keep pointers to these rows, so the rows need static lifetime. The sizes have leading
// zeros, so comparing them as text gives number order: 01, 05, 12, 30.
const Row kRows[] = {{{u"Oak", u"12", u"tree"}}, {{u"Ash", u"30", u"tree"}}, {{u"Fern", u"01", u"plant"}},
                     {{u"Moss", u"05", u"moss"}}};
// The value -1 matches no column, so the first click on a header counts as a new column and sorts
// upwards.
int g_sortColumn = -1;
bool g_sortDown = false;

// The first two arguments are the items' data, here row pointers, and the third is the column
// passed with the sort message. In column 1, Oak's "12" against Ash's "30" is negative, so Oak
// comes first; sorting down flips the sign. Equal texts stay 0 either way.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM col) {
    const int c = reinterpret_cast<const Row*>(a)->cols[col].compare(reinterpret_cast<const Row*>(b)->cols[col]);
    return g_sortDown ? -c : c;
}

HWND ReportView(HWND frame, DWORD ex) {
    HWND lv = Child(frame, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS, 300, 10, 10, 360, 200);
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    const char16_t* names[] = {u"Name", u"Size", u"Kind"};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW c{LVCF_TEXT | LVCF_WIDTH, 0, 100, const_cast<LPWSTR>(names[i]), 0, 0};
        SendMessageW(lv, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    }
    for (const Row& r : kRows) {
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        // An index past the end appends, which keeps the rows in table order. The index the item
        // really got is the message's result, and the columns below are set through that.
        it.iItem = 100;
        it.pszText = const_cast<LPWSTR>(r.cols[0].c_str());
        it.lParam = reinterpret_cast<LPARAM>(&r);
        const int i = static_cast<int>(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        // Inserting an item sets only its first column; the other texts need a message each.
        for (int sub = 1; sub < 3; ++sub) {
            LVITEMW st{};
            st.iSubItem = sub;
            st.pszText = const_cast<LPWSTR>(r.cols[sub].c_str());
            SendMessageW(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
        }
    }
    return lv;
}

// Joins the first-column texts in display order, with a space between them. After sorting upwards
// by column 0 the result is "Ash Fern Moss Oak".
std::string Labels(HWND lv) {
    std::string out;
    for (int i = 0; i < SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0); ++i) {
        char16_t b[32] = {};
        LVITEMW it{};
        it.pszText = b;
        it.cchTextMax = 32;
        SendMessageW(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
        out += (out.empty() ? "" : " ") + Utf8(b);
    }
    return out;
}

// Builds the scenario's controls; the returned function adds its closing notes.
std::function<void()> Build(const std::string& name, HWND frame) {
    if (name == "tristate") {
        HWND b = Child(frame, WC_BUTTONW, BS_AUTO3STATE, 100, 10, 10, 120, 20, u"Visible");
        // The handle is captured by value because the hook outlives this call. The flag stays
        // false, so each click gives the check note first and then the general command note.
        g_extra = [b](HWND, UINT m, WPARAM wp, LPARAM, bool&) -> LRESULT {
            if (m == WM_COMMAND && LOWORD(wp) == 100)
                g_session->Note("check " + std::to_string(SendMessageW(b, BM_GETCHECK, 0, 0)));
            return 0;
        };
        // An empty function means the scenario has no closing notes; the caller tests for that
        // before calling.
        return nullptr;
    }
    if (name == "combo_sorted") {
        HWND cb = Child(frame, WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_SORT, 200, 10, 10, 160, 200);
        // 1,000 names in a scrambled order: "item 0000" to "item 0999".
        for (int k = 0; k < 1000; ++k) {
            // 7919 shares no factor with 1000, so the 1000 products give each remainder exactly
            // once: 0, 919, 838 and so on. The largest product, 999 * 7919 = 7911081, fits an int.
            const int v = (k * 7919) % 1000;
            char b[16];
            // Padding to four digits makes text order equal number order, so in the sorted list
            // entry i is item i.
            std::snprintf(b, sizeof b, "item %04d", v);
            std::u16string t(b, b + std::strlen(b));
            SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        }
        return [cb] {
            // A search begins after the given index, with -1 meaning from the top. "item 05" is a
            // prefix of entries 500 to 599: after -1 it finds 500, after 500 it finds 501, and
            // after 599 it has to wrap round to 500. The exact search ignores case but refuses a
            // mere prefix, so "item 077" finds nothing.
            const struct {
                UINT msg;
                int start;
                const char16_t* text;
            } q[] = {{CB_FINDSTRING, -1, u"item 05"}, {CB_FINDSTRING, 500, u"item 05"}, {CB_FINDSTRING, 599, u"item 05"},
                     {CB_FINDSTRINGEXACT, -1, u"ITEM 0777"}, {CB_FINDSTRINGEXACT, -1, u"item 077"},
                     {CB_FINDSTRING, -1, u"thing"}};
            for (const auto& x : q)
                g_session->Note(std::string(x.msg == CB_FINDSTRING ? "find" : "exact") + " \"" + Utf8(x.text) + "\" after " +
                                std::to_string(x.start) + " = " +
                                std::to_string(SendMessageW(cb, x.msg, static_cast<WPARAM>(x.start), reinterpret_cast<LPARAM>(x.text))));
            char16_t b[32] = {};
            // Both ends of the list are read back, which shows that the scrambled names were
            // sorted.
            for (int i : {0, 1, 998, 999}) {
                SendMessageW(cb, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(b));
                g_session->Note("entry " + std::to_string(i) + " " + Utf8(b));
            }
        };
    }
    if (name == "report_sort") {
        // The sort state is global and would otherwise carry over from an earlier run.
        g_sortColumn = -1;
        HWND lv = ReportView(frame, LVS_EX_FULLROWSELECT);
        g_extra = [lv](HWND, UINT m, WPARAM, LPARAM lp, bool& done) -> LRESULT {
            const auto* nm = reinterpret_cast<const NMHDR*>(lp);
            // The message is tested first, because only for WM_NOTIFY does the argument point to a
            // notification header. Swapping the two tests would read through an unrelated value.
            if (m != WM_NOTIFY || nm->code != LVN_COLUMNCLICK) return 0;
            const int col = reinterpret_cast<const NMLISTVIEW*>(nm)->iSubItem;
            // Clicking the same header again flips the direction, and a different header starts
            // upwards: clicks on 0, 0, 1 sort up, down, up.
            g_sortDown = col == g_sortColumn ? !g_sortDown : false;
            g_sortColumn = col;
            // The comparison reads the direction while this message runs, so the direction has to
            // be set before sending it.
            SendMessageW(lv, LVM_SORTITEMS, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&CompareRows));
            g_session->Note("sorted by " + std::to_string(col) + (g_sortDown ? " down: " : " up: ") + Labels(lv));
            done = true;
            return 0;
        };
        return nullptr;
    }
    if (name == "checkboxes") {
        HWND lv = ReportView(frame, LVS_EX_CHECKBOXES);
        // Installed after the view has been filled, so it sees no changes from inserting the rows.
        g_extra = [lv](HWND, UINT m, WPARAM, LPARAM lp, bool& done) -> LRESULT {
            const auto* nm = reinterpret_cast<const NMHDR*>(lp);
            if (m != WM_NOTIFY || nm->code != LVN_ITEMCHANGED) return 0;
            const auto* v = reinterpret_cast<const NMLISTVIEW*>(nm);
            std::string what;
            // The exclusive-or leaves the bits that differ. Going from unchecked to checked is
            // 0x1000 ^ 0x2000 = 0x3000, which lies inside the state image mask. One notification
            // can carry several changes, so the parts are joined.
            if ((v->uNewState ^ v->uOldState) & LVIS_STATEIMAGEMASK)
                what = ListView_GetCheckState(lv, v->iItem) ? " checked" : " unchecked";
            if ((v->uNewState ^ v->uOldState) & LVIS_SELECTED) what += (v->uNewState & LVIS_SELECTED) ? " selected" : " deselected";
            if ((v->uNewState ^ v->uOldState) & LVIS_FOCUSED) what += (v->uNewState & LVIS_FOCUSED) ? " focused" : " unfocused";
            g_session->Note("item " + std::to_string(v->iItem) + what);
            done = true;
            return 0;
        };
        return nullptr;
    }
    if (name == "tabs") {
        HWND tc = Child(frame, WC_TABCONTROLW, 0, 400, 10, 10, 360, 200);
        const char16_t* names[] = {u"Fill", u"Line", u"Label"};
        for (int i = 0; i < 3; ++i) {
            TCITEMW it{TCIF_TEXT, 0, 0, const_cast<LPWSTR>(names[i]), 0, -1, 0};
            SendMessageW(tc, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
        }
        return nullptr;
    }
    if (name == "spin") {
        Child(frame, WC_EDITW, ES_NUMBER, 500, 10, 10, 80, 20, u"10");
        // The auto-buddy style takes the window created just before this one as the partner, so
        // the edit has to be made first and nothing may come between them.
        HWND ud = Child(frame, UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 501, 0, 0, 16, 20);
        SendMessageW(ud, UDM_SETRANGE32, 0, 100);
        g_extra = [](HWND, UINT m, WPARAM, LPARAM lp, bool&) -> LRESULT {
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            // The control reads the step back after the owner has answered, so a step of 1 becomes
            // 25. The general handler then returns 0, which lets the change go ahead.
            if (m == WM_NOTIFY && nm->code == UDN_DELTAPOS) reinterpret_cast<NMUPDOWN*>(nm)->iDelta *= 25;
            return 0;
        };
        return nullptr;
    }
    if (name == "trackbar") {
        HWND tb = Child(frame, TRACKBAR_CLASSW, TBS_AUTOTICKS, 600, 10, 10, 216, 30);
        // The range is set before the position, since a position is held within the range in
        // force.
        SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        SendMessageW(tb, TBM_SETPOS, TRUE, 25);
        return nullptr;
    }
    ADD_FAILURE() << "no scenario " << name;
    return nullptr;
}

class ControlScenarioTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ControlScenarioTest, MatchesGolden) {
    const std::string name = GetParam();
    std::vector<std::string> failures;
    {
        // Declared before the session so that it is destroyed after it. The list is copied out
        // before the block ends and checked outside it.
        uitest::CollectedFailures collect;
        ui::test::Session s;
        // Set before the frame exists, because creating a window already sends messages to its
        // procedure.
        g_session = &s;
        // Restarts the creation count, so a scenario's output does not depend on which ones ran
        // before it.
        ui::testing::ResetCreationOrdinals();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &FrameProc;
        wc.lpszClassName = u"ControlFrame";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        HWND frame = CreateWindowExW(0, u"ControlFrame", u"Page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                                     nullptr, nullptr, nullptr, nullptr);
        const std::function<void()> after = Build(name, frame);
        s.RunUntilIdle();
        const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/ui/controls/" + name;
        std::vector<std::string> errors;
        EXPECT_TRUE(s.RunScript(ReadFile(base + ".uis"), errors)) << (errors.empty() ? "" : errors.front());
        s.RunUntilIdle();
        // The closing notes query the controls, so they have to be written while the frame is
        // alive and before the output is read.
        if (after) after();
        const std::string out = s.Output();
        // The hook holds handles of controls that are about to go, so it is dropped before
        // destruction sends more messages. The output has already been read, so teardown adds
        // nothing to it.
        g_extra = nullptr;
        DestroyWindow(frame);
        // The next scenario registers the same class name, which would fail if this one were still
        // registered.
        UnregisterClassW(u"ControlFrame", nullptr);
        s.Finish();
        // Copied after the session has finished, so failures reported while finishing are
        // included.
        failures = collect.failures;
        g_session = nullptr;
        // Only the variable's presence counts: even the value 0 rewrites the golden file, and the
        // comparison is then skipped.
        if (std::getenv("UI_UPDATE_GOLDENS")) {
            std::ofstream(base + ".golden", std::ios::binary) << out;
        } else {
            EXPECT_EQ(out, ReadFile(base + ".golden"));
        }
    }
    // The streamed text is evaluated only when the check fails, so the first element is never read
    // from an empty list.
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// Each name here must have a branch in Build as well as a script and a golden file of the same
// name.
INSTANTIATE_TEST_SUITE_P(Controls, ControlScenarioTest,
                         ::testing::Values("tristate", "combo_sorted", "report_sort", "checkboxes", "tabs", "spin",
                                           "trackbar"));

}  // namespace
