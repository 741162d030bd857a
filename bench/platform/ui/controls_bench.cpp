// The controls' costs against plain C++ on the same data in one process:
// a report list view of 10^5 rows and 4 columns sorted by a text column
// through the owner's callback against std::sort of the same rows with the
// same comparison (bound 3x); 10^4 CB_ADDSTRING into a sorted combo box
// against insertion into a sorted std::vector with the same comparison
// (bound 3x); the repaint of a 1,000-row list view (two pages of 500)
// against the same rows drawn with FillRect and DrawText directly
// (reported). Each pair's results
// must agree before a ratio is printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/common.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// kPaintRows must stay even, since the repaint test splits it into two equal pages.
constexpr int kRows = 100000, kCols = 4, kCombo = 10000, kPaintRows = 1000, kReps = 5;

// List view items hold raw pointers to these rows, so the vector that owns them must not grow or
// move its elements while a view is alive.
struct Row {
    std::u16string cols[kCols];
    // Random key that puts both sides back into the same unsorted order before each timed sort.
    std::uint32_t shuffle;
};

std::u16string Word(std::mt19937& rng, int len) {
    std::u16string s;
    for (int i = 0; i < len; ++i) s += static_cast<char16_t>(u'a' + rng() % 26);
    return s;
}

int CompareText(const Row* a, const Row* b) { return a->cols[1].compare(b->cols[1]); }
// LVM_SORTITEMS hands the callback the lParam of two items, not their indexes, and Insert stores
// row pointers there. The third argument is the wParam of the message, unused here.
int CALLBACK ByText(LPARAM a, LPARAM b, LPARAM) {
    return CompareText(reinterpret_cast<const Row*>(a), reinterpret_cast<const Row*>(b));
}
// Compares instead of subtracting, because the keys span 32 bits: 3000000000 - 1 turned into an
// int would be negative although the first key is larger.
int CALLBACK ByShuffle(LPARAM a, LPARAM b, LPARAM) {
    const auto x = reinterpret_cast<const Row*>(a)->shuffle, y = reinterpret_cast<const Row*>(b)->shuffle;
    return x < y ? -1 : x > y ? 1 : 0;
}

// The comparison both sides call, through a pointer as the control does.
PFNLVCOMPARE volatile g_compare = &ByText;

