// A .uis script: read (bad lines refused with line and column), then run
// against a window tree of every built-in class and a frame whose children
// open a message box and a modal loop. Scripts that advance the clock by
// more than ten minutes or hold more than 200 commands are only read.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/UisScripts.h"
#include "platform/ui/builtin.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/test/script.h"
#include "platform/ui/test/session.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window.h"

namespace {

// Scripts run against a frame with four children that share this procedure, plus an empty popup of
// each built-in class. Clicking child 1 starts a timer, child 3 opens a message box and child 4
// enters a modal loop, while Delete destroys a child. The target filters the script, builds the
// windows inside a session, runs it and takes the windows down before the session ends. Script
// errors and reported failures are not examined.
LRESULT FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    const int id = GetDlgCtrlID(h);
    // The frame has no parent, so only a clicked child takes the focus, and with it the keys that
    // follow.
    if (m == WM_LBUTTONDOWN && GetParent(h)) SetFocus(h);
    if (m == WM_LBUTTONUP && id == 3) MessageBoxW(h, u"Sure?", u"Fuzz", MB_YESNO);
    if (m == WM_LBUTTONUP && id == 4) {
        MSG msg;
        // The loop runs inside the click's own dispatch until Escape arrives or GetMessageW
        // returns 0 for a quit message or -1 for an error. Escape is dispatched before the loop
        // ends.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
        }
    }
    if (m == WM_LBUTTONUP && id == 1) SetTimer(h, 1, 250, nullptr);
    // The timer is stopped by its first tick, so each click on child 1 yields one.
    if (m == WM_TIMER) KillTimer(h, wp);
    if (m == WM_KEYDOWN && wp == VK_DELETE && GetParent(h)) DestroyWindow(h);
    return DefWindowProcW(h, m, wp, lp);
}

}  // namespace

QUILLON_FUZZ_TARGET(uis_script) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!fuzz::RunnableScript(text)) return 0;
    std::vector<std::string> errors;

    // The silent reporter stays in place until the session's block has closed, so failures raised
    // while it is torn down are dropped too.
    ui::test::SetFailureReporter([](const std::string&) {});
    {
        ui::test::Session session;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &FrameProc;
        wc.lpszClassName = u"FuzzFrame";
        RegisterClassExW(&wc);
        HWND frame = CreateWindowExW(0, u"FuzzFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                     nullptr, nullptr, nullptr, nullptr);
        // For a child window the menu argument carries its id, which FrameProc reads back. The
        // tops are 10, 40, 70 and 100 at height 20, so no two children overlap.
        for (int id = 1; id <= 4; ++id)
            CreateWindowExW(0, u"FuzzFrame", u"Child", WS_CHILD | WS_VISIBLE, 10, 10 + 30 * (id - 1), 60, 20, frame,
                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
        std::vector<HWND> builtIns;
        for (const std::u16string& name : ui::BuiltInClassNames())
            builtIns.push_back(CreateWindowExW(0, name.c_str(), nullptr, WS_POPUP, 0, 0, 0, 0, frame, nullptr, nullptr,
                                               nullptr));
        session.RunUntilIdle();
        session.RunScript(text, errors);
        session.RunUntilIdle();
        for (HWND b : builtIns) DestroyWindow(b);
        // The frame goes first, as a class cannot be unregistered while a window of it exists.
        DestroyWindow(frame);
        UnregisterClassW(u"FuzzFrame", nullptr);
        ui::TakeUnimplemented();
    }
    ui::test::SetFailureReporter(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(uis_script) {
    namespace fs = std::filesystem;
    std::vector<fs::path> scripts;
    for (const char* dir : {"/ui", "/ui/controls"})
        for (const auto& e : fs::directory_iterator(std::string(QUILLON_TEST_DATA_DIR) + dir))
            if (e.path().extension() == ".uis") scripts.push_back(e.path());
    // Directory order is unspecified; sorting stores the seeds in the same order every time.
    std::sort(scripts.begin(), scripts.end());
    for (const fs::path& p : scripts) w.Put("uis_script", fuzz::FileBytes(p.string()));
    w.PutText("uis_script", "Click 4\nKey ESCAPE\nClick 3\nRespond \"Fuzz\" No\nClick 3\nKey DELETE\nAdvance 300\n");
    w.PutText("uis_script", "Press #8 2 2\nMove #8 30 2\nRelease #8 -3 2\nSelect #9 0\nSelect 1 5\nClick #10 at 1 1 right\n");
    w.PutText("uis_script", "Click #1\nType \"\xc3\xa9t\xc3\xa9\"\nKey F6 Alt\nClick 2 right\nDump\n");
}
