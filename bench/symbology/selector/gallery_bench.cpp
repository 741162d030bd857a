// The symbol selector's gallery list filled with 2,000 line items of the
// host's style gallery (names and categories as a style file gives them),
// every thumbnail drawn through the gallery class (2:1, 94 x 47 pixels):
// the time until the first thumbnail is drawn and until the last, against
// drawing the same 2,000 thumbnails directly through the window layer
// (a bitmap, the same symbol drawing, added to an image list) in the same
// process. Prints the medians of 5 runs and the ratios (limits: the last
// within 1.5 times the direct drawing, the first within 5 % of the last).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "bench/support/Peak.h"
#include "platform/gdi/gdi.h"
#include "platform/host/carto/StyleGallery.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/mfcui/window.h"
#include "platform/ui/controls/imagelist.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "symbology/editors/SymbolLayerList.h"
#include "symbology/selector/StyleGalleryList.h"

namespace {

constexpr int kItems = 2000;
constexpr int kRuns = 5;
constexpr int kWidth = 94, kHeight = 47;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Line symbols, 2:1, drawn as the editors draw a swatch; the times of the
// first and the last thumbnail are kept.
class LineClass final : public com::Object<IHostStyleGalleryClass> {
public:
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocString(u"Line Symbols");
        return S_OK;
    }
    HRESULT get_ItemKind(IID* kind) override {
        *kind = IID_IHostLineSymbol;
        return S_OK;
    }
    HRESULT get_PreviewRatio(double* ratio) override {
        *ratio = 2;
        return S_OK;
    }
    HRESULT Preview(IUnknown* symbol, HDC dc, const RECT* r) override {
        symbology::DrawSymbolSwatch(dc, *r, symbol, 1.0);
        if (previews++ == 0) first = Clock::now();
        last = Clock::now();
        return S_OK;
    }
    int previews = 0;
    Clock::time_point first, last;
};

CWnd* g_parentWnd = nullptr;
symbology::CStyleGalleryList* g_list = nullptr;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (m == WM_NOTIFY && g_list && g_list->HandleNotify(reinterpret_cast<NMHDR*>(lp), &result)) return result;
    return DefWindowProcW(h, m, wp, lp);
}

std::vector<_com_ptr_t<IUnknown>> g_symbols;

void FillTheGallery() {
    _com_ptr_t<IHostStyleGallery> gallery;
    gallery.CreateInstance(CLSID_HostStyleGallery);
    for (int i = 0; i < kItems; ++i) {
        hostcarto::Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine);
        line->SetSize(1 + i % 7);
        line->SetColor(hostcarto::Color::FromRgb(i % 256, (i * 7) % 256, (i * 13) % 256));
        _com_ptr_t<IHostSymbol> object = hostcarto::NewSymbolObject(line);
        g_symbols.emplace_back(object);
        _com_ptr_t<IHostStyleGalleryItem> item;
        item.CreateInstance(CLSID_HostStyleGalleryItem);
        item->put_Item(object);
        const std::u16string name = u"Line " + std::u16string(std::to_string(i).begin(), std::to_string(i).end());
        BSTR n = SysAllocString(name.c_str()), c = SysAllocString(i % 2 ? u"Roads" : u"Rivers");
        item->put_Name(n);
        item->put_Category(c);
        SysFreeString(n);
        SysFreeString(c);
        gallery->AddItem(item);
    }
}

struct Times {
    double first = 0, last = 0;
    int drawn = 0;
};

// Ours: the list filled and every item's image asked for.
Times RunList(LineClass& lines) {
    lines.previews = 0;
    const auto start = Clock::now();
    g_list->FillGallery(u"Line Symbols", u"", nullptr);
    const int n = static_cast<int>(SendMessageW(g_list->m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        LVITEMW lv{};
        lv.mask = LVIF_IMAGE;
        lv.iItem = i;
        SendMessageW(g_list->m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv));
    }
    Times t;
    t.drawn = lines.previews;
    t.first = Seconds(start, lines.first);
    t.last = Seconds(start, lines.last);
    return t;
}

// The anchor: the same thumbnails drawn straight into an image list.
Times RunDirect() {
    const auto start = Clock::now();
    HIMAGELIST images = ImageList_Create(kWidth, kHeight, ILC_MASK | ILC_COLOR, 20, 10);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    Times t;
    for (IUnknown* symbol : g_symbols) {
        HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const RECT r{0, 0, kWidth, kHeight};
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        symbology::DrawSymbolSwatch(dc, r, symbol, 1.0);
        SelectObject(dc, old);
        ImageList_Add(images, bitmap, nullptr);
        DeleteObject(bitmap);
        if (t.drawn++ == 0) t.first = Seconds(start, Clock::now());
    }
    t.last = Seconds(start, Clock::now());
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ImageList_Destroy(images);
    return t;
}

}  // namespace

int main() {
    hostcarto::RegisterStyleGalleryClasses();
    auto* lines = new LineClass;
    hostcarto::AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(lines, false));
    FillTheGallery();

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"BenchSelector";
    RegisterClassExW(&wc);
    HWND dialog = CreateWindowExW(0, u"BenchSelector", u"Selector", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400,
                                  nullptr, nullptr, nullptr, nullptr);
    CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 5, 5,
                    580, 360, dialog, reinterpret_cast<HMENU>(2649), nullptr, nullptr);
    CWnd parent;
    parent.Attach(dialog);
    g_parentWnd = &parent;
    auto* list = new symbology::CStyleGalleryList;
    if (!list->Attach(&parent, 2649)) {
        std::printf("the gallery list could not be attached\n");
        return 1;
    }
    g_list = list;

    std::vector<double> firsts, lasts, directs;
    int drawn = 0, directDrawn = 0;
    double oursPeak = 0, directPeak = 0;
    for (int run = 0; run < kRuns; ++run) {
        quillon_bench::ResetPeak();
        const Times ours = RunList(*lines);
        oursPeak = std::max(oursPeak, quillon_bench::PeakMiB());
        quillon_bench::ResetPeak();
        const Times direct = RunDirect();
        directPeak = std::max(directPeak, quillon_bench::PeakMiB());
        firsts.push_back(ours.first);
        lasts.push_back(ours.last);
        directs.push_back(direct.last);
        drawn = ours.drawn;
        directDrawn = direct.drawn;
    }
    const double first = quillon_bench::Median(firsts), last = quillon_bench::Median(lasts),
                 direct = quillon_bench::Median(directs);
    std::printf("gallery list: %d thumbnails, first after %.4f s, last after %.4f s\n", drawn, first, last);
    std::printf("direct drawing: %d thumbnails in %.4f s\n", directDrawn, direct);
    std::printf("last / direct = %.2f (limit 1.5); first / last = %.3f (limit 0.05)\n", last / direct, first / last);
    std::printf("peak memory: gallery list %.1f MiB, direct drawing %.1f MiB\n", oursPeak, directPeak);

    g_list = nullptr;
    DestroyWindow(dialog);
    delete list;
    parent.Detach();
    hostcarto::ClearStyleGallery();
    g_symbols.clear();
    const bool ok = drawn == kItems && directDrawn == kItems;
    if (!ok) std::printf("not every thumbnail was drawn\n");
    return ok ? 0 : 1;
}
