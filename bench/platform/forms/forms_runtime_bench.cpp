// The forms run time against the window layer's messages in one process:
// setting Text on 5 x 10^4 text boxes and reading Value of 5 x 10^4 check
// boxes through the controls' properties (Change raised and delivered)
// against WM_SETTEXT and BM_GETCHECK sent to the same windows made directly
// (limit 2x); Load and Unload of 10^4 control array members against
// CreateWindowEx and DestroyWindow of the same windows (limit 2x); 1,000
// posted clicks pumped into Click events of a form against the same clicks
// pumped to a button on a plain window (ratio reported). Each pair's
// results must agree before its ratio is printed.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "platform/forms/form.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

constexpr int kHalf = 50000, kMembers = 10000, kEvents = 1000, kReps = 5;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheckStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_3STATE;

const char16_t* const kTexts[] = {u"12.500", u"North-east corner", u"1987", u"Stone"};

// The buffer takes 63 characters and a terminator, and longer text would be cut off. The longest
// entry of kTexts has 17, so the comparisons see whole strings.
std::u16string TextOf(HWND h) {
    char16_t b[64];
    const int n = GetWindowTextW(h, b, 64);
    return std::u16string(b, static_cast<std::size_t>(n));
}

// Holds the median seconds of each side; agree turns false for good once one round's results
// differ.
struct Pair {
    double runtime = 0, direct = 0;
    bool agree = true;
};

// A limit of 0 means the ratio is printed but not judged. With a limit of 2, times of 0.03 and
// 0.02 s give 1.5 and pass. Differing results fail whatever the limit, and no ratio is printed for
// them.
bool Report(const char* what, const Pair& p, double limit) {
    const double ratio = p.runtime / p.direct;
    if (!p.agree) {
        std::printf("%s: the two sides' results differ\n", what);
        return false;
    }
    std::printf("%-34s run time %9.4f s  direct %9.4f s  ratio %5.2f", what, p.runtime, p.direct, ratio);
    if (limit > 0) std::printf("  (limit %.1f)%s", limit, ratio <= limit ? "" : "  OVER");
    std::printf("\n");
    return limit <= 0 || ratio <= limit;
}

// Stands in for a hand-written parent window. The click count is a static, shared by all windows
// of the class and not reset between rounds, so callers ask for it with WM_USER before and after
// and take the difference.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    static long clicks = 0;
    if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) ++clicks;
    if (m == WM_USER) return clicks;
    return DefWindowProcW(h, m, wp, lp);
}

// Needs the class BenchPlain, which main registers before the first measurement.
HWND Plain() {
    return CreateWindowExW(0, u"BenchPlain", u"plain", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                           nullptr, nullptr);
}

