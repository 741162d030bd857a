/*
 * Builds an ExplorerToolbarWnd over a fake host and checks its layout, tooltips, mouse handling,
 * refreshing and painting. Build turns a short item list into a command bar and chains it behind
 * fake bars, document and application; the toolbar gets the application through a callable and
 * finds its bar by GUID. The tests then drive the window with the session's mouse and clock, and
 * read the outcome from public counters in the fakes, from the tooltip control and from rendered
 * pixels. The fakes are reference counted, so who releases what matters when Build or TearDown is
 * changed.
 */
#include "survey/explorer/bars/ExplorerToolbarWnd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/ui/tooltips.h"
#include "survey/commands/CommandBars.h"
#include "survey/common/ComUtilities.h"
#include "survey/editor/ResultSets.h"
#include "survey/explorer/bars/ButtonImageDrawer.h"
#include "tests/survey/support/PngGolden.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ExplorerToolbarWnd;
using surveyui::PixelAt;

// Adds no methods, only the interface id of a tool. As a base of FakeTool it is what sets that
// class apart from FakeCommand, and items with such a command get no button.
struct ToolMarker : IUnknown {
    static constexpr const IID& iid = IID_IHostTool;
};

class FakeCommand final : public com::Object<IHostCommand> {
public:
    bool enabled = true, checked = false;
    HBITMAP bitmap = nullptr;
    // Number of times the toolbar asked for each state; tests compare the counts before and after
    // a step.
    int enabledAsked = 0, checkedAsked = 0;
    HRESULT IsEnabled(VARIANT_BOOL* v) override {
        ++enabledAsked;
        *v = enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsChecked(VARIANT_BOOL* v) override {
        ++checkedAsked;
        *v = checked ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetName(BSTR* s) override { return Empty(s); }
    HRESULT GetCaption(BSTR* s) override { return Empty(s); }
    HRESULT GetTooltip(BSTR* s) override { return Empty(s); }
    HRESULT GetMessageText(BSTR* s) override { return Empty(s); }
    HRESULT GetHelpFile(BSTR* s) override { return Empty(s); }
    HRESULT GetHelpContext(LONG* c) override {
        *c = 0;
        return S_OK;
    }
    // The handle travels as a DWORD, which keeps the low 32 bits, so its value has to fit in them.
    HRESULT GetBitmap(DWORD* b) override {
        *b = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(bitmap));
        return S_OK;
    }
    HRESULT GetCategory(BSTR* s) override { return Empty(s); }
    HRESULT Attach(IUnknown*) override { return S_OK; }
    HRESULT Execute() override { return S_OK; }

private:
    // A null BSTR stands for the empty string in COM, so callers get S_OK and have nothing to
    // free.
    static HRESULT Empty(BSTR* s) {
        *s = nullptr;
        return S_OK;
    }
};

class FakeTool final : public com::Object<IHostCommand, ToolMarker> {
public:
    // The comma expression stores the value first and then yields S_OK as the result; the one-line
    // methods below work the same way.
    HRESULT IsEnabled(VARIANT_BOOL* v) override { return *v = VARIANT_TRUE, S_OK; }
    HRESULT IsChecked(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
    HRESULT GetName(BSTR* s) override { return *s = nullptr, S_OK; }
    HRESULT GetCaption(BSTR* s) override { return *s = nullptr, S_OK; }
    HRESULT GetTooltip(BSTR* s) override { return *s = nullptr, S_OK; }
    HRESULT GetMessageText(BSTR* s) override { return *s = nullptr, S_OK; }
    HRESULT GetHelpFile(BSTR* s) override { return *s = nullptr, S_OK; }
    HRESULT GetHelpContext(LONG* c) override { return *c = 0, S_OK; }
    HRESULT GetBitmap(DWORD* b) override { return *b = 0, S_OK; }
    HRESULT GetCategory(BSTR* s) override { return *s = nullptr, S_OK; }
    HRESULT Attach(IUnknown*) override { return S_OK; }
    HRESULT Execute() override { return S_OK; }
};

class FakeItem final : public com::Object<IHostCommandItem> {
public:
    // Takes its own reference to the command, so the creator still has to release the one it
    // holds.
    FakeItem(IHostCommand* c, bool g, LONG s, LONG f, std::u16string tip) : command(c), group(g), style(s), flag(f),
                                                                            tooltip(std::move(tip)) {
        if (command) command->AddRef();
    }
    ~FakeItem() override {
        if (command) command->Release();
    }
    HRESULT get_Command(IHostCommand** c) override {
        *c = command;
        if (command) command->AddRef();
        return S_OK;
    }
    HRESULT get_Group(VARIANT_BOOL* g) override { return *g = group ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    HRESULT get_Caption(BSTR* c) override { return *c = survey::NewBstr(u"caption"), S_OK; }
    HRESULT get_Style(LONG* s) override { return *s = style, S_OK; }
    HRESULT get_Tooltip(BSTR* t) override { return *t = survey::NewBstr(tooltip), S_OK; }
    HRESULT get_Flag(LONG* f) override { return *f = flag, S_OK; }
    HRESULT get_Message(BSTR* m) override { return *m = survey::NewBstr(message), S_OK; }
    // Counts runs of the item itself; the command's Execute is not called from here.
    HRESULT Execute() override { return ++executed, S_OK; }
    // Read afresh at each get_Message, so a test may set it after Build.
    std::u16string message;
    IHostCommand* command;
    bool group;
    LONG style, flag;
    std::u16string tooltip;
    int executed = 0;
};

// Is a command item and a command bar at once: FakeBars::Find hands it out as an item, and the
// caller has to query it for the bar interface. Its item methods give only empty answers.
class FakeBar final : public com::Object<IHostCommandItem, IHostCommandBar> {
public:
    ~FakeBar() override {
        for (FakeItem* i : items) i->Release();
    }
    HRESULT get_Command(IHostCommand** c) override { return *c = nullptr, S_OK; }
    HRESULT get_Group(VARIANT_BOOL* g) override { return *g = VARIANT_FALSE, S_OK; }
    HRESULT get_Caption(BSTR* c) override { return *c = nullptr, S_OK; }
    HRESULT get_Style(LONG* s) override { return *s = 0, S_OK; }
    HRESULT get_Tooltip(BSTR* t) override { return *t = nullptr, S_OK; }
    HRESULT get_Flag(LONG* f) override { return *f = 0, S_OK; }
    HRESULT get_Message(BSTR* m) override { return *m = nullptr, S_OK; }
    HRESULT Execute() override { return S_OK; }
    HRESULT get_Count(LONG* n) override { return *n = static_cast<LONG>(items.size()), S_OK; }
    // Indexes start at 0, and `at` throws for one outside the list. The caller receives a
    // reference of its own.
    HRESULT get_Item(LONG i, IHostCommandItem** out) override {
        *out = items.at(static_cast<std::size_t>(i));
        (*out)->AddRef();
        return S_OK;
    }
    // Owns the reference each item was created with; the destructor releases it.
    std::vector<FakeItem*> items;
};

class FakeBars final : public com::Object<IHostCommandBars> {
public:
    explicit FakeBars(FakeBar* b) : bar(b) { bar->AddRef(); }
    ~FakeBars() override { bar->Release(); }
    HRESULT Find(VARIANT id, VARIANT_BOOL, VARIANT_BOOL, IHostCommandItem** out) override {
        *out = nullptr;
        _com_ptr_t<IUID> uid;
        // The identifier has to arrive as VT_DISPATCH holding an object that answers for IID_IUID;
        // a plain string or number gets E_INVALIDARG.
        if (id.vt != VT_DISPATCH || !id.pdispVal ||
            FAILED(reinterpret_cast<IUnknown*>(id.pdispVal)->QueryInterface(IID_IUID, reinterpret_cast<void**>(&uid))))
            return E_INVALIDARG;
        // Any other GUID is simply not found: S_OK with a null item.
        if (survey::GetGuidFromUID(uid) != CLSID_SurveyExplorerTbr) return S_OK;
        *out = static_cast<IHostCommandItem*>(bar);
        bar->AddRef();
        return S_OK;
    }
    FakeBar* bar;
};

class FakeDocument final : public com::Object<IHostDocumentCommands> {
public:
    // Adds a reference, so Build releases its own once the document exists.
    explicit FakeDocument(FakeBars* b) : bars(b) { bars->AddRef(); }
    ~FakeDocument() override { bars->Release(); }
    HRESULT get_CommandBars(IUnknown** out) override {
        *out = bars->Identity();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT get_AcceleratorTable(IHostAcceleratorTable** t) override { return *t = nullptr, E_NOTIMPL; }
    FakeBars* bars;
};

class FakeStatusBar final : public com::Object<IHostStatusBar> {
public:
    std::vector<std::u16string> texts;
    HRESULT put_Message(LONG pane, BSTR text) override {
        // Only pane 0 may be written; another pane fails the test but the text is still recorded.
        EXPECT_EQ(pane, 0);
        texts.push_back(survey::BstrText(text));
        return S_OK;
    }
};

class FakeApplication final : public com::Object<IApplication> {
public:
    _com_ptr_t<FakeStatusBar> status;
    // Without a status bar, as in the tests that attach none, the answer is E_NOTIMPL with a null
    // pointer.
    HRESULT get_StatusBar(IHostStatusBar** s) override {
        *s = status;
        if (*s) (*s)->AddRef();
        return status ? S_OK : E_NOTIMPL;
    }
    // Takes over the caller's reference instead of adding one, unlike FakeDocument and FakeBars;
    // that is why Build does not release the document.
    explicit FakeApplication(FakeDocument* d) : document(d) {}
    ~FakeApplication() override { document->Release(); }
    HRESULT get_Document(IHostDocument** out) override {
        *out = document;
        document->AddRef();
        return S_OK;
    }
    HRESULT get_hWnd(LONG* h) override { return *h = 0, S_OK; }
    HRESULT FindExtension(IUID*, IUnknown** e) override { return *e = nullptr, S_OK; }
    FakeDocument* document;
};

// Draws a coloured square over columns and rows 3 to 12 of a teal ground, with diagonal gaps where
// x + y is divisible by 5: (5, 5) stays teal while (4, 5) is coloured. The top-left pixel is
// always ground. The caller deletes the bitmap.
HBITMAP Glyph(COLORREF colour) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateBitmap(16, 16, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            SetPixel(dc, x, y, (x > 2 && x < 13 && y > 2 && y < 13 && (x + y) % 5 != 0) ? colour : RGB(0, 128, 128));
    // The bitmap has to leave the context before it can be used in another one.
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

// Items of the command bar: kind 'B' button, 'T' tool, 'S' another style,
// 'F' flagged; g: starts a group.
struct ItemDesc {
    char kind;
    bool group;
};

class Toolbar : public surveyui::UiTest {
protected:
    // Creates the host objects from the inside out (commands, items, bar, bars, document,
    // application) and then the window. Afterwards the fixture holds one reference to the
    // application and one to the bar; the rest hangs on that chain.
    void Build(const std::vector<ItemDesc>& descs) {
        com::RegisterComClasses();
        bar = new FakeBar;
        const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 200), RGB(160, 100, 0)};
        for (std::size_t i = 0; i < descs.size(); ++i) {
            IHostCommand* command = nullptr;
            if (descs[i].kind == 'T') {
                command = new FakeTool;
            } else {
                auto* c = new FakeCommand;
                c->bitmap = Glyph(colours[i % 4]);
                glyphs.push_back(c->bitmap);
                // Borrowed pointers, kept alive by their items. Tools are not entered, so an index
                // here equals the bar index only in a bar without 'T' items.
                commands.push_back(c);
                command = c;
            }
            // Styles 1 and 2 alternate along the bar (index 0 gets 1, index 1 gets 2), so both are
            // covered by ordinary buttons; 3 is the style that gets no button.
            const LONG style = descs[i].kind == 'S' ? 3 : 1 + static_cast<LONG>(i % 2);
            const LONG flag = descs[i].kind == 'F' ? 1 : 0;
            // The item at index 1 has an empty tooltip text, yet a button there is still expected
            // to have its tooltip tool.
            bar->items.push_back(new FakeItem(command, descs[i].group, style, flag,
                                              i == 1 ? std::u16string() : std::u16string(u"tip")));
            // The item holds its own reference by now, so it becomes the command's only owner.
            command->Release();
        }
        auto* bars = new FakeBars(bar);
        auto* document = new FakeDocument(bars);
        bars->Release();
        app = new FakeApplication(document);
        parent = Plain(u"explorer", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100);
        toolbar = std::make_unique<ExplorerToolbarWnd>([this] { return static_cast<IApplication*>(app); });
        ASSERT_NE(toolbar->Create(parent, 11020), nullptr);
        session->RunUntilIdle();
    }
    // The toolbar goes first, while the application it asks for and the glyphs it draws still
    // exist. Pointers that Build never set are skipped.
    void TearDown() override {
        toolbar.reset();
        if (app) app->Release();
        if (bar) bar->Release();
        for (HBITMAP g : glyphs) DeleteObject(g);
        DestroyWindow(parent);
        UiTest::TearDown();
    }
    LRESULT ToolCount() { return SendMessageW(toolbar->Tooltip(), TTM_GETTOOLCOUNT, 0, 0); }
    // The tooltip control finds a tool by window and id together, and cbSize must be filled in for
    // it to accept the structure.
    bool HasTool(UINT_PTR id) {
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = *toolbar;
        ti.uId = id;
        return SendMessageW(toolbar->Tooltip(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
    }
    POINT Centre(std::size_t i) {
        const RECT r = toolbar->ButtonRect(i);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    FakeBar* bar = nullptr;
    FakeApplication* app = nullptr;
    std::vector<FakeCommand*> commands;
    std::vector<HBITMAP> glyphs;
    HWND parent = nullptr;
    std::unique_ptr<ExplorerToolbarWnd> toolbar;
};

TEST_F(Toolbar, ButtonsPackedWithGroupGaps) {
    // Of the seven items only those at 0, 2, 3 and 6 become buttons: 1 is a tool, 4 has style 3
    // and 5 is flagged.
    Build({{'B', true}, {'T', false}, {'B', true}, {'B', false}, {'S', false}, {'F', false}, {'B', false}});
    EXPECT_EQ(toolbar->GetCurrentHeight(), 28);
    ASSERT_EQ(toolbar->ButtonCount(), 4u);
    // Buttons are 24 wide with a gap of 6 before a group, so the second starts at 24 + 6 = 30.
    // Tool ids are 1313 plus the index in the bar, not among the buttons: bar index 6 gives 1319.
    // The first item's group flag has no effect.
    const struct {
        RECT rect;
        bool group;
        UINT_PTR tool;
    } expected[] = {{{0, 2, 24, 26}, false, 1313}, {{30, 2, 54, 26}, true, 1315}, {{54, 2, 78, 26}, false, 1316},
                    {{78, 2, 102, 26}, false, 1319}};
    for (std::size_t i = 0; i < 4; ++i) {
        const RECT r = toolbar->ButtonRect(i);
        EXPECT_TRUE(EqualRect(&r, &expected[i].rect)) << i << ": " << r.left << "," << r.right;
        EXPECT_EQ(toolbar->StartsGroup(i), expected[i].group) << i;
        EXPECT_TRUE(HasTool(expected[i].tool)) << i;
    }
    EXPECT_EQ(ToolCount(), 4);
    // Column 27 lies in the gap between 24 and 30 and hits nothing; 30 is already the first column
    // of button 1.
    EXPECT_EQ(toolbar->HitTest(POINT{27, 10}), -1);
    EXPECT_EQ(toolbar->HitTest(POINT{30, 10}), 1);
}

// A tool at index 0 and a button at 1: the button's tool id is 1314, and
// resizing never adds a second tool.
TEST_F(Toolbar, ToolIdsKeepTheBarIndex) {
    Build({{'T', false}, {'B', false}});
    ASSERT_EQ(toolbar->ButtonCount(), 1u);
    EXPECT_TRUE(HasTool(1314));
    // The width differs each time, so every call is a real resize.
    for (int i = 0; i < 10; ++i) toolbar->MoveWindow(0, 0, 300 + i, 28);
    EXPECT_EQ(ToolCount(), 1);
    EXPECT_TRUE(HasTool(1314));
}

// The etched line 4 pixels left of a group's first button: shadow, then
// highlight; none before a first item that starts a group.
TEST_F(Toolbar, EtchedLineBeforeAGroup) {
    Build({{'B', true}, {'B', true}});
    HBITMAP b = ui::Render(*toolbar);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The second button starts at 30, which puts the line at 26 and 27; columns 24 and 25 of the
    // gap keep the face colour.
    EXPECT_EQ(PixelAt(b, 26, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(PixelAt(b, 27, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(PixelAt(b, 24, 10), face);
    EXPECT_EQ(PixelAt(b, 25, 10), face);
    EXPECT_EQ(PixelAt(b, 0, 27), face);
    DeleteObject(b);
}

TEST_F(Toolbar, ClickExecutesOnlyWhenReleasedOnTheButton) {
    Build({{'B', false}, {'B', false}});
    FakeItem* item = bar->items[0];
    session->Press(*toolbar, Centre(0));
    session->Release(*toolbar, Centre(0));
    EXPECT_EQ(item->executed, 1);
    // Pressed on one button and released on the other: neither of them runs.
    session->Press(*toolbar, Centre(0));
    session->MoveTo(*toolbar, Centre(1));
    session->Release(*toolbar, Centre(1));
    EXPECT_EQ(item->executed, 1);
    EXPECT_EQ(bar->items[1]->executed, 0);
    // Leaving the button does not cancel the press for good; coming back before the release still
    // counts as a click.
    session->Press(*toolbar, Centre(0));
    session->MoveTo(*toolbar, Centre(1));
    session->MoveTo(*toolbar, Centre(0));
    session->Release(*toolbar, Centre(0));
    EXPECT_EQ(item->executed, 2);
}

// The message of the button under the mouse goes to the host's status
// bar when the mouse moves onto another button or off the buttons.
TEST_F(Toolbar, MessageOfTheButtonUnderTheMouseInTheStatusBar) {
    Build({{'B', false}, {'B', false}});
    bar->items[0]->message = u"Zoom to the object";
    bar->items[1]->message = u"Flash the object";
    app->status.Attach(new FakeStatusBar());
    session->MoveTo(*toolbar, Centre(0));
    // A second move within the same button must not send its message again.
    session->MoveTo(*toolbar, Centre(0));
    session->MoveTo(*toolbar, Centre(1));
    // The buttons end at column 48, so this point is off them and an empty text clears the
    // message.
    session->MoveTo(*toolbar, POINT{300, 5});
    EXPECT_EQ(app->status->texts, (std::vector<std::u16string>{u"Zoom to the object", u"Flash the object", u""}));
}

// Every second the buttons are drawn again from the commands' state; a
// disabled toolbar asks no command whether it is enabled.
TEST_F(Toolbar, RefreshedEverySecond) {
    Build({{'B', false}});
    FakeCommand* c = commands[0];
    // Taken after Build, since painting may already have asked the command.
    const int asked = c->checkedAsked;
    // Nothing tells the toolbar about the change, so it can only notice by asking again when the
    // session's clock moves on.
    c->checked = true;
    session->Advance(1000);
    EXPECT_GT(c->checkedAsked, asked);
    HBITMAP b = ui::Render(*toolbar);
    EXPECT_NE(PixelAt(b, 2, 3), PixelAt(b, 3, 3));  // the checkerboard inside the sunken edge
    DeleteObject(b);
    toolbar->EnableWindow(FALSE);
    const int enabledAsked = c->enabledAsked;
    session->Advance(1000);
    EXPECT_EQ(c->enabledAsked, enabledAsked);
}

// Repaints allocate no drawing objects after the first.
TEST_F(Toolbar, RepaintsAllocateNothing) {
    Build({{'B', false}, {'B', true}, {'B', false}});
    // One disabled button brings the disabled drawing into the first paint, so whatever that needs
    // is already counted in `live`.
    commands[1]->enabled = false;
    toolbar->Invalidate();
    toolbar->UpdateWindow();
    const std::size_t live = gdi::LiveObjects();
    // Compared with its own earlier value and not with 1, because the drawer is not created by
    // this test and may have been used before.
    const int drawerMade = survey::ToolbarImageDrawer().ScratchMade();
    for (int i = 0; i < 10000; ++i) {
        toolbar->Invalidate();
        toolbar->UpdateWindow();
    }
    EXPECT_EQ(gdi::LiveObjects(), live) << gdi::DescribeLiveObjects();
    EXPECT_EQ(toolbar->PaintObjectsMade(), 1);
    EXPECT_EQ(survey::ToolbarImageDrawer().ScratchMade(), drawerMade);
    // A colour change makes them once more.
    toolbar->SendMessage(WM_SYSCOLORCHANGE);
    // The objects are made again by the next paint, so the count goes from 1 to 2.
    toolbar->Invalidate();
    toolbar->UpdateWindow();
    EXPECT_EQ(toolbar->PaintObjectsMade(), 2);
}

TEST_F(Toolbar, RendersWithADisabledButton) {
    Build({{'B', false}, {'B', false}, {'B', true}, {'B', false}});
    commands[1]->enabled = false;
    commands[3]->checked = true;
    // Wide enough for all four: the group gap before the third moves the last one to columns 78 to
    // 101.
    toolbar->MoveWindow(0, 0, 120, 28);
    toolbar->Invalidate();
    session->RunUntilIdle();
    HBITMAP b = ui::Render(*toolbar);
    // Compares the picture with the stored image of that name, so a deliberate change of the
    // drawing needs a new one.
    surveyui::ExpectPng(b, "toolbar-disabled-button");
    DeleteObject(b);
}

}  // namespace
