// A 60-control dialog made from its template, initialised, its texts set
// and read back, and destroyed, 10^4 times, against the same windows made
// one by one with CreateWindowEx and filled with SetWindowText in the same
// process. Prints both sides' times and the ratio (limit 1.5).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/DialogTemplate.h"
#include "platform/ui/window.h"

namespace {

constexpr int kControls = bench::kDialogControls;
constexpr int kRounds = 10000;
constexpr int kBatches = 5;

INT_PTR CALLBACK Init(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

const char16_t* const kTexts[] = {u"12.500", u"North-east corner", u"1987", u"Stone"};

// Sets and reads back every control's text: the exchange's window side.
void Exchange(HWND dlg, std::size_t& total) {
    char16_t buf[64];
    for (int i = 0; i < kControls; ++i) SetDlgItemTextW(dlg, 1000 + i, kTexts[i % 4]);
    for (int i = 0; i < kControls; ++i) total += GetDlgItemTextW(dlg, 1000 + i, buf, 64);
}

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchField";
    RegisterClassExW(&wc);
    wc.lpszClassName = u"BenchFrame";
    RegisterClassExW(&wc);
    const std::vector<std::uint8_t> bytes = bench::DialogTemplate(u"BenchField", u"", false);
    std::size_t total = 0;
    double ours = 0, anchor = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        auto a = std::chrono::steady_clock::now();
        for (int r = 0; r < kRounds / kBatches; ++r) {
            HWND dlg = ui::CreateDialogFromTemplate(nullptr, bytes.data(), bytes.size(), nullptr, 0, nullptr, Init, 0);
            Exchange(dlg, total);
            DestroyWindow(dlg);
        }
        ours += Seconds(a);
        a = std::chrono::steady_clock::now();
        for (int r = 0; r < kRounds / kBatches; ++r) {
            HWND top = CreateWindowExW(WS_EX_DLGMODALFRAME, u"BenchFrame", u"Station",
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 606, 512, nullptr, nullptr, nullptr,
                                       nullptr);
            for (int i = 0; i < kControls; ++i)
                CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"BenchField", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                11 + (i % 3) * 195, 11 + (i / 3) * 23, 180, 20, top,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(1000 + i)), nullptr, nullptr);
            Exchange(top, total);
            DestroyWindow(top);
        }
        anchor += Seconds(a);
    }
    std::printf("%-52s ours %8.3f s  anchor %8.3f s  ratio %.2f (limit 1.50)\n",
                "60-control dialog x 10^4: template vs CreateWindowEx", ours, anchor, ours / anchor);
    return total == 0;
}
