// show in the spatial-reference mode: the host's spatial-reference dialog
// (a fake registered under its class identifiers) instead of a form.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "forms/engine/XFDef.h"
#include "forms/modules/QbDialog.h"
#include "platform/com/classes.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

using namespace qb;

struct Answers {
    std::optional<std::u16string> chosen;  // none: cancelled
    std::u16string edited;                 // the reference given to edit
    int dialogs = 0;
};
Answers* g_answers = nullptr;

class Reference final : public com::Object<ISpatialReferenceText> {
public:
    explicit Reference(std::u16string text) : text_(std::move(text)) {}
    HRESULT ExportText(std::u16string* t) override { return *t = text_, S_OK; }

private:
    std::u16string text_;
};

class ReferenceDialog final : public com::Object<ISpatialReferenceDialog, ISpatialReferenceFactory> {
public:
    HRESULT DoModalCreate(bool, bool, bool, HWND, ISpatialReferenceText** r) override {
        *r = g_answers->chosen ? new Reference(*g_answers->chosen) : nullptr;
        return S_OK;
    }
    HRESULT DoModalEdit(ISpatialReferenceText* given, long, long, long, long, long, HWND,
                        ISpatialReferenceText** r) override {
        given->ExportText(&g_answers->edited);
        return DoModalCreate(false, false, false, nullptr, r);
    }
    HRESULT CreateFromText(const std::u16string& text, ISpatialReferenceText** r) override {
        *r = new Reference(text);
        return S_OK;
    }
};

struct FakeReferenceDialogs {
    Answers answers;
    FakeReferenceDialogs() {
        g_answers = &answers;
        for (const CLSID* c : {&CLSID_SpatialReferenceDialog, &CLSID_SpatialReferenceFactory})
            EXPECT_TRUE(com::RegisterClass(*c, u"", [](IUnknown** out) {
                ++g_answers->dialogs;
                *out = (new ReferenceDialog)->Identity();
                return S_OK;
            }));
    }
    ~FakeReferenceDialogs() {
        for (const CLSID* c : {&CLSID_SpatialReferenceDialog, &CLSID_SpatialReferenceFactory})
            com::UnregisterClass(*c);
        g_answers = nullptr;
    }
};

// With "SPATIALREFERENCEDIALOG" true, show opens no form: it returns false
// with OutputXml the chosen reference, empty when the choice is cancelled
// or starts with "{"; a trimmed "DEFAULTSPATIALREFERENCE" is the reference
// the dialog edits. A false setting shows the form.
TEST(FormsXFDefShowSpatialReference, ShowChoosesAReferenceInsteadOfAForm) {
    struct Case {
        const char* name;
        const char16_t* mode;
        const char16_t* preset;  // null: not set
        std::optional<std::u16string> chosen;
        const char16_t* output;
        const char16_t* edited;
    } cases[] = {
        {"new", u"true", nullptr, u"PROJCS[\"Grid\"]", u"PROJCS[\"Grid\"]", u""},
        {"edited", u"YES", u"  GEOGCS[\"Old\"] ", u"GEOGCS[\"New\"]", u"GEOGCS[\"New\"]", u"GEOGCS[\"Old\"]"},
        {"blank preset", u"1", u"   ", u"GEOGCS[\"New\"]", u"GEOGCS[\"New\"]", u""},
        {"cancelled", u"true", nullptr, std::nullopt, u"", u""},
        {"no reference", u"true", nullptr, u"{unknown}", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formstest::WindowScope scope;
        FakeReferenceDialogs fake;
        fake.answers.chosen = c.chosen;
        XFDef x;
        x.SetXFDef(u"<order><xfd_header/><who/></order>");
        x.SetInputXml(u"<order><who>Ann</who></order>");
        x.SetOutputXml(u"C:\\old.xml");
        x.setProperty(u"SPATIALREFERENCEDIALOG", c.mode);
        if (c.preset) x.setProperty(u"DEFAULTSPATIALREFERENCE", c.preset);
        EXPECT_FALSE(x.show());
        EXPECT_EQ(x.StatusId(), 0);
        EXPECT_EQ(x.Dialog(), nullptr);
        EXPECT_EQ(x.OutputXml(), c.output);
        EXPECT_EQ(fake.answers.edited, c.edited);
        EXPECT_GE(fake.answers.dialogs, 1);
    }
    // Not the mode: the form is shown, the dialog never asked.
    formstest::WindowScope scope;
    FakeReferenceDialogs fake;
    XFDef x;
    x.SetModeless(true);
    x.SetXFDef(u"<order><xfd_header/><who/></order>");
    x.SetInputXml(u"<order><who>Ann</who></order>");
    x.setProperty(u"SPATIALREFERENCEDIALOG", u"no");
    x.show();
    EXPECT_NE(x.Dialog(), nullptr);
    EXPECT_EQ(fake.answers.dialogs, 0);
    x.DisposeDialog();
    scope.session().RunUntilIdle();
}

}  // namespace
}  // namespace forms
