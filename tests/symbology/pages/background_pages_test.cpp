// The callout, marker text background and mask pages over host objects:
// styles, used sub-symbols, defaults made through the class table, and
// read-only pages that write nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/com/classes.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/button.h"
#include "symbology/pages/BackgroundPages.h"
#include "tests/symbology/pages/FakeHelpers.h"
#include "tests/symbology/pages/HostSymbols.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CBalloonCalloutPage;
using symbology::CLineCalloutPage;
using symbology::CMarkerTextBackgroundPage;
using symbology::CMaskPage;
using symbology::CSimpleLineCalloutPage;

// Tests the callout, marker text background and mask pages by opening them over small in-memory
// host objects and comparing what a page shows with what it writes back. OpenPage takes a class
// id, an object, a unit code, a control id and, in some tests, a read-only flag; clicks and typing
// then go to the dialog it returns. The Callout, Background and Mask doubles keep plain fields
// that a test can preset and later read without going through the interfaces. HostSymbol builds
// the sub-symbols put in them, and the fixture registers the classes from which defaults are made.
// ApplyAll on the frame is the explicit apply, yet several tests expect a click to reach the
// object without it. A test that opens more than one page resets the frame between them.
const CLSID kBalloonPage = {0x428F5382, 0x2D34, 0x11D2, {0x97, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const CLSID kLineCalloutPage = {0x428F5381, 0x2D34, 0x11D2, {0x97, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const CLSID kSimpleLineCalloutPage = {0xF323649E, 0xADA9, 0x4364, {0x97, 0xD6, 0x72, 0x33, 0xA3, 0xBD, 0x4E, 0xE6}};
const CLSID kMarkerBackgroundPage = {0x960D7E50, 0x728F, 0x11D2, {0x98, 0x16, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
const CLSID kMaskPage = {0x2F9EE8A0, 0x7B48, 0x11D2, {0x98, 0x2B, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};

using symbology_test::Get;
using symbology_test::Hand;

// Every callout kind with its margins; `writes` counts the setters called.
struct Callout final : com::Object<IHostBalloonCallout, IHostLineCallout, IHostSimpleLineCallout, IHostTextMargins> {
    // Margins are held in points in the order left, right, top, bottom, and the getters and
    // setters below index them that way. The starting values all differ, so a page that mixed up
    // two margins would show a wrong number.
    double tolerance = 2, gap = 1, margins[4] = {1, 2, 3, 4};
    LONG style = 0;
    VARIANT_BOOL snap = VARIANT_FALSE;
    // The balloon page's symbol is `fill`, while `border` belongs to the line callout; both start
    // null, which stands for an unused sub-symbol.
    _com_ptr_t<IHostFillSymbol> fill, border;
    // The line callout page edits `accentBar` and `leader`; `line` is the one symbol of the simple
    // line callout.
    _com_ptr_t<IHostLineSymbol> accentBar, leader, line;
    // Goes up by one for each setter call, even when the value is unchanged. Tests fill the fields
    // directly, so their own setup leaves it at 0 and any count comes from the page.
    int writes = 0;
    HRESULT get_LeaderTolerance(double* v) override { return Get(tolerance, v); }
    HRESULT put_LeaderTolerance(double v) override { return Put(tolerance, v); }
    HRESULT get_Style(LONG* v) override { return Get(style, v); }
    HRESULT put_Style(LONG v) override { return Put(style, v); }
    HRESULT get_Symbol(IHostFillSymbol** v) override { return Hand(fill, v); }
    HRESULT put_Symbol(IHostFillSymbol* v) override { return Keep(fill, v); }
    HRESULT get_Border(IHostFillSymbol** v) override { return Hand(border, v); }
    HRESULT put_Border(IHostFillSymbol* v) override { return Keep(border, v); }
    HRESULT get_Gap(double* v) override { return Get(gap, v); }
    HRESULT put_Gap(double v) override { return Put(gap, v); }
    HRESULT get_AccentBar(IHostLineSymbol** v) override { return Hand(accentBar, v); }
    HRESULT put_AccentBar(IHostLineSymbol* v) override { return Keep(accentBar, v); }
    HRESULT get_LeaderLine(IHostLineSymbol** v) override { return Hand(leader, v); }
    HRESULT put_LeaderLine(IHostLineSymbol* v) override { return Keep(leader, v); }
    HRESULT get_LineSymbol(IHostLineSymbol** v) override { return Hand(line, v); }
    HRESULT put_LineSymbol(IHostLineSymbol* v) override { return Keep(line, v); }
    HRESULT get_AutoSnap(VARIANT_BOOL* v) override { return Get(snap, v); }
    HRESULT put_AutoSnap(VARIANT_BOOL v) override { return Put(snap, v); }
    HRESULT get_LeftMargin(double* v) override { return Get(margins[0], v); }
    HRESULT put_LeftMargin(double v) override { return Put(margins[0], v); }
    HRESULT get_RightMargin(double* v) override { return Get(margins[1], v); }
    HRESULT put_RightMargin(double v) override { return Put(margins[1], v); }
    HRESULT get_TopMargin(double* v) override { return Get(margins[2], v); }
    HRESULT put_TopMargin(double v) override { return Put(margins[2], v); }
    HRESULT get_BottomMargin(double* v) override { return Get(margins[3], v); }
    HRESULT put_BottomMargin(double v) override { return Put(margins[3], v); }

private:
    // Plain value setters go through here so that none can store a value without being counted. T
    // is deduced from both the field and the argument, so the two types must match exactly.
    template <class T>
    HRESULT Put(T& f, T v) {
        f = v;
        ++writes;
        return S_OK;
    }
    // The same for interface pointers: the assignment takes a reference on the new symbol and
    // releases the old one, and a null `v` clears the field, as when a sub-symbol is unticked.
    template <class I>
    HRESULT Keep(_com_ptr_t<I>& f, I* v) {
        f = v;
        ++writes;
        return S_OK;
    }
};

// Text background double with a marker and a scale flag. `writes` counts calls to its own two
// setters only; a change made inside the marker itself does not show there, so tests read the
// marker's size as well.
struct Background final : com::Object<IHostMarkerTextBackground> {
    _com_ptr_t<IHostMarkerSymbol> marker;
    VARIANT_BOOL scale = VARIANT_FALSE;
    int writes = 0;
    HRESULT get_Symbol(IHostMarkerSymbol** m) override { return Hand(marker, m); }
    HRESULT put_Symbol(IHostMarkerSymbol* m) override {
        marker = m;
        ++writes;
        return S_OK;
    }
    HRESULT get_ScaleToFit(VARIANT_BOOL* v) override { return Get(scale, v); }
    HRESULT put_ScaleToFit(VARIANT_BOOL v) override {
        scale = v;
        ++writes;
        return S_OK;
    }
};

// Mask double without a write counter; tests look at the fields. It starts as style 1, which the
// page shows as its halo radio, and without a fill, which is what makes the page offer a default
// one.
struct Mask final : com::Object<IHostMask> {
    LONG style = 1;
    double size = 2;
    _com_ptr_t<IHostFillSymbol> fill;
    HRESULT get_Style(LONG* v) override { return Get(style, v); }
    HRESULT put_Style(LONG v) override {
        style = v;
        return S_OK;
    }
    HRESULT get_Size(double* v) override { return Get(size, v); }
    HRESULT put_Size(double v) override {
        size = v;
        return S_OK;
    }
    HRESULT get_Symbol(IHostFillSymbol** f) override { return Hand(fill, f); }
    HRESULT put_Symbol(IHostFillSymbol* f) override {
        fill = f;
        return S_OK;
    }
};

// A black host symbol of the kind and size (a line's width); a simple fill
// with an outline 1 point wide.
template <class I>
_com_ptr_t<I> HostSymbol(hostcarto::SymbolKind kind, double size) {
    using symbology_test::As;
    // Created through the common symbol interface, then asked for the line, marker and fill
    // interfaces in turn; an interface the object lacks gives a null pointer and its block is
    // skipped.
    auto object = symbology_test::NewHostSymbol<IHostSymbol>(kind);
    const _com_ptr_t<IHostColor> black = symbology_test::HostColor(RGB(0, 0, 0));
    if (auto line = As<IHostLineSymbol>(object)) {
        line->PutWidth(size);
        line->PutColor(black);
    }
    if (auto marker = As<IHostMarkerSymbol>(object)) {
        marker->PutSize(size);
        marker->PutColor(black);
    }
    // `size` plays no part for fills, which is why callers pass 0 for them.
    if (auto fill = As<IHostFillSymbol>(object)) {
        fill->PutColor(black);
        if (kind == hostcarto::SymbolKind::SimpleFill) {
            auto outline = symbology_test::NewHostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
            // The width is set before the outline is handed over, so the fill gets 1 point whether
            // it keeps this object or copies it.
            outline->PutWidth(1);
            // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
            // function has to return a pointer.
            EXPECT_EQ(fill->PutOutline(outline), S_OK);
        }
    }
    // The result is null if the created kind does not support I, so the kind and the template
    // argument must agree.
    return As<I>(object);
}

// The default line callout (a border of its own) and fill symbol classes.
class BackgroundPages : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        // Any earlier registration of the two class ids is dropped first, so that the ASSERTs on
        // RegisterClass below test a fresh registration.
        com::UnregisterClass(CLSID_LineCallout);
        com::UnregisterClass(CLSID_FillSymbol);
        // Made before the factory that hands it out. Every default callout of one test shares this
        // single border, so a test can recognise it by pointer.
        defaultBorder = HostSymbol<IHostFillSymbol>(hostcarto::SymbolKind::SimpleFill, 0);
        // The factory captures the fixture, so it must not stay registered after the fixture is
        // gone; TearDown unregisters it.
        ASSERT_TRUE(com::RegisterClass(CLSID_LineCallout, u"", [this](IUnknown** out) {
            // The new object's first reference passes to the caller through `out`, so nothing is
            // released here.
            auto* c = new Callout;
            c->border = defaultBorder;
            *out = static_cast<IHostLineCallout*>(c);
            return S_OK;
        }));
        ASSERT_TRUE(com::RegisterClass(CLSID_FillSymbol, u"", [](IUnknown** out) {
            *out = HostSymbol<IHostFillSymbol>(hostcarto::SymbolKind::SimpleFill, 0).Detach();
            return S_OK;
        }));
    }
    void TearDown() override {
        // The page site is taken down while both classes are still registered; the classes and the
        // shared border go afterwards.
        PageSite::TearDown();
        com::UnregisterClass(CLSID_LineCallout);
        com::UnregisterClass(CLSID_FillSymbol);
        defaultBorder = nullptr;
    }
    // SendMessageW returns once the button has handled the click; work that the click posts still
    // needs RunUntilIdle, which the tests call before they check the object.
    static void Click(HWND dlg, int id) { SendMessageW(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }
    _com_ptr_t<IHostFillSymbol> defaultBorder;
};

// A balloon of style 2 shows no visible radio checked; a visible radio
// writes 0 or 1; the tolerance and margins are sizes of 0..32767 points.
TEST_F(BackgroundPages, BalloonCalloutStyleAndSizes) {
    // Passing false makes the smart pointer adopt the reference the new object starts with instead
    // of adding another, which would keep the object alive for good.
    _com_ptr_t<Callout> callout(new Callout, false);
    callout->style = 2;
    // The cast names one base, as Callout inherits several interfaces that each have an IUnknown
    // of their own. Unit code 7 shows sizes in millimetres, and code 2, used elsewhere, in points.
    HWND dlg = OpenPage(kBalloonPage, static_cast<IHostBalloonCallout*>(callout), 7, CBalloonCalloutPage::kTolerance);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CBalloonCalloutPage::kRectangle), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CBalloonCalloutPage::kRounded), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CBalloonCalloutPage::kOval)));
    // The bottom margin is 4 points: 4 * 25.4 / 72 = 1.41111, shown with four decimals.
    EXPECT_EQ(Text(dlg, CBalloonCalloutPage::kBottom), u"1.4111");
    Click(dlg, CBalloonCalloutPage::kRounded);
    session->RunUntilIdle();
    // The style is already in the callout here, before any apply.
    EXPECT_EQ(callout->style, 1);
    // The answer has to be in place before the out-of-range entry below brings up its message box.
    session->Respond(u"*", u"OK");
    TypeInto(dlg, CBalloonCalloutPage::kLeft, u"20000", CBalloonCalloutPage::kTolerance);
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    // 20000 mm is above 32767 points: the edit shows the bound's integer part
    // in millimetres, which the apply reads.
    EXPECT_NEAR(callout->margins[0], 11559 * 72 / 25.4, 1e-6);
    // An untouched margin must keep its exact value. Reading the rounded text back would give
    // 1.4111 * 72 / 25.4 = 3.99997 and fail this comparison.
    EXPECT_DOUBLE_EQ(callout->margins[3], 4);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), u"Please enter a number between 0 and 11559");
}

