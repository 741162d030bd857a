// The gradient fill page over a style gallery made through the class table:
// the ramps offered, the ramp written (a copy sized to the intervals), the
// percentage and the style's hold on the angle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/stream.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/host/sr/interfaces.h"
#include "platform/ui/controls/combobox.h"
#include "platform/win32/bstr.h"
#include "symbology/pages/FillPages.h"
#include "tests/symbology/pages/FakeHelpers.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CGradientFillPage;
using symbology_test::Get;
using symbology_test::Store;

// Runs the gradient fill page against a fake style gallery and a fake gradient symbol. The gallery
// is registered under the host gallery's class id, so the page receives it when it creates that
// class, and this has to be done before the page opens. Ramps pass from the gallery's items into
// the page's list; a chosen one is cloned, sized and put into the symbol, where the test casts it
// back to the fake and sees which ramp it came from. Interval count and percentage are read from
// the symbol after ApplyAll, the style right after it is chosen.
const CLSID kGradientFillPage = {0x9EC0C760, 0xA5F0, 0x11D2, {0x98, 0x5E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

// A ramp of a kind with the colours it made; `made` false refuses every
// size.
struct Ramp final : com::Object<IHostColorRamp, IHostClone, IPersistStream> {
    // One class stands in for several kinds of ramp: the kind passed here is what GetClassID
    // reports, whatever the object really is.
    Ramp(CLSID k, std::u16string n, bool m = true, std::vector<COLORREF> c = {})
        : kind(k), name(std::move(n)), made(m), colors(std::move(c)) {}
    CLSID kind;
    std::u16string name;
    bool made;
    std::vector<COLORREF> colors;
    LONG size = 0;
    // A plain address without a reference, meant only for comparison; the gallery's list keeps the
    // original ramps alive during a test.
    Ramp* copiedFrom = nullptr;
    HRESULT GetName(BSTR* out) override {
        *out = SysAllocString(name.c_str());
        return S_OK;
    }
    // Only records the number. The colours stay as given at construction, so the size tells what
    // the page asked for and not how many colours exist.
    HRESULT PutSize(LONG n) override {
        size = n;
        return S_OK;
    }
    HRESULT GetSize(LONG* n) override {
        *n = size;
        return S_OK;
    }
    // A refusal is told by the flag alone; the call still returns S_OK, so a caller that looks
    // only at the result would take an unmade ramp for a good one.
    HRESULT CreateRamp(VARIANT_BOOL* ok) override {
        *ok = made ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetColorCount(LONG* count) override {
        *count = static_cast<LONG>(colors.size());
        return S_OK;
    }
    HRESULT GetColor(LONG i, IHostColor** color) override {
        *color = nullptr;
        // Out of range gives an error with the out pointer already null, so the caller never sees
        // a stale colour.
        if (i < 0 || static_cast<std::size_t>(i) >= colors.size()) return E_INVALIDARG;
        return KfColorButton::MakeColor(colors[static_cast<std::size_t>(i)], color);
    }
    HRESULT Clone(IHostClone** copy) override {
        // The new object's creation reference goes to the caller, so no AddRef is needed.
        auto* r = new Ramp(kind, name + u" copy", made, colors);
        // The size is not a constructor argument and has to be carried over separately.
        r->size = size;
        // Names the direct source, so a copy of a copy points at the first copy and not at the
        // gallery's ramp.
        r->copiedFrom = this;
        *copy = r;
        return S_OK;
    }
    HRESULT Assign(IHostClone*) override { return E_NOTIMPL; }
    HRESULT IsEqual(IHostClone*, VARIANT_BOOL* equal) override {
        *equal = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        *identical = other == static_cast<IHostClone*>(this) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetClassID(CLSID* c) override {
        *c = kind;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};

// A gallery entry that holds its own reference to the object and adds another for each caller of
// get_Item.
struct Item final : com::Object<IHostStyleGalleryItem> {
    Item(IUnknown* o, const char16_t* n) : object(o), name(n) {}
    _com_ptr_t<IUnknown> object;
    std::u16string name;
    HRESULT get_Item(IUnknown** o) override {
        *o = object;
        if (*o) (*o)->AddRef();
        return S_OK;
    }
    HRESULT get_Name(BSTR* n) override {
        *n = SysAllocString(name.c_str());
        return S_OK;
    }
    HRESULT put_Item(IUnknown*) override { return E_NOTIMPL; }
    HRESULT put_Name(BSTR) override { return E_NOTIMPL; }
    HRESULT get_Category(BSTR* c) override {
        *c = nullptr;
        return S_OK;
    }
    HRESULT put_Category(BSTR) override { return E_NOTIMPL; }
};

struct Items final : com::Object<IHostEnumStyleGalleryItem> {
    std::vector<_com_ptr_t<Item>> items;
    std::size_t at = 0;
    HRESULT Next(IHostStyleGalleryItem** item) override {
        *item = nullptr;
        // The end is reported as S_FALSE with a null item. With the fixture's three ramps and the
        // fill symbol, calls one to four return items and the fifth ends the walk.
        if (at == items.size()) return S_FALSE;
        *item = items[at++];
        (*item)->AddRef();
        return S_OK;
    }
    HRESULT Reset() override {
        at = 0;
        return S_OK;
    }
};

struct GalleryClass final : com::Object<IHostStyleGalleryClass> {
    GalleryClass(const char16_t* n, GUID i) : name(n), item(i) {}
    std::u16string name;
    GUID item;
    HRESULT get_Name(BSTR* n) override {
        *n = SysAllocString(name.c_str());
        return S_OK;
    }
    HRESULT get_ItemKind(GUID* i) override {
        *i = item;
        return S_OK;
    }
    HRESULT get_PreviewRatio(double* r) override {
        *r = 1;
        return S_OK;
    }
    HRESULT Preview(IUnknown*, HDC, const RECT*) override { return E_NOTIMPL; }
};

// Two classes, the second of ramps; its items: two ramps of the offered
// kinds, one of another kind, an object that is no ramp.
struct Gallery final : com::Object<IHostStyleGallery> {
    std::vector<_com_ptr_t<Ramp>> ramps;
    // Remembers the class name last asked for, so the test can check that the page asked for the
    // ramps and not for the first class.
    std::u16string askedClass;
    HRESULT get_ClassCount(LONG* n) override {
        *n = 2;
        return S_OK;
    }
    // The ramp class comes second, so a page that simply took class 0 would ask for fill symbols.
    HRESULT get_Class(LONG i, IHostStyleGalleryClass** c) override {
        *c = i == 0 ? new GalleryClass(u"Fill Symbols", IID_IHostFillSymbol) : new GalleryClass(u"Color Ramps", IID_IHostColorRamp);
        return S_OK;
    }
    // The class filter is recorded but not applied, and each call builds a new enumerator that
    // starts at the first item.
    HRESULT get_Items(BSTR className, BSTR, BSTR, IHostEnumStyleGalleryItem** out) override {
        // A BSTR may be null, and building a string from a null pointer is undefined, so null
        // becomes an empty string.
        askedClass = className ? className : u"";
        auto* items = new Items;
        // A ramp reaches IUnknown through several bases, so the cast picks one of them; without it
        // the conversion would be ambiguous.
        for (const auto& r : ramps) items->items.emplace_back(new Item(static_cast<IHostColorRamp*>(r), r->name.c_str()), false);
        // Offers no ramp interface, so the page has to leave it out of the list instead of failing
        // on it.
        _com_ptr_t<IHostSymbol> other = hostcarto::NewSymbolObject(hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleFill));
        items->items.emplace_back(new Item(other, u"Not a ramp"), false);
        *out = items;
        return S_OK;
    }
    HRESULT AddItem(IHostStyleGalleryItem*) override { return E_NOTIMPL; }
    HRESULT UpdateItem(IHostStyleGalleryItem*) override { return E_NOTIMPL; }
    HRESULT RemoveItem(IHostStyleGalleryItem*) override { return E_NOTIMPL; }
};

struct Gradient final : com::Object<IHostGradientFillSymbol> {
    // One interval is the smallest useful count and shows how the page sizes a ramp for it.
    LONG style = 0, intervals = 1;
    // The percentage is kept as a fraction: 0.25 is shown as 25, and a typed 50 is stored as 0.5.
    double angle = 30, percentage = 0.25;
    _com_ptr_t<IHostColorRamp> ramp;
    HRESULT get_Style(LONG* v) override { return Get(style, v); }
    HRESULT put_Style(LONG v) override { return Store(style, v); }
    HRESULT get_GradientAngle(double* v) override { return Get(angle, v); }
    HRESULT put_GradientAngle(double v) override { return Store(angle, v); }
    HRESULT get_ColorRamp(IHostColorRamp** r) override {
        *r = ramp;
        if (*r) (*r)->AddRef();
        return S_OK;
    }
    HRESULT put_ColorRamp(IHostColorRamp* r) override {
        ramp = r;
        return S_OK;
    }
    HRESULT get_GradientPercentage(double* v) override { return Get(percentage, v); }
    HRESULT put_GradientPercentage(double v) override { return Store(percentage, v); }
    HRESULT get_IntervalCount(LONG* v) override { return Get(intervals, v); }
    HRESULT put_IntervalCount(LONG v) override { return Store(intervals, v); }
};

// Owns the gallery for the length of a test. The registered factory captures this fixture, so the
// class has to be unregistered before the fixture goes away.
class GradientFill : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        // Attach takes over the creation reference without adding one.
        gallery.Attach(new Gallery);
        const std::vector<COLORREF> blueToRed = {RGB(0, 0, 255), RGB(64, 0, 192), RGB(128, 0, 128), RGB(192, 0, 64),
                                                 RGB(255, 0, 0)};
        const std::vector<COLORREF> spectrum = {RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 255, 0), RGB(0, 255, 255),
                                                RGB(0, 0, 255)};
        gallery->ramps = {_com_ptr_t<Ramp>(new Ramp(CLSID_AlgorithmicColorRamp, u"Blue to Red", true, blueToRed), false),
                          _com_ptr_t<Ramp>(new Ramp(CLSID_MultiPartColorRamp, u"Spectrum", true, spectrum), false),
                          _com_ptr_t<Ramp>(new Ramp(CLSID_FillSymbol, u"Other Kind"), false)};
        // Clears an earlier registration of the same class id, so that the one below can succeed
        // and the page gets this gallery.
        com::UnregisterClass(CLSID_HostStyleGallery);
        ASSERT_TRUE(com::RegisterClass(CLSID_HostStyleGallery, u"", [this](IUnknown** out) {
            *out = gallery->Identity();
            (*out)->AddRef();
            return S_OK;
        }));
    }
    void TearDown() override {
        // The base is torn down first, while the gallery class can still be created; only then is
        // the class removed and the gallery released.
        PageSite::TearDown();
        com::UnregisterClass(CLSID_HostStyleGallery);
        gallery = nullptr;
    }
    std::vector<std::u16string> RampNames(HWND dlg) {
        std::vector<std::u16string> names;
        HWND list = GetDlgItem(dlg, CGradientFillPage::kRamp);
        const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            // CB_GETLBTEXT copies without knowing the buffer's size, so a ramp's name must stay
            // below 64 characters.
            char16_t buf[64] = {};
            SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            names.emplace_back(buf);
        }
        return names;
    }
    _com_ptr_t<Gallery> gallery;
};

