#include "platform/host/carto/TextObjects.h"

#include <string>
#include <utility>

#include "platform/com/classes.h"
#include "platform/com/font.h"
#include "platform/host/carto/detail/ObjectFields.h"
#include "platform/host/carto/detail/SymbolObjects.h"

namespace hostcarto {

namespace {

using namespace objectfields;

class Colour final : public com::Object<IHostColor> {
public:
    explicit Colour(LONG rgb) : rgb_(rgb) {}
    HRESULT GetRGB(LONG* rgb) override { return Get(rgb_, rgb); }

private:
    LONG rgb_;
};

HRESULT HandColour(LONG rgb, IHostColor** out) {
    if (!out) return E_POINTER;
    *out = new Colour(rgb);
    return S_OK;
}

HRESULT TakeColour(IHostColor* color, LONG& field) {
    if (!color) return E_POINTER;
    return color->GetRGB(&field);
}

_com_ptr_t<IFontDisp> NewFont(const char16_t* name, double points) {
    FONTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.lpstrName = const_cast<LPOLESTR>(name);
    com::PointsToCurrency(points, desc.cySize);
    desc.sWeight = 400;
    _com_ptr_t<IFontDisp> font;
    OleCreateFontIndirect(&desc, IID_IFontDisp, reinterpret_cast<void**>(&font));
    return font;
}

_com_ptr_t<IFontDisp> CopyFont(IFontDisp* font) {
    _com_ptr_t<IFont> f = Ask<IFont>(font);
    _com_ptr_t<IFont> copy;
    if (!f || FAILED(f->Clone(&copy)) || !copy) return nullptr;
    return Ask<IFontDisp>(copy);
}

// What a font draws: face, size, weight, italic, underline, strike-through
// and character set. The ratio of logical units is the reader's setting
// (the pages set it to read a size) and is not compared.
bool SameFont(IFontDisp* a, IFontDisp* b) {
    if (!a || !b) return !a && !b;
    _com_ptr_t<IFont> fa = Ask<IFont>(a), fb = Ask<IFont>(b);
    if (!fa || !fb) return false;
    BSTR na = nullptr, nb = nullptr;
    fa->get_Name(&na);
    fb->get_Name(&nb);
    const bool sameName = std::u16string(na ? na : u"") == std::u16string(nb ? nb : u"");
    SysFreeString(na);
    SysFreeString(nb);
    CY sa{}, sb{};
    fa->get_Size(&sa);
    fb->get_Size(&sb);
    SHORT wa = 0, wb = 0, ca = 0, cb = 0;
    fa->get_Weight(&wa);
    fb->get_Weight(&wb);
    fa->get_Charset(&ca);
    fb->get_Charset(&cb);
    BOOL ia = FALSE, ib = FALSE, ua = FALSE, ub = FALSE, ka = FALSE, kb = FALSE;
    fa->get_Italic(&ia);
    fb->get_Italic(&ib);
    fa->get_Underline(&ua);
    fb->get_Underline(&ub);
    fa->get_Strikethrough(&ka);
    fb->get_Strikethrough(&kb);
    return sameName && sa.int64 == sb.int64 && wa == wb && ca == cb && !ia == !ib && !ua == !ub && !ka == !kb;
}

// ---- Text symbol

struct TextFields {
    std::u16string text;
    _com_ptr_t<IFontDisp> font;
    double size = 8;
    LONG color = 0;
    LONG vertical = 2, horizontal = 0;
    double angle = 0;
    bool rightToLeft = false;
    LONG breakCharacter = 0;
    bool clip = false;
    double xOffset = 0, yOffset = 0;
    bool cjkUpright = false;
    LONG shadowColor = 0;
    double shadowX = 0, shadowY = 0;
    LONG position = 0, textCase = 0;
    double characterSpacing = 0, characterWidth = 100, wordSpacing = 100;
    bool kerning = false;
    double leading = 0;
    LONG direction = 0;
    double flipAngle = 0;
    _com_ptr_t<IHostTextBackground> background;
    _com_ptr_t<IHostFillSymbol> fill;

