// Scripted sessions against a generated dialog: each tests/data/forms/frame
// script runs on a fresh dialog (its first lines may set "# prompt" for
// PROMPTONCANCEL, "# popups" for message boxes and "# embedded" for the
// frame of a dialog inside a host window); the host events in
// order, the UpdatedXml and the tree dumps the script asks for are
// compared with <name>.golden. QUILLON_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/test/session.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/FrameDialog.h"

namespace forms {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string RunScenario(const std::string& script) {
    formstest::WindowScope scope;
    formstest::ScopedLocale german(0x0407);  // decimals shown with a comma
    ui::test::Session& session = scope.session();
    std::string result;
    {
        formstest::Dialog d(script.find("# embedded\n") != std::string::npos);
        if (script.find("# prompt\n") != std::string::npos) d.settings.colSP->Set(u"PROMPTONCANCEL", u"true");
        d.settings.gbAllowUI = script.find("# popups\n") != std::string::npos;
        // The frame to the right of the content window; its buttons in a row.
        for (std::int16_t i = 1; i < 4; ++i) d.frame.CmdBtn(i).SetLeft(1300.0f * i);
        d.frame.setLeft(7500);
        d.frame.setWidth(6000);
        d.content.Window().Show();
        d.frame.show(0);
        session.RunUntilIdle();
        std::vector<std::string> errors;
        EXPECT_TRUE(session.RunScript(script, errors));
        for (const std::string& e : errors) ADD_FAILURE() << e;
        session.RunUntilIdle();
        result = "events:\n";
        for (const std::string& line : d.Take()) result += "  " + line + "\n";
        result += "UpdatedXml: " + formstest::Narrow(d.Out()) + "\n";
        result += session.Output();
    }
    return result;
}

TEST(FormsFrameScenarios, GoldenEventLogs) {
    const fs::path folder = fs::path(QUILLON_TEST_DATA_DIR) / "forms" / "frame";
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".uis") scripts.push_back(e.path());
    std::sort(scripts.begin(), scripts.end());
    ASSERT_FALSE(scripts.empty());
    const bool update = std::getenv("QUILLON_UPDATE_GOLDEN") != nullptr;
    for (const fs::path& p : scripts) {
        const std::string actual = RunScenario(ReadAll(p));
        fs::path golden = p;
        golden.replace_extension(".golden");
        if (update) std::ofstream(golden, std::ios::binary) << actual;
        EXPECT_EQ(actual, ReadAll(golden)) << p.filename();
    }
}

}  // namespace
}  // namespace forms