// Style 5 has no radio and stays; a callout without border shows it unused
// with its button disabled; ticking it writes a new callout's default
// border; unticking writes none.
TEST_F(BackgroundPages, LineCalloutStyleAndBorder) {
    _com_ptr_t<Callout> callout(new Callout, false);
    callout->style = 5;
    callout->leader = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine, 1);
    HWND dlg = OpenPage(kLineCalloutPage, static_cast<IHostLineCallout*>(callout), 2, CLineCalloutPage::kGap);
    ASSERT_NE(dlg, nullptr);
    for (int id : CLineCalloutPage::kStyleRadios) {
        // The table is indexed by style, and an entry that is not positive marks a style without a
        // radio, so there is no control to ask about.
        if (id > 0) {
            EXPECT_EQ(IsDlgButtonChecked(dlg, id), BST_UNCHECKED) << id;
        }
    }
    EXPECT_EQ(IsDlgButtonChecked(dlg, CLineCalloutPage::kLeader), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CLineCalloutPage::kLeaderSymbol)));
    EXPECT_EQ(IsDlgButtonChecked(dlg, CLineCalloutPage::kBorder), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CLineCalloutPage::kBorderSymbol)));
    Click(dlg, CLineCalloutPage::kBorder);
    session->RunUntilIdle();
    // Pointers are compared, not looks: the page must take over the very border of the callout
    // made by the fixture's factory.
    EXPECT_EQ(callout->border.GetInterfacePtr(), defaultBorder.GetInterfacePtr());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CLineCalloutPage::kBorderSymbol)));
    Click(dlg, CLineCalloutPage::kLeader);
    session->RunUntilIdle();
    // Unticking clears the leader in the callout at once, before the apply below.
    EXPECT_FALSE(callout->leader);
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    // With no radio checked the apply has no style to write, so 5 survives although the border and
    // leader have changed.
    EXPECT_EQ(callout->style, 5);
    // Index 6 of the table is the radio of style 6, so the index is also the value expected in the
    // callout.
    Click(dlg, CLineCalloutPage::kStyleRadios[6]);
    session->RunUntilIdle();
    EXPECT_EQ(callout->style, 6);
}