    bool operator==(const TextFields& o) const {
        return text == o.text && SameFont(font, o.font) && size == o.size && color == o.color &&
               vertical == o.vertical && horizontal == o.horizontal && angle == o.angle &&
               rightToLeft == o.rightToLeft && breakCharacter == o.breakCharacter && clip == o.clip &&
               xOffset == o.xOffset && yOffset == o.yOffset && cjkUpright == o.cjkUpright &&
               shadowColor == o.shadowColor && shadowX == o.shadowX && shadowY == o.shadowY &&
               position == o.position && textCase == o.textCase && characterSpacing == o.characterSpacing &&
               characterWidth == o.characterWidth && wordSpacing == o.wordSpacing && kerning == o.kerning &&
               leading == o.leading && direction == o.direction && flipAngle == o.flipAngle &&
               SameObject(background, o.background) && SameObject(fill, o.fill);
    }
    // Sub-objects copied, nothing shared with this one.
    TextFields Copy() const {
        TextFields c = *this;
        c.font = CopyFont(font);
        c.background = CopyOf<IHostTextBackground>(background);
        c.fill = CopyOf<IHostFillSymbol>(fill);
        return c;
    }
};

class TextSymbolObject final
    : public com::Object<IHostTextSymbol, IHostSymbol, IHostSimpleTextSymbol, IHostTextCjkOrientation,
                         IHostFormattedTextSymbol, IHostClone, IPersist> {
public:
    TextSymbolObject() { f_.font = NewFont(u"Arial", 8); }
    explicit TextSymbolObject(TextFields fields) : f_(std::move(fields)) {}

    // IHostTextSymbol
    HRESULT get_Font(IFontDisp** font) override { return Hand(f_.font, font); }
    HRESULT put_Font(IFontDisp* font) override { return Keep(f_.font, font); }
    HRESULT get_Size(double* points) override { return Get(f_.size, points); }
    HRESULT put_Size(double points) override { return Put(f_.size, points); }
    HRESULT GetColor(IHostColor** color) override { return HandColour(f_.color, color); }
    HRESULT PutColor(IHostColor* color) override { return TakeColour(color, f_.color); }
    HRESULT get_VerticalAlignment(LONG* a) override { return Get(f_.vertical, a); }
    HRESULT put_VerticalAlignment(LONG a) override { return Put(f_.vertical, a); }
    HRESULT get_HorizontalAlignment(LONG* a) override { return Get(f_.horizontal, a); }
    HRESULT put_HorizontalAlignment(LONG a) override { return Put(f_.horizontal, a); }
    HRESULT get_Angle(double* d) override { return Get(f_.angle, d); }
    HRESULT put_Angle(double d) override { return Put(f_.angle, d); }
    HRESULT get_RightToLeft(VARIANT_BOOL* v) override { return Get(Bool(f_.rightToLeft), v); }
    HRESULT put_RightToLeft(VARIANT_BOOL v) override { return Put(f_.rightToLeft, v != VARIANT_FALSE); }
    HRESULT get_Text(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = f_.text.empty() ? nullptr
                                : SysAllocStringLen(f_.text.data(), static_cast<UINT>(f_.text.size()));
        return S_OK;
    }
    HRESULT put_Text(BSTR text) override {
        f_.text = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
        return S_OK;
    }

    // IHostSimpleTextSymbol
    HRESULT get_BreakCharacter(LONG* c) override { return Get(f_.breakCharacter, c); }
    HRESULT put_BreakCharacter(LONG c) override { return Put(f_.breakCharacter, c); }
    HRESULT get_Clip(VARIANT_BOOL* v) override { return Get(Bool(f_.clip), v); }
    HRESULT put_Clip(VARIANT_BOOL v) override { return Put(f_.clip, v != VARIANT_FALSE); }
    HRESULT get_XOffset(double* p) override { return Get(f_.xOffset, p); }
    HRESULT put_XOffset(double p) override { return Put(f_.xOffset, p); }
    HRESULT get_YOffset(double* p) override { return Get(f_.yOffset, p); }
    HRESULT put_YOffset(double p) override { return Put(f_.yOffset, p); }

    // IHostTextCjkOrientation
    HRESULT put_CjkCharacterOrientation(VARIANT_BOOL v) override { return Put(f_.cjkUpright, v != VARIANT_FALSE); }
    HRESULT get_CjkCharacterOrientation(VARIANT_BOOL* v) override { return Get(Bool(f_.cjkUpright), v); }

    // IHostFormattedTextSymbol
    HRESULT GetShadowColor(IHostColor** color) override { return HandColour(f_.shadowColor, color); }
    HRESULT PutShadowColor(IHostColor* color) override { return TakeColour(color, f_.shadowColor); }
    HRESULT get_ShadowXOffset(double* p) override { return Get(f_.shadowX, p); }
    HRESULT put_ShadowXOffset(double p) override { return Put(f_.shadowX, p); }
    HRESULT get_ShadowYOffset(double* p) override { return Get(f_.shadowY, p); }
    HRESULT put_ShadowYOffset(double p) override { return Put(f_.shadowY, p); }
    HRESULT get_TextPosition(LONG* v) override { return Get(f_.position, v); }
    HRESULT put_TextPosition(LONG v) override { return Put(f_.position, v); }
    HRESULT get_TextCase(LONG* v) override { return Get(f_.textCase, v); }
    HRESULT put_TextCase(LONG v) override { return Put(f_.textCase, v); }
    HRESULT get_CharacterSpacing(double* v) override { return Get(f_.characterSpacing, v); }
    HRESULT put_CharacterSpacing(double v) override { return Put(f_.characterSpacing, v); }
    HRESULT get_CharacterWidth(double* v) override { return Get(f_.characterWidth, v); }
    HRESULT put_CharacterWidth(double v) override { return Put(f_.characterWidth, v); }
    HRESULT get_WordSpacing(double* v) override { return Get(f_.wordSpacing, v); }
    HRESULT put_WordSpacing(double v) override { return Put(f_.wordSpacing, v); }
    HRESULT get_Kerning(VARIANT_BOOL* v) override { return Get(Bool(f_.kerning), v); }
    HRESULT put_Kerning(VARIANT_BOOL v) override { return Put(f_.kerning, v != VARIANT_FALSE); }
    HRESULT get_Leading(double* v) override { return Get(f_.leading, v); }
    HRESULT put_Leading(double v) override { return Put(f_.leading, v); }
    HRESULT get_TextDirection(LONG* v) override { return Get(f_.direction, v); }
    HRESULT put_TextDirection(LONG v) override { return Put(f_.direction, v); }
    HRESULT get_FlipAngle(double* v) override { return Get(f_.flipAngle, v); }
    HRESULT put_FlipAngle(double v) override { return Put(f_.flipAngle, v); }
    HRESULT get_Background(IHostTextBackground** b) override { return Hand(f_.background, b); }
    HRESULT put_Background(IHostTextBackground* b) override { return Keep(f_.background, b); }
    HRESULT get_FillSymbol(IHostFillSymbol** f) override { return Hand(f_.fill, f); }
    HRESULT put_FillSymbol(IHostFillSymbol* f) override { return Keep(f_.fill, f); }

    // IHostClone
    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        *copy = new TextSymbolObject(f_.Copy());
        return S_OK;
    }
    HRESULT Assign(IHostClone* other) override {
        if (!other) return E_POINTER;
        const TextSymbolObject* from = Of(other);
        if (!from) return E_INVALIDARG;
        if (from != this) f_ = from->f_.Copy();
        return S_OK;
    }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        const TextSymbolObject* b = Of(other);
        *equal = Bool(b && (b == this || f_ == b->f_));
        return S_OK;
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = Bool(Of(other) == this);
        return S_OK;
    }

