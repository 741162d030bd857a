// Opening, showing and applying each of the 25 symbol pages in a site 10^3
// times (Activate, Show, Apply, Show hidden, Deactivate through the page
// contract, each page over a default symbol of its class) against the
// window layer's test page of the page benchmark, 25 templates of 60
// controls, made dirty and applied the same way, in the same process.
// Both sides' applies and the characters they read are checked. Prints
// both medians, the ratio (limit 2) and each side's peak memory, measured
// in a child process of its own.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/support/InChild.h"
#include "bench/support/Median.h"
#include "bench/support/TestPage.h"
#include "bench/symbology/pages/BenchSymbol.h"
#include "platform/pannery/pannery.h"
#include "platform/com/variant.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/pump.h"
#include "symbology/module/DefaultObject.h"
#include "symbology/module/PageClasses.h"
#include "symbology/module/SelvaneModule.h"

namespace {

constexpr int kPages = 25;
constexpr int kSwitches = 1000;
constexpr int kBatches = 5;
const RECT kPlace{4, 4, 604, 494};

class Site final : public com::Object<IPropertyPageSite> {
public:
    HRESULT OnStatusChange(DWORD) override { return S_OK; }
    HRESULT GetLocaleID(LCID* id) override {
        if (!id) return E_POINTER;
        *id = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
};

struct Side {
    std::vector<IPropertyPage*> pages;
    std::vector<IUnknown*> objects;
};

// What one run of 10^3 switches did: the applies that succeeded, the
// controls shown and the characters the applies read back (test page).
struct Work {
    long applied = 0;
    long controls = 0;
    double seconds = 0;
};

HWND g_site = nullptr;
Side g_ours, g_anchor;
std::vector<bench::TestValues*> g_values;

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

BOOL CALLBACK CountChild(HWND, LPARAM n) {
    ++*reinterpret_cast<long*>(n);
    return TRUE;
}

// One run over a side; `dirty` makes the test page changed as a user's
// edit does before its apply (the symbol pages write at every apply).
Work Run(Side& side, bool dirty) {
    Work w;
    const auto a = std::chrono::steady_clock::now();
    for (int s = 0; s < kSwitches; ++s) {
        IPropertyPage* page = side.pages[static_cast<std::size_t>(s % kPages)];
        if (FAILED(page->Activate(g_site, &kPlace, FALSE))) continue;
        page->Show(SW_SHOW);
        HWND shown = GetWindow(g_site, GW_CHILD);
        EnumChildWindows(shown, CountChild, reinterpret_cast<LPARAM>(&w.controls));
        if (dirty) SendMessageW(shown, WM_COMMAND, MAKEWPARAM(1000, EN_CHANGE), 0);
        if (page->Apply() == S_OK) ++w.applied;
        page->Show(SW_HIDE);
        page->Deactivate();
    }
    w.seconds = Seconds(a);
    return w;
}

Work RunOurs() { return Run(g_ours, false); }
Work RunAnchor() { return Run(g_anchor, true); }

_com_ptr_t<IHostColor> Colour(COLORREF rgb) {
    _com_ptr_t<IHostColor> color;
    KfColorButton::MakeColor(rgb, &color);
    return color;
}

template <class I>
_com_ptr_t<I> HostSymbol(hostcarto::SymbolKind kind) {
    _com_ptr_t<IHostSymbol> object = hostcarto::NewSymbolObject(hostcarto::NewSymbol(kind));
    _com_ptr_t<I> out;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&out));
    return out;
}

// A symbol with colours, sub-symbols and a font, as a page finds a sample
// symbol; one reference.
IUnknown* NewBenchSymbol() {
    auto* s = new bench::BenchSymbol;
    s->Color_IHostColor = Colour(RGB(200, 30, 30));
    s->OutlineColor_IHostColor = Colour(RGB(0, 0, 160));
    s->BackgroundColor_IHostColor = Colour(RGB(250, 250, 0));
    s->ShadowColor_IHostColor = Colour(RGB(90, 90, 90));
    s->TransparencyColor_IHostColor = Colour(RGB(255, 255, 255));
    s->Outline_IHostLineSymbol = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
    s->LineSymbol_IHostLineSymbol = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
    s->HashSymbol_IHostLineSymbol = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
    s->LeaderLine_IHostLineSymbol = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
    s->AccentBar_IHostLineSymbol = HostSymbol<IHostLineSymbol>(hostcarto::SymbolKind::SimpleLine);
    s->MarkerSymbol_IHostMarkerSymbol = HostSymbol<IHostMarkerSymbol>(hostcarto::SymbolKind::SimpleMarker);
    s->Symbol_IHostMarkerSymbol = HostSymbol<IHostMarkerSymbol>(hostcarto::SymbolKind::SimpleMarker);
    s->Symbol_IHostFillSymbol = HostSymbol<IHostFillSymbol>(hostcarto::SymbolKind::SimpleFill);
    s->Border_IHostFillSymbol = HostSymbol<IHostFillSymbol>(hostcarto::SymbolKind::SimpleFill);
    s->FillSymbol_IHostFillSymbol = HostSymbol<IHostFillSymbol>(hostcarto::SymbolKind::SimpleFill);
    std::u16string face = u"Serif";
    FONTDESC desc{sizeof(FONTDESC), face.data(), {}, 400, 0, FALSE, FALSE, FALSE};
    desc.cySize.int64 = 100000;
    OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&s->Font_IFontDisp));
    s->Size_double = 8;
    s->Width_double = 1.5;
    s->Angle_double = 30;
    return s->Identity();
}