// The ramps offered: the symbol's own (no name) first, then the gallery's
// ramps of the two kinds; a gallery ramp chosen for one interval is written
// as a copy of two colours.
TEST_F(GradientFill, RampsOfferedAndWrittenAsSizedCopies) {
    for (bool own : {false, true}) {
        SCOPED_TRACE(own);
        _com_ptr_t<Gradient> fill(new Gradient, false);
        if (own) fill->ramp = new Ramp(CLSID_AlgorithmicColorRamp, u"Own");
        // Assigning the raw pointer added a reference to the one from creation; releasing that one
        // leaves the symbol as sole owner.
        if (own) fill->ramp->Release();
        HWND dlg = OpenPage(kGradientFillPage, fill->Identity(), 2, CGradientFillPage::kIntervals);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(gallery->askedClass, u"Color Ramps");
        const std::vector<std::u16string> want =
            own ? std::vector<std::u16string>{u"", u"Blue to Red", u"Spectrum"} : std::vector<std::u16string>{u"Blue to Red", u"Spectrum"};
        EXPECT_EQ(RampNames(dlg), want);
        // Entry 0 is selected in both rounds: the symbol's own ramp if it has one, otherwise the
        // gallery's first.
        EXPECT_EQ(SendDlgItemMessageW(dlg, CGradientFillPage::kRamp, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(Text(dlg, CGradientFillPage::kPercentage), u"25");
        EXPECT_EQ(Text(dlg, CGradientFillPage::kIntervals), u"1");
        // The unnamed own entry moves the gallery's ramps down by one, so Spectrum is at 2 with it
        // and at 1 without.
        Choose(dlg, CGradientFillPage::kRamp, own ? 2 : 1);  // Spectrum
        ASSERT_TRUE(fill->ramp);
        auto* written = dynamic_cast<Ramp*>(fill->ramp.GetInterfacePtr());
        ASSERT_NE(written, nullptr);
        // The symbol must get a direct copy of the gallery's ramp, so that sizing it leaves the
        // gallery's original alone.
        EXPECT_EQ(written->copiedFrom, gallery->ramps[1].GetInterfacePtr());
        // One interval gives a ramp of two colours, but seven intervals below give seven, so the
        // size is not simply the count plus one.
        EXPECT_EQ(written->size, 2);
        TypeInto(dlg, CGradientFillPage::kIntervals, u"7", CGradientFillPage::kAngle);
        ASSERT_EQ(frame->ApplyAll(), S_OK);
        // Fetched again because the apply may put a new copy into the symbol, after which the
        // earlier raw pointer could be dangling.
        written = dynamic_cast<Ramp*>(fill->ramp.GetInterfacePtr());
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->size, 7);
        EXPECT_EQ(fill->intervals, 7);
        EXPECT_DOUBLE_EQ(fill->percentage, 0.25);
        frame.reset();
    }
}

// A ramp that cannot be made for the size leaves the symbol's ramp; an
// empty gallery leaves it too.
TEST_F(GradientFill, UnmadeRampKeepsThePrevious) {
    // Replaced before the page opens, so the refusing ramp is the only one on offer.
    gallery->ramps = {_com_ptr_t<Ramp>(new Ramp(CLSID_AlgorithmicColorRamp, u"Broken", false), false)};
    _com_ptr_t<Gradient> fill(new Gradient, false);
    HWND dlg = OpenPage(kGradientFillPage, fill->Identity(), 2, CGradientFillPage::kIntervals);
    ASSERT_NE(dlg, nullptr);
    TypeInto(dlg, CGradientFillPage::kPercentage, u"50", CGradientFillPage::kAngle);
    ASSERT_EQ(frame->ApplyAll(), S_OK);
    // The symbol started without a ramp and must still have none, while the apply succeeds and the
    // percentage goes through: a refused ramp does not hold back the other values.
    EXPECT_FALSE(fill->ramp);
    EXPECT_DOUBLE_EQ(fill->percentage, 0.5);
}

// The angle is enabled whatever the loaded style; circular disables it,
// linear enables it again, and the style is written.
TEST_F(GradientFill, StyleHoldsTheAngle) {
    _com_ptr_t<Gradient> fill(new Gradient, false);
    // Style 2 disables the angle when it is chosen below, yet loading it leaves the angle enabled;
    // the two paths differ and both are checked.
    fill->style = 2;
    HWND dlg = OpenPage(kGradientFillPage, fill->Identity(), 2, CGradientFillPage::kIntervals);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(SendDlgItemMessageW(dlg, CGradientFillPage::kStyle, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CGradientFillPage::kAngle)));
    Choose(dlg, CGradientFillPage::kStyle, 3);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CGradientFillPage::kAngle)));
    // No apply has run, so choosing a style writes it into the symbol directly.
    EXPECT_EQ(fill->style, 3);
    Choose(dlg, CGradientFillPage::kStyle, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CGradientFillPage::kAngle)));
    EXPECT_EQ(fill->style, 0);
    // Starting from an enabled angle, style 1 must leave it enabled, so styles 0 and 1 allow the
    // angle while 2 and 3 take it away.
    Choose(dlg, CGradientFillPage::kStyle, 1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, CGradientFillPage::kAngle)));
    Choose(dlg, CGradientFillPage::kStyle, 2);
    EXPECT_EQ(fill->style, 2);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, CGradientFillPage::kAngle)));
    // Taken last, so the picture shows style 2 with the angle greyed out.
    ExpectLooksAsReviewed(dlg, "gradient_fill");
}

}  // namespace