    // IPersist
    HRESULT GetClassID(CLSID* clsid) override { return Get(CLSID_TextSymbol, clsid); }

private:
    static const TextSymbolObject* Of(IUnknown* object) {
        _com_ptr_t<IHostTextSymbol> text = Ask<IHostTextSymbol>(object);
        return dynamic_cast<const TextSymbolObject*>(text.GetInterfacePtr());
    }

    TextFields f_;
};

// ---- Backgrounds

struct MarginFields {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const MarginFields&) const = default;
};

// What every background object shares: its class, copies and comparisons
// through its fields (Fields: a copyable value with Copy() and ==).
template <class Fields, class... Is>
class BackgroundObject : public com::Object<IHostTextBackground, IHostClone, IPersist, Is...> {
public:
    using Base = BackgroundObject;
    BackgroundObject(const CLSID& clsid, Fields fields) : clsid_(clsid), f_(std::move(fields)) {}

    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        *copy = Make(f_.Copy());
        return S_OK;
    }
    HRESULT Assign(IHostClone* other) override {
        if (!other) return E_POINTER;
        const BackgroundObject* from = Of(other);
        if (!from) return E_INVALIDARG;
        if (from != this) f_ = from->f_.Copy();
        return S_OK;
    }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        const BackgroundObject* b = Of(other);
        *equal = Bool(b && (b == this || f_ == b->f_));
        return S_OK;
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = Bool(Of(other) == this);
        return S_OK;
    }
    HRESULT GetClassID(CLSID* clsid) override { return Get(clsid_, clsid); }

