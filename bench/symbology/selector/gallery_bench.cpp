// The symbol selector's gallery list filled with 2,000 line items of the
// host's style gallery (names and categories as a style file gives them),
// every thumbnail drawn through the gallery class (2:1, 94 x 47 pixels):
// the time until the first thumbnail is drawn and until the last, against
// drawing the same 2,000 thumbnails directly through the window layer
// (a bitmap, the same symbol drawing, added to an image list) in the same
// process. Prints the medians of 5 runs and the ratios (limits: the last
// within 1.5 times the direct drawing, the first within 5 % of the last).
//
// Then the symbol property editor over a three-layer line with a spin of
// its width page held (the arrow key's repeats, up 90 steps and down 90,
// three times): each step changes the layer and the preview and the layer
// list are painted before the next, against the same symbol at the same
// widths drawn directly into a bitmap of the preview's size. Both sides'
// work is checked (every step moved the width and was painted; the direct
// side drew as many times and ends at the same width). Prints the medians
// of 5 runs, the ratio and both sides' peak memory.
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
#include "platform/ui/window.h"
#include "symbology/editors/SymbolEditor.h"
#include "symbology/editors/SymbolLayerList.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/pages/LinePages.h"
#include "symbology/selector/StyleGalleryList.h"
#include "tests/support/RegistryDump.h"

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

// A visible top-level window of a class of its own.
HWND TopWindow(WNDPROC proc, const char16_t* className, const char16_t* title, int width, int height) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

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

// ---- The spin held in the symbol property editor

constexpr int kSweeps = 3, kSweepSteps = 90;
constexpr int kSpinSteps = 2 * kSweeps * kSweepSteps;

struct Spin {
    double seconds = 0;
    int steps = 0;     // steps that moved the layer's width
    int previews = 0;  // preview paints during the steps
    int drawn = 0;
    double width = 0;  // the layer's width at the end
    bool ran = false;
};

symbology::CSymbolEditor* g_editor = nullptr;
Spin g_spin;
std::vector<double> g_widths;  // the layer's width after each step
int g_previewPaints = 0;
WNDPROC g_previewProc = nullptr;
RECT g_previewRect{};

LRESULT CALLBACK CountedPreview(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) ++g_previewPaints;
    return CallWindowProcW(g_previewProc, h, m, wp, lp);
}

HWND Descendant(HWND parent, int id) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(c) == id) return c;
        if (HWND d = Descendant(c, id)) return d;
    }
    return nullptr;
}

double FirstLayerWidth(IUnknown* symbol) {
    hostcarto::Ref<hostcarto::ISymbol> s = hostcarto::SymbolOfObject(symbol);
    return s && s->LayerCount() > 0 ? s->LayerAt(0)->GetSize() : -1;
}

// Every message waiting, the paints among them, as the dialog's loop
// handles them between two repeats of the key.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Inside the editor's loop: the width spin held, then OK.
void HoldTheSpin() {
    const HWND dialog = g_editor->m_hWnd;
    const HWND spin = Descendant(dialog, symbology::CSimpleLinePage::kWidthSpin);
    const HWND preview = GetDlgItem(dialog, symbology::CSymbolEditor::kPreview);
    if (!spin || !preview) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    GetClientRect(preview, &g_previewRect);
    g_previewProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(preview, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountedPreview)));
    Pump();
    g_previewPaints = 0;
    g_widths.clear();
    double before = FirstLayerWidth(g_editor->WorkingSymbol());
    const auto start = Clock::now();
    for (int sweep = 0; sweep < 2 * kSweeps; ++sweep) {
        const WPARAM key = sweep % 2 ? VK_DOWN : VK_UP;
        for (int i = 0; i < kSweepSteps; ++i) {
            SendMessageW(spin, WM_KEYDOWN, key, 1);
            Pump();
            const double now = FirstLayerWidth(g_editor->WorkingSymbol());
            if (now != before) ++g_spin.steps;
            before = now;
            g_widths.push_back(now);
        }
        SendMessageW(spin, WM_KEYUP, key, 1);
    }
    g_spin.seconds = Seconds(start, Clock::now());
    g_spin.previews = g_previewPaints;
    g_spin.width = before;
    g_spin.ran = true;
    SetWindowLongPtrW(preview, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previewProc));
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK EditorHostProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // The dialog's loop shows it once idle: the spin waits for that.
    if (m == WM_TIMER && wp == 1) {
        if (g_editor && g_editor->m_hWnd && IsWindowVisible(g_editor->m_hWnd)) {
            KillTimer(h, 1);
            HoldTheSpin();
        }
        return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
}

_com_ptr_t<IHostSymbol> ThreeLayerLine() {
    hostcarto::Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(hostcarto::SymbolKind::MultiLayerLine);
    for (int i = 3; i >= 1; --i) {
        hostcarto::Ref<hostcarto::ISymbol> layer = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine);
        layer->SetSize(i);
        layer->SetColor(hostcarto::Color::FromRgb(40 * i, 90, 160));
        line->AddLayer(layer);
    }
    return hostcarto::NewSymbolObject(line);
}

