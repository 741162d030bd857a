// Control arrays growing and shrinking while the form runs, and the form's
// Controls walked whole and by type name.
#include <algorithm>
#include <sstream>

#include "tests/platform/forms/forms_fixture.h"

namespace formstest {
namespace {

using forms::ControlKind;

// Runs a form's control arrays through loads and unloads and checks the members, order, tab
// indexes and windows that result. The fixture adds txtItem member 0 to the nine controls
// FormControlTest provides, so counts here start from ten. Load makes further members from member
// 0, and Unload takes them away again. Step gathers snapshots in out for one golden comparison,
// while the other tests check the state directly and read refused calls from Err. The last test
// uses the plain fixture, without txtItem.
class ControlArrayTest : public FormControlTest {
protected:
    void SetUp() override {
        FormControlTest::SetUp();
        forms::ControlDesc desc{ControlKind::TextBox, u"txtItem", true, 120, 2520, 1200, 315, u"Item"};
        // The copy test reads this and the tag set below back from loaded members, so a member
        // that came up enabled or untagged would fail there.
        desc.enabled = false;
        item0 = &form->Add(desc);
        item0->SetTag(u"row");
    }
    // The step's Controls and the dump lines of the array's windows.
    void Step(const std::string& what) {
        std::ostringstream s;
        s << "== " << what << "\nControls:";
        for (const std::string& n : Names(form->Controls())) s << ' ' << n;
        s << "\nTextBox:";
        for (const std::string& n : Names(form->Controls(u"TextBox"))) s << ' ' << n;
        s << '\n';
        std::istringstream dump(session->Dump());
        // Keeps the dump lines whose quoted text begins with Item, so a member's text has to keep
        // that prefix, as "Item 7" does, for its window to show up here.
        for (std::string line; std::getline(dump, line);)
            if (line.find("\"Item") != std::string::npos) s << line << '\n';
        out += s.str();
    }
    forms::Control* item0 = nullptr;
    std::string out;
};

TEST_F(ControlArrayTest, LoadUnloadStepsWithHolesAndReload) {
    Step("member 0");
    for (int i = 1; i <= 3; ++i) form->Load(u"txtItem", i);
    Step("loaded 1..3");
    form->Unload(u"txtItem", 2);
    Step("unloaded 2");
    form->Load(u"txtItem", 7);
    form->Item(u"txtItem", 7).SetVisible(true);
    form->Item(u"txtItem", 7).SetText(u"Item 7");
    Step("loaded 7, shown");
    form->Unload(u"txtItem", 1);
    form->Unload(u"txtItem", 3);
    Step("unloaded 1 and 3");
    form->Load(u"txtItem", 2);
    Step("reloaded 2");
    ExpectGolden(out, "array_steps.golden");
    // Indexes come in ascending order, not load order: 2 was loaded again after 7 yet stands
    // before it.
    EXPECT_EQ(form->Indexes(u"txtItem"), (std::vector<std::int32_t>{0, 2, 7}));
}

TEST_F(ControlArrayTest, FiftyMembersCopyMemberZeroButVisibleAndTabIndexLast) {
    // Member 0 leaves its designed place first, so the values expected below can only come from
    // its current state, not from the descriptor's 120, 2520, 1200 and 315.
    item0->Move(150, 2550, 1215, 330);
    for (int i = 1; i <= 50; ++i) {
        forms::Control& m = form->Load(u"txtItem", i);
        SCOPED_TRACE(i);
        EXPECT_EQ(m.Index(), i);
        EXPECT_FALSE(m.Visible());
        EXPECT_FALSE(m.Enabled());
        EXPECT_EQ(m.Text(), u"Item");
        EXPECT_EQ(m.Tag(), u"row");
        EXPECT_EQ(m.Left(), 150.0f);
        EXPECT_EQ(m.Top(), 2550.0f);
        EXPECT_EQ(m.Width(), 1215.0f);
        EXPECT_EQ(m.Height(), 330.0f);
        // Tab indexes count from 0, so the newest control has the count less one: the first loaded
        // member makes eleven controls and gets 10.
        EXPECT_EQ(m.TabIndex(), static_cast<std::int32_t>(form->Controls().size()) - 1);
        EXPECT_EQ(form->Controls().back(), &m);
        EXPECT_EQ(GetWindow(m.Window(), GW_HWNDNEXT), nullptr);  // last among the windows
    }
    // txtName, member 0 and the 50 loaded members make 52; dropping the 25 even indexes leaves 27.
    EXPECT_EQ(form->Controls(u"TextBox").size(), 52u);
    for (int i = 50; i >= 1; i -= 2) form->Unload(u"txtItem", i);  // every other one
    EXPECT_EQ(form->Controls(u"TextBox").size(), 27u);
    for (int i = 49; i >= 1; i -= 2) form->Unload(u"txtItem", i);
    EXPECT_EQ(form->Indexes(u"txtItem"), std::vector<std::int32_t>{0});
    EXPECT_EQ(form->Controls().size(), 10u);
}

TEST_F(ControlArrayTest, RefusedLoadsAndUnloadsSetErrAndChangeNothing) {
    form->Load(u"txtItem", 1);
    // Load gives 5 for an index outside 0 to 32767 and 360 for one already present, member 0
    // included. Unload of a missing index gives 340 even at 40000, beyond what Load accepts. A
    // name that exists but is no array gives 343, an unknown name 340.
    const struct {
        const char* what;
        std::function<void()> op;
        std::int32_t number;
    } rows[] = {
        {"Load of a loaded member", [&] { form->Load(u"txtItem", 1); }, 360},
        {"Load of member 0", [&] { form->Load(u"txtItem", 0); }, 360},
        {"Unload of member 0", [&] { form->Unload(u"txtItem", 0); }, 362},
        {"Unload of an unloaded member", [&] { form->Unload(u"txtItem", 2); }, 340},
        {"Unload of an index never loaded", [&] { form->Unload(u"txtItem", 40000); }, 340},
        {"Load of a negative index", [&] { form->Load(u"txtItem", -1); }, 5},
        {"Load past 32767", [&] { form->Load(u"txtItem", 32768); }, 5},
        {"Load of a single control", [&] { form->Load(u"txtName", 1); }, 343},
        {"Unload of a single control", [&] { form->Unload(u"txtName", 0); }, 343},
        {"Load of an unknown name", [&] { form->Load(u"txtNone", 1); }, 340},
        {"Item of an unloaded member", [&] { form->Item(u"txtItem", 2); }, 340},
        {"Item of an array without index", [&] { form->Item(u"txtItem"); }, 340},
    };
    for (const auto& r : rows) {
        // Err keeps its number until cleared, so a row that raised nothing could otherwise match
        // the number left by the row before.
        forms::Err().Clear();
        EXPECT_FALSE(forms::ResumeNext(r.op)) << r.what;
        EXPECT_EQ(forms::Err().Number(), r.number) << r.what;
    }
    EXPECT_EQ(form->Indexes(u"txtItem"), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(form->Controls().size(), 11u);
    EXPECT_EQ(&form->Item(u"TXTITEM", 1), form->Controls().back());  // names ignore case
}

TEST_F(ControlArrayTest, FailedWindowLeavesNoMemberBehind) {
    const std::size_t objects = forms::CountObjects().controls;
    // Makes the next window creation fail, which Load turns into error 7. The object count taken
    // before shows that the control itself is freed too, not just left out of the array.
    ui::testing::FailNthCreateWindow(1);
    EXPECT_FALSE(forms::ResumeNext([&] { form->Load(u"txtItem", 1); }));
    EXPECT_EQ(forms::Err().Number(), 7);
    EXPECT_EQ(form->Indexes(u"txtItem"), std::vector<std::int32_t>{0});
    EXPECT_EQ(forms::CountObjects().controls, objects);
    EXPECT_EQ(form->Controls().size(), 10u);
    EXPECT_EQ(form->Load(u"txtItem", 1).TabIndex(), 10);  // the index is free, the tab order whole
}

TEST_F(ControlArrayTest, UnloadedMemberLeavesControlsAtOnce) {
    forms::Control& m = form->Load(u"txtItem", 1);
    HWND h = m.Window();
    form->Unload(u"txtItem", 1);
    const auto all = form->Controls();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const forms::Control* c) { return c->Name() == u"txtItem" && c->Index() == 1; }), 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(FormControlTest, ControlsByTypeNameMatchTheKinds) {
    form->Add(forms::ControlDesc{ControlKind::ListBox, u"lstA", false, 0, 2520, 900, 600, u""});
    form->Add(forms::ControlDesc{ControlKind::PictureBox, u"picA", false, 900, 2520, 900, 600, u""});
    form->Add(forms::ControlDesc{ControlKind::Frame, u"fraA", false, 1800, 2520, 900, 600, u"Frame"});
    const std::vector<forms::Control*> all = form->Controls();
    EXPECT_EQ(Names(all), (Lines{"lblName", "txtName", "cboSize", "chkBold", "optColor(0)", "cmdOK", "cmdCancel",
                                 "optColor(1)", "optColor(2)", "lstA", "picA", "fraA"}));
    const struct {
        const char16_t* typeName;
        std::size_t count;
    } rows[] = {{u"TextBox", 1},      {u"ComboBox", 1}, {u"CheckBox", 1}, {u"ListBox", 1},
                {u"CommandButton", 2}, {u"PictureBox", 1}, {u"Frame", 1}, {u"OptionButton", 3},
                {u"Label", 1},        {u"textbox", 1},  {u"COMMANDBUTTON", 2}, {u"Form", 0}, {u"", 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(Narrow(r.typeName));
        const std::vector<forms::Control*> typed = form->Controls(r.typeName);
        EXPECT_EQ(typed.size(), r.count);
        forms::ControlKind kind;
        if (!forms::KindOfTypeName(r.typeName, kind)) continue;
        std::vector<forms::Control*> byKind;  // TypeOf over the whole walk
        for (forms::Control* c : all)
            if (c->Kind() == kind) byKind.push_back(c);
        // Compares pointers in order, so the typed list must hold the same controls in the same
        // sequence as the whole walk.
        EXPECT_EQ(typed, byKind);
    }
}

}  // namespace
}  // namespace formstest
