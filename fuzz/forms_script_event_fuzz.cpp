// The code of a form definition's Script element (the bytes as Latin-1
// text) behind a content window holding a text box, a combo box, a check
// box and a script command button: the start-up procedure, then a click on
// each control and each control's event procedures. Every outcome is a
// result or status 413 with "Script error: ", within lowered limits.
#include <cstdlib>
#include <string>

#include "forms/engine/Dom.h"
#include "forms/engine/ScriptEvents.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/ContentWindow.h"
#include "fuzz/FuzzTarget.h"
#include "platform/forms/control.h"
#include "platform/ui/test/session.h"

namespace {

using namespace forms;

// A result of 0 or kScriptRan passes as it is. kScriptFailed passes only together with the script
// error status and a message that begins with the prefix; rfind with position 0 matches at the
// start alone.
void MustBeAnOutcome(const clssGlobals_& settings, std::int32_t result) {
    if (result != 0 && result != kScriptRan && result != kScriptFailed) std::abort();
    if (result == kScriptFailed &&
        (settings.gnStatusCode != kStatusScriptError || settings.gszStatusString.rfind(u"Script error: ", 0) != 0))
        std::abort();
}

// The host and the window keep raw pointers to settings, which is declared first and so destroyed
// last. The handlers capture this, so an instance must stay where it was built.
struct FuzzScriptDialog {
    clssGlobals_ settings;
    xmlWin content;
    ScriptHost host;

    explicit FuzzScriptDialog(const std::u16string& code) {
        settings.gclsID = std::make_shared<clsID>();
        settings.colSP = std::make_shared<TextCollection>();
        settings.xml = dom::NewDocument();
        // The document holds only n, so none of the four control paths below names an element that
        // exists in it.
        dom::LoadText(settings.xml, u"<r><n>a</n></r>");
        content.setSettings(&settings);
        const struct {
            const char16_t* array;
            const char16_t* id;
            std::int32_t code;
        } controls[] = {{u"ctrl_txt", u"note", kIdTextBox},
                        {u"ctrl_cb", u"kind", kIdComboBox},
                        {u"ctrl_chk", u"flag", kIdCheckBox},
                        {u"ctrl_btn", u"go", kIdCommand}};
        float top = 100;
        for (const auto& c : controls) {
            ValueTag t;
            t.name = c.id;
            t.path = std::u16string(u"/#document/r/") + c.id;
            Control& control = content.AddControl(c.array, 1, MakeValueTag(t));
            // The controls are stacked 450 apart, at 550, 1000, 1450 and 1900, so that a click on
            // one does not land on another.
            control.SetTop(top += 450);
            if (c.code == kIdComboBox)
                for (const char16_t* item : {u"Bridge", u"Road"}) control.AddItem(item);
            auto info = std::make_shared<clsIDInfo>();
            info->hCtrlWnd = control.hWnd();
            info->ctrlType_ = c.code;
            // The id entry refers to its control weakly and does not keep it alive, which is why
            // the target tests Ctrl() before it clicks.
            info->ctrl_ = control.weak_from_this();
            settings.gclsID->AddID(c.id, info);
        }
        host.site.settings = &settings;
        host.site.content = &content;
        // A script's ListIndex replays the list's click, scripts and all.
        host.site.updateWithEvent = [this](const clsIDInfo& info) { content.UpdateWithEvent(info); };
        // These bounds make every input end soon, even a script that loops forever or keeps
        // doubling a string. The string limit is 1,048,576 bytes and the work limit 67,108,864.
        host.limits.statements = 20000;
        host.limits.depth = 64;
        host.limits.stringBytes = 1u << 20;
        host.limits.workBytes = 64u << 20;
        host.definition = dom::NewDocument();
        // The definition is parsed with an empty Script element and the code is set as its text
        // afterwards. Pasted into the markup, a "<" or "&" in the input would break the parse and
        // the script would never be reached.
        dom::LoadText(host.definition, u"<XFDef><Script language=\"VBScript\"/></XFDef>");
        std::vector<_com_ptr_t<IXMLDOMNode>> scripts;
        if (!dom::Select(host.definition, u"//Script", scripts) || scripts.size() != 1) std::abort();
        scripts[0]->put_text(dom::Bstr(code));
        content.Window().Show();
        // Hooked only after Show, so nothing the window raises while being shown reaches the host
        // this way before Ptq_Initialize has been called. Results arriving through this hook are
        // not checked; those of Event are.
        content.events.doScriptEvent = [this](std::u16string& proc, std::u16string& value, std::u16string& argv,
                                              std::int32_t& result, std::int32_t& ret) {
            host.doScriptEvent(proc, value, argv, result, ret);
        };
    }
    ~FuzzScriptDialog() {
        // A click or a script may have unloaded the window already, so it is unloaded only if
        // still loaded.
        if (content.Window().Loaded()) content.extrnUnload();
    }

