// The event order, one row per rule: each row runs its code on the fixture
// form, then tests/data/ui/forms/<row>.uis when there is one, and compares
// the session's output (the event log, notes and dumps) with <row>.golden.
#include <filesystem>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/input.h"
#include "tests/platform/forms/forms_fixture.h"

namespace formstest {
namespace {

struct Row {
    const char* name;
    std::function<void(FormControlTest&)> code;
};

class EventOrderTest : public FormControlTest, public ::testing::WithParamInterface<Row> {
public:
    void Note(const std::string& s) { session->Note(s); }
    using FormControlTest::cbo;
    using FormControlTest::chk;
    using FormControlTest::form;
    using FormControlTest::onEvent;
    using FormControlTest::Opt;
    using FormControlTest::session;
    using FormControlTest::txt;
};

EventOrderTest& As(FormControlTest& t) { return static_cast<EventOrderTest&>(t); }

void NoteValue(FormControlTest& t, const std::string& what, std::int32_t v) { As(t).Note(what + " = " + std::to_string(v)); }

const Row kRows[] = {
    {"tab", nullptr},
    {"mouse_click", nullptr},
    {"mnemonic", nullptr},
    {"enter_default", nullptr},
    {"focus_by_code",
     [](FormControlTest& t) {
         auto& f = As(t);
         f.cbo->SetFocus();
         f.chk->SetFocus();
         f.txt->SetFocus();
     }},
    {"set_text",
     [](FormControlTest& t) {
         auto& f = As(t);
         f.txt->SetText(u"Ash");
         f.Note("-- WM_SETTEXT");
         SendMessageW(f.txt->Window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Oak"));
         f.Note("-- combo Text");
         f.cbo->SetText(u"Huge");
         f.Note("text = " + Narrow(f.txt->Text()) + ", " + Narrow(f.cbo->Text()));
     }},
    {"set_list_index",
     [](FormControlTest& t) {
         auto& f = As(t);
         f.cbo->SetListIndex(1);
         f.Note("-- the same index again");
         f.cbo->SetListIndex(1);
         f.Note("-- CB_SETCURSEL");
         SendMessageW(f.cbo->Window(), CB_SETCURSEL, 2, 0);
         NoteValue(t, "ListIndex", f.cbo->ListIndex());
     }},
    {"set_value",
     [](FormControlTest& t) {
         auto& f = As(t);
         f.chk->SetValue(1);
         f.Note("-- BM_SETCHECK");
         SendMessageW(f.chk->Window(), BM_SETCHECK, BST_UNCHECKED, 0);
         NoteValue(t, "chkBold", f.chk->Value());
         f.Note("-- option 1 set");
         f.Opt(1).SetValue(-1);
         for (int i = 0; i < 3; ++i) NoteValue(t, "optColor(" + std::to_string(i) + ")", f.Opt(i).Value());
         f.Note("-- option 1 again");
         f.Opt(1).SetValue(-1);
     }},
    {"option_arrows", nullptr},
    {"key_down", nullptr},
    {"query_unload",
     [](FormControlTest& t) {
         auto& f = As(t);
         int asked = 0;
         f.onEvent = [&](forms::EventArgs& a) {
             if (a.event == forms::Event::QueryUnload && ++asked == 1) a.cancel = true;
         };
         f.Note(std::string("unloaded: ") + (f.form->Unload() ? "yes" : "no"));
         f.Note(std::string("unloaded: ") + (f.form->Unload() ? "yes" : "no"));
         f.onEvent = nullptr;
     }},
    {"close_box",
     [](FormControlTest& t) {
         auto& f = As(t);
         SendMessageW(f.form->Window(), WM_CLOSE, 0, 0);
         f.Note(std::string("loaded: ") + (f.form->Loaded() ? "yes" : "no"));
     }},
    {"doevents_nested",
     [](FormControlTest& t) {
         auto& f = As(t);
         f.onEvent = [&f](forms::EventArgs& a) {
             if (a.event != forms::Event::Click || a.control->Name() != u"cmdOK") return;
             f.Note("begin");
             ui::InputKeyStroke(VK_TAB, 0);
             forms::DoEvents();
             f.Note("end");
         };
     }},
    {"modal",
     [](FormControlTest& t) {
         auto& f = As(t);
         f.onEvent = [&f](forms::EventArgs& a) {
             if (a.event != forms::Event::Click || a.control->Name() != u"cmdOK") return;
             forms::Form dlg(u"frmRows", u"Rows", 3000, 2400);
             dlg.SetEventSink([&](forms::EventArgs& e) {
                 f.Note("dlg " + forms::Describe(e));
                 if (e.event != forms::Event::Click) return;
                 if (e.control->Name() == u"cmdAdd") {
                     const std::int32_t n = static_cast<std::int32_t>(dlg.Indexes(u"txtRow").size());
                     forms::Control& row = dlg.Load(u"txtRow", n);
                     row.SetTop(120.0f + 360.0f * static_cast<float>(n));
                     row.SetVisible(true);
                 } else if (e.control->Name() == u"cmdClose") {
                     dlg.Unload();
                 }
             });
             dlg.Add(forms::ControlDesc{forms::ControlKind::TextBox, u"txtRow", true, 120, 120, 1500, 315, u"row"});
             dlg.Add(forms::ControlDesc{forms::ControlKind::CommandButton, u"cmdAdd", false, 1800, 120, 1000, 375, u"&Add"});
             dlg.Add(forms::ControlDesc{forms::ControlKind::CommandButton, u"cmdClose", false, 1800, 600, 1000, 375, u"Close"});
             const bool ended = dlg.ShowModal(f.form.get());
             f.Note(std::string("modal ended: ") + (ended ? "yes" : "no") + ", owner enabled: " +
                    (IsWindowEnabled(f.form->Window()) ? "yes" : "no"));
         };
     }},
};

TEST_P(EventOrderTest, MatchesGolden) {
    const Row& row = GetParam();
    if (row.code) row.code(*this);
    const std::string uis = DataPath(std::string(row.name) + ".uis");
    if (std::filesystem::exists(uis)) {
        std::vector<std::string> errors;
        EXPECT_TRUE(session->RunScript(ReadFile(uis), errors)) << (errors.empty() ? "" : errors.front());
    }
    session->RunUntilIdle();
    onEvent = nullptr;
    ExpectGolden(session->Output(), std::string(row.name) + ".golden");
}

INSTANTIATE_TEST_SUITE_P(FormsRuntime, EventOrderTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace formstest
