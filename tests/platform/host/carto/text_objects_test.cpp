// The host's text symbols and text backgrounds: their text and fields, deep
// copies, comparisons and assignment, the classes behind their identifiers,
// and a text symbol drawn over each kind of background.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/carto/TextDrawing.h"
#include "platform/host/carto/TextObjects.h"
#include "tests/platform/host/carto/CloneHelpers.h"

namespace {

using carto_test::As;

// Both a failed query and a success with a null pointer count as no. A reference that was obtained
// is released before returning.
bool Answers(IUnknown* object, REFIID iid) {
    IUnknown* p = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&p))) || !p) return false;
    p->Release();
    return true;
}

using carto_test::Equal;

// Returns the copy as IUnknown, the interface by which COM defines object identity, so callers can
// compare addresses to tell two objects apart.
_com_ptr_t<IUnknown> CloneOf(IUnknown* object) {
    _com_ptr_t<IHostClone> copy;
    EXPECT_EQ(As<IHostClone>(object)->Clone(&copy), S_OK);
    return As<IUnknown>(copy);
}

// The string starts as a non-null dummy, so a getter that does not write its output cannot pass
// for one that returns null. A null text becomes "(null)", which keeps it distinct from an empty
// one. The caller owns the returned string and frees it; freeing null is allowed.
std::u16string TextOf(IUnknown* symbol) {
    BSTR b = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(As<IHostTextSymbol>(symbol)->get_Text(&b), S_OK);
    std::u16string out = b ? std::u16string(b, SysStringLen(b)) : u"(null)";
    SysFreeString(b);
    return out;
}

// The string is freed right after the call, as an input BSTR stays with the caller. The symbol
// must therefore hold its own copy for later reads to work.
void SetText(IUnknown* symbol, const char16_t* text) {
    BSTR b = SysAllocString(text);
    EXPECT_EQ(As<IHostTextSymbol>(symbol)->put_Text(b), S_OK);
    SysFreeString(b);
}

CLSID ClassOf(IUnknown* object) {
    CLSID c{};
    EXPECT_EQ(As<IPersist>(object)->GetClassID(&c), S_OK);
    return c;
}

// The COLORREF goes into the colour without reordering its channels, because drawn pixels are
// later compared with that same COLORREF.
_com_ptr_t<IHostSymbol> Simple(hostcarto::SymbolKind kind, COLORREF rgb, double size) {
    hostcarto::Ref<hostcarto::ISymbol> s = hostcarto::NewSymbol(kind);
    s->SetColor(hostcarto::Color{static_cast<std::uint32_t>(rgb), false});
    s->SetSize(size);
    return hostcarto::NewSymbolObject(s);
}

// A new text symbol: no text (handed out as null), its class, the text kept
// as given; the interfaces of a text symbol and none of a background.
TEST(TextObjects, TextSymbolKeepsItsText) {
    _com_ptr_t<IHostTextSymbol> text = hostcarto::NewTextSymbol();
    ASSERT_TRUE(text);
    EXPECT_EQ(TextOf(text), u"(null)");
    EXPECT_EQ(text->get_Text(nullptr), E_POINTER);
    EXPECT_EQ(ClassOf(text), CLSID_TextSymbol);
    for (const IID* iid : {&IID_IHostSymbol, &IID_IHostTextSymbol, &IID_IHostSimpleTextSymbol,
                           &IID_IHostFormattedTextSymbol, &IID_IHostTextCjkOrientation, &IID_IHostClone, &IID_IPersist})
        EXPECT_TRUE(Answers(text, *iid));
    for (const IID* iid : {&IID_IHostTextBackground, &IID_IHostMarkerSymbol, &IID_IHostMask})
        EXPECT_FALSE(Answers(text, *iid));
    SetText(text, u"Main Street");
    EXPECT_EQ(TextOf(text), u"Main Street");
    // Null is a valid argument and takes the symbol back to having no text, which is reported as
    // null again and not as an empty string.
    EXPECT_EQ(text->put_Text(nullptr), S_OK);
    EXPECT_EQ(TextOf(text), u"(null)");
    // Size 8 and the font Arial are what a new symbol has before anything is set.
    double size = 0;
    EXPECT_EQ(text->get_Size(&size), S_OK);
    EXPECT_EQ(size, 8);
    _com_ptr_t<IFontDisp> font;
    EXPECT_EQ(text->get_Font(&font), S_OK);
    ASSERT_TRUE(font);
    BSTR name = nullptr;
    // The name is a string the caller must free. A null name is turned into an empty one, so the
    // comparison fails cleanly instead of reading through null.
    As<IFont>(font)->get_Name(&name);
    EXPECT_EQ(std::u16string(name ? name : u""), u"Arial");
    SysFreeString(name);
}

