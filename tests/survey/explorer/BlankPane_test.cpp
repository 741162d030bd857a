/*
 * Drives the pane in a pumped UI session: its title and text, the hidden gesture that starts and
 * stops the scrolling, and its picture. A Ctrl+Shift double-click starts a worker that moves the
 * text on, and the same gesture, or closing the pane, ends it. The scroll offset and the count of
 * live workers are read from the class and not from a pane, so the tests compare offsets with one
 * taken just before, not with fixed values. Progress is seen only while messages are pumped, hence
 * the waits with a time limit.
 */
#include "survey/explorer/BlankPane.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "survey/editor/ResultSets.h"
#include "tests/survey/support/PngGolden.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::BlankPane;

// The standard streams need a path of the host system, while the Win32 calls take the Windows
// form.
std::string Native(const std::u16string& windows) { return win32::HostPath(windows); }

// The returned length leaves out the closing null, and the path ends in a backslash, so callers
// append a name directly. A failed call returns 0 and gives an empty string.
std::u16string TempFolder() {
    char16_t b[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, b);
    return std::u16string(b, n);
}

// Holds a visible pane inside a popup parent, pumped until idle, so that each test begins with the
// scrolling off.
class Credits : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        parent = Plain(u"explorer", WS_POPUP | WS_VISIBLE, 0, 0, 300, 260);
        ASSERT_NE(pane.Create(parent), nullptr);
        pane.ShowWindow(SW_SHOW);
        pane.MoveWindow(0, 0, 263, 239);
        session->RunUntilIdle();
    }
    void TearDown() override {
        // The pane closes first, which ends a worker still running before the parent's windows are
        // destroyed.
        pane.Close();
        DestroyWindow(parent);
        UiTest::TearDown();
    }
    // The gesture: a left double-click with the given modifiers held.
    void DoubleClick(bool ctrl, bool shift) {
        // The message below carries just the left button, so the modifiers reach the pane through
        // the key state alone. The keys are pumped before the message is sent and let go
        // afterwards, so that they do not carry over to the next gesture.
        if (ctrl) ui::InputKey(VK_CONTROL, true);
        if (shift) ui::InputKey(VK_SHIFT, true);
        session->RunUntilIdle();
        pane.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
        if (shift) ui::InputKey(VK_SHIFT, false);
        if (ctrl) ui::InputKey(VK_CONTROL, false);
        session->RunUntilIdle();
    }
    // Pumps until the worker has moved the text by `steps` pixels.
    bool Scrolls(unsigned steps) {
        const unsigned from = BlankPane::ScrollOffset();
        return ui::PumpUntil([&] { return BlankPane::ScrollOffset() >= from + steps; }, 3000);
    }
    HWND parent = nullptr;
    BlankPane pane;
};

TEST_F(Credits, TitleAndTextFromTheResources) {
    BSTR title = pane.GetTitle();
    EXPECT_EQ(survey::BstrText(title), u"Blank");
    SysFreeString(title);
    ASSERT_EQ(pane.LoadText(), S_OK);
    std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/../../survey/res/credits.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // Each byte is widened to one UTF-16 unit, which is right as long as the file holds plain
    // ASCII. It is read in binary, so line ends must match too.
    EXPECT_EQ(pane.Text(), std::u16string(bytes.begin(), bytes.end()));
}

