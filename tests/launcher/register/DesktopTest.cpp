// The desktop entry and the MIME type of layer files: their texts, the
// quoting of the program's path in Exec, written and removed under a
// scratch data folder, and read back by the desktop's own tools.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "launcher/register/Desktop.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty text, so an exact comparison with
// it fails without a crash.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The shell's `command -v` exits with 0 when it finds the tool. Checks that need a desktop tool
// are left out on machines that lack it.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The path is escaped twice. Inside the quotes a backslash goes before a double quote, backtick,
// dollar sign or backslash, and then the entry file's own string rule doubles each backslash. So
// a"b becomes a\"b and is written a\\"b, while a single backslash ends up as four. A percent sign
// is doubled, because a single one starts a field code such as %F.
TEST(DesktopEntry, ExecQuotesTheProgramPath) {
    struct Case {
        std::string program, exec;
    } cases[] = {
        {"/opt/vosk/bin/startwell", "Exec=\"/opt/vosk/bin/startwell\" %F"},
        {"/opt/my apps/startwell", "Exec=\"/opt/my apps/startwell\" %F"},
        {"/opt/a\"b/startwell", "Exec=\"/opt/a\\\\\"b/startwell\" %F"},
        {"/opt/$(id)`x`/startwell", "Exec=\"/opt/\\\\$(id)\\\\`x\\\\`/startwell\" %F"},
        {"/opt/a\\b/startwell", "Exec=\"/opt/a\\\\\\\\b/startwell\" %F"},
        {"/opt/100%/startwell", "Exec=\"/opt/100%%/startwell\" %F"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> text = launcher::DesktopEntryText(c.program, "Teldra Layer");
        ASSERT_TRUE(text) << c.program;
        // The newlines on both sides make the whole line count: extra text before or after the
        // expected Exec would not be found.
        EXPECT_NE(text->find("\n" + c.exec + "\n"), std::string::npos) << *text;
    }
    std::string why;
    // A line break in the path would end the Exec line and let the rest of the path stand as a key
    // of its own, so no text is made at all.
    EXPECT_FALSE(launcher::DesktopEntryText("/opt/a\nExec=evil/startwell", "Teldra Layer", &why));
    EXPECT_EQ(why, "/opt/a\nExec=evil/startwell: a control character in the program's path");
}

TEST(DesktopEntry, WrittenReadBackAndRemoved) {
    testsupport::TempDir dir("desktop");
    const std::string data = dir.File("data");
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    const std::string keep = old ? old : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);  // the folder the databases are searched in
    std::string why;
    // The test makes no folders under `data`, so registering has to create both the applications
    // and the mime/packages branch.
    ASSERT_TRUE(launcher::RegisterDesktop(data, "/opt/vosk/bin/startwell", "Teldra Layer", true, &why)) << why;
    const fs::path entry = fs::path(data) / "applications/startwell.desktop";
    const fs::path package = fs::path(data) / "mime/packages/startwell-layer.xml";
    EXPECT_EQ(Read(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Startwell\n"
              "Comment=Opens Teldra Layer files in the map or the globe application\n"
              "Exec=\"/opt/vosk/bin/startwell\" %F\n"
              "MimeType=application/x-teldra-layer;\n"
              "NoDisplay=true\n"
              "Terminal=false\n");
    EXPECT_EQ(Read(package),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-teldra-layer\">\n"
              "    <comment>Teldra Layer</comment>\n"
              "    <glob pattern=\"*.lyr\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    if (Have("desktop-file-validate")) {
        // The validator is a second opinion on the format, independent of the expected text above.
        EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
    }
    if (Have("update-mime-database")) {
        // The MIME database of the folder now knows the glob.
        EXPECT_NE(Read(fs::path(data) / "mime/globs2").find("application/x-teldra-layer:*.lyr"), std::string::npos);
    }
    // No half-written file may stay beside the entry under the temporary name.
    EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));

    // The same call with false removes both files.
    ASSERT_TRUE(launcher::RegisterDesktop(data, "/opt/vosk/bin/startwell", "Teldra Layer", false, &why)) << why;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(package));
    if (Have("update-mime-database")) {
        // Deleting the package alone would leave its glob in the generated database, so the
        // database has to be rebuilt on removal too.
        EXPECT_EQ(Read(fs::path(data) / "mime/globs2").find("x-teldra-layer"), std::string::npos);
    }
    // Removing what is not there is no error.
    EXPECT_TRUE(launcher::RegisterDesktop(data, "/opt/vosk/bin/startwell", "Teldra Layer", false, &why)) << why;
    // A variable that was unset is unset again, not left behind as an empty one.
    old ? ::setenv("XDG_DATA_HOME", keep.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}

TEST(DesktopEntry, AFolderThatCannotBeWrittenIsReported) {
    testsupport::TempDir dir("desktop");
    // A plain file in the folder's place blocks the creation of subfolders for every user, root
    // included, which permission bits would not do.
    std::ofstream(dir.File("data")) << "a file, not a folder";
    std::string why;
    EXPECT_FALSE(launcher::RegisterDesktop(dir.File("data"), "/opt/startwell", "Teldra Layer", true, &why));
    // The message has to name the path, and the file in the way has to keep its content.
    EXPECT_NE(why.find(dir.File("data")), std::string::npos) << why;
    EXPECT_EQ(Read(dir.File("data")), "a file, not a folder");
}

// An absolute XDG_DATA_HOME wins. A relative one is ignored as if unset, and HOME with
// /.local/share takes its place; with neither variable there is no folder.
TEST(DesktopEntry, DataFolderFromTheEnvironment) {
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string keepData = oldData ? oldData : "", keepHome = oldHome ? oldHome : "";
    struct Case {
        const char *data, *home, *expected;
    } cases[] = {
        {"/x/data", "/home/u", "/x/data"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"relative", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        c.data ? ::setenv("XDG_DATA_HOME", c.data, 1) : ::unsetenv("XDG_DATA_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        const std::optional<std::string> got = launcher::UserDataFolder();
        // Both sides use "(none)" for no folder, so the absent case goes through the same
        // comparison as the paths.
        EXPECT_EQ(got.value_or("(none)"), c.expected ? c.expected : "(none)");
    }
    oldData ? ::setenv("XDG_DATA_HOME", keepData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    oldHome ? ::setenv("HOME", keepHome.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
