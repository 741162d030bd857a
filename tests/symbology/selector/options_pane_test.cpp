// The selector's option panes over host symbols: values read in single and
// multi mode (a value the symbols disagree on shows nothing and the preview
// symbol takes the neutral value), edits and spins written into every
// symbol, and the preview told of each change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/updown.h"
#include "platform/ui/test/session.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/selector/OptionsPane.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using hostcarto::SymbolKind;
using symbology::OptionsPane;

struct Counter final : symbology::PreviewTarget {
    int calls = 0;
    void PreviewNotify() override { ++calls; }
};

class OptionsPaneTest : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        site.Attach(owner);
    }
    void TearDown() override {
        if (pane && pane->m_hWnd) pane->DestroyWindow();
        pane.reset();
        site.Detach();
        PageSite::TearDown();
    }

    // A symbol of the kind; its size (marker) or width (line, fill outline)
    // and colour set.
    static _com_ptr_t<IUnknown> Make(SymbolKind kind, double size, int rgb) {
        auto s = hostcarto::NewSymbol(kind);
        s->SetSize(size);
        s->SetColor(hostcarto::Color{static_cast<std::uint32_t>(rgb), false});
        if (kind == SymbolKind::SimpleFill) {
            auto outline = hostcarto::NewSymbol(SymbolKind::SimpleLine);
            outline->SetSize(size);
            s->SetOutline(outline);
        }
        _com_ptr_t<IHostSymbol> object = hostcarto::NewSymbolObject(s);
        return _com_ptr_t<IUnknown>(static_cast<IUnknown*>(object.GetInterfacePtr()));
    }
    static _com_ptr_t<IUnknown> CloneOf(IUnknown* symbol) {
        _com_ptr_t<IHostClone> clone;
        symbol->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&clone));
        _com_ptr_t<IHostClone> copy;
        clone->Clone(&copy);
        return _com_ptr_t<IUnknown>(static_cast<IUnknown*>(copy.GetInterfacePtr()));
    }
    static double MarkerSize(IUnknown* symbol) {
        _com_ptr_t<IHostMarkerSymbol> m;
        symbol->QueryInterface(IID_IHostMarkerSymbol, reinterpret_cast<void**>(&m));
        double v = -1;
        m->GetSize(&v);
        return v;
    }
    static LONG MarkerRgb(IUnknown* symbol) {
        _com_ptr_t<IHostMarkerSymbol> m;
        symbol->QueryInterface(IID_IHostMarkerSymbol, reinterpret_cast<void**>(&m));
        _com_ptr_t<IHostColor> c;
        m->GetColor(&c);
        LONG rgb = -1;
        if (c) c->GetRGB(&rgb);
        return rgb;
    }
    static double LineWidth(IUnknown* symbol) {
        _com_ptr_t<IHostLineSymbol> line;
        symbol->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&line));
        if (!line) {
            _com_ptr_t<IHostFillSymbol> fill;
            symbol->QueryInterface(IID_IHostFillSymbol, reinterpret_cast<void**>(&fill));
            fill->GetOutline(&line);
        }
        double w = -1;
        line->GetWidth(&w);
        return w;
    }

    void Open(UINT templateId, IUnknown* explicitSymbol) {
        AFX_MANAGE_STATE(symbology::SelvaneModuleState());
        pane = OptionsPane::Make(&symbols, templateId);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(pane->Create(templateId, &site));
        ShowWindow(pane->m_hWnd, SW_SHOW);
        pane->SetPaneSymbol(&counter, explicitSymbol);
        session->RunUntilIdle();
    }
    std::u16string Text(int id) const { return pane->GetDlgItemText(id); }
    // One step of a spin as its arrows send it.
    void Spin(int spin, int delta) {
        NMUPDOWN ud{};
        ud.hdr.hwndFrom = pane->GetDlgItem(spin);
        ud.hdr.idFrom = static_cast<UINT_PTR>(spin);
        ud.hdr.code = UDN_DELTAPOS;
        ud.iDelta = delta;
        SendMessageW(pane->m_hWnd, WM_NOTIFY, static_cast<WPARAM>(spin), reinterpret_cast<LPARAM>(&ud));
        session->RunUntilIdle();
    }
    void LoseFocus(int edit) {
        SendMessageW(pane->m_hWnd, WM_COMMAND, MAKEWPARAM(edit, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(pane->GetDlgItem(edit)));
        session->RunUntilIdle();
    }
    void Value(int control, double& v, bool& varies) const { ASSERT_TRUE(pane->Value(control, v, varies)); }

    CWnd site;
    OptionsPane::Symbols symbols;
    std::unique_ptr<OptionsPane> pane;
    Counter counter;
};

