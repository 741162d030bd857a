// The window layer's message costs against their plain C++ anchors, in one
// process: 10^7 SendMessage calls to a subclassed window against a direct
// virtual call of the same handler (bound: 15x), 10^6 PostMessage plus pump
// against a std::deque push and pop with the same dispatch (bound: 5x),
// 10^5 CreateWindowEx / DestroyWindow pairs against new / delete of a
// record of the window's size (reported). Each side's sum of the handled
// values must agree before a ratio is printed.
#include <chrono>
#include <cstdio>
#include <deque>
#include <vector>

#include "bench/support/Median.h"
#include "platform/ui/test/session.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace {

// The window procedure and the anchors end in the same Handle call, so the difference between
// their times is the cost of the message path.
struct Handler {
    virtual ~Handler() = default;
    virtual LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) = 0;
};

// Out of line, so that the anchor stays a real virtual call.
struct Summer : Handler {
    // Each measured part sets this to 0 first and saves it afterwards. It mixes in all three
    // arguments, so a lost or altered message shows up in the comparison.
    unsigned long long sum = 0;
    __attribute__((noinline)) LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override {
        sum += wp + static_cast<unsigned long long>(lp) + msg;
        return static_cast<LRESULT>(wp & 1);
    }
};

// Volatile, so the pointer is loaded again for each call and the compiler can't settle the target
// beforehand. It must be set before the first message from WM_USER up arrives.
Handler* volatile g_handler = nullptr;
// The procedure that SubclassProc passes on to; it is known once SetWindowLongPtrW has returned
// it.
WNDPROC g_original = nullptr;

// Messages below WM_USER, such as those sent while a window is created, get default handling and
// stay out of the sum.
LRESULT BaseProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= WM_USER) return g_handler->Handle(msg, wp, lp);
    return DefWindowProcW(h, msg, wp, lp);
}

// The posted messages and the deque anchor both pass through here, so its cost is on both sides of
// that ratio.
LRESULT SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return CallWindowProcW(g_original, h, msg, wp, lp); }

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}


}  // namespace

int main() {
    const std::size_t record = ui::test::WindowRecordBytes();
    // kBatch must divide kPosts, or the last batch would run past the intended count.
    constexpr int kSends = 10000000, kPosts = 1000000, kBatch = 1000, kCreates = 100000, kRounds = 5;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &BaseProc;
    wc.lpszClassName = u"PumpBench";
    RegisterClassExW(&wc);
    // Created before the subclassing and before a handler is set, which works because creation
    // sends no message from WM_USER up.
    HWND w = CreateWindowExW(0, u"PumpBench", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    Summer summer;
    g_handler = &summer;

    std::vector<double> send, direct, post, deque, create, plain;
    unsigned long long sendSum = 0, directSum = 0, postSum = 0, dequeSum = 0;
    for (int round = 0; round < kRounds; ++round) {
        summer.sum = 0;
        auto t = std::chrono::steady_clock::now();
        // A send within one thread calls the window procedure directly and doesn't touch the
        // queue. The sum should be 50010245000000: the numbers below 10^7, plus 1 + 1024 for each
        // call.
        for (int i = 0; i < kSends; ++i) SendMessageW(w, WM_USER, static_cast<WPARAM>(i), 1);
        send.push_back(Seconds(t));
        sendSum = summer.sum;

        summer.sum = 0;
        t = std::chrono::steady_clock::now();
        for (int i = 0; i < kSends; ++i) g_handler->Handle(WM_USER, static_cast<WPARAM>(i), 1);
        direct.push_back(Seconds(t));
        directSum = summer.sum;

        summer.sum = 0;
        t = std::chrono::steady_clock::now();
        MSG m;
        // Posts 1000 messages and then drains them, so the queue stays short instead of growing to
        // 10^6 entries.
        for (int i = 0; i < kPosts; i += kBatch) {
            for (int k = 0; k < kBatch; ++k) PostMessageW(w, WM_USER, static_cast<WPARAM>(i + k), 2);
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        }
        post.push_back(Seconds(t));
        postSum = summer.sum;

        summer.sum = 0;
        t = std::chrono::steady_clock::now();
        std::deque<MSG> q;
        for (int i = 0; i < kPosts; i += kBatch) {
            // Same message, values and batch size as the posted ones, so both sums should come to
            // 501025500000.
            for (int k = 0; k < kBatch; ++k) q.push_back(MSG{w, WM_USER, static_cast<WPARAM>(i + k), 2, 0, {0, 0}});
            while (!q.empty()) {
                // Copied and removed before the dispatch, in the order PeekMessageW with PM_REMOVE
                // follows.
                const MSG x = q.front();
                q.pop_front();
                SubclassProc(x.hwnd, x.message, x.wParam, x.lParam);
            }
        }
        deque.push_back(Seconds(t));
        dequeSum = summer.sum;

        t = std::chrono::steady_clock::now();
        int made = 0;
        for (int i = 0; i < kCreates; ++i) {
            HWND c = CreateWindowExW(0, u"PumpBench", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            // Counted here and checked after the clock stops, as failed creations would make the
            // loop look fast.
            made += c != nullptr;
            DestroyWindow(c);
        }
        create.push_back(Seconds(t));
        t = std::chrono::steady_clock::now();
        for (int i = 0; i < kCreates; ++i) {
            // The volatile pointer and the write through it keep the compiler from removing the
            // new and delete pair.
            unsigned char* volatile r = new unsigned char[record];
            r[0] = static_cast<unsigned char>(i);
            delete[] r;
        }
        plain.push_back(Seconds(t));
        if (made != kCreates) {
            std::fprintf(stderr, "pump_bench: %d of %d windows made\n", made, kCreates);
            return 1;
        }
    }
    // A class can't be unregistered while a window of it exists, so the window goes first.
    DestroyWindow(w);
    UnregisterClassW(u"PumpBench", nullptr);
    // Each sum is that of the last round, since every round overwrites it.
    if (sendSum != directSum || postSum != dequeSum) {
        std::fprintf(stderr, "pump_bench: the sums differ (send %llu, direct %llu, post %llu, deque %llu)\n", sendSum,
                     directSum, postSum, dequeSum);
        return 1;
    }
    using quillon_bench::Median;
    const double r1 = Median(send) / Median(direct), r2 = Median(post) / Median(deque), r3 = Median(create) / Median(plain);
    std::printf("SendMessage to a subclassed window: %.1f ns, direct virtual call %.1f ns: %.1fx (bound 15x)\n",
                Median(send) / kSends * 1e9, Median(direct) / kSends * 1e9, r1);
    std::printf("PostMessage and pump: %.1f ns, std::deque push and pop %.1f ns: %.1fx (bound 5x)\n",
                Median(post) / kPosts * 1e9, Median(deque) / kPosts * 1e9, r2);
    std::printf("CreateWindowEx and DestroyWindow: %.0f ns, new and delete of %zu bytes %.1f ns: %.0fx\n",
                Median(create) / kCreates * 1e9, record, Median(plain) / kCreates * 1e9, r3);
    // 0 when both bounds hold, 2 when one is exceeded. The creation ratio is printed but doesn't
    // count.
    return r1 <= 15 && r2 <= 5 ? 0 : 2;
}
