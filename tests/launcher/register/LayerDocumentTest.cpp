/*
 * Checks the registry rows that tie layer files to the launcher, first through direct calls and
 * then through a copy of the built program run as a child process. Each registry test starts with
 * a scratch registry and compares a dump of the whole classes root, so a stray or leftover row
 * fails it as surely as a missing one. The program's path differs between the two ways, so the
 * dump shows it as a placeholder and one expected text serves both.
 */
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "launcher/register/LayerDocument.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"
#include "tests/support/Command.h"
#include "tests/support/RegistryDump.h"

namespace {

namespace fs = std::filesystem;

// The rows, the program's path shown as %MODULE%.
const char* const kGolden =
    "[HKCR\\.lyr]\n"
    "@ = \"Layer.Document\"\n"
    "[HKCR\\Layer.Document]\n"
    "@ = \"Teldra Layer\"\n"
    "\"BrowserFlags\" = dword:00000008\n"
    "\"EditFlags\" = dword:00000000\n"
    "[HKCR\\Layer.Document\\DefaultIcon]\n"
    "@ = \"\"%MODULE%\",1\"\n"
    "[HKCR\\Layer.Document\\shell]\n"
    "[HKCR\\Layer.Document\\shell\\open]\n"
    "[HKCR\\Layer.Document\\shell\\open\\command]\n"
    "@ = \"\"%MODULE%\" /dde open(\"%1\")\"\n"
    "[HKCR\\Layer.Document\\shell\\open\\ddeexec]\n"
    "@ = \"open(\"%1\")\"\n"
    "[HKCR\\Layer.Document\\shell\\open\\ddeexec\\Application]\n"
    "@ = \"Startwell\"\n"
    "[HKCR\\Layer.Document\\shell\\open\\ddeexec\\Topic]\n"
    "@ = \"system\"\n";

// The program's path as its module file name gives it.
std::string ModuleName(const std::string& hostPath) {
    std::string out;
    win32::Utf8FromUtf16(win32::FromHostPath(hostPath), out);
    return out;
}

// `moduleName` must be the path of the program that did the registering; with another path the
// placeholder is not put in and the comparison with the expected rows fails.
std::string Dump(const std::string& moduleName) {
    return testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR", {{moduleName, "%MODULE%"}});
}

std::string OwnPath() {
    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    std::string out;
    // The returned length leaves out the terminating null, so the view ends with the last
    // character of the path.
    win32::Utf8FromUtf16(std::u16string_view(path, n), out);
    return out;
}

// Writes a row as another program would. An empty `name` is the key's default value, shown as @ in
// the dump. A failed assertion leaves this helper but not the test that called it.
void SetText(const char16_t* path, const char16_t* name, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: "txtfile" has 7 units, so 2 * 7 + 2
    // = 16.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(2 * text.size() + 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(LayerDocumentRegistration, WritesTheRowsAndRemovesThemAll) {
    testsupport::ScratchRegistry scratch;
    ASSERT_EQ(launcher::RegisterLayerDocument(true), S_OK);
    EXPECT_EQ(Dump(OwnPath()), kGolden);
    // Registering again changes nothing.
    ASSERT_EQ(launcher::RegisterLayerDocument(true), S_OK);
    EXPECT_EQ(Dump(OwnPath()), kGolden);
    ASSERT_EQ(launcher::RegisterLayerDocument(false), S_OK);
    EXPECT_EQ(Dump(OwnPath()), "");
}

TEST(LayerDocumentRegistration, UnregistrationKeepsWhatOthersWrote) {
    testsupport::ScratchRegistry scratch;
    SetText(u".txt", u"", u"txtfile");
    ASSERT_EQ(launcher::RegisterLayerDocument(true), S_OK);
    // This lies below a key the registration made, while the next call adds a value to one: the
    // two ways others can build on these keys.
    SetText(u"Layer.Document\\shell\\print\\command", u"", u"lp %1");
    SetText(u".lyr", u"Content Type", u"application/x-layer");
    ASSERT_EQ(launcher::RegisterLayerDocument(false), S_OK);
    // The launcher's own values and its DefaultIcon and open branches go. Layer.Document and shell
    // stay as bare keys because the print command hangs below them, and .lyr stays for its Content
    // Type but loses its default value.
    EXPECT_EQ(Dump(OwnPath()),
              "[HKCR\\.lyr]\n"
              "\"Content Type\" = \"application/x-layer\"\n"
              "[HKCR\\.txt]\n"
              "@ = \"txtfile\"\n"
              "[HKCR\\Layer.Document]\n"
              "[HKCR\\Layer.Document\\shell]\n"
              "[HKCR\\Layer.Document\\shell\\print]\n"
              "[HKCR\\Layer.Document\\shell\\print\\command]\n"
              "@ = \"lp %1\"\n");
}

// The path is quoted in the icon and in the command, so a space in it does not split them.
TEST(LayerDocumentRegistration, TextsFollowTheFormats) {
    const launcher::LayerDocumentTexts t = launcher::MakeLayerDocumentTexts(u"/opt/q/bin/startwell", u"Teldra Layer");
    EXPECT_EQ(t.description, u"Teldra Layer");
    EXPECT_EQ(t.icon, u"\"/opt/q/bin/startwell\",1");
    EXPECT_EQ(t.command, u"\"/opt/q/bin/startwell\" /dde open(\"%1\")");
    EXPECT_EQ(t.openCommand, u"open(\"%1\")");
}

// The program itself, run from a folder whose name holds the script's own
// quoting and replacement characters: the rows stay the same rows.
TEST(StartwellProgram, RegServerAndUnregServer) {
    testsupport::ScratchRegistry scratch;
    testsupport::TempDir dir("startwell-run");
    const fs::path folder = fs::path(dir.Path()) / "it's {odd} %DESCRIPTION% 100%";
    fs::create_directories(folder);
    const std::string program = (folder / "startwell").string();
    fs::copy_file(STARTWELL_PATH, program);
    fs::permissions(program, fs::perms::owner_all);
    // The copy's relative library path does not reach the build's libraries:
    // the folders the original's are found in.
    std::string libraries;
    {
        std::istringstream ldd(testsupport::CommandOutput("ldd '" STARTWELL_PATH "'"));
        // A line such as "libz.so.1 => /lib/libz.so.1 (0x7f)" gives /lib: the path starts 3
        // characters after the arrow's first and ends before " (". Lines without an absolute path
        // after the arrow are skipped.
        for (std::string line; std::getline(ldd, line);) {
            const std::size_t arrow = line.find("=> /");
            if (arrow == std::string::npos) continue;
            const std::string lib = line.substr(arrow + 3, line.find(" (", arrow) - arrow - 3);
            libraries += (libraries.empty() ? "" : ":") + fs::path(lib).parent_path().string();
        }
    }
    const auto run = [&](const std::string& args) {
        // Each single quote in the path becomes '\'', which closes the quoted text, adds a literal
        // quote and opens it again. `args` stays unquoted so that the shell splits two options
        // into two arguments.
        return testsupport::RunTool("LD_LIBRARY_PATH='" + libraries + "' '" + testsupport::detail::Replaced(program, {{"'", "'\\''"}}) + "' " + args, dir);
    };

    testsupport::ToolRun r = run("--RegServer");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The rows must carry the copy's path, odd characters included, and not that of the test
    // program.
    EXPECT_EQ(Dump(ModuleName(program)), kGolden);

        r = run("--UnregServer");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Dump(ModuleName(program)), "");

    // In the order given.
    r = run("--UnregServer --RegServer");
    // With the removal first the rows remain; in the opposite order, below, nothing does. A
    // program that sorted its options would fail one of the two.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Dump(ModuleName(program)), kGolden);
    r = run("--RegServer --UnregServer");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Dump(ModuleName(program)), "");

    // No arguments and an unknown option are both errors of use: exit code 2, apart from the 1 of
    // a request that failed.
    for (const char* args : {"", "--bogus"}) {
        r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Usage: startwell"), std::string::npos) << args;
    }
    // A file operand is a request: one that names no layer file fails alone.
    r = run("missing.lyr");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.lyr"), std::string::npos) << r.err;
    r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--UnregServer"), std::string::npos);

    // A store that cannot be rewritten: reported, exit 1, nothing written.
    fs::create_directory(win32::testing::RegistryDirectory() + "/registry.tmp");
    r = run("--RegServer");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("startwell: cannot register the layer document type: "), std::string::npos) << r.err;
    // An empty dump shows that the failed run left no part of the rows behind.
    EXPECT_EQ(Dump(ModuleName(program)), "");
}

}  // namespace