bool MakeOurs() {
    std::vector<UINT> dialogs;
    for (const symbology::PageClass& row : symbology::PageClasses()) {
        // The template and chart pages have no dialog page yet.
        if (*row.kind == IID_IHostTemplate || *row.kind == IID_IHostPieChartSymbol ||
            *row.kind == IID_IHostBarChartSymbol || *row.kind == IID_IHostStackedChartSymbol)
            continue;
        bool seen = false;
        for (UINT d : dialogs) seen = seen || d == row.dialog;
        if (seen) continue;
        dialogs.push_back(row.dialog);
        _com_ptr_t<IClassFactory> factory;
        if (symbology::SelvaneGetClassObject(row.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
            return false;
        IPropertyPage* page = nullptr;
        if (factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)) != S_OK) return false;
        g_ours.pages.push_back(page);
        IUnknown* object = NewBenchSymbol();
        if (!object) return false;
        g_ours.objects.push_back(object);
        if (page->SetObjects(1, &object) != S_OK) {
            std::printf("the page of template %u takes no bench symbol\n", row.dialog);
            return false;
        }
    }
    return g_ours.pages.size() == kPages;
}

void Release(Side& side) {
    for (IPropertyPage* p : side.pages) {
        p->SetObjects(0, nullptr);
        p->SetPageSite(nullptr);
        p->Release();
    }
    for (IUnknown* o : side.objects) o->Release();
    side = Side{};
}

}  // namespace

int main() {
    HMODULE module = bench::RegisterTestPages(u"pages_bench");
    if (!module) return 1;
    g_site = CreateWindowExW(0, u"BenchSite", u"Site", WS_POPUP | WS_VISIBLE, 0, 0, 700, 600, nullptr, nullptr,
                             module, nullptr);
    if (!MakeOurs()) {
        std::printf("the symbol pages could not be made\n");
        return 1;
    }
    for (int p = 0; p < kPages; ++p) {
        auto* v = new bench::TestValues;
        v->seed = p;
        g_values.push_back(v);
        IPropertyPage* page = new bench::TestPage(module, bench::kFirstTestPage + p);
        IUnknown* o = v->Identity();
        page->SetObjects(1, &o);
        g_anchor.pages.push_back(page);
    }
    auto* site = new Site;
    for (IPropertyPage* p : g_ours.pages) p->SetPageSite(site);
    for (IPropertyPage* p : g_anchor.pages) p->SetPageSite(site);

    std::vector<double> ours, anchor;
    long oursApplied = 0, anchorApplied = 0, oursControls = 0, anchorControls = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        const Work o = RunOurs();
        const Work n = RunAnchor();
        ours.push_back(o.seconds);
        anchor.push_back(n.seconds);
        oursApplied += o.applied, anchorApplied += n.applied;
        oursControls += o.controls, anchorControls += n.controls;
    }
    const quillon_bench::Measured<Work> oursPeak = quillon_bench::InChild(RunOurs);
    const quillon_bench::Measured<Work> anchorPeak = quillon_bench::InChild(RunAnchor);

    std::size_t stored = 0;
    for (bench::TestValues* v : g_values) stored += v->stored;
    Release(g_ours);
    Release(g_anchor);
    site->Release();
    for (bench::TestValues* v : g_values) v->Release();
    DestroyWindow(g_site);

    const long runs = static_cast<long>(kSwitches) * kBatches;
    // Every test page's apply reads its 60 controls back: one apply of each
    // page reads kTestTexts' characters 15 times each.
    const std::size_t perApply = 15 * (6 + 17 + 4 + 5);
    const bool done = oursApplied == runs && anchorApplied == runs && anchorControls == runs * bench::kDialogControls &&
                      oursControls >= runs * 3 && stored == static_cast<std::size_t>(runs) * perApply &&
                      oursPeak.ran && anchorPeak.ran && oursPeak.result.applied == kSwitches &&
                      anchorPeak.result.applied == kSwitches;
    std::printf("applies: ours %ld, anchor %ld of %ld; controls shown: ours %ld, anchor %ld; characters applied %zu\n",
                oursApplied, anchorApplied, runs, oursControls, anchorControls, stored);
    if (!done) {
        std::printf("the two sides did not do their work\n");
        return 1;
    }
    const double o = quillon_bench::Median(ours), n = quillon_bench::Median(anchor);
    std::printf("%-60s ours %8.4f s  anchor %8.4f s  ratio %.2f (limit 2.00)\n",
                "25 symbol pages x 10^3 open, show, apply: vs test page", o, n, o / n);
    std::printf("peak memory of one run: ours %.1f MiB, anchor %.1f MiB\n", oursPeak.peakMiB, anchorPeak.peakMiB);
    return o / n <= 2.0 ? 0 : 2;
}
