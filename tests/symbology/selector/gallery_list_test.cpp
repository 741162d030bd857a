// The selector's gallery list over the host's style gallery: the items of
// one class and category in order, thumbnails of the class's ratio (kept
// within bounds) drawn once when first shown, renames the gallery refuses
// undone, the selected item's symbol handed out as a clone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/host/carto/StyleGallery.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/paint.h"
#include "platform/ui/test/session.h"
#include "symbology/selector/StyleGalleryList.h"

namespace {

using symbology::CStyleGalleryList;

// A gallery class of line symbols that counts its thumbnails.
class LineClass final : public com::Object<IHostStyleGalleryClass> {
public:
    LineClass(std::u16string name, double ratio) : name_(std::move(name)), ratio_(ratio) {}
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocString(name_.c_str());
        return S_OK;
    }
    HRESULT get_ItemKind(IID* kind) override {
        *kind = IID_IHostLineSymbol;
        return S_OK;
    }
    HRESULT get_PreviewRatio(double* ratio) override {
        *ratio = ratio_;
        return S_OK;
    }
    HRESULT Preview(IUnknown*, HDC dc, const RECT* r) override {
        ++previews;
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, r, b);
        DeleteObject(b);
        return S_OK;
    }
    int previews = 0;

private:
    std::u16string name_;
    double ratio_;
};

CStyleGalleryList* gList = nullptr;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (m == WM_NOTIFY && gList && gList->HandleNotify(reinterpret_cast<NMHDR*>(lp), &result)) return result;
    return DefWindowProcW(h, m, wp, lp);
}

