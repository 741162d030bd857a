// The test driver: a session gives a test a fresh window layer on the
// calling thread (test clock, responder, creation ordinals), scripted
// input, tree dumps and failures for what a test leaves behind.
//
//   ui::test::Session s;
//   ... create windows ...
//   s.Click(hwndButton); s.RunUntilIdle();
//   EXPECT_EQ(s.Dump(), golden);
//   // ~Session (or Finish): leftover windows, timers, hooks, classes,
//   // unanswered modal calls and unimplemented messages fail the test.
#pragma once

#pragma GCC visibility push(default)

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"

namespace ui::test {

// Where failures go (a test framework's assertion); the default prints them
// to standard error.
using FailureReporter = std::function<void(const std::string&)>;
void SetFailureReporter(FailureReporter reporter);

struct Command;

class Session : private Responder {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The test clock (tick count); Sleep on this thread moves it too.
    ULONGLONG Now() const;
    // Moves the clock by ms, stopping at each due timer on the way and
    // pumping to idle there.
    void Advance(ULONGLONG ms);
    // Moves the clock without pumping.
    void MoveClock(ULONGLONG ms) { now_ += ms; }
    // Pumps this thread until nothing is queued; the messages dispatched.
    int RunUntilIdle();

    // Scripted input, pumped at once (inside a modal loop's idle time, left
    // to that loop's pump).
    bool Click(HWND hwnd, bool right = false);
    bool Click(int controlId);
    // A click at a point of the window's client area.
    bool ClickAt(HWND hwnd, POINT client, bool right = false);
    // The left button's parts of a drag, at client points of the window.
    void Press(HWND hwnd, POINT client);
    void MoveTo(HWND hwnd, POINT client);
    void Release(HWND hwnd, POINT client);
    // A user's choice of item `index` by the mouse: a list box's or list
    // view's item, a tab, a combo box's entry (dropped, then clicked);
    // false when the window has no such item.
    bool Select(HWND hwnd, int index);
    void Key(UINT vk, unsigned modifiers = 0);
    void Type(std::u16string_view text);
    // Answers the next modal call whose caption (box caption, dialog title,
    // or "" for menus and help) equals caption, or any with "*": a button
    // name (OK Cancel Yes No Abort Retry Ignore), a number (button or
    // command id; 0 cancels), "#rrggbb" for the colour dialog or, for the
    // file dialogs, the path chosen.
    void Respond(std::u16string_view caption, std::u16string_view action);

    // A line per window, top-level windows in z-order then their children
    // indented: ordinal, class, id, style names, rectangle (screen), text,
    // flags.
    std::string Dump() const;
    // Lines a test adds to the session's output (scenario logs).
    void Note(const std::string& line);
    const std::string& Output() const { return output_; }
    void AppendDump() { output_ += Dump(); }

    // Records a failure with the window dump.
    void Fail(const std::string& why);
    // The failures so far.
    const std::vector<std::string>& Failures() const { return failures_; }
    // Runs the end checks now (the destructor does when not called).
    void Finish();

    // The modal calls recorded so far.
    const std::vector<ModalCall>& ModalCalls() const { return calls_; }
    // The window of a creation ordinal, or with a control id (the first in
    // dump order); null when none.
    HWND WindowByOrdinal(std::uint64_t ordinal) const;
    HWND WindowById(int id) const;

    // Runs fn once per CreateWindowEx it makes, that call failing; then once
    // with none failing. The number of failing runs.
    int ForEachCreateFailure(const std::function<void()>& fn);

    // Runs a .uis script; false with errors ("line L, column C: why").
    bool RunScript(std::string_view script, std::vector<std::string>& errors);

private:
    struct Rule {
        std::u16string caption;
        std::u16string action;
    };
    bool Answer(const ModalCall& call, ModalAnswer& answer) override;
    // The mouse to a client point; the left button down (1), up (0) or not (-1).
    void Mouse(HWND hwnd, POINT client, const char* what, int button);
    bool Idle();

    std::atomic<ULONGLONG> now_{10000};
    std::vector<Rule> rules_;
    std::vector<ModalCall> calls_;
    std::vector<std::string> failures_;
    std::string output_;
    bool finished_ = false;
    bool inIdle_ = false;  // running script commands for a modal loop: its pump takes the input
    Responder* previousResponder_ = nullptr;
    std::vector<Command>* script_ = nullptr;  // the commands left to run, while a script runs
    std::size_t next_ = 0;
    ui::Census baseline_;
    std::size_t baseImageLists_ = 0;
    std::size_t baseMenus_ = 0, baseGlobals_ = 0, basePairs_ = 0, baseAtoms_ = 0;
};

// The bytes the layer keeps for one window, for anchors that allocate a
// record of the same size.
std::size_t WindowRecordBytes();

}  // namespace ui::test

#pragma GCC visibility pop
