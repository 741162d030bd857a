// A .uis script against a generated dialog: the top-level frame with the
// standard buttons around a content window holding a date and a text
// field, wired as the engine wires them, with the save question on. Every
// run ends idle (or with the layer's failure dump); no host event may
// follow the frame's EndDialog.
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/engine/CommandButtons.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/UisScripts.h"
#include "platform/ui/test/script.h"
#include "platform/ui/test/session.h"

namespace {

struct FuzzDialog {
    forms::clssGlobals_ settings;
    forms::clsxmlMain frame;
    forms::xmlWin content;
    bool ended = false;

    // Called first by each frame and content event handler set in the constructor, which makes any
    // of them arriving after EndDialog abort.
    void Event() {
        if (ended) std::abort();  // a host event after EndDialog
    }

    FuzzDialog() {
        using namespace forms;
        settings.colSP = std::make_shared<TextCollection>();
        // Turns on the question about saving when the dialog is cancelled, which scripts answer
        // with Respond.
        settings.colSP->Set(u"PROMPTONCANCEL", u"yes");
        settings.gbAllowUI = true;
        settings.gclsCmdBtn = std::make_shared<clsCmdBar>();
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        settings.xml = dom::NewDocument();
        dom::LoadText(settings.xml, u"<r><d>20041231</d><n>a</n></r>");
        auto entry = std::make_shared<xmlInstance>();
        // The node list mirrors the two elements of the document and the two text boxes added
        // below; all three must use the same paths, and nChild the same count.
        for (const char16_t* name : {u"d", u"n"}) {
            auto node = std::make_shared<NodeInfo>();
            node->szName = name;
            node->szParents = u"/#document/r/" + std::u16string(name);
            entry->cNodes_.push_back(node);
        }
        entry->nChild = 2;
        settings.colNodes_->push_back(entry);
        frame.Init();
        frame.setSettings(&settings);
        content.setSettings(&settings);
        frame.events.DoCmdBtn = [this](std::int16_t& i) {
            Event();
            content.cmd_btn_Click(i);
        };
        frame.events.EndPrompt = [this](std::int32_t& r) {
            Event();
            content.procEndPrompt(r);
        };
        // The check comes before the flag is set, so the first EndDialog passes and a second one
        // aborts.
        frame.events.EndDialog = [this] {
            Event();
            ended = true;
        };
        frame.events.KeyDown = [this](std::int16_t&, std::int16_t&) { Event(); };
        frame.events.SetCtrlFocus = [this](bool first) {
            Event();
            content.SetCtrlFocus(first);
        };
        // The content window's closing is passed on to the frame. The frame is still expected to
        // be open here, so this handler too is checked by Event.
        content.events.DialogClosed = [this] {
            Event();
            frame.frame().Close();
        };
        content.events.saveUpdates = [this] { Event(); };
        content.events.Apply = [this] { Event(); };
        // Only a control tagged as a date can be refused, and then the value must already be in
        // stored form, such as 20041231. Any other control accepts every text.
        content.check = [](Control& c, const std::u16string& value, bool) {
            return TagTypeCode(c.Tag()) != kTypeDate || IsStoredDate(value);
        };
        AddCommandButton(frame, settings, false, u"", u"&OK", u"OK");
        AddCommandButton(frame, settings, false, u"", u"&Cancel", u"CANCEL");
        AddCommandButton(frame, settings, false, u"", u"[A]pply", u"APPLY");
        AddCommandButton(frame, settings, false, u"", u"&Save", u"SAVE");
        // Buttons 1 to 3 move to 1300, 2600 and 3900, while button 0 stays where it was created.
        for (std::int16_t i = 1; i < 4; ++i) frame.CmdBtn(i).SetLeft(1300.0f * i);
        ValueTag d;
        d.name = u"d";
        d.type = kTypeDate;
        d.path = u"/#document/r/d";
        content.AddControl(u"ctrl_txt", 1, MakeValueTag(d));
        ValueTag n;
        n.name = u"n";
        n.path = u"/#document/r/n";
        content.AddControl(u"ctrl_txt", 2, MakeValueTag(n)).SetTop(500);
        content.Window().Show();
        frame.show(0);
    }
    // Clears ended first, because closing what is left may raise events that would otherwise
    // abort. The frame is tested after the content has been unloaded, as DialogClosed may have
    // closed it by then. The dirty flag is dropped before the close, since the save question is on
    // and no script remains to answer it.
    ~FuzzDialog() {
        ended = false;
        if (content.Window().Loaded()) content.extrnUnload();
        if (frame.form().Loaded()) {
            settings.g_bIsDirty = false;
            frame.frame().Close();
        }
    }
};

}  // namespace

QUILLON_FUZZ_TARGET(forms_uis) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Scripts that are turned down return before the reporter and session are touched, so there is
    // nothing to undo.
    if (!fuzz::RunnableScript(text)) return 0;
    std::vector<std::string> errors;
    ui::test::SetFailureReporter([](const std::string&) {});
    {
        ui::test::Session session;
        {
            FuzzDialog dialog;
            // Settles the work left from showing the windows, so the script's first command meets
            // a dialog at rest.
            session.RunUntilIdle();
            // Errors in the script's own lines are collected but do not fail the run; the property
            // tested is the order of events enforced by Event.
            session.RunScript(text, errors);
            session.RunUntilIdle();
        }
        session.RunUntilIdle();
    }
    ui::test::SetFailureReporter(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_uis) {
    w.PutText("forms_uis", "Click #2\nType \"01/02/2005\"\nKey TAB\nKey RETURN\n");
    w.PutText("forms_uis", "Key TAB\nKey TAB Shift\nKey F1 Ctrl\nKey O Alt\n");
    // Each Respond comes before the key that may raise the question: Cancel is ready for Escape,
    // then Yes for Alt+F4.
    w.PutText("forms_uis", "Type \"x\"\nRespond \"Ptq\" Cancel\nKey ESCAPE\nRespond \"Ptq\" Yes\nKey F4 Alt\n");
}
