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

#include "bench/support/DialogTemplate.h"
#include "bench/support/Median.h"
#include "platform/ui/pages/page.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"

namespace {

constexpr int kPages = 25;
constexpr int kSwitches = 1000;
constexpr int kBatches = 5;
constexpr int kControls = bench::kDialogControls;

const char16_t* const kTexts[] = {u"12.500", u"North-east corner", u"1987", u"Stone"};

inline constexpr IID IID_IBenchValues = {0x7A11B001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
struct IBenchValues : IUnknown {
    static constexpr const IID& iid = IID_IBenchValues;
    int seed = 0;
};
class Values final : public com::Object<IBenchValues> {};

void Fill(HWND dlg, int seed) {
    for (int i = 0; i < kControls; ++i) SetDlgItemTextW(dlg, 1000 + i, kTexts[(i + seed) % 4]);
}

class BenchPage final : public ui::DialogPage {
public:
    BenchPage(HINSTANCE module, int id) : DialogPage(module, id, u"Page") {}

protected:
    const IID& ObjectInterface() const override { return IID_IBenchValues; }
    void Load(HWND dlg) override { Fill(dlg, static_cast<IBenchValues*>(Objects().front())->seed); }
    bool Store(HWND, int, int) override { return false; }
    HRESULT Commit() override { return S_OK; }
};

INT_PTR CALLBACK Plain(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

std::size_t Count(HWND dlg) {
    char16_t buf[64];
    std::size_t n = 0;
    for (int i = 0; i < kControls; i += 7) n += GetDlgItemTextW(dlg, 1000 + i, buf, 64);
    return n;
}

}  // namespace

int main() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchField";
    wc.style = CS_GLOBALCLASS;
    RegisterClassExW(&wc);
    wc.lpszClassName = u"BenchSite";
    RegisterClassExW(&wc);
    HMODULE module = win32::RegisterModule(u"page_bench");
    const std::vector<std::uint8_t> bytes = bench::DialogTemplate(u"BenchField", u"", false);
    std::vector<win32::ResourceEntry> entries;
    for (int p = 0; p < kPages; ++p) {
        win32::ResourceEntry e;
        e.type = win32::ResourceId::Ordinal(win32::kResourceDialog);
        e.name = win32::ResourceId::Ordinal(static_cast<std::uint16_t>(100 + p));
        e.language = 0x409;
        e.data = bytes;
        entries.push_back(e);
    }
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(entries);
    if (!win32::RegisterResources(module, table.data(), table.size())) return 1;
    // The page's frame as a child template: what a site makes of it.
    win32::DialogTemplate child;
    std::string why;
    win32::ReadDialogTemplate(bytes.data(), bytes.size(), child, why);
    DWORD style = child.style, ex = child.exStyle;
    ui::PageStyles(style, ex);
    child.style = style;
    child.exStyle = ex;
    const std::vector<std::uint8_t> childBytes = win32::WriteDialogTemplate(child);

    HWND site = CreateWindowExW(0, u"BenchSite", u"Site", WS_POPUP | WS_VISIBLE, 0, 0, 700, 600, nullptr, nullptr,
                                module, nullptr);
    std::vector<Values*> values;
    std::vector<ui::DialogPage*> pages;
    for (int p = 0; p < kPages; ++p) {
        auto* v = new Values;
        v->seed = p;
        values.push_back(v);
        auto* page = new BenchPage(module, 100 + p);
        IUnknown* o = v->Identity();
        page->SetObjects(1, &o);
        pages.push_back(page);
    }
    const RECT place{4, 4, 604, 494};
    std::size_t oursTotal = 0, anchorTotal = 0;
    std::vector<double> ours, anchor;
    for (int batch = 0; batch < kBatches; ++batch) {
        auto a = std::chrono::steady_clock::now();
        for (int s = 0; s < kSwitches; ++s) {
            ui::DialogPage* page = pages[static_cast<std::size_t>(s % kPages)];
            page->Activate(site, &place, FALSE);
            page->Show(SW_SHOW);
            oursTotal += Count(page->Window());
            page->Show(SW_HIDE);
            page->Deactivate();
        }
        ours.push_back(Seconds(a));
        a = std::chrono::steady_clock::now();
        for (int s = 0; s < kSwitches; ++s) {
            HWND dlg = ui::CreateDialogFromTemplate(module, childBytes.data(), childBytes.size(), nullptr, 0, site,
                                                    Plain, 0);
            MoveWindow(dlg, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
            Fill(dlg, s % kPages);
            ShowWindow(dlg, SW_SHOW);
            anchorTotal += Count(dlg);
            ShowWindow(dlg, SW_HIDE);
            DestroyWindow(dlg);
        }
        anchor.push_back(Seconds(a));
    }
    for (auto* p : pages) {
        p->SetObjects(0, nullptr);
        p->Release();
    }
    for (auto* v : values) v->Release();
    DestroyWindow(site);
    if (oursTotal != anchorTotal) {
        std::printf("the two sides disagree: %zu and %zu characters read\n", oursTotal, anchorTotal);
        return 1;
    }
    const double o = quillon_bench::Median(ours), n = quillon_bench::Median(anchor);
    std::printf("%-60s ours %8.4f s  anchor %8.4f s  ratio %.2f (limit 2.00)\n",
                "25 pages x 10^3 switches: page contract vs plain child dialogs", o, n, o / n);
    return o / n <= 2.0 ? 0 : 2;
}