// Sizes 8 and 12: the size edit is empty and the preview symbol has size 8;
// typing 10 gives both symbols (and the preview) size 10, and the size no
// longer varies. An equal colour does not vary.
TEST_F(OptionsPaneTest, MarkerSizesThatDifferVaryUntilTyped) {
    symbols = {Make(SymbolKind::SimpleMarker, 8, 0x0000FF), Make(SymbolKind::SimpleMarker, 12, 0x0000FF)};
    _com_ptr_t<IUnknown> preview = CloneOf(symbols[1]);
    Open(OptionsPane::kMarkerPane, preview);
    double v = 0;
    bool varies = false;
    Value(OptionsPane::kSize, v, varies);
    EXPECT_TRUE(varies);
    EXPECT_EQ(Text(OptionsPane::kSize), u"");
    EXPECT_EQ(MarkerSize(preview), 8);
    Value(OptionsPane::kColor, v, varies);
    EXPECT_FALSE(varies);
    EXPECT_EQ(v, 0x0000FF);

    // Leaving the empty edit sets nothing.
    LoseFocus(OptionsPane::kSize);
    EXPECT_EQ(MarkerSize(symbols[0]), 8);
    EXPECT_EQ(MarkerSize(symbols[1]), 12);
    EXPECT_EQ(counter.calls, 0);

    ASSERT_TRUE(session->Click(OptionsPane::kSize));
    session->Type(u"10");
    session->RunUntilIdle();
    Value(OptionsPane::kSize, v, varies);
    EXPECT_FALSE(varies);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(MarkerSize(symbols[0]), 10);
    EXPECT_EQ(MarkerSize(symbols[1]), 10);
    EXPECT_EQ(MarkerSize(preview), 10);
    EXPECT_GE(counter.calls, 1);
}

// Colours that differ: no colour shown, the preview symbol grey; symbols of
// another kind are skipped (neither read nor written).
TEST_F(OptionsPaneTest, ColoursThatDifferGiveTheNeutralGrey) {
    symbols = {Make(SymbolKind::SimpleMarker, 6, 0x0000FF), Make(SymbolKind::SimpleLine, 2, 0x00FF00),
               Make(SymbolKind::SimpleMarker, 6, 0xFF0000)};
    _com_ptr_t<IUnknown> preview = CloneOf(symbols[0]);
    Open(OptionsPane::kMarkerPane, preview);
    double v = 0;
    bool varies = false;
    Value(OptionsPane::kColor, v, varies);
    EXPECT_TRUE(varies);
    EXPECT_EQ(MarkerRgb(preview), 0x808080);
    Value(OptionsPane::kSize, v, varies);
    EXPECT_FALSE(varies);
    EXPECT_EQ(v, 6);

    Spin(OptionsPane::kSizeSpin, 1);
    EXPECT_EQ(MarkerSize(symbols[0]), 7);
    EXPECT_EQ(MarkerSize(symbols[2]), 7);
    EXPECT_EQ(LineWidth(symbols[1]), 2);
    EXPECT_EQ(MarkerRgb(symbols[0]), 0x0000FF);  // the colour is not written with the size
    EXPECT_EQ(MarkerRgb(symbols[2]), 0xFF0000);
}

// The fill outline width spin stops at 0 going down; the line width spin
// does not clamp by itself. Single mode reads the one working copy.
TEST_F(OptionsPaneTest, WidthSpinsAtZero) {
    const struct Case {
        SymbolKind kind;
        UINT pane;
        double after;
    } cases[] = {
        {SymbolKind::SimpleFill, OptionsPane::kFillPane, 0},
        {SymbolKind::SimpleLine, OptionsPane::kLinePane, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pane));
        symbols = {Make(c.kind, 0, 0x123456)};
        Open(c.pane, nullptr);
        double v = -5;
        bool varies = true;
        Value(OptionsPane::kWidth, v, varies);
        EXPECT_FALSE(varies);
        EXPECT_EQ(v, 0);
        const int before = counter.calls;
        Spin(OptionsPane::kWidthSpin, -1);
        EXPECT_EQ(LineWidth(symbols[0]), c.after);
        EXPECT_EQ(counter.calls, before + 1);
        pane->DestroyWindow();
        pane.reset();
    }
}

// A width outside 0..100 is refused with the range message and written
// nowhere.
TEST_F(OptionsPaneTest, LineWidthOutOfRangeIsRefused) {
    symbols = {Make(SymbolKind::SimpleLine, 3, 0)};
    Open(OptionsPane::kLinePane, nullptr);
    // The range message at the change, not again at the focus loss.
    session->Respond(u"*", u"OK");
    SetDlgItemTextW(pane->m_hWnd, OptionsPane::kWidth, u"250");
    LoseFocus(OptionsPane::kWidth);
    EXPECT_EQ(LineWidth(symbols[0]), 3);
    ASSERT_EQ(session->ModalCalls().size(), 1u);
    EXPECT_EQ(session->ModalCalls().back().text, u"Please enter a number between 0 and 100.");
}

// The three panes as shown: a fill and a line in single mode, two markers
// whose sizes differ (the size edit empty).
TEST_F(OptionsPaneTest, PanesLookAsReviewed) {
    const struct Case {
        UINT pane;
        SymbolKind kind;
        const char* png;
    } cases[] = {
        {OptionsPane::kFillPane, SymbolKind::SimpleFill, "options_pane_fill"},
        {OptionsPane::kLinePane, SymbolKind::SimpleLine, "options_pane_line"},
        {OptionsPane::kMarkerPane, SymbolKind::SimpleMarker, "options_pane_marker_multi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        symbols = {Make(c.kind, 2, 0x2040C0)};
        _com_ptr_t<IUnknown> preview;
        if (c.kind == SymbolKind::SimpleMarker) {
            symbols.push_back(Make(c.kind, 12, 0x2040C0));
            preview = CloneOf(symbols[0]);
        }
        Open(c.pane, preview);
        ExpectLooksAsReviewed(pane->m_hWnd, c.png);
        pane->DestroyWindow();
        pane.reset();
    }
}

}  // namespace