// A clone is equal and independent: its text, font and background are its
// own. Each field written makes it differ; Assign makes them equal again and
// refuses an object of another class.
TEST(TextObjects, TextSymbolCopiesDeeply) {
    hostcarto::RegisterTextClasses();
    _com_ptr_t<IHostTextSymbol> text = hostcarto::NewTextSymbol();
    SetText(text, u"Ab");
    _com_ptr_t<IHostFormattedTextSymbol> formatted = As<IHostFormattedTextSymbol>(text);
    ASSERT_EQ(formatted->put_Background(hostcarto::NewTextBackground(CLSID_BalloonCallout)), S_OK);
    _com_ptr_t<IUnknown> copy = CloneOf(text);
    EXPECT_TRUE(Equal(text, copy));
    // Both sides are reduced to IUnknown first, since pointers to other interfaces of one object
    // may differ.
    EXPECT_NE(As<IUnknown>(text).GetInterfacePtr(), copy.GetInterfacePtr());
    _com_ptr_t<IHostTextBackground> mine, theirs;
    formatted->get_Background(&mine);
    As<IHostFormattedTextSymbol>(copy)->get_Background(&theirs);
    ASSERT_TRUE(mine && theirs);
    EXPECT_NE(mine.GetInterfacePtr(), theirs.GetInterfacePtr());
    // The getter hands out the copy's own background, so this write changes the copy without
    // putting the background back. Style 2 breaks equality and style 1 restores it, which means 1
    // is the style the balloon started with and that backgrounds are compared by value.
    As<IHostBalloonCallout>(theirs)->put_Style(2);
    EXPECT_FALSE(Equal(text, copy)) << "the background is compared";
    As<IHostBalloonCallout>(theirs)->put_Style(1);
    EXPECT_TRUE(Equal(text, copy));
    // A reader's ratio on the font is no change of the text.
    _com_ptr_t<IFontDisp> copyFont;
    As<IHostTextSymbol>(copy)->get_Font(&copyFont);
    // The ratio affects how the font's size is scaled for a device; it is not one of the
    // properties that describe the font.
    ASSERT_EQ(As<IFont>(copyFont)->SetRatio(1, 1), S_OK);
    EXPECT_TRUE(Equal(text, copy));

    using Change = std::function<void(IUnknown*)>;
    // Each entry is applied to a new clone, so the changes do not add up. An entry must write
    // something other than the value in text, or the inequality checks below would fail.
    const struct {
        const char* name;
        Change change;
    } changes[] = {
        {"text", [](IUnknown* s) { SetText(s, u"Ac"); }},
        {"size", [](IUnknown* s) { As<IHostTextSymbol>(s)->put_Size(9); }},
        {"alignment", [](IUnknown* s) { As<IHostTextSymbol>(s)->put_HorizontalAlignment(1); }},
        {"offset", [](IUnknown* s) { As<IHostSimpleTextSymbol>(s)->put_YOffset(2); }},
        {"case", [](IUnknown* s) { As<IHostFormattedTextSymbol>(s)->put_TextCase(2); }},
        {"width", [](IUnknown* s) { As<IHostFormattedTextSymbol>(s)->put_CharacterWidth(90); }},
        {"background removed", [](IUnknown* s) { As<IHostFormattedTextSymbol>(s)->put_Background(nullptr); }},
        {"font", [](IUnknown* s) {
             // The font obtained here belongs to the symbol: making it bold changes the symbol
             // without a call to put_Font.
             _com_ptr_t<IFontDisp> f;
             As<IHostTextSymbol>(s)->get_Font(&f);
             As<IFont>(f)->put_Bold(TRUE);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        _com_ptr_t<IUnknown> changed = CloneOf(text);
        c.change(changed);
        EXPECT_FALSE(Equal(text, changed));
        // Equality is checked in both directions, which matters where one side lacks a part, as
        // when the background is removed.
        EXPECT_FALSE(Equal(changed, text));
        EXPECT_EQ(TextOf(text), u"Ab");  // the original never changes
        // The assignment goes to another clone and not to text, because text has to stay as it is
        // for the next row.
        _com_ptr_t<IUnknown> target = CloneOf(text);
        EXPECT_EQ(As<IHostClone>(target)->Assign(As<IHostClone>(changed)), S_OK);
        EXPECT_TRUE(Equal(target, changed));
    }
    // The balloon also has the clone interface, so it gets as far as Assign and must be refused
    // there for its class.
    EXPECT_EQ(As<IHostClone>(text)->Assign(As<IHostClone>(mine)), E_INVALIDARG);
    EXPECT_EQ(As<IHostClone>(text)->Assign(nullptr), E_POINTER);
}

// Each background class: made by its identifier through the class table,
// answering its own interface and no other background's, copied equal and
// independent, and assignable only from its own class.
TEST(TextObjects, BackgroundsOfEachClass) {
    hostcarto::RegisterTextClasses();
    // A row gives the class, the interface that sets it apart from the other three, whether it
    // answers the margins interface, and a write that makes a copy differ from a new object.
    const struct {
        const CLSID* clsid;
        const IID* own;
        bool margins;
        std::function<void(IUnknown*)> change;
    } rows[] = {
        {&CLSID_BalloonCallout, &IID_IHostCalloutBackground, true,
         [](IUnknown* b) { As<IHostBalloonCallout>(b)->put_LeaderTolerance(3); }},
        {&CLSID_LineCallout, &IID_IHostLineCallout, true,
         [](IUnknown* b) { As<IHostLineCallout>(b)->put_Gap(2); }},
        {&CLSID_SimpleLineCallout, &IID_IHostSimpleLineCallout, false,
         [](IUnknown* b) {
             // The line belongs to the callout, so the new width takes effect without putting the
             // line back. If the clone shared its line with the original, both would change and
             // the inequality check would fail.
             _com_ptr_t<IHostLineSymbol> line;
             As<IHostSimpleLineCallout>(b)->get_LineSymbol(&line);
             line->PutWidth(4);  // a sub-symbol of the copy only
         }},
        {&CLSID_MarkerTextBackground, &IID_IHostMarkerTextBackground, false,
         [](IUnknown* b) { As<IHostMarkerTextBackground>(b)->put_ScaleToFit(VARIANT_TRUE); }},
    };
    // Compared by address with the own column below, so both tables must refer to the same IID
    // constants.
    const IID* owns[] = {&IID_IHostCalloutBackground, &IID_IHostLineCallout, &IID_IHostSimpleLineCallout,
                         &IID_IHostMarkerTextBackground};
    std::vector<_com_ptr_t<IUnknown>> made;
    for (const auto& row : rows) {
        // One object is stored at the end of each finished row, so the size serves as the row
        // number, starting at 0.
        SCOPED_TRACE(made.size());
        _com_ptr_t<IUnknown> b;
        // Creation by identifier depends on the registration at the top of the test.
        ASSERT_EQ(CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&b)),
                  S_OK);
        ASSERT_TRUE(b);
        EXPECT_EQ(ClassOf(b), *row.clsid);
        EXPECT_TRUE(Answers(b, IID_IHostTextBackground));
        EXPECT_FALSE(Answers(b, IID_IHostTextSymbol));
        EXPECT_EQ(Answers(b, IID_IHostTextMargins), row.margins);
        for (const IID* other : owns) EXPECT_EQ(Answers(b, *other), other == row.own);
        _com_ptr_t<IUnknown> copy = CloneOf(b);
        EXPECT_TRUE(Equal(b, copy));
        row.change(copy);
        EXPECT_FALSE(Equal(b, copy));
        // From here on the original has the changed value as well, and it is this altered object
        // that is stored for the comparison between classes.
        EXPECT_EQ(As<IHostClone>(b)->Assign(As<IHostClone>(copy)), S_OK);
        EXPECT_TRUE(Equal(b, copy));
        made.push_back(b);
    }
    // Goes through the ordered pairs, 4 times 3 or 12 in all, so that both directions are tried.
    // An object paired with itself is skipped because it is equal and of the same class.
    for (std::size_t i = 0; i < made.size(); ++i)
        for (std::size_t j = 0; j < made.size(); ++j)
            if (i != j) {
                EXPECT_FALSE(Equal(made[i], made[j])) << i << " " << j;
                EXPECT_EQ(As<IHostClone>(made[i])->Assign(As<IHostClone>(made[j])), E_INVALIDARG) << i << " " << j;
            }
    // A registered identifier is not enough: the text symbol's class is no background and gives
    // null.
    EXPECT_FALSE(hostcarto::NewTextBackground(CLSID_TextSymbol));
}

