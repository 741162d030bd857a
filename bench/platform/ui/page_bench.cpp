// Switching between 25 hosted pages 10^3 times (Activate, Show, Show
// hidden, Deactivate through the page contract, each page's 60 controls
// loaded from its object) against the same 25 templates made as plain
// child dialogs, shown, hidden and destroyed, their controls set from the
// same values, in the same process. Prints both sides' medians and the
// ratio (limit 2).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "bench/support/TestPage.h"

namespace {

constexpr int kPages = bench::kTestPages;
// With 25 pages each one comes up 40 times per batch.
constexpr int kSwitches = 1000;
constexpr int kBatches = 5;

// Returns TRUE for WM_INITDIALOG, which lets the dialog manager set the default focus, and FALSE
// for the rest, which leaves them to its default handling.
INT_PTR CALLBACK Plain(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main() {
    std::vector<std::uint8_t> childBytes;
    // Also hands back the template bytes for the plain dialogs, so both sides build from the same
    // layout. It has to run before the site window is made, as main registers no class itself.
    HMODULE module = bench::RegisterTestPages(u"page_bench", &childBytes);
    if (!module) return 1;

    HWND site = CreateWindowExW(0, u"BenchSite", u"Site", WS_POPUP | WS_VISIBLE, 0, 0, 700, 600, nullptr, nullptr,
                                module, nullptr);
    std::vector<bench::TestValues*> values;
    std::vector<ui::DialogPage*> pages;
    for (int p = 0; p < kPages; ++p) {
        auto* v = new bench::TestValues;
        // The seed is the page number, the same value the anchor passes to FillTestPage. The
        // character totals agree only while the two match.
        v->seed = p;
        values.push_back(v);
        auto* page = new bench::TestPage(module, bench::kFirstTestPage + p);
        IUnknown* o = v->Identity();
        page->SetObjects(1, &o);
        pages.push_back(page);
    }
    // Edges, not sizes: MoveWindow below gets a width of 604 - 4 = 600 and a height of 494 - 4 =
    // 490.
    const RECT place{4, 4, 604, 494};
    std::size_t oursTotal = 0, anchorTotal = 0;
    std::vector<double> ours, anchor;
    for (int batch = 0; batch < kBatches; ++batch) {
        auto a = std::chrono::steady_clock::now();
        for (int s = 0; s < kSwitches; ++s) {
            // Goes round the pages, so successive switches never hit the same one: switch 27 shows
            // page 2.
            ui::DialogPage* page = pages[static_cast<std::size_t>(s % kPages)];
            page->Activate(site, &place, FALSE);
            page->Show(SW_SHOW);
            // Reading the texts back gives a total to compare and must happen between Activate and
            // Deactivate, while the page has its window.
            oursTotal += bench::CountTestPage(page->Window());
            page->Show(SW_HIDE);
            page->Deactivate();
        }
        ours.push_back(Seconds(a));
        a = std::chrono::steady_clock::now();
        for (int s = 0; s < kSwitches; ++s) {
            HWND dlg = ui::CreateDialogFromTemplate(module, childBytes.data(), childBytes.size(), nullptr, 0, site,
                                                    Plain, 0);
            MoveWindow(dlg, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
            // Filled before it is shown, and with the page number the hosted side uses at this
            // step.
            bench::FillTestPage(dlg, s % kPages);
            ShowWindow(dlg, SW_SHOW);
            anchorTotal += bench::CountTestPage(dlg);
            ShowWindow(dlg, SW_HIDE);
            DestroyWindow(dlg);
        }
        anchor.push_back(Seconds(a));
    }
    for (auto* p : pages) {
        // Takes the objects away from the page before the page and then the values are released.
        // The site window goes last, after its pages.
        p->SetObjects(0, nullptr);
        p->Release();
    }
    for (auto* v : values) v->Release();
    DestroyWindow(site);
    // The totals cover all five batches; if they differ, the two sides did unequal work and no
    // ratio is printed.
    if (oursTotal != anchorTotal) {
        std::printf("the two sides disagree: %zu and %zu characters read\n", oursTotal, anchorTotal);
        return 1;
    }
    const double o = quillon_bench::Median(ours), n = quillon_bench::Median(anchor);
    std::printf("%-60s ours %8.4f s  anchor %8.4f s  ratio %.2f (limit 2.00)\n",
                "25 pages x 10^3 switches: page contract vs plain child dialogs", o, n, o / n);
    // 0 within the limit, 2 above it; 1 stands for a failed registration or a disagreement.
    return o / n <= 2.0 ? 0 : 2;
}