// A read-only line callout page disables every control, the buttons
// included, and applying writes nothing; so for the simple line callout.
TEST_F(BackgroundPages, ReadOnlyCalloutsWriteNothing) {
    const struct Case {
        const CLSID* page;
        int edit;
    } cases[] = {{&kLineCalloutPage, CLineCalloutPage::kGap},
                 {&kSimpleLineCalloutPage, CSimpleLineCalloutPage::kTolerance}};
    for (const Case& c : cases) {
        _com_ptr_t<Callout> callout(new Callout, false);
        callout->leader = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine, 1);
        // The last argument opens the page read-only. Both cases can pass the line callout
        // interface because the same object also implements the simple one.
        HWND dlg = OpenPage(*c.page, static_cast<IHostLineCallout*>(callout), 2, c.edit, true);
        ASSERT_NE(dlg, nullptr);
        // Walks the dialog's direct children through the sibling chain until it returns null, so a
        // control added to the page later is checked too.
        for (HWND w = GetWindow(dlg, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) EXPECT_FALSE(IsWindowEnabled(w));
        // A disabled window refuses user input but still takes messages from code, so the text
        // really changes and the apply has something it could wrongly write.
        SetDlgItemTextW(dlg, c.edit, u"9");
        frame->ApplyAll();
        EXPECT_EQ(callout->writes, 0);
        // Closes this page before the next case opens its own.
        frame.reset();
    }
}