class GalleryList : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        hostcarto::RegisterStyleGalleryClasses();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"TSelector";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        dialog = CreateWindowExW(0, u"TSelector", u"Selector", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400,
                                 nullptr, nullptr, nullptr, nullptr);
        CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_EDITLABELS | LVS_SHOWSELALWAYS |
                                                   LVS_SINGLESEL,
                        5, 5, 580, 360, dialog, reinterpret_cast<HMENU>(2649), nullptr, nullptr);
        parent.Attach(dialog);
        list = std::make_unique<CStyleGalleryList>();
        ASSERT_TRUE(list->Attach(&parent, 2649));
        gList = list.get();
    }
    void TearDown() override {
        DestroyWindow(dialog);
        gList = nullptr;
        list.reset();
        parent.Detach();
        UnregisterClassW(u"TSelector", nullptr);
        hostcarto::ClearStyleGallery();
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }

    // A gallery item of a line of the width, added to the gallery.
    _com_ptr_t<IHostStyleGalleryItem> Add(const char16_t* name, const char16_t* category, double width) {
        _com_ptr_t<IHostStyleGalleryItem> item;
        EXPECT_EQ(item.CreateInstance(CLSID_HostStyleGalleryItem), S_OK);
        hostcarto::Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine);
        line->SetSize(width);
        item->put_Item(hostcarto::NewSymbolObject(line));
        BSTR n = SysAllocString(name), c = SysAllocString(category);
        item->put_Name(n);
        item->put_Category(c);
        SysFreeString(n);
        SysFreeString(c);
        _com_ptr_t<IHostStyleGallery> gallery;
        gallery.CreateInstance(CLSID_HostStyleGallery);
        EXPECT_EQ(gallery->AddItem(item), S_OK);
        return item;
    }
    HWND ListWindow() const { return list->m_hWnd; }
    std::vector<std::u16string> Labels() const {
        std::vector<std::u16string> out;
        const int n = static_cast<int>(SendMessageW(ListWindow(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char16_t text[64] = {};
            LVITEMW lv{};
            lv.mask = LVIF_TEXT;
            lv.iItem = i;
            lv.pszText = text;
            lv.cchTextMax = 64;
            SendMessageW(ListWindow(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv));
            out.emplace_back(text);
        }
        return out;
    }
    void Select(int index) {
        LVITEMW lv{};
        lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        lv.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(ListWindow(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&lv));
    }
    // The list's end of label editing with the text (null: cancelled).
    LRESULT EndEdit(int index, const char16_t* text) {
        NMLVDISPINFOW info{};
        info.hdr.hwndFrom = ListWindow();
        info.hdr.idFrom = 2649;
        info.hdr.code = LVN_ENDLABELEDITW;
        info.item.iItem = index;
        std::u16string copy = text ? text : u"";
        info.item.pszText = text ? copy.data() : nullptr;
        return SendMessageW(dialog, WM_NOTIFY, 2649, reinterpret_cast<LPARAM>(&info));
    }

    std::unique_ptr<ui::test::Session> session;
    HWND dialog = nullptr;
    CWnd parent;
    std::unique_ptr<CStyleGalleryList> list;
};

// Thumbnails are 47 high and the class's ratio times 47 wide: 2 gives 94,
// 1.5 gives 70; a ratio outside 0.25 .. 8 is brought inside.
TEST(GalleryThumbnails, WidthFromTheRatio) {
    const struct {
        double ratio;
        int width;
    } cases[] = {{2, 94},        {1.5, 70}, {1, 47},  {0.25, 11}, {8, 376},
                 {0, 11},        {-3, 11},  {1e9, 376}, {std::numeric_limits<double>::infinity(), 376},
                 {std::nan(""), 11}};
    for (const auto& c : cases) EXPECT_EQ(CStyleGalleryList::ThumbnailWidth(c.ratio), c.width) << c.ratio;
}

// The image list a fill makes has the class's thumbnail size; a ratio of 0
// makes thumbnails of the smallest width, not empty ones.
TEST_F(GalleryList, ImageListOfTheClassRatio) {
    for (const double ratio : {2.0, 1.5, 0.0}) {
        SCOPED_TRACE(ratio);
        hostcarto::ClearStyleGallery();
        hostcarto::AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new LineClass(u"Line Symbols", ratio), false));
        Add(u"Road", u"", 1);
        list->FillGallery(u"Line Symbols", u"", nullptr);
        auto* images = reinterpret_cast<HIMAGELIST>(SendMessageW(ListWindow(), LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
        ASSERT_NE(images, nullptr);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(images, &cx, &cy);
        EXPECT_EQ(cx, CStyleGalleryList::ThumbnailWidth(ratio));
        EXPECT_EQ(cy, 47);
        EXPECT_GT(cx, 0);
    }
}

// The items of the class in the category, in the order added; another
// class's and other categories' items are not listed; an unknown class
// leaves the list empty. Each thumbnail is drawn the first time the list
// asks for the item's image, and only then.
TEST_F(GalleryList, ItemsOfClassAndCategoryWithThumbnailsOnDemand) {
    auto* lines = new LineClass(u"Line Symbols", 2);
    hostcarto::AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(lines, false));
    Add(u"Road", u"Transport", 1);
    Add(u"River", u"Water", 2);
    Add(u"Rail", u"Transport", 3);
    list->FillGallery(u"Line Symbols", u"Transport", nullptr);
    EXPECT_EQ(Labels(), (std::vector<std::u16string>{u"Road", u"Rail"}));
    EXPECT_LE(lines->previews, 2);  // at most those the list has asked for
    const auto image = [&](int index) {
        LVITEMW lv{};
        lv.mask = LVIF_IMAGE;
        lv.iItem = index;
        SendMessageW(ListWindow(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv));
        return lv.iImage;
    };
    const int road = image(0), rail = image(1);
    EXPECT_NE(road, rail);
    EXPECT_GE(road, 0);
    EXPECT_GE(rail, 0);
    EXPECT_EQ(lines->previews, 2);
    EXPECT_EQ(image(0), road);
    EXPECT_EQ(image(1), rail);
    EXPECT_EQ(lines->previews, 2);
    InvalidateRect(ListWindow(), nullptr, TRUE);
    session->RunUntilIdle();
    EXPECT_EQ(lines->previews, 2);

    list->FillGallery(u"Line Symbols", u"", nullptr);
    EXPECT_EQ(Labels(), (std::vector<std::u16string>{u"Road", u"River", u"Rail"}));
    list->FillGallery(u"line symbols", u"", nullptr);  // names compare with case
    EXPECT_TRUE(Labels().empty());
}

