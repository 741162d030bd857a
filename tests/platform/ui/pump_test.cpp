// The pump's order, timers on the test clock, cross-thread sends, nested
// pumps and DoEvents, and messages to windows that went.
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/win32/threads.h"
#include "tests/platform/ui/fixture.h"

namespace {

using namespace uitest;

class PumpTest : public UiTest {};

// A posted message, a send from another thread, a timer and a paint,
// queued in every order: the pump takes the send, the posted message, the
// paint, then the timer.
TEST_F(PumpTest, OrderOfEveryQueuingPermutation) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    std::vector<int> items{0, 1, 2, 3};  // post, send, timer, paint
    int permutations = 0;
    do {
        session->RunUntilIdle();
        Log().clear();
        std::thread sender;
        for (int item : items) {
            switch (item) {
                case 0: PostMessageW(w, WM_USER, 0, 0); break;
                case 1:
                    sender = std::thread([w] { SendMessageW(w, WM_APP, 0, 0); });
                    while (ui::testing::PendingSends() == 0) std::this_thread::yield();
                    break;
                case 2:
                    SetTimer(w, 7, 10, nullptr);
                    session->MoveClock(10);
                    break;
                case 3: InvalidateRect(w, nullptr, FALSE); break;
            }
        }
        session->RunUntilIdle();
        sender.join();
        KillTimer(w, 7);
        EXPECT_EQ(Only({"WM_USER", "WM_APP", "WM_TIMER", "WM_PAINT"}),
                  (std::vector<std::string>{"W WM_APP", "W WM_USER", "W WM_PAINT", "W WM_TIMER"}))
            << "permutation " << permutations;
        ++permutations;
    } while (std::next_permutation(items.begin(), items.end()));
    EXPECT_EQ(permutations, 24);
}

TEST_F(PumpTest, PostedMessagesAreFifoAcrossThreads) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    Log().clear();
    PostMessageW(w, WM_USER, 1, 0);
    std::thread([w] { PostMessageW(w, WM_USER, 2, 0); }).join();
    PostMessageW(w, WM_USER, 3, 0);
    std::vector<WPARAM> order;
    Handlers()[w] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_USER) order.push_back(wp);
        return false;
    };
    session->RunUntilIdle();
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3}));
}

// Due timers come earliest first, then by id: timer 9 due first beats 1.
TEST_F(PumpTest, DueTimersByTimeThenId) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    std::vector<UINT_PTR> order;
    Handlers()[w] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_TIMER) order.push_back(wp);
        return false;
    };
    SetTimer(w, 1, 300, nullptr);
    SetTimer(w, 9, 100, nullptr);
    SetTimer(w, 5, 300, nullptr);
    SetTimer(w, 3, 200, nullptr);
    session->MoveClock(300);  // all due at once
    MSG m;
    for (int i = 0; i < 4 && PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE); ++i) DispatchMessageW(&m);
    EXPECT_EQ(order, (std::vector<UINT_PTR>{9, 3, 1, 5}));
    for (UINT_PTR id : {1, 9, 5, 3}) EXPECT_TRUE(KillTimer(w, id));
}

// Advance stops at each due time: delay setting 1 and speed 31 give the
// repeat of 500 ms, then 28 ms.
TEST_F(PumpTest, AdvanceStopsAtEachDueTimer) {
    HWND w = Top(u"W");
    UINT delay = 0, speed = 0;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0));
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0));
    const UINT first = (delay + 1) * 250, repeat = 400 - 12 * speed;
    EXPECT_EQ(first, 500u);
    EXPECT_EQ(repeat, 28u);
    std::vector<ULONGLONG> ticks;
    const ULONGLONG start = session->Now();
    Handlers()[w] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_TIMER) return false;
        ticks.push_back(GetTickCount64() - start);
        SetTimer(h, 11040, repeat, nullptr);
        return true;
    };
    SetTimer(w, 11040, first, nullptr);
    session->Advance(500 + 28 + 28);
    EXPECT_EQ(ticks, (std::vector<ULONGLONG>{500, 528, 556}));
    KillTimer(w, 11040);
}

