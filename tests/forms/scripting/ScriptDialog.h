// A content window with one control of each kind the scripts reach,
// registered under its id, and a script host over a form definition.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "forms/engine/Dom.h"
#include "forms/engine/ScriptHost.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/control.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/windows/FrameDialog.h"

namespace formstest {

using namespace forms;

// For ASCII text only: each char becomes one UTF-16 unit and nothing is decoded.
inline std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A script of tests/data/forms/scripts.
inline std::u16string ScriptFile(const std::string& name) {
    std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/forms/scripts/" + name, std::ios::binary);
    // A missing file fails the test but does not stop it; the caller goes on with an empty script.
    EXPECT_TRUE(in) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return Widen(ss.str());
}

// A form definition holding one Script element per (language, code); an
// empty language: an element without the attribute.
inline _com_ptr_t<IXMLDOMDocument> DefinitionWith(std::initializer_list<std::pair<std::u16string, std::u16string>> scripts) {
    _com_ptr_t<IXMLDOMDocument> doc = dom::NewDocument();
    EXPECT_TRUE(dom::LoadText(doc, u"<XFDef><Header/></XFDef>"));
    _com_ptr_t<IXMLDOMElement> root;
    EXPECT_EQ(doc->get_documentElement(&root), S_OK);
    for (const auto& [language, code] : scripts) {
        _com_ptr_t<IXMLDOMElement> element;
        EXPECT_EQ(doc->createElement(dom::Bstr(u"Script"), &element), S_OK);
        // A second interface to the same element, so the attribute set through node and the text
        // put through element land on one Script.
        _com_ptr_t<IXMLDOMNode> node(element);
        if (!language.empty()) {
            EXPECT_EQ(dom::SetAttribute(node, u"language", language), S_OK);
        }
        // Set as text and not parsed, so code with < or & needs no escaping by the caller.
        EXPECT_EQ(element->put_text(dom::Bstr(code)), S_OK);
        _com_ptr_t<IXMLDOMNode> added;
        EXPECT_EQ(root->appendChild(node, &added), S_OK);
    }
    return doc;
}

// Settings is declared before content and so outlives it, which matters because content is given a
// pointer to it. Sites and hosts made here point back into this object: it must stay where it is
// and outlive them.
struct ScriptDialog {
    clssGlobals_ settings;
    xmlWin content;
    Control* note = nullptr;   // text box "note"
    Control* width = nullptr;  // FLOAT text box "width"
    Control* kind = nullptr;   // combo box "kind": Bridge (stored B12), Road, Abc, xab
    Control* flag = nullptr;   // check box "flag"
    Control* many = nullptr;   // list box "many"
    Control* go = nullptr;     // script command button "go"
    std::vector<std::string> log;

    ScriptDialog() {
        // The id table must exist before the first Add, which both counts its entries and
        // registers in it.
        settings.gclsID = std::make_shared<clsID>();
        settings.colSP = std::make_shared<TextCollection>();
        settings.xml = dom::NewDocument();
        EXPECT_TRUE(dom::LoadText(settings.xml, u"<r><n>old</n><f>2.5</f></r>"));
        content.setSettings(&settings);
        note = &Add(u"ctrl_txt", 1, u"note", kIdTextBox, 0);
        width = &Add(u"ctrl_txt", 2, u"width", kIdTextBox, kTypeFloat);
        kind = &Add(u"ctrl_cb", 1, u"kind", kIdComboBox, 0);
        for (const char16_t* item : {u"Bridge", u"Road", u"Abc", u"xab"}) kind->AddItem(item);
        // Only Bridge gets a stored value that differs from its text: B12 goes into the window's
        // item list, and the combo box entry keeps the id that Add returned.
        SetItemValueId(*kind, 0, content.Items().Add(u"B12"));
        flag = &Add(u"ctrl_chk", 1, u"flag", kIdCheckBox, 0);
        many = &Add(u"ctrl_lst", 1, u"many", kIdListBox, 0);
        go = &Add(u"ctrl_btn", 1, u"go", kIdCommand, kTypeCommand);
    }
    ~ScriptDialog() {
        // A test that never loads the window has nothing to unload.
        if (content.Window().Loaded()) content.extrnUnload();
    }
    // Creates a control in the named array, tags it with its type and a path made from the id
    // (note gives /#document/r/note), and enters it in the id table. Indexes run per array: note
    // and width are 1 and 2 of ctrl_txt, while kind starts again at 1.
    Control& Add(std::u16string_view array, std::int32_t index, const std::u16string& id, std::int32_t code,
                 std::int16_t type) {
        ValueTag t;
        t.name = id;
        t.type = type;
        t.path = u"/#document/r/" + id;
        Control& c = content.AddControl(array, index, MakeValueTag(t));
        // The count is read before this control is registered, so the first one stands at 400, the
        // second at 800, and no two share a top.
        c.SetTop(static_cast<float>(400 * (settings.gclsID->getCount() + 1)));
        auto info = std::make_shared<clsIDInfo>();
        info->hCtrlWnd = c.hWnd();
        info->ctrlType_ = code;
        // A weak reference: being in the id table does not keep a control alive.
        info->ctrl_ = c.weak_from_this();
        EXPECT_TRUE(settings.gclsID->AddID(id, info));
        return c;
    }
    ScriptSite Site() {
        ScriptSite site;
        site.settings = &settings;
        site.content = &content;
        // Records each call in log, in order, then marks the settings dirty, so a test can tell
        // both that an update was asked for and for which id.
        site.updateWithEvent = [this](const clsIDInfo& info) {
            log.push_back("UpdateWithEvent " + Narrow(info.szID));
            MarkDirty(settings);
        };
        return site;
    }
    // Each call gives a new host with its own definition, but all hosts of one dialog share its
    // settings, controls and log.
    ScriptHost Host(_com_ptr_t<IXMLDOMDocument> definition) {
        ScriptHost host;
        host.site = Site();
        host.definition = std::move(definition);
        return host;
    }
};

}  // namespace formstest
