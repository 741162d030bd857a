// The text symbols' option pane: style values the texts disagree on shown
// in the third state and cleared on the preview symbol, a style click
// written into every text, the CJK box only for fonts that turn CJK
// characters, and a cleared size giving every text back its first size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/com/font.h"
#include "platform/com/unknown.h"
#include "platform/win32/bstr.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/test/session.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/selector/OptionsPane.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::OptionsPane;

constexpr int kSizeCombo = 2662, kBold = 2663, kCjk = 2904;

_com_ptr_t<IFontDisp> NewFont(const char16_t* face, double points, bool bold, SHORT charset = 0) {
    std::u16string name(face);
    FONTDESC desc{sizeof(FONTDESC), name.data(), {}, static_cast<SHORT>(bold ? 700 : 400), charset, FALSE, FALSE, FALSE};
    desc.cySize.int64 = static_cast<LONGLONG>(points * 10000);
    _com_ptr_t<IFontDisp> font;
    EXPECT_EQ(OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&font)), S_OK);
    return font;
}

struct TextSymbol final : com::Object<IHostTextSymbol, IHostTextCjkOrientation> {
    _com_ptr_t<IHostColor> color;
    _com_ptr_t<IFontDisp> font;
    double size = 10;
    VARIANT_BOOL cjk = VARIANT_FALSE;
    TextSymbol(const char16_t* face, double points, bool bold, SHORT charset = 0)
        : font(NewFont(face, points, bold, charset)), size(points) {}
    bool Bold() const {
        _com_ptr_t<IFont> f;
        font->QueryInterface(IID_IFont, reinterpret_cast<void**>(&f));
        BOOL b = FALSE;
        f->get_Bold(&b);
        return b != FALSE;
    }
    HRESULT get_Font(IFontDisp** f) override { return Hand(font, f); }
    HRESULT put_Font(IFontDisp* f) override {
        font = f;
        return S_OK;
    }
    HRESULT get_Size(double* v) override {
        *v = size;
        return S_OK;
    }
    HRESULT put_Size(double v) override {
        size = v;
        return S_OK;
    }
    HRESULT GetColor(IHostColor** c) override { return Hand(color, c); }
    HRESULT PutColor(IHostColor* c) override {
        color = c;
        return S_OK;
    }
    HRESULT get_VerticalAlignment(LONG*) override { return E_NOTIMPL; }
    HRESULT put_VerticalAlignment(LONG) override { return E_NOTIMPL; }
    HRESULT get_HorizontalAlignment(LONG*) override { return E_NOTIMPL; }
    HRESULT put_HorizontalAlignment(LONG) override { return E_NOTIMPL; }
    HRESULT get_Angle(double*) override { return E_NOTIMPL; }
    HRESULT put_Angle(double) override { return E_NOTIMPL; }
    HRESULT get_RightToLeft(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_RightToLeft(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT put_CjkCharacterOrientation(VARIANT_BOOL v) override {
        cjk = v;
        return S_OK;
    }
    HRESULT get_CjkCharacterOrientation(VARIANT_BOOL* v) override {
        *v = cjk;
        return S_OK;
    }

private:
    template <class I>
    static HRESULT Hand(const _com_ptr_t<I>& f, I** out) {
        *out = f;
        if (*out) (*out)->AddRef();
        return S_OK;
    }
};

struct Counter final : symbology::PreviewTarget {
    int calls = 0;
    void PreviewNotify() override { ++calls; }
};

class TextOptionsPaneTest : public symbology_test::PageSite {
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
    TextSymbol* Add(TextSymbol* text) {
        symbols.emplace_back(static_cast<IHostTextSymbol*>(text));
        text->Release();  // the list holds the one reference
        return text;
    }
    void Open(IUnknown* explicitSymbol) {
        AFX_MANAGE_STATE(symbology::SelvaneModuleState());
        pane = OptionsPane::Make(&symbols, OptionsPane::kTextPane);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(pane->Create(OptionsPane::kTextPane, &site));
        ShowWindow(pane->m_hWnd, SW_SHOW);
        pane->SetPaneSymbol(&counter, explicitSymbol);
        session->RunUntilIdle();
    }
    LRESULT Check(int id) const { return SendMessageW(pane->GetDlgItem(id), BM_GETCHECK, 0, 0); }

    CWnd site;
    OptionsPane::Symbols symbols;
    std::unique_ptr<OptionsPane> pane;
    Counter counter;
};

// Bold on one text, off on the other: the bold button in the third state and
// the preview text not bold; a click clears it in every text, the next one
// sets it, and the one after (the third state again) clears it.
TEST_F(TextOptionsPaneTest, StyleThatVariesThenClicked) {
    TextSymbol* a = Add(new TextSymbol(u"DejaVu Sans", 10, true));
    TextSymbol* b = Add(new TextSymbol(u"DejaVu Sans", 10, false));
    auto* previewText = new TextSymbol(u"DejaVu Sans", 10, true);
    _com_ptr_t<IUnknown> preview(static_cast<IHostTextSymbol*>(previewText));
    previewText->Release();
    Open(preview);
    EXPECT_EQ(Check(kBold), BST_INDETERMINATE);
    EXPECT_FALSE(previewText->Bold());

    const struct Step {
        bool bold;
        LRESULT shown;
    } steps[] = {{false, BST_UNCHECKED}, {true, BST_CHECKED}, {false, BST_UNCHECKED}};
    for (const Step& s : steps) {
        const int before = counter.calls;
        ASSERT_TRUE(session->Click(kBold));
        EXPECT_EQ(a->Bold(), s.bold);
        EXPECT_EQ(b->Bold(), s.bold);
        EXPECT_EQ(previewText->Bold(), s.bold);
        EXPECT_EQ(Check(kBold), s.shown);
        EXPECT_EQ(counter.calls, before + 1);
    }
    EXPECT_EQ(a->size, 10);  // the size stays
}

// The CJK box only for a font of a CJK character set (or while it varies).
TEST_F(TextOptionsPaneTest, CjkBoxFollowsTheFont) {
    const struct Case {
        SHORT charset;
        bool shown;
    } cases[] = {{0, false}, {128, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        symbols.clear();
        Add(new TextSymbol(u"DejaVu Sans", 10, false, c.charset));
        Open(nullptr);
        EXPECT_EQ(IsWindowVisible(pane->GetDlgItem(kCjk)) != FALSE, c.shown);
        pane->DestroyWindow();
        pane.reset();
    }
}

// A size typed is written into every text; clearing it gives each its size
// from when the pane was made.
TEST_F(TextOptionsPaneTest, ClearedSizeRestoresTheFirstSizes) {
    TextSymbol* a = Add(new TextSymbol(u"DejaVu Sans", 8, false));
    TextSymbol* b = Add(new TextSymbol(u"DejaVu Sans", 14, false));
    auto* previewText = new TextSymbol(u"DejaVu Sans", 8, false);
    _com_ptr_t<IUnknown> preview(static_cast<IHostTextSymbol*>(previewText));
    previewText->Release();
    Open(preview);
    HWND sizes = pane->GetDlgItem(kSizeCombo);
    EXPECT_EQ(SendMessageW(sizes, CB_GETCURSEL, 0, 0), CB_ERR);  // the sizes vary

    SetWindowTextW(sizes, u"20");
    SendMessageW(pane->m_hWnd, WM_COMMAND, MAKEWPARAM(kSizeCombo, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(sizes));
    EXPECT_EQ(a->size, 20);
    EXPECT_EQ(b->size, 20);
    EXPECT_EQ(previewText->size, 20);

    SetWindowTextW(sizes, u"");
    SendMessageW(pane->m_hWnd, WM_COMMAND, MAKEWPARAM(kSizeCombo, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(sizes));
    EXPECT_EQ(a->size, 8);
    EXPECT_EQ(b->size, 14);
    EXPECT_EQ(previewText->size, 8);
}

// The text pane over two texts, bold on one of them (the bold button in the
// third state).
TEST_F(TextOptionsPaneTest, LooksAsReviewed) {
    Add(new TextSymbol(u"DejaVu Sans", 10, true));
    Add(new TextSymbol(u"DejaVu Sans", 10, false));
    auto* previewText = new TextSymbol(u"DejaVu Sans", 10, true);
    _com_ptr_t<IUnknown> preview(static_cast<IHostTextSymbol*>(previewText));
    previewText->Release();
    Open(preview);
    ExpectLooksAsReviewed(pane->m_hWnd, "options_pane_text_multi");
}

}  // namespace

