// The page base hosted as the host hosts it: a sample page over a test
// symbol in a page frame, through the page object's interfaces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/ui/controls/updown.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "tests/symbology/pages/PageSite.h"

bool RegisterSymbologyTestResources(HMODULE module);

namespace {

enum : int { kSample = 2999, kWidth = 101, kWidthSpin = 102, kAngle = 103, kSwap = 104, kCount = 105 };

inline constexpr IID IID_ISample = {0x5A1E0101, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x11}};
struct ISample : IUnknown {
    static constexpr const IID& iid = IID_ISample;
};
inline constexpr IID IID_IOther = {0x5A1E0102, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x12}};
struct IOther : IUnknown {
    static constexpr const IID& iid = IID_IOther;
};

// The symbol: what a page wrote, and how often.
struct Sample final : com::Object<ISample> {
    double width = 1;  // points
    double angle = 10;
    LONG count = 3;
    int writes = 0;
};
struct Other final : com::Object<IOther> {};

class SamplePage final : public symbology::CSymbolPageBase {
public:
    explicit SamplePage(bool readOnly) : CSymbolPageBase(kSample, readOnly) {}
    const IID& ObjectInterface() const override { return IID_ISample; }
    void LoadFromObject(IUnknown* o) override {
        symbol_ = static_cast<Sample*>(o);
        width_ = symbol_->width;
        angle_ = symbol_->angle;
        count_ = symbol_->count;
    }
    bool ApplyToObject(IUnknown* o) override {
        if (!TakesObject(o)) return false;
        Push();
        return true;
    }

protected:
    std::vector<symbology::PageField> Fields() override {
        using symbology::FieldKind;
        return {
            {kWidth, kWidthSpin, FieldKind::kSize, &width_, nullptr, 0, 32767, 0, 32767},
            {kAngle, 0, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360},
            {kCount, 0, FieldKind::kInt, nullptr, &count_, 1, 0, 2, 32767},
        };
    }
    void WriteMembers() override {
        if (!symbol_) return;
        symbol_->width = width_;
        symbol_->angle = angle_;
        symbol_->count = count_;
        ++symbol_->writes;
    }

private:
    Sample* symbol_ = nullptr;  // held by the Pannery part's objects
    double width_ = 0, angle_ = 0;
    LONG count_ = 0;
};

symbology::PageClass Row(bool readOnly) {
    symbology::PageClass row = symbology::PageClasses()[0];
    row.dialog = kSample;
    row.readOnly = readOnly;
    return row;
}

class SymbolPage : public symbology_test::PageSite {
protected:
    void SetUp() override {
        static const bool registered = RegisterSymbologyTestResources(symbology::SelvaneResourceModule());
        ASSERT_TRUE(registered);
        PageSite::SetUp();
        symbol.Attach(new Sample, false);
    }
    void TearDown() override {
        frame.reset();
        page = nullptr;
        PageSite::TearDown();
    }
    // A page object of the row (read-only flag, unit set before it is
    // shown), shown in a frame over the symbol; its dialog window.
    HWND Open(bool readOnlyRow, bool readOnly, LONG units) {
        IUnknown* object = nullptr;
        row = Row(readOnlyRow);
        EXPECT_EQ(symbology::CreateSymbolPropertyPage(
                      row, [](const symbology::PageClass&, bool ro) { return new SamplePage(ro); }, &object),
                  S_OK);
        page.Attach(static_cast<IPropertyPage*>(object), false);
        _com_ptr_t<IReadOnlyEditing> ro;
        page->QueryInterface(IID_IReadOnlyEditing, reinterpret_cast<void**>(&ro));
        ro->put_ReadOnly(readOnly ? VARIANT_TRUE : VARIANT_FALSE);
        PutUnits(units);
        HRESULT hr = E_FAIL;
        frame = ui::PageFrame::Create(owner, POINT{5, 5}, {page}, {symbol->Identity()}, 0x0409, &hr);
        EXPECT_EQ(hr, S_OK);
        session->RunUntilIdle();
        HWND edit = session->WindowById(kWidth);
        return edit ? GetParent(edit) : nullptr;
    }
    void PutUnits(LONG units) {
        _com_ptr_t<IPageUnits> u;
        page->QueryInterface(IID_IPageUnits, reinterpret_cast<void**>(&u));
        u->put_Units(units);
    }
    // The user leaves the edit (focus to another control).
    void Leave(HWND dlg, int id) {
        SetFocus(GetDlgItem(dlg, id));
        SetFocus(GetDlgItem(dlg, kSwap));
    }
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (const ui::ModalCall& c : session->ModalCalls())
            if (c.kind == ui::ModalKind::MessageBox) out.push_back(c.text);
        return out;
    }

    symbology::PageClass row{};
    _com_ptr_t<Sample> symbol;
    _com_ptr_t<IPropertyPage> page;
};