// The simple line callout keeps its line when only the tolerance changes.
TEST_F(BackgroundPages, SimpleLineCalloutKeepsItsLine) {
    _com_ptr_t<Callout> callout(new Callout, false);
    callout->line = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine, 1.5);
    // VARIANT_TRUE is -1, so a page that compared with it would show 1 as unticked. The apply then
    // writes the ticked box back as -1, which the last check expects.
    callout->snap = 1;  // any non-zero value is true
    IHostLineSymbol* line = callout->line;
    HWND dlg = OpenPage(kSimpleLineCalloutPage, static_cast<IHostSimpleLineCallout*>(callout), 2,
                        CSimpleLineCalloutPage::kTolerance);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CSimpleLineCalloutPage::kSnap), BST_CHECKED);
    TypeInto(dlg, CSimpleLineCalloutPage::kTolerance, u"6", CSimpleLineCalloutPage::kSnap);
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    EXPECT_DOUBLE_EQ(callout->tolerance, 6);
    // The same pointer means that the apply neither replaced nor copied the line while it wrote
    // the tolerance.
    EXPECT_EQ(callout->line.GetInterfacePtr(), line);
    EXPECT_EQ(callout->snap, VARIANT_TRUE);
}

// Ticking "Scale marker to fit text" disables the size and keeps the
// marker's size; a read-only background page writes nothing.
TEST_F(BackgroundPages, MarkerBackgroundScaleAndReadOnly) {
    _com_ptr_t<Background> background(new Background, false);
    background->marker = HostSymbol<IHostMarkerSymbol>(hostcarto::SymbolKind::SimpleMarker, 12);
    HWND dlg = OpenPage(kMarkerBackgroundPage, background->Identity(), 2, CMarkerTextBackgroundPage::kSize);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, CMarkerTextBackgroundPage::kSize), u"12.0000");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CMarkerTextBackgroundPage::kSize)));
    Click(dlg, CMarkerTextBackgroundPage::kScale);
    session->RunUntilIdle();
    // The size edit is off while the marker is scaled to the text, but 12 must stay in the marker,
    // as checked below.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CMarkerTextBackgroundPage::kSize)));
    EXPECT_EQ(background->scale, VARIANT_TRUE);
    double size = 0;
    background->marker->GetSize(&size);
    EXPECT_DOUBLE_EQ(size, 12);
    frame.reset();

    _com_ptr_t<Background> shown(new Background, false);
    shown->marker = HostSymbol<IHostMarkerSymbol>(hostcarto::SymbolKind::SimpleMarker, 12);
    dlg = OpenPage(kMarkerBackgroundPage, shown->Identity(), 2, CMarkerTextBackgroundPage::kSize, true);
    ASSERT_NE(dlg, nullptr);
    for (HWND w = GetWindow(dlg, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) EXPECT_FALSE(IsWindowEnabled(w));
    // Both this text and the click reach the disabled controls as messages, so the page itself has
    // to hold back the write.
    SetDlgItemTextW(dlg, CMarkerTextBackgroundPage::kSize, u"30");
    Click(dlg, CMarkerTextBackgroundPage::kScale);
    session->RunUntilIdle();
    frame->ApplyAll();
    EXPECT_EQ(shown->writes, 0);
    // The counter sees only the background's setters; reading the marker shows that it was not
    // resized in place either.
    shown->marker->GetSize(&size);
    EXPECT_DOUBLE_EQ(size, 12);
}

