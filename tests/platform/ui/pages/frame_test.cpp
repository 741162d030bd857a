// The page frame: two pages of the test server in a tab area, as a child
// of a site window and as a modal frame driven by scripted input.
#include <sstream>

#include "platform/gdi/image_files.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/render.h"
#include "tests/platform/ui/pages/pages_fixture.h"

namespace pagetest {
namespace {

std::string Calls(const std::vector<ui::PageFrame::Status>& calls) {
    std::ostringstream out;
    for (const auto& c : calls) out << c.page << ":" << c.flags << " ";
    return out.str();
}

// In a site window: the first page shown at once, the second activated
// when its tab is chosen and the first kept hidden with its state; the
// status calls in order; Apply enabled by a change and applying both pages.
TEST_F(PagesTest, FrameInASiteWindow) {
    _com_ptr_t<ITestValues> values(new Values, false);
    HRESULT hr = E_FAIL;
    auto frame = ui::PageFrame::Create(owner, POINT{5, 5}, {Make(CLSID_NamePage), Make(CLSID_CountPage)},
                                       {values.GetInterfacePtr()}, 0x0409, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(frame);
    session->RunUntilIdle();
    const RECT area = frame->PageArea();
    EXPECT_EQ(area.right - area.left, 240);
    EXPECT_EQ(area.bottom - area.top, 130);
    if (std::getenv("UI_UPDATE_GOLDENS")) {  // for review
        HBITMAP shot = ui::Render(frame->Window());
        std::string why;
        gdi::WritePng(shot, std::string(QUILLON_TEST_DATA_DIR) + "/ui/png/hosting/page_frame.png", why);
        DeleteObject(shot);
    }
    const std::string afterActivate = session->Dump();
    EXPECT_EQ(afterActivate, Golden("frame_activated.golden", afterActivate));

    HWND name = session->WindowById(kNameEdit);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Text(GetParent(name), kNameEdit), u"alpha");
    HWND apply = GetDlgItem(frame->Window(), IDC_PAGE_APPLY);
    EXPECT_FALSE(IsWindowEnabled(apply));
    SetDlgItemTextW(GetParent(name), kNameEdit, u"delta");
    EXPECT_TRUE(IsWindowEnabled(apply));

    ASSERT_TRUE(session->Select(frame->Tabs(), 1));
    session->RunUntilIdle();
    EXPECT_EQ(frame->Current(), 1);
    EXPECT_FALSE(IsWindowVisible(name));
    EXPECT_EQ(Text(GetParent(name), kNameEdit), u"delta");
    const std::string afterHide = session->Dump();
    EXPECT_EQ(afterHide, Golden("frame_hidden.golden", afterHide));

    HWND count = session->WindowById(kCountEdit);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(Text(GetParent(count), kCountEdit), u"3");
    SetDlgItemTextW(GetParent(count), kCountEdit, u"12");
    EXPECT_EQ(values->count, 12);
    EXPECT_EQ(values->appliedCount, 3);
    ASSERT_TRUE(session->Click(apply));
    session->RunUntilIdle();
    EXPECT_EQ(values->appliedName, u"delta");
    EXPECT_EQ(values->appliedCount, 12);
    EXPECT_FALSE(IsWindowEnabled(apply));
    // dirty|validate from each page, then clean from each in tab order
    EXPECT_EQ(Calls(frame->StatusCalls()), "0:3 1:3 0:4 1:4 ");
    frame.reset();
    EXPECT_EQ(session->WindowById(kNameEdit), nullptr);
}

// A page of the test server that tells the frame it is narrower.
class NarrowPage final : public com::Object<IPropertyPage> {
public:
    NarrowPage(_com_ptr_t<IPropertyPage> inner, LONG width) : inner_(std::move(inner)), width_(width) {}
    HRESULT SetPageSite(IPropertyPageSite* site) override { return inner_->SetPageSite(site); }
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override { return inner_->Activate(parent, rect, modal); }
    HRESULT Deactivate() override { return inner_->Deactivate(); }
    HRESULT GetPageInfo(PROPPAGEINFO* info) override {
        const HRESULT hr = inner_->GetPageInfo(info);
        if (SUCCEEDED(hr)) info->size.cx = width_;
        return hr;
    }
    HRESULT SetObjects(ULONG count, IUnknown** objects) override { return inner_->SetObjects(count, objects); }
    HRESULT Show(UINT cmdShow) override { return inner_->Show(cmdShow); }
    HRESULT Move(LPCRECT rect) override { return inner_->Move(rect); }
    HRESULT IsPageDirty() override { return inner_->IsPageDirty(); }
    HRESULT Apply() override { return inner_->Apply(); }
    HRESULT Help(LPCOLESTR dir) override { return inner_->Help(dir); }
    HRESULT TranslateAccelerator(MSG* msg) override { return inner_->TranslateAccelerator(msg); }

private:
    _com_ptr_t<IPropertyPage> inner_;
    LONG width_;
};

// Pages narrower than the button row: the frame widens to the row, every
// button inside its client area and clear of the others, the tab area over
// the whole row and the page at its left at the page's own width.
TEST_F(PagesTest, FrameWidensToItsButtons) {
    for (const LONG width : {150L, 40L}) {
        SCOPED_TRACE(width);
        _com_ptr_t<ITestValues> values(new Values, false);
        _com_ptr_t<IPropertyPage> narrow(new NarrowPage(Make(CLSID_NamePage), width), false);
        HRESULT hr = E_FAIL;
        auto frame = ui::PageFrame::Create(owner, POINT{5, 5}, {narrow}, {values.GetInterfacePtr()}, 0x0409, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(frame);
        session->RunUntilIdle();
        const RECT area = frame->PageArea();
        EXPECT_EQ(area.right - area.left, width);
        RECT client;
        GetClientRect(frame->Window(), &client);
        RECT tabs;
        GetWindowRect(frame->Tabs(), &tabs);
        MapWindowPoints(nullptr, frame->Window(), reinterpret_cast<POINT*>(&tabs), 2);
        EXPECT_LE(tabs.left, area.left);
        RECT previous{0, 0, 0, 0};
        for (const int id : {IDOK, IDCANCEL, IDC_PAGE_APPLY}) {
            SCOPED_TRACE(id);
            RECT b;
            GetWindowRect(GetDlgItem(frame->Window(), id), &b);
            MapWindowPoints(nullptr, frame->Window(), reinterpret_cast<POINT*>(&b), 2);
            RECT inside;
            IntersectRect(&inside, &b, &client);
            EXPECT_TRUE(EqualRect(&inside, &b)) << b.left << "," << b.top << " " << b.right << "," << b.bottom;
            EXPECT_GE(b.left, tabs.left);
            EXPECT_LE(b.right, tabs.right);
            EXPECT_GE(b.left, previous.right);
            previous = b;
        }
        EXPECT_GE(previous.right + 7, client.right);
    }
}

// A page that refuses the objects: no frame, nothing left behind.
TEST_F(PagesTest, FrameRefusesObjectsAPageRefuses) {
    _com_ptr_t<IOther> other(new Other, false);
    HRESULT hr = S_OK;
    auto frame = ui::PageFrame::Create(owner, POINT{5, 5}, {Make(CLSID_NamePage)}, {other.GetInterfacePtr()}, 0x0409,
                                       &hr);
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_FALSE(frame);
}

// Modal through the class table, driven as a user would: a change on the
// second page, OK applies it; Cancel applies nothing.
TEST_F(PagesTest, ModalFrameAppliesOnOk) {
    const struct Case {
        const char* script;
        int appliedCount;
    } cases[] = {
        {"Select 12320 1\nClick 201\nKey END\nType \"4\"\nClick 1\n", 34},
        {"Select 12320 1\nClick 201\nKey END\nType \"4\"\nClick 2\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        _com_ptr_t<ITestValues> values(new Values, false);
        IUnknown* objs[] = {values.GetInterfacePtr()};
        const CLSID pages[] = {CLSID_NamePage, CLSID_CountPage};
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.hInstance = Module();
        wc.lpszClassName = u"TOpener";
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_LBUTTONUP) {
                auto* args = reinterpret_cast<std::pair<IUnknown**, const CLSID*>*>(GetWindowLongPtrW(h, GWLP_USERDATA));
                EXPECT_EQ(OleCreatePropertyFrame(GetParent(h), 0, 0, u"Values", 1, args->first, 2, args->second,
                                                 0x0409, 0, nullptr),
                          S_OK);
                return 0;
            }
            return DefWindowProcW(h, m, wp, lp);
        };
        ASSERT_NE(RegisterClassExW(&wc), 0);
        HWND opener = CreateWindowExW(0, u"TOpener", u"Open", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, owner,
                                      reinterpret_cast<HMENU>(50), Module(), nullptr);
        std::pair<IUnknown**, const CLSID*> args{objs, pages};
        SetWindowLongPtrW(opener, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&args));
        session->RunUntilIdle();
        std::vector<std::string> errors;
        EXPECT_TRUE(session->RunScript(std::string("Click 50\n") + c.script, errors))
            << (errors.empty() ? "" : errors.front());
        EXPECT_EQ(values->appliedCount, c.appliedCount);
        EXPECT_EQ(session->WindowById(kCountEdit), nullptr);
        DestroyWindow(opener);
        UnregisterClassW(u"TOpener", Module());
    }
}

}  // namespace
}  // namespace pagetest
