// Scripted sessions against the value controls of a generated dialog: each
// tests/data/forms/values script runs on a fresh ValueDialog ("{name}"
// stands for the window of the named control, "{OK}" and "{Cancel}" for
// the frame's buttons; "# popups" allows message boxes; "# result NAME N"
// makes procedure NAME return N; "# jump-reply N" answers a jump; "# swatch
// picks" makes the colour swatch its box's colour picture; "# help
// FILE" names the help file and a fake help viewer, whose arguments are
// written at the end; "# viewer starts" waits for it). At each "# state" line and at the end
// the events and the responder's questions since the last state, the focus, the status, the changed
// records and the swatch colour are written; at the end also the
// UpdatedXml. The output is compared with <name>.golden;
// QUILLON_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/ui/test/session.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/ValueDialog.h"
#include "tests/support/FakeProgram.h"

namespace forms {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::uint64_t OrdinalOf(const ui::test::Session& session, HWND h) {
    for (std::uint64_t n = 1; n < 5000; ++n)
        if (session.WindowByOrdinal(n) == h) return n;
    return 0;
}

std::string RunValueScenario(const std::string& script) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    ui::test::Session& session = scope.session();
    std::string result;
    {
        formstest::ValueDialog d;
        std::unique_ptr<testsupport::TempDir> helpDir;
        std::unique_ptr<testsupport::FakeProgram> viewer;
        d.settings.gbAllowUI = script.find("# popups\n") != std::string::npos;
        if (script.find("# swatch picks\n") != std::string::npos)
            d["swatch"].SetTag(MakeCompanionTag(d["col"].hWnd(), u"COLOR", u""));
        std::istringstream lines(script);
        std::string line;
        std::vector<std::string> chunks(1);
        while (std::getline(lines, line)) {
            static const std::regex kResult("# result (\\S+) (-?\\d+)");
            std::smatch m;
            if (std::regex_match(line, m, kResult)) {
                const std::string name = m[1];
                d.results[std::u16string(name.begin(), name.end())] = std::stoi(m[2]);
            }
            static const std::regex kReply("# jump-reply (-?\\d+)");
            if (std::regex_match(line, m, kReply)) d.jumpReply = static_cast<std::int16_t>(std::stoi(m[1]));
            if (line.rfind("# help ", 0) == 0) {
                helpDir = std::make_unique<testsupport::TempDir>("help");
                viewer = std::make_unique<testsupport::FakeProgram>(*helpDir, "viewer");
                d.settings.sz_hdr_hlpName = win32::Utf16FromUtf8(line.substr(7));
                d.settings.colSP->Set(u"HELPVIEWER", viewer->Program());
            }
            if (line == "# state")
                chunks.emplace_back();
            else
                chunks.back() += line + "\n";
        }
        // The content window inside the frame, above its button row, as
        // the engine places it.
        for (std::int16_t i = 0; i < 2; ++i) {
            d.frame.CmdBtn(i).SetLeft(1300.0f * i + 100);
            d.frame.CmdBtn(i).SetTop(6500);
        }
        d.frame.setWidth(7000);
        d.frame.setHeight(8000);
        HWND content = d.content.Window().Window();
        LONG style = GetWindowLongW(content, GWL_STYLE);
        style = (style | WS_CHILD | WS_TABSTOP) & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
        SetWindowLongW(content, GWL_STYLE, style);
        SetWindowLongW(content, GWL_EXSTYLE, GetWindowLongW(content, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        SetParent(content, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(d.frame.hWnd())));
        SetWindowPos(content, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(content, SW_SHOWNA);
        d.frame.show(0);
        session.RunUntilIdle();
        std::map<std::string, std::string> ordinals;
        for (const auto& [name, c] : d.controls) ordinals[name] = "#" + std::to_string(OrdinalOf(session, c->Window()));
        ordinals["OK"] = "#" + std::to_string(OrdinalOf(session, d.frame.CmdBtn(0).Window()));
        ordinals["Cancel"] = "#" + std::to_string(OrdinalOf(session, d.frame.CmdBtn(1).Window()));
        d.log.clear();
        std::size_t asked = session.ModalCalls().size();
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            std::string chunk = chunks[i];
            for (const auto& [name, ordinal] : ordinals) {
                const std::string key = "{" + name + "}";
                for (std::size_t at = chunk.find(key); at != std::string::npos; at = chunk.find(key))
                    chunk.replace(at, key.size(), ordinal);
            }
            std::vector<std::string> errors;
            EXPECT_TRUE(session.RunScript(chunk, errors));
            for (const std::string& e : errors) ADD_FAILURE() << e;
            session.RunUntilIdle();
            result += i + 1 < chunks.size() ? "state:\n" : "end:\n";
            for (const std::string& e : std::exchange(d.log, {})) result += "  " + e + "\n";
            // The questions the responder answered: kind, caption, start
            // value (the box's default button, the colour) and text.
            for (; asked < session.ModalCalls().size(); ++asked) {
                const ui::ModalCall& call = session.ModalCalls()[asked];
                result += std::string("  asked ") + ui::ModalKindName(call.kind) + " \"" +
                          formstest::Utf8(call.caption) + "\" start " + std::to_string(call.defaultAnswer);
                if (!call.text.empty()) result += " \"" + formstest::Utf8(call.text) + "\"";
                result += "\n";
            }
            for (const std::u16string& m : std::exchange(d.settings.gszMessagesNotShown, {}))
                result += "  message \"" + formstest::Utf8(m) + "\"\n";
            if (d.content.Window().Loaded()) result += d.State();
        }
        result += "UpdatedXml: " + formstest::Utf8(d.settings.gszXMLOut) + "\n";
        if (viewer) {
            bool ran = false;
            // "# viewer starts": waited for; otherwise a moment to show up.
            const bool expected = script.find("# viewer starts\n") != std::string::npos;
            const std::vector<std::string> args =
                viewer->Arguments(&ran, expected ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(300));
            result += ran ? "viewer:" : "viewer not started\n";
            for (const std::string& a : args) result += " [" + a + "]";
            if (ran) result += "\n";
        }
        result += session.Output();
    }
    return result;
}

TEST(FormsValueScenarios, GoldenSessions) {
    const fs::path folder = fs::path(QUILLON_TEST_DATA_DIR) / "forms" / "values";
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".uis") scripts.push_back(e.path());
    std::sort(scripts.begin(), scripts.end());
    ASSERT_FALSE(scripts.empty());
    const bool update = std::getenv("QUILLON_UPDATE_GOLDEN") != nullptr;
    for (const fs::path& p : scripts) {
        const std::string actual = RunValueScenario(ReadAll(p));
        fs::path golden = p;
        golden.replace_extension(".golden");
        if (update) std::ofstream(golden, std::ios::binary) << actual;
        EXPECT_EQ(actual, ReadAll(golden)) << p.filename();
    }
}

}  // namespace
}  // namespace forms
