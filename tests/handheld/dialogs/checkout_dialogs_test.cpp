// The check-in and undo check-out dialogs driven by the test session: the
// rows listed, ticking by Ctrl+click and the buttons, the header sort by
// date, and what each run leaves in the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "handheld/dialogs/CheckinDialog.h"
#include "handheld/dialogs/UndoCheckoutDialog.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/classes.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/ui/test/session.h"
#include "tests/handheld/commands/EditorStandIn.h"
#include "tests/handheld/dialogs/CheckoutLogSupport.h"
#include "tests/handheld/dialogs/RenderSupport.h"
#include "tests/support/DatasetNameStandIn.h"
#include "tests/support/ReviewedImage.h"
#include "tests/support/TempDir.h"

namespace {

using handheld::transfer::Bstr;

const std::u16string kDb = u"C:\\data\\roads.gdb";

// The host's editor extension, editing kDb in that version (null: not editing).
_com_ptr_t<IHostEditor> EditorOf(const char16_t* version) {
    _com_ptr_t<IUnknown> editor(commandtest::NewEditorStandIn(kDb, version), false);
    return _com_ptr_t<IHostEditor>(editor);
}

class HandheldCheckoutDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        log = dialogtest::NewLog(dir.Win("VzTrans.log"));
        ASSERT_TRUE(log);
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    void Add(const char16_t* name, const char16_t* version, const char16_t* output, double date) {
        ASSERT_EQ(dialogtest::AddCheckout(log, name, kDb, version, output, dir.Win(), date), S_OK);
    }
    LONG Entries() {
        LONG count = -1;
        _com_ptr_t<IVzTransLogEntries>(log)->GetEntryCount(&count);
        return count;
    }
    static std::u16string Names(const handheld::CheckoutListDialog& d) {
        std::u16string s;
        for (const auto* r : d.Rows()) s += r->checkoutName + u";";
        return s;
    }
    static std::string Ticks(const handheld::CheckoutListDialog& d) {
        std::string s;
        for (bool t : d.Ticks()) s += t ? 'x' : '.';
        return s;
    }
    // A click on row i's check box, with Ctrl held or not.
    void ClickCheckBox(HWND list, int i, bool ctrl) {
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        session->Advance(1000);  // not a double click
        if (ctrl) ui::InputKey(VK_CONTROL, true);
        session->ClickAt(list, POINT{4, r.top + 3});
        session->RunUntilIdle();
        if (ctrl) ui::InputKey(VK_CONTROL, false);
        session->RunUntilIdle();
    }
    // The message boxes since the last call: "caption|text".
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (; seen < session->ModalCalls().size(); ++seen) {
            const ui::ModalCall& c = session->ModalCalls()[seen];
            if (c.kind == ui::ModalKind::MessageBox) out.push_back(c.caption + u"|" + c.text);
        }
        return out;
    }

    testsupport::TempDir dir{"hhdialogs"};
    std::unique_ptr<ui::test::Session> session;
    _com_ptr_t<IUnknown> log;
    std::size_t seen = 0;
};

TEST_F(HandheldCheckoutDialogs, UndoListsEveryEntryTicksByCtrlClickAndRemovesTheTicked) {
    Add(u"trip2", u"SDE.Default", u"b.shp", 45001.5);
    Add(u"trip1", u"other", u"a.shp", 45000.5);
    Add(u"trip3", u"", u"c.shp", 45002.5);
    const _com_ptr_t<IHostEditor> editor = EditorOf(nullptr);
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    handheld::UndoCheckoutDialog dlg(log, editor);
    ASSERT_TRUE(dlg.Create(handheld::kUndoCheckoutDialog));
    dlg.ShowWindow(SW_SHOW);
    session->RunUntilIdle();
    const HWND list = dlg.GetDlgItem(handheld::kCheckoutList);
    const HWND undo = dlg.GetDlgItem(handheld::kUndoButton);
    EXPECT_EQ(Names(dlg), u"trip1;trip2;trip3;");  // sorted by check-out name
    EXPECT_FALSE(IsWindowEnabled(undo));

    const struct {
        int row;
        bool ctrl;
        const char* ticks;
    } clicks[] = {
        {1, false, ".x."},  // a plain click ticks one row
        {1, true, "..."},   // Ctrl on a row just cleared: every row cleared
        {0, true, "xxx"},   // Ctrl on a row just ticked: every row ticked
        {2, false, "xx."},
    };
    for (const auto& c : clicks) {
        ClickCheckBox(list, c.row, c.ctrl);
        EXPECT_EQ(Ticks(dlg), c.ticks) << c.row << c.ctrl;
        EXPECT_EQ(IsWindowEnabled(undo) != FALSE, std::string(c.ticks) != "...");
    }
    session->Click(dlg.GetDlgItem(handheld::kUndoClearAll));
    EXPECT_EQ(Ticks(dlg), "...");
    EXPECT_FALSE(IsWindowEnabled(undo));
    session->Click(dlg.GetDlgItem(handheld::kSelectAllButton));
    EXPECT_EQ(Ticks(dlg), "xxx");
    ClickCheckBox(list, 1, false);

    // Asked first; No leaves the log as it was.
    session->Respond(u"Undo CheckOut", u"No");
    session->Click(undo);
    session->RunUntilIdle();
    EXPECT_EQ(Entries(), 3);
    session->Respond(u"Undo CheckOut", u"Yes");
    session->Respond(u"Undo CheckOut", u"OK");
    session->Click(undo);
    session->RunUntilIdle();
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{
                           u"Undo CheckOut|Are you sure you want to undo the selected check out(s)?",
                           u"Undo CheckOut|Are you sure you want to undo the selected check out(s)?",
                           u"Undo CheckOut|Operation successful"}));
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(Names(dlg), u"trip2;");  // refilled from the log
    EXPECT_FALSE(IsWindowEnabled(undo));

    // The log file holds what the list shows.
    IUnknown* raw = nullptr;
    ASSERT_EQ(handheld::CreateCheckoutLog(dir.Win("VzTrans.log"), &raw), S_OK);
    _com_ptr_t<IUnknown> reread(raw, false);
    ASSERT_EQ(_com_ptr_t<IVzTransLogFile>(reread)->LoadFromFile(), S_OK);
    EXPECT_EQ(handheld::ReadCheckoutRows(reread, nullptr, handheld::UserTimeLocale()).size(), 1u);
    dlg.DestroyWindow();
}