protected:
    virtual IHostClone* Make(Fields fields) const = 0;
    // An object of this very class (same CLSID and fields type), else null.
    const BackgroundObject* Of(IUnknown* object) const {
        _com_ptr_t<IHostTextBackground> b = Ask<IHostTextBackground>(object);
        const auto* other = dynamic_cast<const BackgroundObject*>(b.GetInterfacePtr());
        return other && other->clsid_ == clsid_ ? other : nullptr;
    }

    CLSID clsid_;
    Fields f_;
};

// Margins of the callouts that have them.
#define HOST_TEXT_MARGINS(m)                                                                          \
    HRESULT get_LeftMargin(double* p) override { return Get(m.left, p); }                       \
    HRESULT put_LeftMargin(double p) override { return Put(m.left, p); }                        \
    HRESULT get_RightMargin(double* p) override { return Get(m.right, p); }                     \
    HRESULT put_RightMargin(double p) override { return Put(m.right, p); }                      \
    HRESULT get_TopMargin(double* p) override { return Get(m.top, p); }                         \
    HRESULT put_TopMargin(double p) override { return Put(m.top, p); }                          \
    HRESULT get_BottomMargin(double* p) override { return Get(m.bottom, p); }                   \
    HRESULT put_BottomMargin(double p) override { return Put(m.bottom, p); }

_com_ptr_t<IHostSymbol> NewSimple(SymbolKind kind, Color color, double size) {
    Ref<ISymbol> s = NewSymbol(kind);
    s->SetColor(color);
    s->SetSize(size);
    return NewSymbolObject(s);
}

struct BalloonFields {
    double tolerance = 0;
    LONG style = 1;
    _com_ptr_t<IHostFillSymbol> fill;
    MarginFields margins;
    bool operator==(const BalloonFields& o) const {
        return tolerance == o.tolerance && style == o.style && margins == o.margins && SameObject(fill, o.fill);
    }
    BalloonFields Copy() const {
        BalloonFields c = *this;
        c.fill = CopyOf<IHostFillSymbol>(fill);
        return c;
    }
};

class BalloonCallout final : public BackgroundObject<BalloonFields, IHostBalloonCallout, IHostTextMargins> {
public:
    explicit BalloonCallout(BalloonFields f) : Base(CLSID_BalloonCallout, std::move(f)) {}
    HRESULT get_LeaderTolerance(double* p) override { return Get(f_.tolerance, p); }
    HRESULT put_LeaderTolerance(double p) override { return Put(f_.tolerance, p); }
    HRESULT get_Style(LONG* s) override { return Get(f_.style, s); }
    HRESULT put_Style(LONG s) override { return Put(f_.style, s); }
    HRESULT get_Symbol(IHostFillSymbol** f) override { return Hand(f_.fill, f); }
    HRESULT put_Symbol(IHostFillSymbol* f) override { return Keep(f_.fill, f); }
    HOST_TEXT_MARGINS(f_.margins)

private:
    IHostClone* Make(BalloonFields f) const override { return new BalloonCallout(std::move(f)); }
};

