// A session per test whose failures are the test's, and a logging window
// class: every message a window of it gets (but the noisy ones) is a line
// of Log().
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"
#include "platform/win32/atom.h"
#include "platform/win32/error.h"
#include "platform/win32/threads.h"

namespace uitest {

// One list for the whole process: a static inside an inline function is shared by each source file
// that includes this header. LogProc appends to it, SetUp empties it and Only filters it. Tests
// usually clear it just before the step they check, so earlier creation and activation lines don't
// count.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Per-window extra handling: answers true when it handled the message.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
// Keyed by window, with at most one handler each. Handlers usually capture a test's locals by
// reference, so an entry must not be called once the test body has returned.
inline std::map<HWND, Handler>& Handlers() {
    static std::map<HWND, Handler> h;
    return h;
}

// Reads at most 63 characters and narrows each to one byte, so window titles that are to show in
// the log should be short ASCII.
inline std::string Name(HWND h) {
    WCHAR b[64];
    const int n = GetWindowTextW(h, b, 64);
    return std::string(b, b + n);
}

// A null answer means the message is not logged. The match is exact: WM_USER has a name, WM_USER +
// 1 has none.
inline const char* MessageName(UINT m) {
    switch (m) {
        case WM_CREATE: return "WM_CREATE";
        case WM_DESTROY: return "WM_DESTROY";
        case WM_NCDESTROY: return "WM_NCDESTROY";
        case WM_SETFOCUS: return "WM_SETFOCUS";
        case WM_KILLFOCUS: return "WM_KILLFOCUS";
        case WM_ACTIVATE: return "WM_ACTIVATE";
        case WM_PAINT: return "WM_PAINT";
        case WM_TIMER: return "WM_TIMER";
        case WM_COMMAND: return "WM_COMMAND";
        case WM_KEYDOWN: return "WM_KEYDOWN";
        case WM_KEYUP: return "WM_KEYUP";
        case WM_CHAR: return "WM_CHAR";
        case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
        case WM_SYSKEYUP: return "WM_SYSKEYUP";
        case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
        case WM_LBUTTONUP: return "WM_LBUTTONUP";
        case WM_CAPTURECHANGED: return "WM_CAPTURECHANGED";
        case WM_MOUSELEAVE: return "WM_MOUSELEAVE";
        case WM_USER: return "WM_USER";
        case WM_APP: return "WM_APP";
        case WM_NCLBUTTONDOWN: return "WM_NCLBUTTONDOWN";
        default: return nullptr;
    }
}

inline LRESULT LogProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (const char* n = MessageName(m)) {
        // Logged before the handler runs, so the line is there even when the handler swallows the
        // message, and it stands ahead of lines from messages sent inside the handler.
        if (m != WM_CREATE) Log().push_back(Name(h) + " " + n);
    }
    auto it = Handlers().find(h);
    if (it != Handlers().end()) {
        Handler f = it->second;  // may erase itself
        LRESULT r = 0;
        // A handler that answers false only watches: its result is dropped and the default
        // procedure still runs.
        if (f(h, m, wp, lp, r)) return r;
    }
    // WM_NCDESTROY is the last message a window gets. Dropping the entry here keeps a later window
    // that is given the same handle value from inheriting the handler.
    if (m == WM_NCDESTROY) Handlers().erase(h);
    return DefWindowProcW(h, m, wp, lp);
}

constexpr const char16_t* kLogClass = u"UiTestLog";

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the session is made, so that a failure reported while it starts already
        // counts against the test.
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        Log().clear();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &LogProc;
        wc.lpszClassName = kLogClass;
        wc.cbWndExtra = 16;
        ASSERT_NE(RegisterClassExW(&wc), 0);
    }
    void TearDown() override {
        Handlers().clear();  // they capture the test's locals
        // Only windows made by Top are listed; children go with their parents. IsWindow skips
        // those the test has already destroyed and the null of a failed creation.
        for (HWND h : created)
            if (IsWindow(h)) DestroyWindow(h);
        session->RunUntilIdle();
        // Unregistering fails while a window of the class still exists, so this also checks that
        // the test left none behind.
        EXPECT_TRUE(UnregisterClassW(kLogClass, nullptr));
        session.reset();
        Handlers().clear();
        // Taken away only after the session is gone, so failures reported during its shutdown
        // still reach the test.
        ui::test::SetFailureReporter(nullptr);
    }
    HWND Top(const char16_t* name, int x = 100, int y = 100, int w = 400, int h = 300,
             DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD ex = 0) {
        HWND hw = CreateWindowExW(ex, kLogClass, name, style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        created.push_back(hw);
        return hw;
    }
    // For a child window the menu argument carries the control id, hence the cast through a
    // pointer-sized integer. The handle is not added to created, since destroying the parent
    // destroys it.
    HWND Child(HWND parent, const char16_t* name, int id, int x = 10, int y = 10, int w = 80, int h = 20,
               DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowExW(0, kLogClass, name, style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    }
    // Log lines of the messages named, in order.
    static std::vector<std::string> Only(std::initializer_list<const char*> names) {
        // A line matches when it ends in a space and the name, so "A WM_SETFOCUS" matches
        // "WM_SETFOCUS". The order is that of the log, not of the names passed in.
        std::vector<std::string> out;
        for (const std::string& l : Log())
            for (const char* n : names)
                if (l.size() > std::strlen(n) && l.compare(l.size() - std::strlen(n), std::string::npos, n) == 0 &&
                    l[l.size() - std::strlen(n) - 1] == ' ')
                    out.push_back(l);
        return out;
    }

    std::unique_ptr<ui::test::Session> session;
    std::vector<HWND> created;
};

// A session whose failures are collected for the test to look at.
struct CollectedFailures {
    std::vector<std::string> failures;
    CollectedFailures() {
        // The reporter holds a pointer to this object, so the object must stay where it was
        // constructed until its destructor removes the reporter.
        ui::test::SetFailureReporter([this](const std::string& s) { failures.push_back(s); });
    }
    ~CollectedFailures() { ui::test::SetFailureReporter(nullptr); }
};

}  // namespace uitest