// A rename the gallery refuses (a name another item of the class and
// category has, or none) keeps the old name and label; an accepted one
// renames the item; a cancelled edit changes nothing.
TEST_F(GalleryList, RenameInPlace) {
    hostcarto::AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new LineClass(u"Line Symbols", 1), false));
    _com_ptr_t<IHostStyleGalleryItem> road = Add(u"Road", u"", 1);
    Add(u"Rail", u"", 3);
    list->FillGallery(u"Line Symbols", u"", nullptr);
    const auto name = [&] {
        BSTR b = nullptr;
        road->get_Name(&b);
        std::u16string s(b ? b : u"");
        SysFreeString(b);
        return s;
    };
    EXPECT_EQ(EndEdit(0, u"Rail"), FALSE);
    EXPECT_EQ(name(), u"Road");
    EXPECT_EQ(EndEdit(0, u""), FALSE);
    EXPECT_EQ(name(), u"Road");
    EXPECT_EQ(EndEdit(0, nullptr), FALSE);
    EXPECT_EQ(name(), u"Road");
    EXPECT_EQ(EndEdit(0, u"Highway"), TRUE);
    EXPECT_EQ(name(), u"Highway");
}

// The selected item's symbol comes out as an equal, separate copy, and its
// name; with nothing selected, none and the name left as it was.
TEST_F(GalleryList, SelectedSymbolIsAClone) {
    hostcarto::AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(new LineClass(u"Line Symbols", 1), false));
    Add(u"Road", u"", 1);
    _com_ptr_t<IHostStyleGalleryItem> rail = Add(u"Rail", u"", 3);
    list->FillGallery(u"Line Symbols", u"", nullptr);
    std::u16string name = u"kept";
    EXPECT_FALSE(list->SelectedName(name));
    EXPECT_EQ(name, u"kept");
    EXPECT_FALSE(list->SelectedSymbol());
    Select(1);
    EXPECT_TRUE(list->SelectedName(name));
    EXPECT_EQ(name, u"Rail");
    _com_ptr_t<IUnknown> copy = list->SelectedSymbol();
    ASSERT_TRUE(copy);
    _com_ptr_t<IUnknown> stored;
    rail->get_Item(&stored);
    EXPECT_EQ(hostcarto::SymbolOfObject(copy)->GetSize(), 3);
    EXPECT_NE(hostcarto::SymbolOfObject(copy).get(), hostcarto::SymbolOfObject(stored).get());
}


// A gallery list that counts the paints of its window.
class PaintCountingList final : public CStyleGalleryList {
public:
    int paints = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) ++paints;
        return CStyleGalleryList::WindowProc(message, wParam, lParam);
    }
};

// A fill of many items lets the list paint after its first item and then
// once every 32 items, not after each one (which redrew every thumbnail
// shown each time: a fill of 2,000 items took seconds); every item is
// listed and the first thumbnails are drawn during the fill.
TEST_F(GalleryList, ALongFillPaintsInSteps) {
    auto* lines = new LineClass(u"Line Symbols", 2);
    hostcarto::AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(lines, false));
    constexpr int kItems = 320;
    for (int i = 0; i < kItems; ++i) Add(u"Line", u"", 1 + i % 3);
    // A list of its own over a second list view of the same window.
    CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SINGLESEL, 5, 5, 580, 360, dialog,
                    reinterpret_cast<HMENU>(2650), nullptr, nullptr);
    PaintCountingList counting;
    ASSERT_TRUE(counting.Attach(&parent, 2650));
    gList = &counting;
    counting.FillGallery(u"Line Symbols", u"", nullptr);
    EXPECT_EQ(SendMessageW(counting.m_hWnd, LVM_GETITEMCOUNT, 0, 0), kItems);
    EXPECT_GE(counting.paints, 1) << "the first items are shown during the fill";
    EXPECT_LE(counting.paints, kItems / CStyleGalleryList::kItemsPerPump + 2);
    EXPECT_GT(lines->previews, 0);
    // Destroyed while it hears its own notifications, which release its items.
    DestroyWindow(counting.m_hWnd);
    gList = list.get();
}

}  // namespace