// A width of 1 point in each unit, and a unit changed while the page is
// shown: the controls are read back first and shown again in the new unit.
TEST_F(SymbolPage, SizesShownInTheDisplayUnit) {
    const struct Case {
        LONG units;
        const char16_t* shown;
        LONG then;
        const char16_t* after;
    } cases[] = {
        {2, u"1.0000", 7, u"0.3528"},
        {7, u"0.3528", 1, u"0.0139"},
        {1, u"0.0139", 2, u"1.0000"},
        {8, u"0.0353", 8, u"0.0353"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        symbol->width = 1;
        HWND dlg = Open(false, false, c.units);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, kWidth), c.shown);
        EXPECT_EQ(Text(dlg, kAngle), u"10");
        PutUnits(c.then);
        EXPECT_EQ(Text(dlg, kWidth), c.after);
        EXPECT_EQ(Text(dlg, kAngle), u"10");  // angles are never converted
        EXPECT_DOUBLE_EQ(symbol->width, 1);
        frame.reset();
    }
}

// Typed values: held in points whatever the unit; out of range warns with
// the bounds in the display unit, then the bound is written and shown; an
// emptied edit keeps the value; an angle beyond 360 is clamped on leaving.
TEST_F(SymbolPage, TypedValuesWarnClampAndApply) {
    const struct Case {
        LONG units;
        int id;
        const char16_t* typed;
        const char16_t* warning;  // null: none
        const char16_t* shown;    // after leaving the edit
        double width, angle;
    } cases[] = {
        {2, kWidth, u"40000", u"Please enter a number between 0 and 32767", u"32767", 32767, 10},
        // the bound's integer part in millimetres is what the edit then holds
        {7, kWidth, u"40000", u"Please enter a number between 0 and 11559", u"11559", 11559 * 72 / 25.4, 10},
        {7, kWidth, u"25.4", nullptr, u"25.4", 72, 10},
        {2, kWidth, u"", nullptr, u"", 1, 10},
        {2, kWidth, u"-3", u"Please enter a number between 0 and 32767", u"0", 0, 10},
        {2, kAngle, u"400", u"Please enter a number between -360 and 360", u"360", 1, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        symbol->width = 1;
        symbol->angle = 10;
        HWND dlg = Open(false, false, c.units);
        ASSERT_NE(dlg, nullptr);
        if (c.warning) session->Respond(u"*", u"OK");
        const std::size_t before = Boxes().size();
        SetFocus(GetDlgItem(dlg, c.id));
        SetDlgItemTextW(dlg, c.id, c.typed);
        Leave(dlg, c.id);
        const std::vector<std::u16string> boxes = Boxes();
        if (c.warning) {
            ASSERT_EQ(boxes.size(), before + 1);
            EXPECT_EQ(boxes.back(), c.warning);
        } else {
            EXPECT_EQ(boxes.size(), before);
        }
        EXPECT_EQ(Text(dlg, c.id), c.shown);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        EXPECT_NEAR(symbol->width, c.width, 1e-9);
        EXPECT_DOUBLE_EQ(symbol->angle, c.angle);
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
        frame.reset();
    }
}

// OK pressed with the out-of-range text still in the edit: the warning,
// and the bound is what the symbol receives.
TEST_F(SymbolPage, ApplyWithoutLeavingTheEditWritesTheBound) {
    HWND dlg = Open(false, false, 2);
    ASSERT_NE(dlg, nullptr);
    session->Respond(u"*", u"OK");
    SetFocus(GetDlgItem(dlg, kWidth));
    SetDlgItemTextW(dlg, kWidth, u"40000");
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    EXPECT_DOUBLE_EQ(symbol->width, 32767);
    EXPECT_EQ(Text(dlg, kWidth), u"32767");
    ASSERT_EQ(Boxes().size(), 1u);
}

// Typed characters under the fields' switches: a field whose lower bound is
// 0 admits no minus sign, a count neither a minus sign nor a fraction; a
// lone minus sign on the way to a number prompts nothing.
TEST_F(SymbolPage, EditSwitchesFollowTheBounds) {
    HWND dlg = Open(false, false, 2);
    ASSERT_NE(dlg, nullptr);
    const struct Case {
        int id;
        const char16_t* typed;
        const char16_t* shown;
    } cases[] = {
        {kWidth, u"-2.5", u"2.5"},
        {kAngle, u"-2.5", u"-2.5"},
        {kCount, u"-2.5", u"25"},
    };
    for (const Case& c : cases) {
        SetDlgItemTextW(dlg, c.id, u"");
        SetFocus(GetDlgItem(dlg, c.id));
        session->Type(c.typed);
        EXPECT_EQ(Text(dlg, c.id), c.shown) << c.id;
    }
    SetFocus(GetDlgItem(dlg, kSwap));
    EXPECT_DOUBLE_EQ(symbol->width, 2.5);
    EXPECT_DOUBLE_EQ(symbol->angle, -2.5);
    EXPECT_EQ(symbol->count, 25);
}

// An up-down step starts from the integer part of the value in the
// display unit: 2.75 points steps to 3 or 1, never 3.75.
TEST_F(SymbolPage, SpinStepsFromTheIntegerPart) {
    const struct Case {
        UINT key;
        const char16_t* shown;
    } cases[] = {{VK_UP, u"3"}, {VK_DOWN, u"1"}};
    for (const Case& c : cases) {
        symbol->width = 2.75;
        HWND dlg = Open(false, false, 2);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, kWidth), u"2.7500");
        HWND spin = GetDlgItem(dlg, kWidthSpin);
        LONG lo = 0, hi = 0;
        SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 32767);
        SetFocus(spin);
        session->Key(c.key);
        EXPECT_EQ(Text(dlg, kWidth), c.shown);
        frame.reset();
    }
}

