// A new input document (the bytes after the first as Latin-1 text) poured
// into an engine: with bit 0 of the first byte clear into its shown dialog
// (a text box, two combo boxes and a check box bound to elements of the
// input, OK and Cancel in the frame), else into an engine without dialog,
// whose input may carry its definitions (bit 1 wraps the text as the
// input's embedded form definition). No script of the input runs, and the
// dialog still closes on OK and on Cancel.
#include <cstdlib>
#include <memory>
#include <string>

#include "forms/engine/CommandButtons.h"
#include "forms/engine/LiveInput.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "fuzz/FuzzTarget.h"
#include "platform/ui/test/session.h"

namespace {

using namespace forms;

void Require(bool ok) {
    if (!ok) std::abort();
}

struct LiveFixture {
    XFDef x;
    xmlWin* content = nullptr;
    clsxmlMain* frame = nullptr;
    bool closed = false;

    LiveFixture() {
        clssGlobals_& g = x.Globals();
        auto f = std::make_unique<clsxmlMain>();
        f->setOCX(false);
        f->Init();
        f->setSettings(&g);
        auto c = std::make_unique<xmlWin>();
        c->setSettings(&g);
        content = c.get();
        frame = f.get();
        f->events.DoCmdBtn = [this](std::int16_t& i) { content->cmd_btn_Click(i); };
        c->events.DialogClosed = [this] { closed = true; };
        x.AttachDialog(std::move(f), std::move(c));
        for (const auto& [caption, command] : {std::pair{u"&OK", u"OK"}, {u"&Cancel", u"CANCEL"}})
            Require(AddCommandButton(*frame, g, false, u"", caption, command));
        const struct {
            const char16_t *array, *name;
        } controls[] = {{u"ctrl_txt", u"note"}, {u"ctrl_cb", u"kind"}, {u"ctrl_cb_ns", u"road"}, {u"ctrl_chk", u"flag"}};
        for (const auto& c : controls) {
            ValueTag t;
            t.name = c.name;
            t.path = std::u16string(u"/#document/r/") + c.name;
            Control& control = content->AddControl(c.array, 1, MakeValueTag(t));
            if (control.Kind() == ControlKind::ComboBox)
                for (const char16_t* item : {u"Bridge", u"Road"}) control.AddItem(item);
        }
    }
    ~LiveFixture() {
        if (content->Window().Loaded()) content->extrnUnload();
    }
    void Press(const char16_t* keyword) {
        std::shared_ptr<clsCmdInfo> cmd;
        Require(x.Globals().gclsCmdBtn->GetCmdAtKey(keyword, cmd) && cmd);
        std::int16_t index = cmd->nIndex;
        frame->events.DoCmdBtn(index);
    }
};

void NoScriptRuns(XFDef& x) {
    for (const char16_t* head : {u"VBScript:Ptq_Initialize", u"VBScript:Ptq_Load", u"JScript:Ptq_Initialize"}) {
        std::int32_t result = 0, ret = 0;
        x.doScript(head, u"", result, ret);
        Require(result != 100);
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_live_input) {
    fuzz::Input in{data, size};
    const std::uint32_t mode = in.U8();
    std::u16string text;
    text.reserve(in.size);
    for (std::size_t i = 0; i < in.size; ++i) text.push_back(in.data[i]);
    if (mode & 2)
        text = u"<r><X_DEF><XFDEF_XPATH>//defs/xfd</XFDEF_XPATH><XADEF_XPATH>//defs/xad</XADEF_XPATH></X_DEF>"
               u"<defs><xfd>" + text + u"</xfd><xad>" + text + u"</xad></defs></r>";
    ui::test::SetFailureReporter([](const std::string&) {});
    {
        ui::test::Session session;
        if (mode & 1) {
            XFDef x;
            x.SetInputXml(text);
            NoScriptRuns(x);
        } else {
            for (const char16_t* keyword : {u"OK", u"CANCEL"}) {
                LiveFixture f;
                f.x.SetInputXml(text);
                f.x.SetInputXml(text);
                NoScriptRuns(f.x);
                f.x.Globals().g_bIsDirty = false;
                f.Press(keyword);
                Require(f.closed);
            }
        }
        session.RunUntilIdle();
    }
    ui::test::SetFailureReporter(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_live_input) {
    const char* inputs[] = {
        "\x00<r><note>n</note><kind>Tunnel</kind><road>road</road><flag> yes </flag></r>",
        "\x00<r><kind>Bridge</kind><flag>2</flag></r>",
        "\x01<r><X_DEF><XFDEF_XPATH>//d</XFDEF_XPATH></X_DEF><d><F><xfd_header/>"
        "<Script language=\"VBScript\">Function Ptq_Initialize()\nPtq_Initialize = 1\nEnd Function</Script></F></d></r>",
        "\x03<F><xfd_header/><Script language=\"VBScript\">Function Ptq_Load()\nEnd Function</Script></F>",
        "\x00<r><note>",
    };
    for (const char* s : inputs) {
        std::vector<std::uint8_t> bytes(s, s + 1 + std::char_traits<char>::length(s + 1));
        w.Put("forms_live_input", bytes);
    }
}