// Returns as soon as the queue is empty instead of waiting as GetMessage would. Messages posted by
// a handler during the loop are still picked up.
void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Text set and Value read on 10^5 controls.
Pair Properties() {
    std::vector<double> rt, dt;
    bool agree = true;
    for (int rep = 0; rep < kReps; ++rep) {
        long runtimeValues = 0, directValues = 0;
        std::size_t runtimeChanges = 0;
        {
            // The form has a block of its own, so it is destroyed before the other side creates
            // its windows.
            forms::Form form(u"frmBench", u"bench", 12000, 9000);
            // The comparison adds 1 for a Change and 0 for other events. The counter is declared
            // outside the block because the sink holds a reference to it for as long as the form
            // lives.
            form.SetEventSink([&](forms::EventArgs& a) { runtimeChanges += a.event == forms::Event::Change; });
            // The addresses of controls are kept while more are added, so this relies on the form
            // not moving its controls.
            std::vector<forms::Control*> texts, checks;
            for (int i = 0; i < kHalf; ++i) {
                std::u16string number;
                for (char ch : std::to_string(i)) number += static_cast<char16_t>(ch);
                texts.push_back(&form.Add(
                    forms::ControlDesc{forms::ControlKind::TextBox, u"txt" + number, false, 0, 0, 1200, 300, u""}));
                checks.push_back(&form.Add(
                    forms::ControlDesc{forms::ControlKind::CheckBox, u"chk" + number, false, 0, 300, 1200, 300, u"c"}));
                // Every third box is checked before the clock starts. The known pattern fixes the
                // expected sum: indexes 0, 3, ... 49998 are 16,667 boxes, which is (50000 + 2) /
                // 3.
                if (i % 3 == 0) SendMessageW(checks.back()->Window(), BM_SETCHECK, BST_CHECKED, 0);
            }
            const auto a = Clock::now();
            for (int i = 0; i < kHalf; ++i) texts[static_cast<std::size_t>(i)]->SetText(kTexts[i % 4]);
            for (int i = 0; i < kHalf; ++i) runtimeValues += checks[static_cast<std::size_t>(i)]->Value();
            rt.push_back(Since(a));
            // Samples 51 boxes after the clock has been read. The step 997 leaves 1 when divided
            // by 4, so successive samples go through all four texts in turn.
            for (int i = 0; i < kHalf; i += 997)
                agree = agree && TextOf(texts[static_cast<std::size_t>(i)]->Window()) == kTexts[i % 4];
        }
        {
            HWND parent = Plain();
            std::vector<HWND> texts, checks;
            for (int i = 0; i < kHalf; ++i) {
                // Edits get even ids and check boxes odd ones, so no two children share an id: i =
                // 3 gives 106 and 107.
                texts.push_back(CreateWindowExW(0, u"Edit", u"", kEditStyle, 0, 0, 80, 20, parent,
                                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + 2 * i)), nullptr, nullptr));
                checks.push_back(CreateWindowExW(0, u"Button", u"c", kCheckStyle, 0, 20, 80, 20, parent,
                                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(101 + 2 * i)), nullptr, nullptr));
                if (i % 3 == 0) SendMessageW(checks.back(), BM_SETCHECK, BST_CHECKED, 0);
            }
            // The same two loops in the same order as on the form's side, with creation left out
            // of the time on both.
            const auto a = Clock::now();
            for (int i = 0; i < kHalf; ++i)
                SendMessageW(texts[static_cast<std::size_t>(i)], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kTexts[i % 4]));
            for (int i = 0; i < kHalf; ++i)
                directValues += static_cast<long>(SendMessageW(checks[static_cast<std::size_t>(i)], BM_GETCHECK, 0, 0));
            dt.push_back(Since(a));
            for (int i = 0; i < kHalf; i += 997)
                agree = agree && TextOf(texts[static_cast<std::size_t>(i)]) == kTexts[i % 4];
            // Destroying the parent destroys its 10^5 children with it.
            DestroyWindow(parent);
        }
        // The sums must match each other and the expected number, so two sides that are wrong in
        // the same way do not pass. The form must also have raised exactly one Change for each
        // text set.
        agree = agree && runtimeValues == directValues && runtimeValues == (kHalf + 2) / 3 &&
                runtimeChanges == static_cast<std::size_t>(kHalf);
    }
    return Pair{quillon_bench::Median(rt), quillon_bench::Median(dt), agree};
}

