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
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

// The shown Static lines of a window tree dump, without their creation
// ordinals; a caption's CR LF written as \r\n.
std::string Labels(std::string dump) {
    for (std::size_t at = dump.find("\r\n"); at != std::string::npos; at = dump.find("\r\n", at))
        dump.replace(at, 2, "\\r\\n");
    std::string out;
    for (std::size_t from = 0, to; (to = dump.find('\n', from)) != std::string::npos; from = to + 1) {
        const std::string line = dump.substr(from, to - from);
        const std::size_t at = line.find(" Static id=");
        if (at != std::string::npos && line.find("WS_VISIBLE") != std::string::npos) out += line.substr(at + 1) + "\n";
    }
    return out;
}

TEST(FormsLayoutTexts, LinesBreakAtBackslashNAndADoubledBackslashStays) {
    formstest::WindowScope scope;
    testsupport::TempDir dir("texts");
    dir.Write("in.xml", "<order><who>Ann</who><qty>2</qty></order>");
    clssGlobals_ settings;
    settings.colSP = std::make_shared<TextCollection>();
    settings.colNodes_ = std::make_shared<InstanceCollection>();
    settings.xml = dom::NewDocument();
    ASSERT_TRUE(dom::LoadFile(settings.xml, dir.Win("in.xml")));
    auto entry = std::make_shared<xmlInstance>();
    std::vector<_com_ptr_t<IXMLDOMNode>> elements;
    ASSERT_TRUE(dom::Select(settings.xml, u"/*/*", elements));
    for (const auto& element : elements) {
        auto node = std::make_shared<NodeInfo>();
        node->szName = dom::NameOf(element.GetInterfacePtr());
        node->xmlNode_ = dom::FirstChildOf(element.GetInterfacePtr());
        node->szValue = dom::ValueOf(node->xmlNode_);
        node->szParents = u"/#document/order/" + node->szName;
        entry->cNodes_.push_back(node);
    }
    entry->nChild = static_cast<std::int32_t>(elements.size());
    settings.colNodes_->push_back(entry);
    FormDialog d(settings, {});
    auto def = dom::NewDocument();
    ASSERT_TRUE(dom::LoadText(def, u"<order><__TEXT__>First line\\nSecond line</__TEXT__><who/>"
                                   u"<__TEXT__>C:\\\\new stays</__TEXT__><qty/></order>"));
    d.Show(def.GetInterfacePtr(), false);
    EXPECT_EQ(settings.gnStatusCode, 0);
    scope.session().RunUntilIdle();
    const std::string labels = Labels(scope.session().Dump());
    const std::string golden = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/layout-texts.labels";
    if (std::getenv("UI_UPDATE_GOLDENS")) std::ofstream(golden, std::ios::binary) << labels;
    std::ifstream in(golden, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(labels, expected);
    // The two-line text, then who's label under it; the kept backslashes.
    Form& w = d.Content().Window();
    Control& two = w.Item(u"ctrl_lbl", 1);
    EXPECT_EQ(two.Caption(), u"First line\r\nSecond line");
    EXPECT_EQ(w.Item(u"ctrl_lbl", 3).Caption(), u"C:\\\\new stays");
    EXPECT_GE(w.Item(u"ctrl_txt", 1).Top(), two.Top() + two.Height());
}

}  // namespace
}  // namespace forms
