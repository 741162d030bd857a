// A fixture form on a fresh window layer: a label, a text box, a combo box,
// a check box, an option group (a control array of three), a default and a
// cancel button. Every event becomes a line of the session's output (and of
// events); onEvent runs after the line is written. The end of each test
// fails on any window, hook, timer, form, control or collection entry left.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/forms/collection.h"
#include "platform/forms/form.h"
#include "platform/ui/pump.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"

namespace formstest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::string DataPath(const std::string& name) {
    return std::string(QUILLON_TEST_DATA_DIR) + "/ui/forms/" + name;
}

// Compares text with the golden file (UI_UPDATE_GOLDENS=1 writes it).
inline void ExpectGolden(const std::string& text, const std::string& name) {
    const std::string path = DataPath(name);
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, ReadFile(path)) << path;
}

inline std::string Narrow(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += static_cast<char>(c);
    return out;
}

class FormControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        forms::Err().Clear();
        session = std::make_unique<ui::test::Session>();
        form = std::make_unique<forms::Form>(u"frmMain", u"Settings", 6000, 3600);
        form->SetEventSink([this](forms::EventArgs& a) {
            if (!recording) return;
            const std::string line = forms::Describe(a);
            events.push_back(line);
            session->Note(line);
            if (onEvent) onEvent(a);
        });
        using forms::ControlKind;
        Add(ControlKind::Label, u"lblName", 120, 120, 900, 285, u"&Name:");
        txt = &Add(ControlKind::TextBox, u"txtName", 1080, 120, 2400, 315, u"");
        cbo = &Add(ControlKind::ComboBox, u"cboSize", 1080, 600, 2400, 315, u"");
        for (const char16_t* item : {u"Small", u"Medium", u"Large"}) cbo->AddItem(item);
        chk = &Add(ControlKind::CheckBox, u"chkBold", 1080, 1080, 1800, 285, u"&Bold");
        forms::ControlDesc opt{ControlKind::OptionButton, u"optColor", true, 1080, 1440, 1500, 285, u"&Red"};
        form->Add(opt);
        forms::ControlDesc ok{ControlKind::CommandButton, u"cmdOK", false, 3840, 120, 1215, 375, u"OK"};
        ok.isDefault = true;
        form->Add(ok);
        forms::ControlDesc cancel{ControlKind::CommandButton, u"cmdCancel", false, 3840, 600, 1215, 375, u"Cancel"};
        cancel.isCancel = true;
        form->Add(cancel);
        const char16_t* captions[] = {u"Gr&een", u"B&lue"};
        for (int i = 1; i <= 2; ++i) {
            forms::Control& o = form->Load(u"optColor", i);
            o.SetTop(1440.0f + 360.0f * static_cast<float>(i));
            o.SetCaption(captions[i - 1]);
            o.SetVisible(true);
            o.SetTabIndex(4 + i);  // the group runs on after member 0
        }
        form->Show();
        session->RunUntilIdle();
        recording = true;
    }

    void TearDown() override {
        recording = false;
        onEvent = nullptr;
        form.reset();
        session->RunUntilIdle();
        const forms::Census c = forms::CountObjects();
        EXPECT_EQ(c.forms, 0u);
        EXPECT_EQ(c.controls, 0u);
        EXPECT_EQ(c.collectionEntries, 0u);
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }

    forms::Control& Add(forms::ControlKind kind, const char16_t* name, float l, float t, float w, float h,
                        const char16_t* text) {
        return form->Add(forms::ControlDesc{kind, name, false, l, t, w, h, text});
    }
    forms::Control& Opt(int i) { return form->Item(u"optColor", i); }
    forms::Control& Ok() { return form->Item(u"cmdOK"); }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    static std::vector<std::string> Names(const std::vector<forms::Control*>& controls) {
        std::vector<std::string> out;
        for (const forms::Control* c : controls)
            out.push_back(Narrow(c->Name()) + (c->Index() >= 0 ? "(" + std::to_string(c->Index()) + ")" : ""));
        return out;
    }

    std::unique_ptr<ui::test::Session> session;
    std::unique_ptr<forms::Form> form;
    forms::Control* txt = nullptr;
    forms::Control* cbo = nullptr;
    forms::Control* chk = nullptr;
    bool recording = false;
    std::vector<std::string> events;
    std::function<void(forms::EventArgs&)> onEvent;
};

using Lines = std::vector<std::string>;

}  // namespace formstest