// A 32-bit white bitmap in a memory device context.
class Canvas {
public:
    // Sets up the device context, the bitmap and the white ground in that order, since the bitmap
    // has to be selected before the fill can reach it.
    Canvas(int w, int h) : w_(w), h_(h) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        // A negative height asks for a top-down bitmap, with the top row first in memory.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The object that was selected before is kept, because the destructor has to put it back.
        old_ = SelectObject(dc_, bitmap_);
        const RECT all{0, 0, w, h};
        // The white ground is what the tests count as untouched, so it must cover the whole bitmap
        // before anything is drawn.
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc_, &all, white);
        DeleteObject(white);
    }
    ~Canvas() {
        // The old object goes back first: GDI does not delete a bitmap properly while it is
        // selected into a device context.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Pixels of the colour inside r.
    int Count(COLORREF color, const RECT& r) const {
        // The rectangle is cut to the canvas, so one that reaches past an edge or is empty needs
        // no special care: a left of -4 starts at column 0. Right and bottom are exclusive. The
        // match is exact, so a blended shade of the colour is not counted.
        int n = 0;
        for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(h_, r.bottom); ++y)
            for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(w_, r.right); ++x)
                if (GetPixel(dc_, x, y) == color) ++n;
        return n;
    }
    int Count(COLORREF color) const { return Count(color, RECT{0, 0, w_, h_}); }