TEST_F(HandheldCheckoutDialogs, HeaderClickSortsCheckoutDateByDate) {
    // As "%c" texts these begin with the weekday: Sat, Thu, Wed, Fri.
    Add(u"a", u"", u"a.shp", 36526.75);  // 2000-01-01
    Add(u"b", u"", u"b.shp", 45001.25);  // 2023-03-16
    Add(u"c", u"", u"c.shp", 45000.5);   // 2023-03-15
    Add(u"d", u"", u"d.shp", 40000.0);   // 2009-07-06
    const _com_ptr_t<IHostEditor> editor = EditorOf(nullptr);
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    handheld::UndoCheckoutDialog dlg(log, editor);
    ASSERT_TRUE(dlg.Create(handheld::kUndoCheckoutDialog));
    dlg.ShowWindow(SW_SHOW);
    session->RunUntilIdle();
    const HWND list = dlg.GetDlgItem(handheld::kCheckoutList);
    // The first four columns narrowed, as by their dividers, so that
    // column 4 starts at 160.
    for (int column = 0; column < 4; ++column) SendMessageW(list, LVM_SETCOLUMNWIDTH, column, 40);
    const struct {
        int x;
        const char16_t* order;
    } cases[] = {
        {165, u"a;d;c;b;"},  // "Checkout Date": by date
        {5, u"a;b;c;d;"},    // "Feature Class"
        {85, u"a;b;c;d;"},   // "Target Database": equal texts keep their order
    };
    for (const auto& c : cases) {
        session->Advance(1000);
        session->ClickAt(list, POINT{c.x, 5});
        session->RunUntilIdle();
        EXPECT_EQ(Names(dlg), c.order);
    }
    dlg.DestroyWindow();
}

TEST_F(HandheldCheckoutDialogs, UndoWithoutEditorOrLogListsNothing) {
    Add(u"trip1", u"", u"a.shp", 45000.5);
    const _com_ptr_t<IHostEditor> editor = EditorOf(nullptr);
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    const struct {
        IUnknown* log;
        IHostEditor* editor;
    } cases[] = {{log, nullptr}, {nullptr, editor}};
    for (const auto& c : cases) {
        handheld::UndoCheckoutDialog dlg(c.log, c.editor);
        ASSERT_TRUE(dlg.Create(handheld::kUndoCheckoutDialog));
    dlg.ShowWindow(SW_SHOW);
        session->RunUntilIdle();
        EXPECT_TRUE(dlg.Rows().empty());
        EXPECT_FALSE(IsWindowEnabled(dlg.GetDlgItem(handheld::kUndoButton)));
        dlg.DestroyWindow();
    }
}

TEST_F(HandheldCheckoutDialogs, CheckinListsTheEditedVersionOnly) {
    Add(u"trip1", u"SDE.Default", u"a.shp", 45000.5);
    Add(u"trip2", u"other", u"b.shp", 45001.5);
    Add(u"trip3", nullptr, u"c.shp", 45002.5);
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    const struct {
        const char16_t* version;  // null: no edit session
        const char16_t* names;
    } cases[] = {
        {u"sde.default", u"trip1;"},
        {u"", u"trip3;"},
        {nullptr, u""},
    };
    for (const auto& c : cases) {
        const _com_ptr_t<IHostEditor> editor = EditorOf(c.version);
        handheld::CheckinDialog dlg(log, editor);
        ASSERT_TRUE(dlg.Create(handheld::kCheckinDialog));
    dlg.ShowWindow(SW_SHOW);
        session->RunUntilIdle();
        EXPECT_EQ(Names(dlg), c.names);
        EXPECT_FALSE(IsWindowEnabled(dlg.GetDlgItem(handheld::kCheckinButton)));
        dlg.DestroyWindow();
    }
}