// The text passes through a new file of its own: a file another user put
// at the old fixed path is neither written nor removed, and nothing is left.
TEST_F(Credits, LoadingLeavesOtherFilesAlone) {
    const std::u16string folder = TempFolder() + u"Survey";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string victim = Native(folder + u"\\SurveyText.txt");
    { std::ofstream(victim) << "not yours"; }
    // Counts the files in the temp folder whose names begin with "Svy". The count after loading is
    // held against the count before, so files already lying there do no harm.
    const auto before = [&] {
        std::size_t n = 0;
        WIN32_FIND_DATAW fd;
        HANDLE f = FindFirstFileW((TempFolder() + u"Svy*").c_str(), &fd);
        if (f != INVALID_HANDLE_VALUE) {
            do ++n;
            while (FindNextFileW(f, &fd));
            FindClose(f);
        }
        return n;
    };
    const std::size_t leftovers = before();
    ASSERT_EQ(pane.LoadText(), S_OK);
    std::ifstream in(victim);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "not yours");
    EXPECT_EQ(before(), leftovers);
    DeleteFileW((folder + u"\\SurveyText.txt").c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(Credits, OnlyCtrlShiftDoubleClickSwitches) {
    // The cases share one pane and the state carries over, so the one that switches on has to come
    // last.
    const struct {
        bool ctrl, shift, on;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const auto& c : cases) {
        DoubleClick(c.ctrl, c.shift);
        EXPECT_EQ(pane.Running(), c.on) << c.ctrl << c.shift;
    }
    EXPECT_TRUE(Scrolls(3));
    DoubleClick(true, true);
    EXPECT_FALSE(pane.Running());
}

// Switching off stops and joins the worker; switching on again starts one
// worker, not a second, and goes on from the offset reached.
TEST_F(Credits, OneWorkerAndTheOffsetKept) {
    DoubleClick(true, true);
    ASSERT_TRUE(Scrolls(2));
    EXPECT_EQ(BlankPane::LiveWorkers(), 1);
    DoubleClick(true, true);
    EXPECT_FALSE(pane.WorkerRunning());
    EXPECT_EQ(BlankPane::LiveWorkers(), 0);
    // The worker has been joined, so pumping again must not change this value.
    const unsigned reached = BlankPane::ScrollOffset();
    session->RunUntilIdle();
    EXPECT_EQ(BlankPane::ScrollOffset(), reached);
    DoubleClick(true, true);
    EXPECT_EQ(BlankPane::LiveWorkers(), 1);
    ASSERT_TRUE(Scrolls(1));
    EXPECT_GT(BlankPane::ScrollOffset(), reached);
    EXPECT_LT(BlankPane::ScrollOffset(), reached + 50);
    // Any repaint while running moves the text.
    const unsigned now = BlankPane::ScrollOffset();
    pane.SendMessage(WM_PAINT);
    // At least one step, not exactly one, as the worker may add its own meanwhile.
    EXPECT_GE(BlankPane::ScrollOffset(), now + 1);
}

TEST_F(Credits, HiddenPausesAndShownContinues) {
    DoubleClick(true, true);
    ASSERT_TRUE(Scrolls(1));
    pane.ShowWindow(SW_HIDE);
    // The condition is never met, so this simply pumps for 200 ms and lets a step already under
    // way finish. The second wait is the one that is measured.
    ui::PumpUntil([] { return false; }, 200);
    const unsigned paused = BlankPane::ScrollOffset();
    ui::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(BlankPane::ScrollOffset(), paused);
    pane.ShowWindow(SW_SHOW);
    EXPECT_TRUE(Scrolls(2));
}

TEST_F(Credits, CloseEndsTheWorker) {
    DoubleClick(true, true);
    ASSERT_TRUE(Scrolls(1));
    // TearDown closes the pane again, so Close has to bear a second call.
    pane.Close();
    EXPECT_EQ(BlankPane::LiveWorkers(), 0);
    EXPECT_FALSE(pane.IsWindow());
}

}  // namespace

namespace {

// A fixture of its own, as the picture needs a pane of another size and no gesture.
class BlankPicture : public surveyui::UiTest {};

TEST_F(BlankPicture, RendersThePictureStretched) {
    HWND parent = Plain(u"explorer", WS_POPUP | WS_VISIBLE, 0, 0, 300, 260);
    {
        // The inner block ends the pane's life before its parent window is destroyed.
        BlankPane pane;
        ASSERT_NE(pane.Create(parent), nullptr);
        pane.ShowWindow(SW_SHOW);
        pane.MoveWindow(0, 0, 200, 150);
        session->RunUntilIdle();
        HBITMAP b = ui::Render(pane);
        surveyui::ExpectPng(b, "blank-pane");
        // The rendered bitmap belongs to the test, which frees it after the comparison.
        DeleteObject(b);
    }
    DestroyWindow(parent);
}

}  // namespace