private:
    int w_, h_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Takes the colour object from a throwaway marker. The returned pointer holds its own reference,
// so the colour outlives the marker.
_com_ptr_t<IHostColor> ColorObject(COLORREF rgb) {
    _com_ptr_t<IHostSymbol> s = Simple(hostcarto::SymbolKind::SimpleMarker, rgb, 1);
    _com_ptr_t<IHostColor> c;
    As<IHostMarkerSymbol>(s)->GetColor(&c);
    return c;
}

// A red text centred on the anchor: its bounds straddle the anchor, its red
// pixels lie inside them; a balloon fills a green frame around it with its
// margins, a marker background a blue circle at its centre, a simple line
// callout nothing. An empty text draws nothing; a background is no text.
TEST(TextDrawing, TextOverItsBackground) {
    // The three colours differ from each other and from the white ground, so a pixel's colour
    // tells which part drew it.
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 160, 0), blue = RGB(0, 0, 200);
    _com_ptr_t<IHostTextSymbol> text = hostcarto::NewTextSymbol();
    SetText(text, u"HHHH");
    text->put_Size(18);
    text->PutColor(ColorObject(red));
    text->put_HorizontalAlignment(1);
    text->put_VerticalAlignment(1);
    const POINT anchor{100, 50};

    _com_ptr_t<IHostTextBackground> balloon = hostcarto::NewTextBackground(CLSID_BalloonCallout);
    As<IHostBalloonCallout>(balloon)->put_Style(0);
    As<IHostBalloonCallout>(balloon)->put_Symbol(
        As<IHostFillSymbol>(Simple(hostcarto::SymbolKind::SimpleFill, green, 0)));
    // Six points give a strip beside the text that is wide enough to look for green in, at both
    // scales used below.
    As<IHostTextMargins>(balloon)->put_LeftMargin(6);
    As<IHostTextMargins>(balloon)->put_TopMargin(6);
    _com_ptr_t<IHostTextBackground> marker = hostcarto::NewTextBackground(CLSID_MarkerTextBackground);
    As<IHostMarkerTextBackground>(marker)->put_Symbol(
        As<IHostMarkerSymbol>(Simple(hostcarto::SymbolKind::SimpleMarker, blue, 20)));

    // The pointers in this table own nothing by themselves. The first two backgrounds are held by
    // the variables above; the last is detached from its smart pointer and must be released after
    // the loop. A zero colour means that no background pixels are expected.
    const struct {
        const char* name;
        IHostTextBackground* background;
        COLORREF around;
        bool leftMargin;  // the background reaches 6 points left of the text
    } cases[] = {{"none", nullptr, 0, false},
                 {"balloon", balloon, green, true},
                 {"marker", marker, blue, false},
                 {"simple line callout", hostcarto::NewTextBackground(CLSID_SimpleLineCallout).Detach(), 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        As<IHostFormattedTextSymbol>(text)->put_Background(c.background);
        // A new canvas for each background keeps the pixel counts of one case out of the next.
        Canvas canvas(200, 100);
        RECT bounds{};
        ASSERT_EQ(hostcarto::DrawTextSymbol(canvas.dc(), text, anchor, 1.0, &bounds), S_OK);
        EXPECT_LT(bounds.left, anchor.x);
        EXPECT_GT(bounds.right, anchor.x);
        EXPECT_LT(bounds.top, anchor.y);
        EXPECT_GT(bounds.bottom, anchor.y);
        // One pixel of tolerance covers the rounding of the integer midpoint: bounds from 71 to
        // 130 give 201 / 2, which is 100.
        EXPECT_LE(std::abs((bounds.left + bounds.right) / 2 - anchor.x), 1);
        const int inside = canvas.Count(red, bounds);
        EXPECT_GT(inside, 20);
        // The count over the whole canvas equals the one inside the bounds, so no red pixel lies
        // outside them.
        EXPECT_EQ(canvas.Count(red), inside) << "text drawn outside its bounds";
        if (c.around) {
            EXPECT_GT(canvas.Count(c.around, bounds), 0);
            // The six columns just left of the text. The bounds describe the text without the
            // margin, so at one pixel per point the balloon's 6-point margin falls in this strip,
            // while the marker's circle must not reach it.
            const RECT left{bounds.left - 6, bounds.top, bounds.left, bounds.bottom};
            EXPECT_EQ(canvas.Count(c.around, left) > 0, c.leftMargin);
            // The corner is far from the anchor at 100, 50, so background colour there would mean
            // that the shape is much too large.
            EXPECT_EQ(canvas.Count(c.around, RECT{0, 0, 10, 10}), 0);
        } else {
            // White and red must add up to all 20000 pixels. This also requires text without
            // smoothed edges, as a blended pixel would be neither of the two.
            EXPECT_EQ(canvas.Count(RGB(255, 255, 255)) + inside, 200 * 100) << "nothing but the text";
        }
    }
    // Gives back the reference that Detach left without an owner.
    cases[3].background->Release();

    // Twice the pixels per point: the balloon's 6-point margin is 12 pixels.
    As<IHostFormattedTextSymbol>(text)->put_Background(balloon);
    Canvas large(200, 100);
    RECT b{};
    hostcarto::DrawTextSymbol(large.dc(), text, anchor, 2.0, &b);
    // Looks 12 to 8 pixels left of the text, beyond the 6 that an unscaled margin would reach, so
    // green here shows that the margin grew with the scale.
    EXPECT_GT(large.Count(green, RECT{b.left - 12, b.top, b.left - 7, b.bottom}), 0);
    // Beyond the 12-pixel margin there must be no green. The column at b.left - 13 is in neither
    // rectangle, which leaves one pixel for rounding.
    EXPECT_EQ(large.Count(green, RECT{0, b.top, b.left - 13, b.bottom}), 0);

    // The balloon is still attached, so the untouched canvas of 50 by 50, or 2500 white pixels,
    // shows that an empty text leaves out its background too.
    SetText(text, u"");
    Canvas empty(50, 50);
    RECT none{1, 1, 1, 1};
    EXPECT_EQ(hostcarto::DrawTextSymbol(empty.dc(), text, POINT{25, 25}, 1.0, &none), S_OK);
    EXPECT_EQ(empty.Count(RGB(255, 255, 255)), 2500);
    EXPECT_EQ(none.right - none.left, 0);
    // A background is a valid object but not a text symbol, so it is refused as an argument and
    // not as a null pointer. These two calls also show that the bounds may be omitted.
    EXPECT_EQ(hostcarto::DrawTextSymbol(empty.dc(), balloon, POINT{25, 25}, 1.0), E_INVALIDARG);
    EXPECT_EQ(hostcarto::DrawTextSymbol(nullptr, text, POINT{25, 25}, 1.0), E_POINTER);
}

}  // namespace