    // Calls the host directly, without the window. The argument depends on the length of the name:
    // note_OnChange has 13 characters and gets the text with quotes, parentheses and a colon,
    // which would end a string and a call if pasted into source unescaped; note_OnClick has 12 and
    // gets none. With these ids, OnChange and OnGotFocus get the text.
    void Event(const std::u16string& procedure) {
        std::u16string value, argv = procedure.size() % 2 ? u"x\"):y(\"" : u"";
        std::int32_t result = 0, ret = 0;
        // Without this reset, the error status left by an earlier event could pass for the status
        // of this one.
        settings.gnStatusCode = 0;
        host.doScriptEvent(procedure, value, argv, result, ret);
        MustBeAnOutcome(settings, result);
    }
};

}  // namespace

QUILLON_FUZZ_TARGET(forms_script_event) {
    std::u16string code;
    code.reserve(size);
    // Each byte becomes one UTF-16 unit of the same value, so 0xE9 turns into U+00E9 and no input
    // is rejected as badly encoded.
    for (std::size_t i = 0; i < size; ++i) code.push_back(data[i]);
    ui::test::SetFailureReporter([](const std::string&) {});
    {
        ui::test::Session session;
        {
            // The dialog has a block of its own inside the session's, so that work queued by its
            // unloading still gets run by the last RunUntilIdle.
            FuzzScriptDialog dialog(code);
            dialog.Event(u"Ptq_Initialize");
            for (const char16_t* id : {u"note", u"kind", u"flag", u"go"}) {
                std::shared_ptr<clsIDInfo> info;
                // The click takes the path of a real user through the window's events; the loop
                // after it then calls all four procedures by name, whether or not the script
                // defines them.
                if (dialog.settings.gclsID->getInfo(id, info) && info->Ctrl()) session.Click(info->Ctrl()->Window());
                for (const char16_t* event : {u"_OnClick", u"_OnChange", u"_OnGotFocus", u"_OnLostFocus"})
                    dialog.Event(id + std::u16string(event));
            }
            session.RunUntilIdle();
        }
        session.RunUntilIdle();
    }
    ui::test::SetFailureReporter(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_script_event) {
    w.PutText("forms_script_event",
              "Function Ptq_Initialize()\n ptq.GetControl(\"@kind\").ListIndex = 1\n ptq.Disabled(\"@note\") = True\n"
              "End Function\nFunction flag_OnClick()\n flag_OnClick = 1\nEnd Function\n");
    w.PutText("forms_script_event",
              "Function note_OnChange(a)\n note_OnChange = ptq.getValueOf(\"@kind\", True) & a\nEnd Function\n"
              "Function go_OnClick()\n ptq.GetControl(\"@note\").Value = \"3.5\"\n go_OnClick = \"12ab\"\nEnd Function\n");
    // The Do loop has no exit, so the lowered limits have to end it.
    w.PutText("forms_script_event",
              "Function kind_OnClick()\n Do\n kind_OnClick = ptq.GetControl(\"@kind\").FindString(\"r\")\n Loop\n"
              "End Function\nSub flag_OnGotFocus()\n ptq.MessageBox ptq.getValueOf(\"@\"), \"\"\nEnd Sub\n");
}