// Expects an empty view. Item i then goes in at index i, which is the index the subitem texts are
// set on right after.
void Insert(HWND lv, const std::vector<Row>& rows, int n) {
    for (int i = 0; i < n; ++i) {
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = i;
        // The structure serves reading and writing alike and so has a non-const pointer; an
        // insertion just reads the text.
        it.pszText = const_cast<LPWSTR>(rows[static_cast<std::size_t>(i)].cols[0].c_str());
        it.lParam = reinterpret_cast<LPARAM>(&rows[static_cast<std::size_t>(i)]);
        SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        // Column 0 came with the item itself. The other texts need the item to exist first.
        for (int c = 1; c < kCols; ++c) {
            LVITEMW st{};
            st.iSubItem = c;
            st.pszText = const_cast<LPWSTR>(rows[static_cast<std::size_t>(i)].cols[c].c_str());
            SendMessageW(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
        }
    }
}

// Makes a report view as wide as its columns, 4 x 100 pixels, so no sideways scrolling comes into
// play. The caller destroys the window.
HWND Report(int height) {
    HWND lv = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_POPUP | WS_VISIBLE | LVS_REPORT, 0, 0, 100 * kCols, height,
                              nullptr, nullptr, nullptr, nullptr);
    for (int c = 0; c < kCols; ++c) {
        LVCOLUMNW col{LVCF_WIDTH | LVCF_TEXT, 0, 100, const_cast<LPWSTR>(u"Column"), 0, c};
        SendMessageW(lv, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    return lv;
}

}  // namespace

int main() {
    // A fixed seed gives the same rows and words on every run, so figures can be compared between
    // runs.
    std::mt19937 rng(20261231);
    std::vector<Row> rows(kRows);
    for (Row& r : rows) {
        // Lengths run from 4 to 12 letters, as rng() % 9 gives 0 to 8.
        for (auto& c : r.cols) c = Word(rng, 4 + static_cast<int>(rng() % 9));
        r.shuffle = static_cast<std::uint32_t>(rng());
    }

    // 1. Sorting through the callback.
    HWND lv = Report(200);
    Insert(lv, rows, kRows);
    std::vector<double> viewSort, stdSort;
    // std::sort moves pointers, not whole rows with their four strings.
    std::vector<const Row*> plain(rows.size());
    bool same = true;
    for (int rep = 0; rep < kReps; ++rep) {
        // Without this untimed reshuffle, the second and later repetitions would sort data that is
        // already in order.
        SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&ByShuffle));
        for (std::size_t i = 0; i < rows.size(); ++i) plain[i] = &rows[i];
        std::sort(plain.begin(), plain.end(), [](const Row* a, const Row* b) { return a->shuffle < b->shuffle; });
        auto t = Clock::now();
        SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(g_compare));
        viewSort.push_back(Since(t));
        t = Clock::now();
        // The pointer is read from the volatile once per sort, so the compiler can't inline ByText
        // and each comparison stays an indirect call. The test against 0 turns the three-way
        // result into the "less than" std::sort needs.
        std::sort(plain.begin(), plain.end(), [cmp = g_compare](const Row* a, const Row* b) {
            return cmp(reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b), 0) < 0;
        });
        stdSort.push_back(Since(t));
    }
    // Samples 101 positions, 0 to 99700, and stops at the first mismatch. Texts are compared, not
    // row pointers, because rows with equal texts may come out in a different order on the two
    // sides.
    for (int i = 0; i < kRows && same; i += 997) {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = i;
        SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        same = reinterpret_cast<const Row*>(it.lParam)->cols[1] == plain[static_cast<std::size_t>(i)]->cols[1];
    }
    DestroyWindow(lv);

    // 2. A sorted combo box filled.
    std::vector<std::u16string> words(kCombo);
    // Words have 3 to 12 letters, which fits the 32-character buffer used to read one back.
    for (auto& w : words) w = Word(rng, 3 + static_cast<int>(rng() % 10));
    std::vector<double> comboFill, vectorFill;
    std::vector<std::u16string> sorted;
    LRESULT comboCount = 0;
    for (int rep = 0; rep < kReps; ++rep) {
        // Each repetition needs an empty combo box. Creating and destroying it stays outside the
        // timed part.
        HWND cb = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_POPUP | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 100, 200, nullptr,
                                  nullptr, nullptr, nullptr);
        auto t = Clock::now();
        for (const auto& w : words) SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
        comboFill.push_back(Since(t));
        comboCount = SendMessageW(cb, CB_GETCOUNT, 0, 0);
        char16_t first[32] = {};
        // Index 0 holds the smallest text of the sorted list, to be compared with the front of the
        // vector.
        SendMessageW(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
        DestroyWindow(cb);
        // clear() keeps the capacity, so from the second repetition on the vector doesn't
        // reallocate while it fills.
        sorted.clear();
        t = Clock::now();
        for (const auto& w : words) {
            // A binary search of at most 14 comparisons for 10000 entries, then a shift of the
            // tail. Equal words go behind those already there.
            auto at = std::upper_bound(sorted.begin(), sorted.end(), w, [](const std::u16string& a, const std::u16string& b) {
                return ui::controls::CompareNoCase(a, b) < 0;
            });
            sorted.insert(at, w);
        }
        vectorFill.push_back(Since(t));
        same = same && sorted.front() == first;
    }
    // The count comes from the last repetition, while the first entries were compared in each one.
    same = same && comboCount == kCombo;

    // 3. Repaint of 1,000 rows against FillRect and DrawText: the view shows
    // half the rows, so a repaint is two pages (bitmaps are at most 16384
    // pixels high).
    constexpr int kPage = kPaintRows / 2;
    // A 20-pixel header and 500 rows of 17 pixels make 8520, within the bitmap limit.
    const int height = 20 + 17 * kPage;
    HBITMAP bitmap = CreateBitmap(100 * kCols, height, 1, 32, nullptr);
    // From here on windows paint into the bitmap. The source must be reset before the bitmap is
    // deleted, as the lambda keeps its handle.
    ui::SetWindowDcSource({[bitmap](HWND, POINT o, const RECT& clip) { return gdi::CreateSurfaceDC(bitmap, o, clip); },
                           [](HWND, HDC dc) { gdi::ReleaseSurfaceDC(dc); }});
    lv = Report(height);
    Insert(lv, rows, kPaintRows);
    std::vector<double> viewPaint, directPaint;
    for (int rep = 0; rep < kReps; ++rep) {
        // The previous repetition left the view at its end, so it is scrolled back to the top
        // before the clock starts.
        SendMessageW(lv, LVM_ENSUREVISIBLE, 0, FALSE);
        auto t = Clock::now();
        InvalidateRect(lv, nullptr, TRUE);
        // UpdateWindow paints at once instead of waiting for the message loop, which puts the
        // drawing inside the timed part.
        UpdateWindow(lv);
        // Brings the last row into view, which moves rows 500 to 999 in: a whole new page, with no
        // row left over from the first.
        SendMessageW(lv, LVM_ENSUREVISIBLE, kPaintRows - 1, FALSE);
        UpdateWindow(lv);
        viewPaint.push_back(Since(t));
        // Row 500 can be on top with row 999 in view just when a page holds exactly 500 rows, so
        // this confirms the row height assumed in the anchor.
        same = same && SendMessageW(lv, LVM_GETTOPINDEX, 0, 0) == kPage;
        HDC dc = gdi::CreateSurfaceDC(bitmap, POINT{0, 0}, RECT{0, 0, 100 * kCols, height});
        t = Clock::now();
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        for (int page = 0; page < 2; ++page) {
            RECT all{0, 0, 100 * kCols, height};
            FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
            for (int k = 0; k < kPage; ++k)
                for (int c = 0; c < kCols; ++c) {
                    RECT r{c * 100 + 6, 20 + k * 17, c * 100 + 98, 20 + (k + 1) * 17};
                    // The second page starts at row 500, like the scrolled view.
                    const std::u16string& s = rows[static_cast<std::size_t>(page * kPage + k)].cols[c];
                    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
                }
        }
        SelectObject(dc, old);
        directPaint.push_back(Since(t));
        gdi::ReleaseSurfaceDC(dc);
    }
    // The order matters: the window goes while its DC source is still set, then the source, then
    // the bitmap it draws on.
    DestroyWindow(lv);
    ui::SetWindowDcSource({});
    DeleteObject(bitmap);

    if (!same) {
        std::fprintf(stderr, "controls_bench: the control and its anchor disagree\n");
        return 1;
    }
    using quillon_bench::Median;
    const double r1 = Median(viewSort) / Median(stdSort), r2 = Median(comboFill) / Median(vectorFill),
                 r3 = Median(viewPaint) / Median(directPaint);
    std::printf("list view sort of %d rows by a text column: %.1f ms, std::sort %.1f ms: %.2fx (bound 3x)\n", kRows,
                Median(viewSort) * 1e3, Median(stdSort) * 1e3, r1);
    std::printf("%d CB_ADDSTRING into a sorted combo box: %.1f ms, sorted std::vector inserts %.1f ms: %.2fx (bound 3x)\n",
                kCombo, Median(comboFill) * 1e3, Median(vectorFill) * 1e3, r2);
    std::printf("repaint of a %d-row list view: %.1f ms, FillRect and DrawText %.1f ms: %.2fx\n", kPaintRows,
                Median(viewPaint) * 1e3, Median(directPaint) * 1e3, r3);
    // Exit code 0 means both bounds hold, 2 that one is exceeded, and 1 above that the results
    // differ. The repaint ratio has no say in it.
    return r1 <= 3 && r2 <= 3 ? 0 : 2;
}