// Load and Unload of 10^4 members against CreateWindowEx and DestroyWindow.
Pair LoadUnload() {
    std::vector<double> rt, dt;
    bool agree = true;
    // The form and the plain parent serve all rounds, so each round has to remove everything it
    // made or the next would start from a different state.
    forms::Form form(u"frmBench", u"bench", 12000, 9000);
    // This control stays through all rounds. It is the extra one in the counts below: 10,001 after
    // loading and 1 after unloading.
    form.Add(forms::ControlDesc{forms::ControlKind::TextBox, u"txtItem", true, 120, 120, 1200, 300, u"Item"});
    HWND parent = Plain();
    for (int rep = 0; rep < kReps; ++rep) {
        auto a = Clock::now();
        for (int i = 1; i <= kMembers; ++i) form.Load(u"txtItem", i);
        const std::size_t loaded = form.Controls().size();
        // Members go in the reverse of the order they came; the direct side does the same with
        // rbegin, so both tear down alike.
        for (int i = kMembers; i >= 1; --i) form.Unload(u"txtItem", i);
        rt.push_back(Since(a));
        // Taken while no member is loaded, as the window count the direct side has to come back
        // to.
        const ui::Census afterRuntime = ui::CountObjects();
        a = Clock::now();
        std::vector<HWND> made;
        made.reserve(kMembers);
        for (int i = 1; i <= kMembers; ++i)
            made.push_back(CreateWindowExW(0, u"Edit", u"Item", kEditStyle & ~WS_VISIBLE, 8, 8, 80, 20, parent,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), nullptr, nullptr));
        // The added 1 stands for the control that stays on the form, so that both sides' counts
        // can be compared directly.
        const std::size_t direct = made.size() + 1;
        for (auto it = made.rbegin(); it != made.rend(); ++it) DestroyWindow(*it);
        dt.push_back(Since(a));
        agree = agree && loaded == static_cast<std::size_t>(kMembers) + 1 && direct == loaded &&
                form.Controls().size() == 1 && ui::CountObjects().windows == afterRuntime.windows;
    }
    DestroyWindow(parent);
    return Pair{quillon_bench::Median(rt), quillon_bench::Median(dt), agree};
}

// 1,000 posted clicks pumped into events against the pump alone.
Pair Events() {
    std::vector<double> rt, dt;
    bool agree = true;
    forms::Form form(u"frmBench", u"bench", 12000, 9000);
    // Runs on over all rounds; each round compares the growth since its own start.
    long clicks = 0;
    form.SetEventSink([&](forms::EventArgs& a) { clicks += a.event == forms::Event::Click; });
    forms::Control& ok = form.Add(forms::ControlDesc{forms::ControlKind::CommandButton, u"cmdOK", false, 0, 0, 1200, 375, u"OK"});
    HWND parent = Plain();
    HWND button = CreateWindowExW(0, u"Button", u"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 80, 25, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(100)), nullptr, nullptr);
    for (int rep = 0; rep < kReps; ++rep) {
        const long before = clicks;
        auto a = Clock::now();
        // Posting just queues the click. The handling happens in Pump, so the time covers both
        // queueing and delivery.
        for (int i = 0; i < kEvents; ++i) PostMessageW(ok.Window(), BM_CLICK, 0, 0);
        Pump();
        rt.push_back(Since(a));
        // Asked before the clock restarts, so this extra message does not count against the direct
        // side.
        const long plainBefore = static_cast<long>(SendMessageW(parent, WM_USER, 0, 0));
        a = Clock::now();
        for (int i = 0; i < kEvents; ++i) PostMessageW(button, BM_CLICK, 0, 0);
        Pump();
        dt.push_back(Since(a));
        const long plain = static_cast<long>(SendMessageW(parent, WM_USER, 0, 0)) - plainBefore;
        agree = agree && clicks - before == kEvents && plain == kEvents;
    }
    DestroyWindow(parent);
    return Pair{quillon_bench::Median(rt), quillon_bench::Median(dt), agree};
}

}  // namespace

int main() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"BenchPlain";
    // Has to come before the measurements, since Plain creates its windows by this class name.
    RegisterClassExW(&wc);
    bool ok = Report("Text set, Value read (10^5)", Properties(), 2.0);
    // The call stands left of && so that this measurement runs even when the first one failed.
    ok = Report("Load/Unload (10^4 members)", LoadUnload(), 2.0) && ok;
    // Limit 0 makes this line a report only; the exit code rests on the two measurements above.
    Report("1,000 events against the pump", Events(), 0);
    // A class can be unregistered only when no window of it is left, which is why each measurement
    // destroys its parent window.
    UnregisterClassW(u"BenchPlain", nullptr);
    return ok ? 0 : 1;
}