TEST_F(HandheldCheckoutDialogs, CheckinOfUneditableOrVanishedEntriesKeepsTheLog) {
    // The edited workspace is no workspace the check-in can edit.
    Add(u"trip1", u"", u"kept.shp", 45000.5);
    Add(u"trip2", u"", u"gone.shp", 45001.5);
    const _com_ptr_t<IHostEditor> editor = EditorOf(u"");
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    handheld::CheckinDialog dlg(log, editor);
    ASSERT_TRUE(dlg.Create(handheld::kCheckinDialog));
    dlg.ShowWindow(SW_SHOW);
    session->RunUntilIdle();
    ASSERT_EQ(Names(dlg), u"trip1;trip2;");
    const HWND button = dlg.GetDlgItem(handheld::kCheckinButton);
    const struct {
        bool removeSecond;  // trip2's entry removed behind the dialog
        std::vector<std::u16string> boxes;
        LONG entries;
    } cases[] = {
        {false,
         {u"Check In Data For Fennic|kept.shp cannot be checked in: its source feature class cannot be edited in this "
          u"edit session.",
          u"Check In Data For Fennic|gone.shp cannot be checked in: its source feature class cannot be edited in this "
          u"edit session.",
          u"Check In Data For Fennic|There were no updates to check in"},
         2},
        {true,
         {u"Check In Data For Fennic|kept.shp cannot be checked in: its source feature class cannot be edited in this "
          u"edit session.",
          u"Check In Data For Fennic|Operation failed on at least one layer"},
         1},
    };
    for (const auto& c : cases) {
        session->Click(dlg.GetDlgItem(handheld::kSelectAllButton));
        EXPECT_TRUE(IsWindowEnabled(button));
        if (c.removeSecond) {
            Bstr version(u"");
            ASSERT_EQ(_com_ptr_t<IVzTransLog>(log)->RemoveEntry(dlg.Rows()[1]->outputName, version), S_OK);
        }
        const int started = commandtest::CountsOf(editor).started;
        session->Respond(u"Check In Data For Fennic", u"Yes");
        for (std::size_t i = 0; i < c.boxes.size(); ++i) session->Respond(u"Check In Data For Fennic", u"OK");
        session->Click(button);
        session->RunUntilIdle();
        std::vector<std::u16string> expected = {
            u"Check In Data For Fennic|Are you sure you want to check in the selected item(s)?"};
        expected.insert(expected.end(), c.boxes.begin(), c.boxes.end());
        EXPECT_EQ(Boxes(), expected);
        const commandtest::OperationCounts counts = commandtest::CountsOf(editor);
        EXPECT_EQ(counts.started - started, c.removeSecond ? 1 : 2);  // a vanished entry opens no operation
        EXPECT_EQ(counts.aborted, counts.started);
        EXPECT_EQ(Entries(), c.entries);
        EXPECT_EQ(static_cast<LONG>(dlg.Rows().size()), c.entries);  // refilled
    }
    dlg.DestroyWindow();
}

// Both dialogs with rows, some ticked, rendered for review.
TEST_F(HandheldCheckoutDialogs, RenderedForReview) {
    // Fixed folders without files: the image does not depend on the machine.
    const struct {
        const char16_t* name;
        const char16_t* output;
    } rows[] = {{u"north roads", u"rd_north.shp"}, {u"east roads", u"rd_east.shp"}, {u"west roads", u"rd_west.shp"}};
    for (const auto& r : rows)
        ASSERT_EQ(dialogtest::AddCheckout(log, r.name, kDb, u"", r.output, u"C:\\handheld\\trip"), S_OK);
    const _com_ptr_t<IHostEditor> editor = EditorOf(u"");
    AFX_MANAGE_STATE(handheld::LindrelModuleState());
    handheld::CheckinDialog checkin(log, editor);
    handheld::UndoCheckoutDialog undo(log, editor);
    const struct {
        handheld::CheckoutListDialog* dialog;
        UINT templateId;
        const char* file;
    } cases[] = {{&checkin, handheld::kCheckinDialog, "checkin_dialog.png"},
                 {&undo, handheld::kUndoCheckoutDialog, "undo_dialog.png"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.dialog->Create(c.templateId));
        c.dialog->ShowWindow(SW_SHOW);
        session->RunUntilIdle();
        ClickCheckBox(c.dialog->GetDlgItem(handheld::kCheckoutList), 1, false);
        testsupport::ExpectLooksAsReviewed(c.dialog->m_hWnd, std::string(QUILLON_TEST_DATA_DIR "/handheld/png/") + c.file);
        c.dialog->DestroyWindow();
    }
}

}  // namespace