// "Symbol..." on a mask without fill offers the selector a white fill whose
// outline is 0 wide: Cancel leaves the mask without one, OK holds it and
// writes it as the mask's symbol; the style radios.
TEST_F(BackgroundPages, MaskDefaultFill) {
    // The selector is set up before the page opens, so that it is ready when the button asks for
    // it.
    UseSymbolSelector();
    _com_ptr_t<Mask> mask(new Mask, false);
    HWND dlg = OpenPage(kMaskPage, mask->Identity(), 2, CMaskPage::kSize);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dlg, CMaskPage::kHalo), BST_CHECKED);
    // Cancel comes first on the same mask: the fill offered to the selector must not be stored
    // just because it was made.
    RunSelectorFrom(CMaskPage::kSymbol, IDCANCEL);
    EXPECT_FALSE(mask->fill);
    RunSelectorFrom(CMaskPage::kSymbol, IDOK);
    ASSERT_TRUE(mask->fill);
    _com_ptr_t<IHostColor> color;
    mask->fill->GetColor(&color);
    LONG rgb = 0;
    ASSERT_TRUE(color);
    color->GetRGB(&rgb);
    // A fill straight from the fixture's class is black with an outline 1 point wide, so white
    // here and a width of 0 below show that the defaults are set on top of it.
    EXPECT_EQ(rgb, 0xFFFFFF);
    _com_ptr_t<IHostLineSymbol> outline;
    mask->fill->GetOutline(&outline);
    ASSERT_TRUE(outline);
    // Starts at -1 because 0 is the expected width; a getter that failed without writing would
    // otherwise pass.
    double width = -1;
    outline->GetWidth(&width);
    EXPECT_DOUBLE_EQ(width, 0);
    Click(dlg, CMaskPage::kNone);
    session->RunUntilIdle();
    EXPECT_EQ(mask->style, 0);
}

