// quillon-render: dialogs from templates compiled by tools/rc and by the GNU
// resource compiler give the same windows; registered entries' pixels and
// trees; the exit codes and messages.
#include "tools/render/Render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "tools/rc/Compiler.h"

namespace {

// Runs the renderer in-process on compiled dialog templates and on a hand-made window, then checks
// exit codes, messages, window trees and pixel hashes. RunWith is the common path: it makes sure
// the test modules exist, calls render::Run with string streams and returns everything it
// produced. The modules and window classes are process-wide state, set up once and shared by the
// tests. Text results are compared with golden files, which the update variable rewrites. The last
// test starts the built program instead and looks only at its exit status.
const std::string kData = QUILLON_TEST_DATA_DIR;

// Binary mode keeps the bytes unchanged, which the PNG and resource readers need. A file that
// cannot be opened gives an empty string, so a missing golden shows up as a mismatch against any
// non-empty output.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A golden beside the others; UI_UPDATE_GOLDENS=1 writes it instead.
void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = kData + "/ui/render/" + name;
    // Returns before the comparison, so an updating run checks nothing against the old golden.
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::filesystem::create_directories(kData + "/ui/render");
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, ReadFile(path)) << path;
}

// The classes dialogs.rc names, as plain windows of the module (the
// module's own class comes before any built-in one).
const char16_t* const kClasses[] = {u"Button", u"Edit", u"Static", u"ListBox", u"ScrollBar", u"ComboBox",
                                    u"SysListView32", u"SysTreeView32", u"SysTabControl32", u"msctls_trackbar32",
                                    u"msctls_updown32", u"{8856F961-340A-11D0-A96B-00C04FD705A2}", u"MyGridClass"};

// Registers each name with the module as hInstance, so both compiled modules can hold classes of
// the same names. DefWindowProcW does all the work, so the controls have no look or behaviour of
// their own and a dump depends on the template alone.
void RegisterStandIns(HMODULE module) {
    for (const char16_t* name : kClasses) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = module;
        wc.lpszClassName = name;
        // Win32 takes a system colour index plus one as a class brush, since zero would mean no
        // brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        RegisterClassExW(&wc);
    }
}

// Turns the entries into the bytes of a resource file and registers those with a new module, so
// templates from either compiler reach the renderer by the same route. It uses EXPECT because a
// gtest ASSERT cannot be used in a function that returns a value.
HMODULE Register(const char16_t* name, const std::vector<win32::ResourceEntry>& entries) {
    HMODULE m = win32::RegisterModule(name);
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(entries);
    EXPECT_TRUE(win32::RegisterResources(m, table.data(), table.size()));
    return m;
}

// dialogs.rc compiled here, and the GNU compiler's dialogs.res, as two
// modules; a third without the stand-in classes.
void Modules() {
    // The initialiser of a static runs once per process, so however many tests call this, the
    // modules and classes are registered a single time.
    static bool done = [] {
        rc::Script script({}, {});
        script.Load(kData + "/rc/dialogs.rc");
        const auto compiled = rc::Compile(script, kData + "/rc/dialogs.rc", {}).resources;
        const std::string res = ReadFile(kData + "/rc/dialogs.res");
        std::vector<win32::ResourceEntry> gnu;
        std::string why;
        EXPECT_TRUE(win32::ReadResourceFile(reinterpret_cast<const std::uint8_t*>(res.data()), res.size(), gnu, why))
            << why;
        RegisterStandIns(Register(u"render_rc", compiled));
        RegisterStandIns(Register(u"render_windres", gnu));
        rc::Script bare({}, {});
        bare.LoadText(kData + "/rc/bare.rc",
                      "7 DIALOGEX 0, 0, 100, 50\nCAPTION \"Bare\"\nBEGIN\n"
                      "    CONTROL \"\", 1, \"NoSuchGrid\", WS_TABSTOP, 5, 5, 40, 20\nEND\n");
        Register(u"render_bare", rc::Compile(bare, kData + "/rc/bare.rc", {}).resources);
        return true;
    }();
    (void)done;
}

// What one run gave: the exit code, the text of both streams, and the tree and hash from the
// result.
struct Ran {
    int code;
    std::string out, err;
    render::Result result;
};