// Ours: the editor opened as the host opens it, the spin held inside it.
Spin RunEditorSpin(HWND host) {
    g_spin = Spin{};
    _com_ptr_t<IHostSymbol> symbol = ThreeLayerLine();
    symbology::CSymbolEditor editor(nullptr, false, nullptr);
    g_editor = &editor;
    SetTimer(host, 1, 10, nullptr);
    IHostSymbol* raw = symbol.Detach();
    VARIANT_BOOL edited = VARIANT_FALSE;
    editor.EditSymbol(&raw, host, &edited, VARIANT_TRUE);
    symbol.Attach(raw);
    KillTimer(host, 1);
    g_editor = nullptr;
    // OK hands back the edited symbol: its width is the last one shown.
    if (edited != VARIANT_TRUE || FirstLayerWidth(symbol) != g_spin.width) g_spin.ran = false;
    return g_spin;
}

// The anchor: the same symbol at the same widths drawn into a bitmap of
// the preview's size, as many times.
Spin RunDirectSpin() {
    Spin t;
    _com_ptr_t<IHostSymbol> symbol = ThreeLayerLine();
    hostcarto::Ref<hostcarto::ISymbol> line = hostcarto::SymbolOfObject(symbol);
    const RECT r = g_previewRect;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max<int>(1, r.right), std::max<int>(1, r.bottom));
    HGDIOBJ old = SelectObject(dc, bitmap);
    const auto start = Clock::now();
    for (double w : g_widths) {
        line->LayerAt(0)->SetSize(w);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        symbology::DrawSymbolSwatch(dc, r, symbol, 1.0);
        ++t.drawn;
    }
    t.seconds = Seconds(start, Clock::now());
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    t.width = FirstLayerWidth(symbol);
    t.ran = true;
    return t;
}

// Prints the spin half's figures; false when a side's work fell short.
bool SpinHalf() {
    testsupport::ScratchRegistry registry;
    hostcarto::RegisterSymbolEditingClasses();
    if (symbology::SelvaneRegisterServer(u"C:\\Selvane.dll") != S_OK) {
        std::printf("the editor's classes could not be registered\n");
        return false;
    }
    symbology::SelvaneModule().Server().AddToClassTable();
    HWND host = TopWindow(EditorHostProc, u"BenchEditorHost", u"Map", 300, 100);

    std::vector<double> ours, direct;
    double oursPeak = 0, directPeak = 0;
    bool ok = true;
    Spin lastOurs, lastDirect;
    for (int run = 0; run < kRuns && ok; ++run) {
        quillon_bench::ResetPeak();
        lastOurs = RunEditorSpin(host);
        oursPeak = std::max(oursPeak, quillon_bench::PeakMiB());
        quillon_bench::ResetPeak();
        lastDirect = RunDirectSpin();
        directPeak = std::max(directPeak, quillon_bench::PeakMiB());
        ok = lastOurs.ran && lastOurs.steps == kSpinSteps && lastOurs.previews >= kSpinSteps && lastDirect.ran &&
             lastDirect.drawn == kSpinSteps && lastDirect.width == lastOurs.width;
        ours.push_back(lastOurs.seconds);
        direct.push_back(lastDirect.seconds);
    }
    DestroyWindow(host);
    symbology::SelvaneUnregisterServer();
    if (!ok) {
        std::printf("spin: the editor's work fell short (%d of %d steps moved the width, %d previews, %d drawn "
                    "directly, widths %.1f and %.1f)\n",
                    lastOurs.steps, kSpinSteps, lastOurs.previews, lastDirect.drawn, lastOurs.width,
                    lastDirect.width);
        return false;
    }
    const double a = quillon_bench::Median(ours), b = quillon_bench::Median(direct);
    std::printf("spin held in the editor: %d steps, %d preview paints in %.4f s (%.1f us a step)\n", lastOurs.steps,
                lastOurs.previews, a, 1e6 * a / kSpinSteps);
    std::printf("direct drawing: %d previews in %.4f s (%.1f us each)\n", lastDirect.drawn, b,
                1e6 * b / kSpinSteps);
    std::printf("spin / direct = %.2f\n", a / b);
    std::printf("peak memory: editor %.1f MiB, direct drawing %.1f MiB\n", oursPeak, directPeak);
    return true;
}

}  // namespace

int main() {
    hostcarto::RegisterStyleGalleryClasses();
    auto* lines = new LineClass;
    hostcarto::AddStyleGalleryClass(_com_ptr_t<IHostStyleGalleryClass>(lines, false));
    FillTheGallery();

    HWND dialog = TopWindow(ParentProc, u"BenchSelector", u"Selector", 600, 400);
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
    const bool spun = SpinHalf();
    return ok && spun ? 0 : 1;
}