TEST_F(PumpTest, SleepOnTheUiThreadMovesTheTestClock) {
    const ULONGLONG before = session->Now();
    const auto real = std::chrono::steady_clock::now();
    Sleep(60000);
    EXPECT_EQ(session->Now(), before + 60000);
    EXPECT_EQ(GetTickCount64(), before + 60000);
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(5));
}

TEST_F(PumpTest, ThreadTimerWithProcedure) {
    static int calls = 0;
    calls = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    ASSERT_NE(id, 0u);
    session->Advance(120);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
}

// The sender serves the send made back to it while it waits.
HWND g_mine = nullptr;
LRESULT TheirProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_APP) return SendMessageW(g_mine, WM_APP + 1, 0, 0) + 1;  // back to the waiting sender
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(PumpTest, CrossThreadSendWhileTheTargetWaitsOnItsOwnSend) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TheirProc;
    wc.lpszClassName = u"UiTestTheirs";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND mine = Top(u"Mine");
    g_mine = mine;
    Handlers()[mine] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_APP + 1) return false;
        r = 41;
        return true;
    };
    session->RunUntilIdle();
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> stop{false};
    std::thread other([&] {
        HWND w = CreateWindowExW(0, u"UiTestTheirs", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        theirs = w;
        ui::PumpUntil([&] { return stop.load(); }, 10000);
        DestroyWindow(w);
    });
    while (!theirs.load()) std::this_thread::yield();
    EXPECT_EQ(SendMessageW(theirs.load(), WM_APP, 0, 0), 42);
    // Both threads sending to each other at once do not dead-lock either.
    std::atomic<LRESULT> back{0};
    std::thread third([&] { back = SendMessageW(theirs.load(), WM_APP, 0, 0); });
    EXPECT_TRUE(ui::PumpUntil([&] { return back.load() == 42; }, 10000));
    third.join();
    stop = true;
    PostMessageW(theirs.load(), WM_NULL, 0, 0);
    other.join();
    EXPECT_TRUE(UnregisterClassW(u"UiTestTheirs", nullptr));
}

TEST_F(PumpTest, DoEventsRefusedAtDepth65) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    int calls = 1, refusedAt = 0;  // the test's own call is the first
    Handlers()[w] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_USER || refusedAt) return m == WM_USER;
        PostMessageW(h, WM_USER, 0, 0);
        ++calls;
        if (ui::DoEvents() < 0) {
            refusedAt = calls;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_STACK_OVERFLOW));
        }
        return true;
    };
    PostMessageW(w, WM_USER, 0, 0);
    EXPECT_EQ(ui::DoEvents(), 1);
    EXPECT_EQ(refusedAt, 65);
    Handlers().erase(w);
    session->RunUntilIdle();
}

// A modal loop that runs while its window exists ends when a message
// destroys the window.
TEST_F(PumpTest, NestedPumpStopsOnDestroy) {
    HWND owner = Top(u"Owner");
    HWND dialog = Top(u"Dialog", 150, 150, 200, 100, WS_POPUP | WS_VISIBLE | WS_CAPTION);
    session->RunUntilIdle();
    Handlers()[dialog] = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_COMMAND) return false;
        DestroyWindow(h);
        // The window is gone but its message finishes.
        EXPECT_FALSE(IsWindow(h));
        return true;
    };
    PostMessageW(dialog, WM_USER, 0, 0);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    PostMessageW(owner, WM_USER, 0, 0);
    EnableWindow(owner, FALSE);
    MSG m;
    int loops = 0;
    while (IsWindow(dialog) && GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
        ++loops;
    }
    EnableWindow(owner, TRUE);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(Only({"WM_USER", "WM_DESTROY"}), (std::vector<std::string>{"Dialog WM_USER", "Dialog WM_DESTROY"}));
    session->RunUntilIdle();  // the owner's message is still there
    EXPECT_EQ(Only({"WM_USER"}).back(), "Owner WM_USER");
}