TEST_F(BackgroundPages, BackgroundPagesRender) {
    // One callout serves three pages, since it implements all their interfaces. It has no
    // sub-symbols, so the pages are shown in their empty state.
    _com_ptr_t<Callout> callout(new Callout, false);
    const struct {
        const CLSID* page;
        // A borrowed pointer: `callout` above holds the reference and outlives the table.
        IUnknown* object;
        int id;
        const char* name;
    } pages[] = {
        {&kBalloonPage, static_cast<IHostBalloonCallout*>(callout), CBalloonCalloutPage::kTolerance, "balloon_callout"},
        {&kLineCalloutPage, static_cast<IHostLineCallout*>(callout), CLineCalloutPage::kGap, "line_callout"},
        {&kSimpleLineCalloutPage, static_cast<IHostSimpleLineCallout*>(callout), CSimpleLineCalloutPage::kTolerance,
         "simple_line_callout"},
    };
    for (const auto& p : pages) {
        HWND dlg = OpenPage(*p.page, p.object, 7, p.id);
        ASSERT_NE(dlg, nullptr);
        ExpectLooksAsReviewed(dlg, p.name);
        frame.reset();
    }
    _com_ptr_t<Background> background(new Background, false);
    background->marker = HostSymbol<IHostMarkerSymbol>(hostcarto::SymbolKind::SimpleMarker, 12);
    HWND dlg = OpenPage(kMarkerBackgroundPage, background->Identity(), 2, CMarkerTextBackgroundPage::kSize);
    ASSERT_NE(dlg, nullptr);
    ExpectLooksAsReviewed(dlg, "marker_text_background");
    frame.reset();
    _com_ptr_t<Mask> mask(new Mask, false);
    dlg = OpenPage(kMaskPage, mask->Identity(), 2, CMaskPage::kSize);
    ASSERT_NE(dlg, nullptr);
    ExpectLooksAsReviewed(dlg, "mask");
}


// A line's width, a fill's outline width or a marker's size; -1 for none.
double Measure(IUnknown* symbol) {
    using symbology_test::As;
    // Adds a reference for the time of the call and drops it on return, so the caller's pointer
    // stays borrowed.
    _com_ptr_t<IUnknown> s(symbol);
    double v = -1;
    if (auto line = As<IHostLineSymbol>(s)) line->GetWidth(&v);
    if (auto marker = As<IHostMarkerSymbol>(s)) marker->GetSize(&v);
    if (auto fill = As<IHostFillSymbol>(s)) {
        _com_ptr_t<IHostLineSymbol> outline;
        fill->GetOutline(&outline);
        // A fill without an outline leaves -1, which differs from an outline of width 0. A simple
        // fill from HostSymbol measures 1.
        if (outline) outline->GetWidth(&v);
    }
    return v;
}