struct LineCalloutFields {
    double tolerance = 0, gap = 0;
    LONG style = 0;
    _com_ptr_t<IHostFillSymbol> border;
    _com_ptr_t<IHostLineSymbol> accentBar, leader;
    MarginFields margins;
    bool operator==(const LineCalloutFields& o) const {
        return tolerance == o.tolerance && gap == o.gap && style == o.style && margins == o.margins &&
               SameObject(border, o.border) && SameObject(accentBar, o.accentBar) && SameObject(leader, o.leader);
    }
    LineCalloutFields Copy() const {
        LineCalloutFields c = *this;
        c.border = CopyOf<IHostFillSymbol>(border);
        c.accentBar = CopyOf<IHostLineSymbol>(accentBar);
        c.leader = CopyOf<IHostLineSymbol>(leader);
        return c;
    }
};

class LineCallout final : public BackgroundObject<LineCalloutFields, IHostLineCallout, IHostTextMargins> {
public:
    explicit LineCallout(LineCalloutFields f) : Base(CLSID_LineCallout, std::move(f)) {}
    HRESULT get_LeaderTolerance(double* p) override { return Get(f_.tolerance, p); }
    HRESULT put_LeaderTolerance(double p) override { return Put(f_.tolerance, p); }
    HRESULT get_Border(IHostFillSymbol** b) override { return Hand(f_.border, b); }
    HRESULT put_Border(IHostFillSymbol* b) override { return Keep(f_.border, b); }
    HRESULT get_Gap(double* p) override { return Get(f_.gap, p); }
    HRESULT put_Gap(double p) override { return Put(f_.gap, p); }
    HRESULT get_AccentBar(IHostLineSymbol** l) override { return Hand(f_.accentBar, l); }
    HRESULT put_AccentBar(IHostLineSymbol* l) override { return Keep(f_.accentBar, l); }
    HRESULT get_Style(LONG* s) override { return Get(f_.style, s); }
    HRESULT put_Style(LONG s) override { return Put(f_.style, s); }
    HRESULT get_LeaderLine(IHostLineSymbol** l) override { return Hand(f_.leader, l); }
    HRESULT put_LeaderLine(IHostLineSymbol* l) override { return Keep(f_.leader, l); }
    HOST_TEXT_MARGINS(f_.margins)

private:
    IHostClone* Make(LineCalloutFields f) const override { return new LineCallout(std::move(f)); }
};

struct SimpleLineCalloutFields {
    double tolerance = 0;
    bool autoSnap = true;
    _com_ptr_t<IHostLineSymbol> line;
    bool operator==(const SimpleLineCalloutFields& o) const {
        return tolerance == o.tolerance && autoSnap == o.autoSnap && SameObject(line, o.line);
    }
    SimpleLineCalloutFields Copy() const {
        SimpleLineCalloutFields c = *this;
        c.line = CopyOf<IHostLineSymbol>(line);
        return c;
    }
};

class SimpleLineCallout final : public BackgroundObject<SimpleLineCalloutFields, IHostSimpleLineCallout> {
public:
    explicit SimpleLineCallout(SimpleLineCalloutFields f) : Base(CLSID_SimpleLineCallout, std::move(f)) {}
    HRESULT get_LeaderTolerance(double* p) override { return Get(f_.tolerance, p); }
    HRESULT put_LeaderTolerance(double p) override { return Put(f_.tolerance, p); }
    HRESULT get_LineSymbol(IHostLineSymbol** l) override { return Hand(f_.line, l); }
    HRESULT put_LineSymbol(IHostLineSymbol* l) override { return Keep(f_.line, l); }
    HRESULT get_AutoSnap(VARIANT_BOOL* v) override { return Get(Bool(f_.autoSnap), v); }
    HRESULT put_AutoSnap(VARIANT_BOOL v) override { return Put(f_.autoSnap, v != VARIANT_FALSE); }

private:
    IHostClone* Make(SimpleLineCalloutFields f) const override { return new SimpleLineCallout(std::move(f)); }
};

struct MarkerBackgroundFields {
    _com_ptr_t<IHostMarkerSymbol> marker;
    bool scaleToFit = false;
    bool operator==(const MarkerBackgroundFields& o) const {
        return scaleToFit == o.scaleToFit && SameObject(marker, o.marker);
    }
    MarkerBackgroundFields Copy() const {
        MarkerBackgroundFields c = *this;
        c.marker = CopyOf<IHostMarkerSymbol>(marker);
        return c;
    }
};