// Calls Modules first, so a test works when it is run alone or in another order.
Ran RunWith(std::vector<std::string> args) {
    Modules();
    std::ostringstream out, err;
    Ran r;
    r.code = render::Run(args, out, err, &r.result);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Every dialog of the test script: the same windows (class, id, styles,
// pixel rectangle, text) from either compiler's bytes, as the golden dump.
TEST(RenderDialog, SameTreeFromToolsRcAndWindres) {
    for (const char* id : {"100", "102"}) {
        // A tree path of "-" sends the dump to the output stream, which is why out can be compared
        // with result.tree below.
        const Ran rc = RunWith({"dialog", "render_rc", id, "--tree", "-"});
        const Ran gnu = RunWith({"dialog", "render_windres", id, "--tree", "-"});
        ASSERT_EQ(rc.code, 0) << rc.err;
        ASSERT_EQ(gnu.code, 0) << gnu.err;
        EXPECT_EQ(rc.out, gnu.out) << id;
        EXPECT_EQ(rc.result.tree, rc.out);
        EXPECT_EQ(rc.result.hash, gnu.result.hash) << id;
        // One golden serves both compilers, since the two dumps were already found equal.
        ExpectGolden(std::string("dialog-") + id + ".tree", rc.out);
    }
}

// The PNG holds the window's pixels; the tree file holds the dump.
TEST(RenderDialog, WritesPngAndTree) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillon-render-test";
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "all.png").string(), tree = (dir / "all.tree").string();
    const Ran r = RunWith({"dialog", "render_rc", "100", "--png", png, "--tree", tree});
    ASSERT_EQ(r.code, 0) << r.err;
    // The tree went to a file, so nothing may be left on the output stream.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(tree), r.result.tree);
    const std::string bytes = ReadFile(png);
    gdi::Image image;
    std::string why;
    ASSERT_TRUE(gdi::ReadPng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &image, why)) << why;
    HBITMAP back = gdi::CreateBitmapOfImage(image);
    // Decoding the written PNG and hashing it again must give the hash the run reported, so the
    // file lost no pixels or colours.
    EXPECT_EQ(gdi::PixelHash(back), r.result.hash);
    DeleteObject(back);
    // Four horizontal dialog units make one average character width, here 6 pixels: 260 * 6 / 4 =
    // 390. With a 3 pixel frame on each side the image is 396 wide.
    EXPECT_EQ(image.width, 390 + 2 * 3);  // 260 dialog units and the modal frame
    std::filesystem::remove_all(dir);
}

// Serves both the top window and its child. It draws a bar and a word at fixed places so the hash
// has something to cover, and a released left button changes the text of the window that was hit,
// which makes a click visible in the tree.
LRESULT CALLBACK PanelProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r{4, 4, 40, 20};
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 4, 24, u"Panel", 5);
        EndPaint(h, &ps);
        return 0;
    }
    if (m == WM_LBUTTONUP) SetWindowTextW(h, u"clicked");
    return DefWindowProcW(h, m, wp, lp);
}