// "Symbol..." of the callouts and of the marker background: the selector
// runs over the object's own sub-symbol; OK puts the choice (4 points wide
// or large) in the object, Cancel leaves the very sub-symbol it had.
TEST_F(BackgroundPages, SubSymbolsChosenOnOkOnly) {
    UseSymbolSelector();
    using Held = std::function<IUnknown*()>;
    // The objects are built anew for each ending, because the OK round replaces their sub-symbols.
    // Within a round the cases share one callout, but each changes a different field of it.
    for (int end : {IDOK, IDCANCEL}) {
        _com_ptr_t<Callout> callout(new Callout, false);
        callout->fill = HostSymbol<IHostFillSymbol>(hostcarto::SymbolKind::SimpleFill, 0);
        callout->border = HostSymbol<IHostFillSymbol>(hostcarto::SymbolKind::SimpleFill, 0);
        callout->accentBar = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine, 1);
        callout->leader = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine, 1);
        callout->line = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine, 1);
        _com_ptr_t<Background> background(new Background, false);
        background->marker = HostSymbol<IHostMarkerSymbol>(hostcarto::SymbolKind::SimpleMarker, 12);
        const struct {
            const char* name;
            const CLSID* page;
            IUnknown* object;
            int focus, button;
            // A function rather than a stored pointer, so that it reads the field when called and
            // finds the new symbol after OK. The lambdas refer to this round's locals, which
            // outlive the table.
            Held held;
        } cases[] = {
            {"balloon", &kBalloonPage, static_cast<IHostBalloonCallout*>(callout), CBalloonCalloutPage::kTolerance,
             CBalloonCalloutPage::kSymbol, [&] { return static_cast<IUnknown*>(callout->fill.GetInterfacePtr()); }},
            {"border", &kLineCalloutPage, static_cast<IHostLineCallout*>(callout), CLineCalloutPage::kGap,
             CLineCalloutPage::kBorderSymbol, [&] { return static_cast<IUnknown*>(callout->border.GetInterfacePtr()); }},
            {"accent bar", &kLineCalloutPage, static_cast<IHostLineCallout*>(callout), CLineCalloutPage::kGap,
             CLineCalloutPage::kAccentBarSymbol,
             [&] { return static_cast<IUnknown*>(callout->accentBar.GetInterfacePtr()); }},
            {"leader", &kLineCalloutPage, static_cast<IHostLineCallout*>(callout), CLineCalloutPage::kGap,
             CLineCalloutPage::kLeaderSymbol, [&] { return static_cast<IUnknown*>(callout->leader.GetInterfacePtr()); }},
            {"simple line callout", &kSimpleLineCalloutPage, static_cast<IHostSimpleLineCallout*>(callout),
             CSimpleLineCalloutPage::kTolerance, CSimpleLineCalloutPage::kSymbol,
             [&] { return static_cast<IUnknown*>(callout->line.GetInterfacePtr()); }},
            {"marker background", &kMarkerBackgroundPage, background->Identity(), CMarkerTextBackgroundPage::kSize,
             CMarkerTextBackgroundPage::kSymbol,
             [&] { return static_cast<IUnknown*>(background->marker.GetInterfacePtr()); }},
        };
        for (const auto& c : cases) {
            // Names the case and the ending in any failure message, as the same checks run for all
            // six buttons.
            SCOPED_TRACE(std::string(c.name) + (end == IDOK ? " OK" : " Cancel"));
            IUnknown* before = c.held();
            // Taken before the page opens; the starting sizes are 1 or 12, never 4, so a measure
            // of 4 can only come from the selector.
            const double measured = Measure(before);
            HWND dlg = OpenPage(*c.page, c.object, 2, c.focus);
            ASSERT_NE(dlg, nullptr);
            // The selector sets 4 on Cancel as well, so that round shows that an edit made inside
            // it is thrown away.
            RunSelectorFrom(c.button, end, symbology_test::FourInSelector);
            ASSERT_EQ(frame->ApplyAll(), S_OK);
            if (end == IDOK) {
                EXPECT_NE(c.held(), before);
                EXPECT_EQ(Measure(c.held()), 4);
            } else {
                EXPECT_EQ(c.held(), before);
                // The same pointer alone would not reveal an edit made in place, so the size is
                // compared too.
                EXPECT_EQ(Measure(c.held()), measured);
            }
            // Comparing addresses is enough, as the table stores pointers to these very constants.
            // The size edit must follow the newly chosen marker, or keep 12 after Cancel.
            if (c.page == &kMarkerBackgroundPage) {
                EXPECT_EQ(Text(dlg, CMarkerTextBackgroundPage::kSize), end == IDOK ? u"4.0000" : u"12.0000");
            }
            frame.reset();
        }
    }
}

}  // namespace
