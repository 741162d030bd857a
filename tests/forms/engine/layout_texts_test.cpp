// Layout texts of a generated dialog: a backslash and "n" break a text's
// lines, a doubled backslash keeps them as text; the label is as high as
// its lines and the next element goes below it. Checked against the
// window tree's labels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Tags.h"
#include "platform/ui/window.h"
#include "tests/forms/DialogInput.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

// The shown lines of a window tree dump of one class, without their creation
// ordinals; a caption's CR LF written as \r\n.
std::string Lines(std::string dump, const std::string& cls) {
    for (std::size_t at = dump.find("\r\n"); at != std::string::npos; at = dump.find("\r\n", at))
        dump.replace(at, 2, "\\r\\n");
    std::string out;
    for (std::size_t from = 0, to; (to = dump.find('\n', from)) != std::string::npos; from = to + 1) {
        const std::string line = dump.substr(from, to - from);
        const std::size_t at = line.find(" " + cls + " id=");
        if (at != std::string::npos && line.find("WS_VISIBLE") != std::string::npos) out += line.substr(at + 1) + "\n";
    }
    return out;
}

std::string Labels(const std::string& dump) { return Lines(dump, "Static"); }

// The input "<order><who>Ann</who><qty>2</qty></order>" with its records.
struct Input {
    testsupport::TempDir dir{"texts"};
    formstest::DialogInput input{Write(dir), u"order"};
    clssGlobals_& settings = input.settings;
    static std::u16string Write(const testsupport::TempDir& d) {
        d.Write("in.xml", "<order><who>Ann</who><qty>2</qty></order>");
        return d.Win("in.xml");
    }
};

// The dump's labels against a golden of tests/data/forms/dialog.
void ExpectGolden(const std::string& got, const std::string& name) {
    const std::string golden = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/" + name;
    if (std::getenv("UI_UPDATE_GOLDENS")) std::ofstream(golden, std::ios::binary) << got;
    std::ifstream in(golden, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, expected) << name;
}

TEST(FormsLayoutTexts, LinesBreakAtBackslashNAndADoubledBackslashStays) {
    formstest::WindowScope scope;
    Input input;
    clssGlobals_& settings = input.settings;
    FormDialog d(settings, {});
    auto def = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(def, u"<order><__TEXT__>First line\\nSecond line</__TEXT__><who/>"
                                   u"<__TEXT__>C:\\\\new stays</__TEXT__><qty/></order>"));
    d.Show(def.GetInterfacePtr(), false);
    EXPECT_EQ(settings.gnStatusCode, 0);
    scope.session().RunUntilIdle();
    ExpectGolden(Labels(scope.session().Dump()), "layout-texts.labels");
    // The two-line text, then who's label under it; the kept backslashes.
    Form& w = d.Content().Window();
    Control& two = w.Item(u"ctrl_lbl", 1);
    EXPECT_EQ(two.Caption(), u"First line\r\nSecond line");
    EXPECT_EQ(w.Item(u"ctrl_lbl", 3).Caption(), u"C:\\\\new stays");
    EXPECT_GE(w.Item(u"ctrl_txt", 1).Top(), two.Top() + two.Height());
}

// Command buttons of the definition: 80 x 23 pixels without keywords,
// the parent's _WIDTH_ and _HEIGHT_ otherwise; disabled when the parent
// says _READONLY_; registered under the parent's _ID_ with the command tag.
TEST(FormsLayoutTexts, CommandButtonsTakeTheirParentsKeywords) {
    formstest::WindowScope scope;
    Input input;
    FormDialog d(input.settings, {});
    auto def = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(def, u"<order><who/><__COMMAND__>Run</__COMMAND__>"
                                   u"<box box_ID_='go' box_READONLY_=' yes ' box_WIDTH_='120' box_HEIGHT_='30'>"
                                   u"<__COMMAND__>Go</__COMMAND__></box><qty/></order>"));
    d.Show(def.GetInterfacePtr(), false);
    EXPECT_EQ(input.settings.gnStatusCode, 0);
    scope.session().RunUntilIdle();
    const std::string dump = scope.session().Dump();
    std::string buttons;
    for (const std::string& line : {Lines(dump, "Button")})
        buttons += line;
    std::string shown;
    // The content window's buttons: the frame's OK and Cancel are "&"-captioned.
    for (std::size_t from = 0, to; (to = buttons.find('\n', from)) != std::string::npos; from = to + 1) {
        const std::string line = buttons.substr(from, to - from);
        if (line.find("\"Run\"") != std::string::npos || line.find("\"Go\"") != std::string::npos) shown += line + "\n";
    }
    ExpectGolden(shown + Labels(dump), "layout-commands.tree");
    Form& w = d.Content().Window();
    Control& run = w.Item(u"ctrl_btn", 1);
    Control& go = w.Item(u"ctrl_btn", 2);
    EXPECT_EQ(run.Caption(), u"Run");
    EXPECT_TRUE(run.Enabled());
    EXPECT_FALSE(go.Enabled());
    RECT r{};
    GetWindowRect(run.Window(), &r);
    EXPECT_EQ(r.right - r.left, 80);
    EXPECT_EQ(r.bottom - r.top, 23);
    GetWindowRect(go.Window(), &r);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_EQ(GetTagField(go.Tag(), kTagType), u"13");
    EXPECT_EQ(GetTagField(go.Tag(), 3), u"go");
    std::shared_ptr<clsIDInfo> info;
    ASSERT_TRUE(input.settings.gclsID && input.settings.gclsID->getInfo(u"go", info) && info);
    EXPECT_EQ(info->hCtrlWnd, go.hWnd());
    EXPECT_EQ(info->ctrlType_, kIdCommand);
    // Each goes below the element before it.
    EXPECT_GE(go.Top(), run.Top() + run.Height());
    EXPECT_GE(w.Item(u"ctrl_txt", 2).Top(), go.Top() + go.Height());
}

}  // namespace
}  // namespace forms
