/*
 * Drives whole dialogs through the engine while the host replaces InputXml under an open window.
 * The first test logs the control texts, status and changed flag after each step, presses OK and
 * compares the log, the updated XML and the saved file. The second looks behind the controls at
 * the value records and checks that their nodes belong to the document now held in the globals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/engine/XFDef.h"
#include "forms/model/CmdBar.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

constexpr char16_t kForm[] =
    u"<order><xfd_header CAPTION='Order'><cmdBar><BUTTON command='OK' caption='&amp;OK'/>"
    u"<BUTTON command='CANCEL' caption='&amp;Cancel'/></cmdBar></xfd_header><who/><qty/></order>";

// A host that sets InputXml twice on its open dialog, then the user changes
// a value and presses OK: each input shows at once, nothing is marked
// changed by it, and the values written are the last input's with the
// user's change.
TEST(FormsLiveInputScenario, AHostSetsTheInputTwiceOnAnOpenDialog) {
    // Declared first so that it is destroyed last, after the dialog object whose messages its
    // session runs.
    formstest::WindowScope scope;
    testsupport::TempDir dir;
    XFDef x;
    // Modeless, so show() returns and the test can go on to set inputs while the dialog is open.
    x.SetModeless(true);
    x.SetXFDef(kForm);
    x.SetInputXml(u"<order><who>Ann</who><qty>2</qty></order>");
    x.SetOutputXml(dir.Win("out.xml"));
    std::vector<std::string> log;
    x.dialogEvents.EndDialog = [&](std::int16_t r) { log.push_back("EndDialog " + std::to_string(r)); };
    x.dialogEvents.Apply = [&] { log.push_back("Apply"); };
    x.show();
    ASSERT_NE(x.ContentWindow(), nullptr);
    Form& w = x.ContentWindow()->Window();
    // Notes one state as a line such as "typed: who=Cy qty=5 status 0 dirty"; the last word is
    // there only while g_bIsDirty is set, so a missing flag shows in the comparison as well.
    auto step = [&](const std::string& what) {
        log.push_back(what + ": who=" + U8(w.Item(u"ctrl_txt", 1).Text()) + " qty=" + U8(w.Item(u"ctrl_txt", 2).Text()) +
                      " status " + std::to_string(x.StatusId()) + (x.Globals().g_bIsDirty ? " dirty" : ""));
    };
    step("shown");
    x.SetInputXml(u"<order><who>Bo</who><qty>3</qty></order>");
    step("first input");
    x.SetInputXml(u"<order><who>Cy</who><qty>4</qty></order>");
    step("second input");
    // Changing the control's text takes the user's part: unlike the two inputs before it, this
    // must set the changed flag. The queued messages are run before the state is read.
    w.Item(u"ctrl_txt", 2).SetText(u"5");
    scope.session().RunUntilIdle();
    step("typed");
    // The button is found through its command: the record under the key OK gives nIndex, which
    // picks the window to click.
    std::shared_ptr<clsCmdInfo> ok;
    ASSERT_TRUE(x.Globals().gclsCmdBtn->GetCmdAtKey(u"OK", ok));
    ClickWindow(x.FrameWrapper()->CmdBtn(ok->nIndex).hWnd());
    scope.session().RunUntilIdle();
    // Both event handlers write into the same log, so the comparison also requires that EndDialog
    // comes once, after the typing, and that Apply is not raised.
    const std::vector<std::string> want = {
        "shown: who=Ann qty=2 status 0",
        "first input: who=Bo qty=3 status 0",
        "second input: who=Cy qty=4 status 0",
        "typed: who=Cy qty=5 status 0 dirty",
        "EndDialog -1",
    };
    EXPECT_EQ(log, want);
    const std::string updated = U8(x.UpdatedXml());
    EXPECT_NE(updated.find("<who>Cy</who>"), std::string::npos) << updated;
    EXPECT_NE(updated.find("<qty>5</qty>"), std::string::npos) << updated;
    EXPECT_EQ(updated.find("Bo"), std::string::npos);
    // The file is parsed again instead of compared as text, so it has to be well-formed as well as
    // hold the typed quantity.
    _com_ptr_t<IXMLDOMDocument> saved = dom::NewDocument();
    ASSERT_TRUE(dom::LoadFile(saved, dir.Win("out.xml")));
    EXPECT_NE(U8(dom::XmlOf(saved)).find("<qty>5</qty>"), std::string::npos);
}

// Records of a repeated group's entries and of attributes move onto the new
// input too: the k-th entry's record to the k-th entry, an attribute to the
// same attribute of the new input, each a node of the new document.
TEST(FormsLiveInputScenario, GroupEntriesAndAttributesMoveOntoTheNewInput) {
    formstest::WindowScope scope;
    const std::string show = std::string(QUILLON_TEST_DATA_DIR) + "/forms/show/";
    XFDef x;
    x.SetModeless(true);
    x.SetSaveOnOK(false);
    x.SetXADef(win32::FromHostPath(show + "order.XADef"));
    x.SetXFDef(win32::FromHostPath(show + "order.XFDef"));
    x.SetInputXml(u"<order><who code='a'>Ann</who><item><sku>A-1</sku><name>Bolts</name><qty>1</qty></item>"
                  u"<item><sku>A-2</sku><name>Nuts</name><qty>2</qty></item></order>");
    x.show();
    ASSERT_NE(x.ContentWindow(), nullptr) << U8(x.StatusString());
    x.SetInputXml(u"<order><who code='b'>Bo</who><item><sku>E-1</sku><name>Pins</name><qty>3</qty></item>"
                  u"<item><sku>F-2</sku><name>Rods</name><qty>4</qty></item></order>");
    clssGlobals_& g = x.Globals();
    std::vector<std::string> names, codes;
    std::size_t foreign = 0;
    // True when the node's owner is the very document in g.xml, compared by interface pointer; a
    // node left over from the replaced input fails here even if its text is equal.
    const auto own = [&](IXMLDOMNode* n) {
        _com_ptr_t<IXMLDOMDocument> d;
        return n && SUCCEEDED(n->get_ownerDocument(&d)) && d.GetInterfacePtr() == g.xml.GetInterfacePtr();
    };
    // Value records live in two places: the plain entries in colNodes_ and the entries of each
    // repeated group under colGrps_xml. Both are gathered so one loop can check them.
    std::vector<std::shared_ptr<xmlInstance>> entries(g.colNodes_->begin(), g.colNodes_->end());
    for (const auto& group : g.colGrps_xml->getColNodes())
        for (const auto& entry : group->getColxmlInst()) entries.push_back(entry);
    for (const auto& entry : entries) {
        for (const auto& node : entry->cNodes_) {
            // Records bound to no node are passed over; they have no owner document to compare.
            if (!node->xmlNode_) continue;
            if (!own(node->xmlNode_)) ++foreign;
            if (node->szName == u"name") names.push_back(U8(node->szValue));
        }
        for (const auto& a : entry->aNodes_) {
            if (!a->xmlNode_) continue;
            if (!own(a->xmlNode_)) ++foreign;
            codes.push_back(U8(a->szValue));
        }
    }
    EXPECT_EQ(foreign, 0u);
    // The order matters: Pins belongs to the first item and Rods to the second. Bolts or Nuts here
    // would mean a record kept its old value.
    EXPECT_EQ(names, (std::vector<std::string>{"Pins", "Rods"}));
    EXPECT_EQ(codes, std::vector<std::string>{"b"});
    // The dialog is closed without pressing OK, and its remaining messages are run while the
    // session still exists.
    x.DisposeDialog();
    scope.session().RunUntilIdle();
}

}  // namespace
}  // namespace forms