// A window destroyed in one of its messages finishes it; its children get
// WM_DESTROY after it and before its memory goes, then WM_NCDESTROY
// bottom-up.
TEST_F(PumpTest, DestroyInsideOwnMessageAndChildrenOrder) {
    HWND w = Top(u"P");
    HWND c = Child(w, u"C", 1);
    HWND g = Child(c, u"G", 2);
    session->RunUntilIdle();
    Log().clear();
    bool after = false;
    Handlers()[w] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_COMMAND) return false;
        EXPECT_TRUE(DestroyWindow(h));
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(IsWindow(c));
        EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0);  // a stale handle answers its failure
        after = true;
        return true;
    };
    SendMessageW(w, WM_COMMAND, 1, 0);
    EXPECT_TRUE(after);
    EXPECT_FALSE(IsWindow(g));
    EXPECT_EQ(Only({"WM_DESTROY", "WM_NCDESTROY"}),
              (std::vector<std::string>{"P WM_DESTROY", "C WM_DESTROY", "G WM_DESTROY", "G WM_NCDESTROY",
                                        "C WM_NCDESTROY", "P WM_NCDESTROY"}));
}

// A message posted to a window that went, and a timer of it, never reach
// a window that reused the slot: the generation differs, 300 reuses on.
TEST_F(PumpTest, StaleHandlesAfterSlotReuse) {
    std::vector<HWND> old;
    HWND w = Top(u"A");
    for (int i = 0; i < 300; ++i) {
        PostMessageW(w, WM_USER, 0, 0);
        SetTimer(w, 1, 10, nullptr);
        old.push_back(w);
        DestroyWindow(w);
        w = Top(u"A");
    }
    for (HWND h : old) {
        ASSERT_FALSE(IsWindow(h));
        ASSERT_NE(h, w);
        EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
        EXPECT_EQ(GetWindowLongW(h, GWL_STYLE), 0);
    }
    Log().clear();
    session->Advance(50);
    EXPECT_TRUE(Only({"WM_USER", "WM_TIMER"}).empty());
    EXPECT_EQ(ui::CountObjects().timers, 0u);
}

TEST_F(PumpTest, QuitComesAfterPostedMessages) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    PostMessageW(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(PumpTest, RegisteredMessagesAreOnePerNameIgnoringCase) {
    const UINT a = RegisterWindowMessageW(u"VOSK:APPLAUCHER_REQUEST_EXIT");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"vosk:applaucher_request_exit"), a);
    EXPECT_NE(RegisterWindowMessageW(u"Other"), a);
    // Posted to the thread's own window, it comes on the next turn.
    HWND w = Top(u"W");
    session->RunUntilIdle();
    UINT got = 0;
    Handlers()[w] = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m == a) got = m;
        return false;
    };
    PostMessageW(w, a, 0, 0);
    EXPECT_EQ(got, 0u);
    session->RunUntilIdle();
    EXPECT_EQ(got, a);
}

}  // namespace

namespace {

using namespace uitest;

// A worker invalidates and updates a window of the UI thread: the paint
// runs on the UI thread before UpdateWindow returns to the worker; once the
// window is gone the worker sees it.
TEST_F(PumpTest, WorkerThreadUpdatesAWindowOfTheUiThread) {
    HWND w = Top(u"Pane");
    session->RunUntilIdle();
    std::atomic<int> painted{0};
    const DWORD ui = GetCurrentThreadId();
    Handlers()[w] = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (m != WM_PAINT) return false;
        EXPECT_EQ(GetCurrentThreadId(), ui);
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        ++painted;
        return true;
    };
    std::atomic<int> rounds{0};
    std::atomic<bool> gone{false};
    std::thread worker([&] {
        while (IsWindow(w)) {
            InvalidateRect(w, nullptr, FALSE);
            UpdateWindow(w);
            if (++rounds == 3) break;
        }
        while (IsWindow(w)) std::this_thread::yield();
        gone = true;
    });
    EXPECT_TRUE(ui::PumpUntil([&] { return rounds.load() == 3; }, 10000));
    EXPECT_GE(painted.load(), 3);
    Handlers().erase(w);
    DestroyWindow(w);
    worker.join();
    EXPECT_TRUE(gone.load());
}

}  // namespace
