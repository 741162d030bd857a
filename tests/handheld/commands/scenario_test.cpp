// The check-in and undo check-out dialogs opened by their commands and
// driven by .uis scripts: tree dumps against goldens, and the dialogs
// rendered for review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "handheld/commands/VzCommands.h"
#include "handheld/dialogs/DialogRuns.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/module/LindrelModule.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/classes.h"
#include "platform/gdi/image_files.h"
#include "platform/host/HostApplication.h"
#include "platform/host/HostCommand.h"
#include "platform/ui/pump.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "tests/handheld/commands/ApplicationStandIn.h"
#include "tests/handheld/commands/EditorStandIn.h"
#include "tests/handheld/dialogs/CheckoutLogSupport.h"
#include "tests/support/DatasetNameStandIn.h"
#include "tests/support/TempDir.h"

namespace {

using handheld::transfer::Bstr;

const std::u16string kDb = u"C:\\data\\roads.gdb";

std::string ReadFile(const std::string& path) {
    // Binary mode keeps line endings as stored, so goldens are compared byte for byte. A file that
    // cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A timer callback has no argument for user data, so the command travels through this global. It
// holds no reference and is set only while Run keeps the command alive.
IHostCommand* g_command = nullptr;
void CALLBACK ClickCommand(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer is stopped before the click, because Execute enters the dialog's modal loop. A
    // timer still running would fire again inside it and click the command a second time.
    KillTimer(nullptr, id);
    g_command->Execute();
}

class HandheldScenarios : public ::testing::Test {
protected:
    void SetUp() override {
        log = dialogtest::NewLog(dir.Win("VzTrans.log"));
        ASSERT_TRUE(log);
        saved = handheld::Hooks();
        handheld::Hooks().transLog = [this](IUnknown*) { return log; };
        // Fixed folders that hold no files: the dump and image do not
        // depend on the machine.
        const struct {
            const char16_t* name;
            const char16_t* output;
        } rows[] = {{u"north roads", u"rd_north.shp"}, {u"east roads", u"rd_east.shp"}, {u"west roads", u"rd_west.shp"}};
        for (const auto& r : rows)
            ASSERT_EQ(dialogtest::AddCheckout(log, r.name, kDb, u"", r.output, u"C:\\handheld\\trip"), S_OK);
    }
    void TearDown() override { handheld::Hooks() = saved; }

    // Runs the script with the command clicked by a timer (the dialog's
    // modal loop takes the script's input); the output against its golden.
    void Run(const CLSID& clsid, const std::string& name) {
        ui::test::Session s;
        // The version is empty, not null, so an edit session exists, and it matches the empty
        // version of the three logged rows. Check-in needs both.
        _com_ptr_t<IUnknown> editor(commandtest::NewEditorStandIn(kDb, u""), false);
        _com_ptr_t<IUnknown> fennic(new commandtest::DocumentStandIn, false);
        _com_ptr_t<IApplication> app(new commandtest::ApplicationStandIn(editor, fennic), false);
        _com_ptr_t<IClassFactory> factory;
        ASSERT_EQ(handheld::LindrelGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        _com_ptr_t<IHostCommand> command;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IHostCommand, reinterpret_cast<void**>(&command)), S_OK);
        ASSERT_EQ(command->Attach(app), S_OK);
        g_command = command;
        // Execute would block here until the dialog closed, so the click is left to a timer that
        // fires once the script is pumping messages.
        SetTimer(nullptr, 0, 5, &ClickCommand);
        const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/handheld/" + name;
        std::vector<std::string> errors;
        EXPECT_TRUE(s.RunScript(ReadFile(base + ".uis"), errors)) << (errors.empty() ? "" : errors.front());
        s.RunUntilIdle();
        const std::string out = s.Output();
        s.Finish();
        // Read after Finish, so problems noted while the session winds down are reported too.
        for (const auto& f : s.Failures()) ADD_FAILURE() << f;
        g_command = nullptr;
        // With this variable set, the golden is rewritten and the comparison skipped, so a changed
        // dump does not fail the test.
        if (std::getenv("UI_UPDATE_GOLDENS")) {
            std::ofstream(base + ".golden", std::ios::binary) << out;
            return;
        }
        EXPECT_EQ(out, ReadFile(base + ".golden")) << name;
    }

    testsupport::TempDir dir{"hhscenario"};
    _com_ptr_t<IUnknown> log;
    handheld::CommandHooks saved;
};

TEST_F(HandheldScenarios, CheckinDialog) { Run(handheld::CLSID_VzCheckinCommand, "checkin_dialog"); }
TEST_F(HandheldScenarios, UndoCheckoutDialog) {
    Run(handheld::CLSID_VzUndoCheckoutCommand, "undo_dialog");
    // The ticked first row (sorted by check-out name) is gone from the log.
    LONG count = 0;
    _com_ptr_t<IVzTransLogEntries> entries(log);
    ASSERT_EQ(entries->GetEntryCount(&count), S_OK);
    std::u16string names;
    for (LONG i = 0; i < count; ++i) {
        // Declared inside the loop so that each entry fills empty strings and pointers, and the
        // previous entry's are released first.
        Bstr name, version, map, oid, change;
        _com_ptr_t<IUnknown> source, output;
        VARIANT date;
        VariantInit(&date);
        ASSERT_EQ(entries->GetEntry(i, &name.b, &source, &version.b, &output, &map.b, &oid.b, &change.b, &date), S_OK);
        names += name.Text() + u";";
    }
    // By name the dialog's order is east, north, west, so the ticked first row is east roads,
    // although it was logged second. The other two keep their log order.
    EXPECT_EQ(names, u"north roads;west roads;");
}

}  // namespace