// Read-only: only the rows that hand the flag on take it; such a page
// disables every control and writes nothing, even when told to apply.
TEST_F(SymbolPage, ReadOnlyPagesWriteNothing) {
    const struct Case {
        bool readOnlyRow, readOnly, locked;
    } cases[] = {
        {true, true, true},
        {true, false, false},
        {false, true, false},  // a row that takes no flag ignores it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readOnlyRow << c.readOnly);
        symbol->width = 1;
        symbol->writes = 0;
        HWND dlg = Open(c.readOnlyRow, c.readOnly, 2);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, kWidth), u"1.0000");
        for (int id : {kWidth, kAngle, kCount, kSwap}) EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, id)), !c.locked);
        SetDlgItemTextW(dlg, kWidth, u"5");
        Leave(dlg, kWidth);
        frame->ApplyAll();
        page->Apply();
        EXPECT_DOUBLE_EQ(symbol->width, c.locked ? 1 : 5);
        EXPECT_EQ(symbol->writes == 0, c.locked);
        frame.reset();
    }
}

// Applied into another object: the page's interface is required.
TEST_F(SymbolPage, ApplyToAnObjectWithoutTheInterface) {
    ASSERT_NE(Open(false, false, 2), nullptr);
    _com_ptr_t<IHostPageContext> context;
    page->QueryInterface(IID_IHostPageContext, reinterpret_cast<void**>(&context));
    _com_ptr_t<IUnknown> other(new Other, false);
    VARIANT v{};
    v.vt = VT_UNKNOWN;
    v.punkVal = other.GetInterfacePtr();
    const int writes = symbol->writes;
    EXPECT_EQ(context->QueryObject(v), E_NOINTERFACE);
    EXPECT_EQ(symbol->writes, writes);
}

}  // namespace