class MarkerTextBackground final : public BackgroundObject<MarkerBackgroundFields, IHostMarkerTextBackground> {
public:
    explicit MarkerTextBackground(MarkerBackgroundFields f) : Base(CLSID_MarkerTextBackground, std::move(f)) {}
    HRESULT get_Symbol(IHostMarkerSymbol** m) override { return Hand(f_.marker, m); }
    HRESULT put_Symbol(IHostMarkerSymbol* m) override { return Keep(f_.marker, m); }
    HRESULT get_ScaleToFit(VARIANT_BOOL* v) override { return Get(Bool(f_.scaleToFit), v); }
    HRESULT put_ScaleToFit(VARIANT_BOOL v) override { return Put(f_.scaleToFit, v != VARIANT_FALSE); }

private:
    IHostClone* Make(MarkerBackgroundFields f) const override { return new MarkerTextBackground(std::move(f)); }
};

#undef HOST_TEXT_MARGINS

// New backgrounds: a white balloon, a black leader line of 1 point, a
// circle of 20 points behind the text.
IUnknown* MakeBackground(REFCLSID clsid) {
    const Color white = Color::FromRgb(255, 255, 255), black = Color::FromRgb(0, 0, 0);
    if (clsid == CLSID_BalloonCallout) {
        BalloonFields f;
        f.fill = Ask<IHostFillSymbol>(NewSimple(SymbolKind::SimpleFill, white, 0));
        return static_cast<IHostTextBackground*>(new BalloonCallout(std::move(f)));
    }
    if (clsid == CLSID_LineCallout) {
        LineCalloutFields f;
        f.leader = Ask<IHostLineSymbol>(NewSimple(SymbolKind::SimpleLine, black, 1));
        return static_cast<IHostTextBackground*>(new LineCallout(std::move(f)));
    }
    if (clsid == CLSID_SimpleLineCallout) {
        SimpleLineCalloutFields f;
        f.line = Ask<IHostLineSymbol>(NewSimple(SymbolKind::SimpleLine, black, 1));
        return static_cast<IHostTextBackground*>(new SimpleLineCallout(std::move(f)));
    }
    if (clsid == CLSID_MarkerTextBackground) {
        MarkerBackgroundFields f;
        f.marker = Ask<IHostMarkerSymbol>(NewSimple(SymbolKind::SimpleMarker, Color::FromRgb(255, 255, 190), 20));
        return static_cast<IHostTextBackground*>(new MarkerTextBackground(std::move(f)));
    }
    return nullptr;
}

}  // namespace

_com_ptr_t<IHostTextSymbol> NewTextSymbol() {
    return _com_ptr_t<IHostTextSymbol>(static_cast<IHostTextSymbol*>(new TextSymbolObject), false);
}

_com_ptr_t<IHostTextBackground> NewTextBackground(REFCLSID clsid) {
    _com_ptr_t<IHostTextBackground> out;
    if (IUnknown* made = MakeBackground(clsid)) out.Attach(static_cast<IHostTextBackground*>(made));
    return out;
}

namespace {
const CLSID* const kBackgroundClasses[] = {&CLSID_BalloonCallout, &CLSID_LineCallout, &CLSID_SimpleLineCallout,
                                           &CLSID_MarkerTextBackground};
}  // namespace

void RegisterTextClasses() {
    com::RegisterComClasses();  // the font the text symbol starts with
    // A class already in the table (another's of the same identifier) is
    // left as it is.
    com::RegisterClass(CLSID_TextSymbol, u"", [](IUnknown** out) {
        *out = NewTextSymbol().Detach();
        return S_OK;
    });
    for (const CLSID* clsid : kBackgroundClasses) {
        const CLSID c = *clsid;
        com::RegisterClass(c, u"", [c](IUnknown** out) {
            *out = MakeBackground(c);
            return *out ? S_OK : E_FAIL;
        });
    }
}

void UnregisterTextClasses() {
    com::UnregisterClass(CLSID_TextSymbol);
    for (const CLSID* clsid : kBackgroundClasses) com::UnregisterClass(*clsid);
}

}  // namespace hostcarto