// A registered test window: its pixels and tree as reviewed, the same on
// every run; input from a script reaches it.
TEST(RenderEntry, RegisteredWindowHashAndTree) {
    // An entry is a function that makes the window and one that cleans up. The cleanup unregisters
    // the class, so the maker can register it afresh in each of the runs below.
    render::RegisterEntry("test-panel", render::Entry{[] {
                                                          WNDCLASSEXW wc{};
                                                          wc.cbSize = sizeof wc;
                                                          wc.lpfnWndProc = PanelProc;
                                                          wc.lpszClassName = u"RenderPanel";
                                                          wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
                                                          RegisterClassExW(&wc);
                                                          HWND top = CreateWindowExW(
                                                              0, u"RenderPanel", u"Panel",
                                                              WS_POPUP | WS_CAPTION | WS_BORDER | WS_VISIBLE, 10, 10,
                                                              120, 80, nullptr, nullptr, nullptr, nullptr);
                                                          // For a child window the menu argument is its id, so
                                                          // 7 is the number that "Click 7" in the script
                                                          // refers to.
                                                          CreateWindowExW(0, u"RenderPanel", u"inner",
                                                                          WS_CHILD | WS_VISIBLE | WS_BORDER, 50, 4, 40,
                                                                          30, top,
                                                                          reinterpret_cast<HMENU>(7), nullptr, nullptr);
                                                          return top;
                                                      },
                                                      [] { UnregisterClassW(u"RenderPanel", nullptr); }});
    const Ran a = RunWith({"test-panel", "--tree", "-"});
    // Run without --tree, yet its output must equal that of the first run: the dump is also what
    // an entry prints by default.
    const Ran b = RunWith({"test-panel"});
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.result.hash, b.result.hash);
    EXPECT_EQ(a.out, b.out);
    char hash[32];
    // Sixteen digits with leading zeros keep the golden's length fixed; a hash of 42 would be
    // written as 000000000000002a. With the newline and the terminator that takes 18 of the 32
    // bytes.
    std::snprintf(hash, sizeof hash, "%016llx\n", static_cast<unsigned long long>(a.result.hash));
    ExpectGolden("test-panel.tree", a.out);
    ExpectGolden("test-panel.hash", hash);

    const std::filesystem::path script = std::filesystem::temp_directory_path() / "quillon-render-click.uis";
    std::ofstream(script) << "Click 7\n";
    const Ran clicked = RunWith({"test-panel", "--input", script.string()});
    ASSERT_EQ(clicked.code, 0) << clicked.err;
    // The new text appears in the dump only if the tree is taken after the script has been played.
    EXPECT_NE(clicked.out.find("\"clicked\""), std::string::npos) << clicked.out;
    std::ofstream(script) << "Click 99\n";
    const Ran missing = RunWith({"test-panel", "--input", script.string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("line 1: Click: no such window"), std::string::npos) << missing.err;
    std::ofstream(script) << "Frobnicate\n";
    const Ran bad = RunWith({"test-panel", "--input", script.string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("line 1"), std::string::npos) << bad.err;
    std::filesystem::remove(script);
}

// Exit 2 for bad arguments naming the option, 1 when the module, the id or
// the dialog fails, with the message.
TEST(RenderArguments, ExitCodesAndMessages) {
    // The message is searched for as a part of the error text, so a row need not give the whole
    // line. The row for render_bare expects the class name in capitals, although the script
    // spelled it NoSuchGrid.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"--bogus", "dialog", "render_rc", "100"}, 2, "unknown option --bogus"},
        {{"dialog", "render_rc", "100", "--png"}, 2, "option --png needs a value"},
        {{"dialog", "render_rc", "100", "--font=huge"}, 2, "option --font takes test or system"},
        {{"dialog", "render_rc"}, 2, "dialog takes <module> <id>"},
        {{"no-such-entry"}, 2, "no command or entry named \"no-such-entry\""},
        {{"form", "survey.frm"}, 1, "form definitions are not supported yet"},
        {{"dialog", "no_such_module", "100"}, 1, "no module named \"no_such_module\" is registered"},
        {{"dialog", "render_rc", "999"}, 1, "dialog 999: no such template"},
        {{"dialog", "render_bare", "7"}, 1, "dialog 7: control 1 names the window class \"NOSUCHGRID\", which is not registered"},
        {{"dialog", "render_rc", "100", "--input", "/nonexistent/x.uis"}, 1, "cannot read the input"},
    };
    for (const Case& c : cases) {
        const Ran r = RunWith(c.args);
        // The arguments are joined only to show in a failure which row it came from.
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(r.code, c.code) << joined << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << joined << r.err;
    }
}

// The program itself answers as the runner does.
TEST(RenderProgram, ExitCodes) {
    // The program runs as its own process, so modules and entries registered by this test do not
    // exist there. std::system returns a wait status, from which WEXITSTATUS takes the exit code.
    const std::string program = QUILLON_RENDER;
    EXPECT_EQ(WEXITSTATUS(std::system((program + " --nonsense 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((program + " form a.frm 2>/dev/null").c_str())), 1);
    EXPECT_EQ(WEXITSTATUS(std::system((program + " dialog ResCadrix.dll 1 2>/dev/null").c_str())), 1);
    EXPECT_EQ(WEXITSTATUS(std::system((program + " --version >/dev/null").c_str())), 0);
    EXPECT_EQ(WEXITSTATUS(std::system((program + " --help >/dev/null").c_str())), 0);
}

}  // namespace
