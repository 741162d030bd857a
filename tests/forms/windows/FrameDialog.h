// A generated dialog as the engine wires it, for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/engine/CommandButtons.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/ui/window.h"

namespace formstest {

using namespace forms;

using Log = std::vector<std::string>;

// Narrows each UTF-16 unit to one char, so it is meant for ASCII text such as the names and values
// logged here.
inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A dialog as the engine wires it: the frame's commands go to the content
// window, its close question to procEndPrompt, the window's close back to
// the frame. Every host-facing event goes to one log.
struct Dialog {
    // Declared first so that it outlives the frame and the content window, which are both given
    // its address. The event handlers capture this, so a Dialog must stay where it was built.
    clssGlobals_ settings;
    clsxmlMain frame;
    xmlWin content;
    Log log;
    // Handed back as the result of each doScriptEvent; set it before the action that runs the
    // script.
    std::int32_t scriptResult = 0;
    Control* date = nullptr;
    Control* note = nullptr;
    Control* number = nullptr;  // FLOAT
    Control* list = nullptr;    // a drop-down list without the record's value

    // embedded: the frame of a dialog inside a host window.
    explicit Dialog(bool embedded = false) {
        settings.mb_Parent = embedded;
        settings.colSP = std::make_shared<TextCollection>();
        settings.gclsCmdBtn = std::make_shared<clsCmdBar>();
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        settings.xml = dom::NewDocument();
        // The record l holds "Z", which is not among the list's items A and B, so the fill finds
        // no line for it.
        EXPECT_TRUE(dom::LoadText(settings.xml,
                                  u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><d>20041231</d><n>old</n><f>2.5</f><l>Z</l></r>"));
        auto entry = std::make_shared<xmlInstance>();
        for (const char16_t* name : {u"d", u"n", u"f", u"l"}) {
            auto node = std::make_shared<NodeInfo>();
            node->szName = name;
            std::vector<_com_ptr_t<IXMLDOMNode>> found;
            EXPECT_TRUE(dom::Select(settings.xml, u"//r/" + std::u16string(name), found));
            // Points at the text node inside the element, not the element: for d that node's value
            // is "20041231".
            node->xmlNode_ = dom::FirstChildOf(found.at(0));
            node->szValue = dom::ValueOf(node->xmlNode_);
            // The same path goes into the control's tag further down; it is what ties a control to
            // its record.
            node->szParents = u"/#document/r/" + std::u16string(name);
            entry->cNodes_.push_back(node);
        }
        // Must match the number of names in the loop above.
        entry->nChild = 4;
        settings.colNodes_->push_back(entry);

        frame.setOCX(embedded);
        frame.Init();
        frame.setSettings(&settings);
        content.setSettings(&settings);
        frame.events.DoCmdBtn = [this](std::int16_t& i) { content.cmd_btn_Click(i); };
        // The content window answers first, so the number logged is its reply and not the value
        // that came in.
        frame.events.EndPrompt = [this](std::int32_t& r) {
            content.procEndPrompt(r);
            log.push_back("EndPrompt " + std::to_string(r));
        };
        frame.events.EndDialog = [this] { log.push_back("EndDialog"); };
        frame.events.SetCtrlFocus = [this](bool first) {
            log.push_back(std::string("SetCtrlFocus ") + (first ? "True" : "False"));
            content.SetCtrlFocus(first);
        };
        frame.events.KeyDown = [this](std::int16_t& k, std::int16_t& s) {
            log.push_back("KeyDown " + std::to_string(k) + " " + std::to_string(s));
        };
        // Logged before the frame closes, so "DialogClosed" stands ahead of whatever events the
        // closing raises.
        content.events.DialogClosed = [this] {
            log.push_back("DialogClosed");
            frame.frame().Close();
        };
        content.events.saveUpdates = [this] { log.push_back("saveUpdates"); };
        content.events.Apply = [this] { log.push_back("Apply"); };
        content.events.doScriptEvent = [this](std::u16string& proc, std::u16string&, std::u16string&,
                                              std::int32_t&, std::int32_t& result) {
            log.push_back("doScriptEvent " + Narrow(proc));
            result = scriptResult;
        };
        // Dates are stored as yyyymmdd; anything else is refused.
        content.check = [this](Control& c, const std::u16string& value, bool quiet) {
            if (TagTypeCode(c.Tag()) != kTypeDate || IsStoredDate(value)) return true;
            if (!quiet) log.push_back("EntryError " + Narrow(value));
            return false;
        };
        // The commands get their index when added; Command finds it again by the keyword, so tests
        // don't depend on this order.
        for (const auto& [caption, command] :
             {std::pair{u"&OK", u"OK"}, {u"&Cancel", u"CANCEL"}, {u"[A]pply", u"APPLY"}, {u"&Save", u"SAVE"}})
            EXPECT_TRUE(AddCommandButton(frame, settings, false, u"", caption, command));
        ValueTag d;
        d.name = u"d";
        d.type = kTypeDate;
        d.path = u"/#document/r/d";
        date = &content.AddControl(u"ctrl_txt", 1, MakeValueTag(d));
        ValueTag n;
        n.name = u"n";
        n.path = u"/#document/r/n";
        note = &content.AddControl(u"ctrl_txt", 2, MakeValueTag(n));
        // The tops 500, 1000 and 1500 stack the controls below the date box, which keeps its
        // default place.
        note->SetTop(500);
        ValueTag f;
        f.name = u"f";
        f.type = kTypeFloat;
        f.path = u"/#document/r/f";
        number = &content.AddControl(u"ctrl_txt", 3, MakeValueTag(f));
        number->SetTop(1000);
        ValueTag l;
        l.name = u"l";
        l.path = u"/#document/r/l";
        list = &content.AddControl(u"ctrl_cb", 1, MakeValueTag(l));
        list->SetTop(1500);
        for (const char16_t* item : {u"A", u"B"}) list->AddItem(item);
        // The loader fills the controls from the records.
        settings.g_IsIntrnChange = true;
        ShowGroupEntry(content.Window(), 1, false, u"", settings, content.Items(), false);
        // The flag is up only while the loader fills the controls, so that later edits count as
        // the user's. The list has its items by then, as the fill needs them to look for a value.
        settings.g_IsIntrnChange = false;
    }
    // A test may have closed either window already, so each is asked first. The change flag is
    // cleared so that the frame does not close over unsaved changes. Closing can still write to
    // the log, which is alive because members are destroyed after this body.
    ~Dialog() {
        if (content.Window().Loaded()) content.extrnUnload();
        if (frame.form().Loaded()) {
            settings.g_bIsDirty = false;
            frame.frame().Close();
        }
    }
    // Clicks a command by its keyword, straight in the content window without the frame's button.
    // An unknown keyword fails the test and returns before cmd is used.
    void Command(const char16_t* keyword) {
        std::shared_ptr<clsCmdInfo> cmd;
        ASSERT_TRUE(settings.gclsCmdBtn->GetCmdAtKey(keyword, cmd));
        content.cmd_btn_Click(cmd->nIndex);
    }
    // Sends Alt plus a letter as the frame's key event, where shift 4 is the Alt bit. Letter key
    // codes equal the capitals' character codes, so pass 'O' (79), not 'o'.
    void AltKey(char letter) {
        std::int16_t key = letter, shift = 4;
        frame.KeyDown(key, shift);
    }
    // Returns the events since the last call and leaves the log empty, so each check sees only its
    // own step.
    Log Take() { return std::exchange(log, {}); }
    const std::u16string& Out() const { return settings.gszXMLOut; }
};

}  // namespace formstest
