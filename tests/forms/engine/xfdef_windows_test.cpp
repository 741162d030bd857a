#include <gtest/gtest.h>

#include <memory>

#include "forms/engine/XFDef.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/win32/handles.h"
#include "tests/forms/FormsHost.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

// The frame and content window a shown dialog holds, handed to the object.
// `ended` counts the frame's EndDialog events.
void Attach(XFDef& x, bool embedded, int* ended = nullptr) {
    auto frame = std::make_unique<clsxmlMain>();
    frame->setOCX(embedded);
    frame->Init();
    frame->setSettings(&x.Globals());
    if (ended) frame->events.EndDialog = [ended] { ++*ended; };
    auto content = std::make_unique<xmlWin>();
    content->setSettings(&x.Globals());
    x.AttachDialog(std::move(frame), std::move(content));
}

RECT Outer(HWND h) {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(h, &r));
    return r;
}

// Before the dialog exists the properties only store their values; once it
// is shown in a frame of its own, the sizes and places move the windows
// (pixels given, twips in the frame) and Height reads back 5 more.
TEST(FormsXFDefWindows, SizesAndPlacesBeforeAndAfterTheDialogExists) {
    formstest::WindowScope scope;
    XFDef x;
    x.Setwidth(320);
    x.SetHeight(200);
    x.SetLeft(11);
    x.SetTop(12);
    EXPECT_EQ(x.width(), 320);
    EXPECT_EQ(x.Height(), 200);
    EXPECT_EQ(x.FrameWrapper(), nullptr);

    Attach(x, false);
    clsxmlMain& frame = *x.FrameWrapper();
    const HWND content = x.ContentWindow()->Window().Window();
    x.Setwidth(500);
    EXPECT_EQ(x.width(), 500);
    EXPECT_EQ(frame.width(), 7500);
    EXPECT_EQ(Outer(content).right - Outer(content).left, 500);
    x.SetHeight(300);
    EXPECT_EQ(x.Height(), 305);
    EXPECT_EQ(frame.Height(), 4500);
    EXPECT_EQ(Outer(content).bottom - Outer(content).top, 300);
    x.SetLeft(20);
    x.SetTop(30);
    EXPECT_EQ(x.Left(), 20);
    EXPECT_EQ(frame.Left(), 300);
    EXPECT_EQ(frame.Top(), 450);
    const RECT placed = Outer(frame.form().Window());
    EXPECT_EQ(placed.left, 20);
    EXPECT_EQ(placed.top, 30);
    EXPECT_EQ(placed.right - placed.left, 500);
    EXPECT_EQ(placed.bottom - placed.top, 300);
    // Out-of-range sizes change nothing, shown or not.
    x.Setwidth(-5);
    x.SetHeight(40000);
    EXPECT_EQ(x.width(), 500);
    EXPECT_EQ(x.Height(), 305);
    EXPECT_EQ(frame.width(), 7500);
    EXPECT_EQ(frame.Height(), 4500);
}

// Visible shows or hides both windows without activating them; Enabled
// reaches the frame's first child window; both only store before show.
TEST(FormsXFDefWindows, VisibleAndEnabledActOnTheShownDialog) {
    formstest::WindowScope scope;
    XFDef x;
    x.SetVisible(false);
    x.SetEnabled(false);
    EXPECT_FALSE(x.Visible());
    EXPECT_FALSE(x.Enabled());
    x.SetEnabled(true);
    Attach(x, false);
    const HWND frame = x.FrameWrapper()->form().Window();
    const HWND content = x.ContentWindow()->Window().Window();
    const HWND first = GetWindow(frame, GW_CHILD);
    ASSERT_NE(first, nullptr);
    const HWND active = GetActiveWindow();
    x.SetVisible(true);
    EXPECT_TRUE(x.Visible());
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_TRUE(IsWindowVisible(content));
    EXPECT_EQ(GetActiveWindow(), active);
    x.SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_FALSE(IsWindowVisible(content));
    EXPECT_TRUE(IsWindowEnabled(first));
    x.SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(first));
    EXPECT_TRUE(IsWindowEnabled(frame));
    x.SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(first));
}

// An embedded dialog keeps its size whatever the size properties say
// (Height reads back as set); the frame follows Left and Top set from the
// host's client area; Parent 0 takes the dialog down once and keeps the
// host's handle.
TEST(FormsXFDefWindows, EmbeddedDialogsAreNotResizedAndParentZeroTakesThemDown) {
    formstest::WindowScope scope;
    formstest::HostWindow host;
    int ended = 0;
    {
        XFDef x;
        Attach(x, true, &ended);
        clsxmlMain& frame = *x.FrameWrapper();
        frame.setWidth(3000);
        frame.setHeight(2000);
        x.SetParent(host.Handle());
        EXPECT_EQ(x.Parent(), host.Handle());
        EXPECT_EQ(x.Left(), 0);
        EXPECT_EQ(x.width(), 400);
        EXPECT_EQ(frame.Left(), 0);
        EXPECT_EQ(frame.Top(), 0);
        EXPECT_EQ(frame.width(), 3000);
        x.SetHeight(300);
        EXPECT_EQ(x.Height(), 300);
        EXPECT_EQ(frame.Height(), 2000);
        x.SetParent(0);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(x.FrameWrapper(), nullptr);
        EXPECT_EQ(x.ContentWindow(), nullptr);
        EXPECT_EQ(x.Parent(), host.Handle());
        x.SetParent(0);  // nothing left to take down
        x.SetVisible(true);
        x.SetLeft(5);
        EXPECT_EQ(ended, 1);
    }
    // An object going away with its dialog shown takes the windows with it.
    {
        XFDef y;
        Attach(y, false);
        y.SetVisible(true);
    }
}

}  // namespace
}  // namespace forms
