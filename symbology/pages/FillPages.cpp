/*
 * Edits five kinds of fill settings, each page holding a working fill object and a copy of its
 * values in members. LoadFromObject fills the members, the field table and colour buttons change
 * them, and WriteMembers puts them back into the working object, which ApplyToObject then applies
 * to a target. Outlines chosen in the symbol selector go straight into the working fill instead. A
 * page whose object lacks the needed interface has no working object, and its WriteMembers does
 * nothing.
 */
#include "symbology/pages/FillPages.h"

#include <array>

#include "platform/com/stream.h"
#include "platform/host/sr/interfaces.h"
#include "platform/mfcui/exchange.h"
#include "platform/win32/bstr.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

CSimpleFillPage::CSimpleFillPage() : CSymbolPageBase(2060, false) {}

void CSimpleFillPage::LoadFromObject(IUnknown* object) {
    // Cleared before the query, so that an object of another kind leaves the page empty and not
    // tied to the previous fill.
    fill_ = nullptr;
    color_ = nullptr;
    outlineColor_ = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IHostFillSymbol, reinterpret_cast<void**>(&fill_)))) return;
    fill_->GetColor(&color_);
    _com_ptr_t<IHostLineSymbol> outline;
    fill_->GetOutline(&outline);
    // A fill may have no outline; the width then keeps its earlier value and the outline colour
    // stays null.
    if (outline) {
        outline->GetWidth(&width_);
        outline->GetColor(&outlineColor_);
    }
}

BOOL CSimpleFillPage::OnInitDialog() {
    // Both buttons need their windows before the base initialisation, because DoDataExchange skips
    // the colours until then.
    colorButton_.Attach(this, kColor);
    outlineButton_.Attach(this, kOutlineColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CSimpleFillPage::Fields() {
    return {{kWidth, kWidthSpin, FieldKind::kSize, &width_, nullptr, 0, 100, 0, 32767}};
}

void CSimpleFillPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!colorButton_.m_hWnd) return;
    ExchangeColor(dx, colorButton_, color_);
    ExchangeColor(dx, outlineButton_, outlineColor_);
}

void CSimpleFillPage::OnControl(int id, int code) {
    if (id != kOutline || code != BN_CLICKED || m_readOnly || !fill_) return;
    _com_ptr_t<IHostLineSymbol> current;
    fill_->GetOutline(&current);
    _com_ptr_t<IHostLineSymbol> chosen;
    if (!TakeInterface(ChooseSymbol(current), chosen)) return;
    // The outline goes into the fill before the controls are refreshed: a push on the way runs
    // WriteMembers, which fetches the outline from the fill and would otherwise change the old
    // one.
    fill_->PutOutline(chosen);
    // The new outline's width and colour are the page's.
    chosen->GetWidth(&width_);
    // Emptied first, so that a failed read does not leave the old outline's colour for the new
    // one.
    outlineColor_ = nullptr;
    chosen->GetColor(&outlineColor_);
    // The button first: showing the width pushes, reading the buttons back.
    outlineButton_.put_Color(outlineColor_);
    UpdateData(FALSE);
}

void CSimpleFillPage::WriteMembers() {
    if (!fill_) return;
    if (color_) fill_->PutColor(color_);
    _com_ptr_t<IHostLineSymbol> outline;
    // The outline is fetched, changed and put back, which works whether the fill hands out its own
    // object or a copy. With no outline, null goes back and the width is not written.
    fill_->GetOutline(&outline);
    if (outline) {
        outline->PutWidth(width_);
        if (outlineColor_) outline->PutColor(outlineColor_);
    }
    fill_->PutOutline(outline);
}

bool CSimpleFillPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(fill_, target);
}

CFillPropertiesPage::CFillPropertiesPage() : CSymbolPageBase(2044, false) {}

void CFillPropertiesPage::LoadFromObject(IUnknown* object) {
    // If the new object lacks the interface, props_ stays null and WriteMembers leaves every
    // object alone.
    props_ = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IHostFillProperties, reinterpret_cast<void**>(&props_)))) return;
    props_->get_XOffset(&xOffset_);
    props_->get_YOffset(&yOffset_);
    props_->get_XSeparation(&xSeparation_);
    props_->get_YSeparation(&ySeparation_);
}

// Offsets and separations alike may be negative here, down to -32767 points.
std::vector<PageField> CFillPropertiesPage::Fields() {
    constexpr double kMax = 32767;
    return {
        {kXOffset, 2726, FieldKind::kSize, &xOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kYOffset, 2609, FieldKind::kSize, &yOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kXSeparation, 2611, FieldKind::kSize, &xSeparation_, nullptr, -kMax, kMax, -32767, 32767},
        {kYSeparation, 2613, FieldKind::kSize, &ySeparation_, nullptr, -kMax, kMax, -32767, 32767},
    };
}

void CFillPropertiesPage::WriteMembers() {
    if (!props_) return;
    props_->put_XOffset(xOffset_);
    props_->put_YOffset(yOffset_);
    props_->put_XSeparation(xSeparation_);
    props_->put_YSeparation(ySeparation_);
}

bool CFillPropertiesPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(props_, target);
}

CLineFillPage::CLineFillPage() : CSymbolPageBase(2049, false) {}

void CLineFillPage::LoadFromObject(IUnknown* object) {
    fill_ = nullptr;
    color_ = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IHostLineFillSymbol, reinterpret_cast<void**>(&fill_)))) return;
    fill_->GetColor(&color_);
    fill_->get_Separation(&separation_);
    fill_->get_Offset(&offset_);
    fill_->get_Angle(&angle_);
}

BOOL CLineFillPage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

// The angle is in degrees and so is not a size field, which would be converted from points to the
// display unit.
std::vector<PageField> CLineFillPage::Fields() {
    return {
        {kAngle, 2712, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360},
        {kOffset, 2534, FieldKind::kSize, &offset_, nullptr, -32767, 32767, -32767, 32767},
        {kSeparation, 2540, FieldKind::kSize, &separation_, nullptr, 0, 32767, 0, 32767},
    };
}

void CLineFillPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!colorButton_.m_hWnd) return;
    ExchangeColor(dx, colorButton_, color_);
}

void CLineFillPage::WriteMembers() {
    if (!fill_) return;
    // A null colour means none was loaded or chosen, and the fill then keeps its own.
    if (color_) fill_->PutColor(color_);
    fill_->put_Separation(separation_);
    fill_->put_Offset(offset_);
    fill_->put_Angle(angle_);
}

void CLineFillPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly || !fill_) return;
    _com_ptr_t<IHostLineSymbol> current, chosen;
    if (id == kOutline) {
        fill_->GetOutline(&current);
        // No member holds the outline, so it is written at once; without a usable choice the
        // present one stays.
        if (TakeInterface(ChooseSymbol(current), chosen)) fill_->PutOutline(chosen);
    } else if (id == kLine) {
        fill_->get_LineSymbol(&current);
        if (!TakeInterface(ChooseSymbol(current), chosen)) return;
        // The fill's colour is the new line's.
        color_ = nullptr;
        // Without this the next WriteMembers would put the previous colour back on the fill.
        chosen->GetColor(&color_);
        // The button is updated too, since a saving exchange reads the button back into color_.
        colorButton_.put_Color(color_);
        fill_->put_LineSymbol(chosen);
    }
}

bool CLineFillPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(fill_, target);
}

CMarkerFillPage::CMarkerFillPage() : CSymbolPageBase(2052, false) {}

void CMarkerFillPage::LoadFromObject(IUnknown* object) {
    fill_ = nullptr;
    color_ = nullptr;
    // Dropped along with the fill, because WriteMembers would otherwise put an earlier fill's
    // marker into the new one.
    marker_ = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IHostMarkerFillSymbol, reinterpret_cast<void**>(&fill_)))) return;
    fill_->GetColor(&color_);
    fill_->get_Style(&style_);
    fill_->get_MarkerSymbol(&marker_);
}

BOOL CMarkerFillPage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

void CMarkerFillPage::InitControls() {
    // The loaded style's radio; neither for another value.
    CheckDlgButton(m_hWnd, kGrid, style_ == 0 ? BST_CHECKED : BST_UNCHECKED);
    // Both radios are set explicitly, so a style such as 2 leaves neither checked.
    CheckDlgButton(m_hWnd, kRandom, style_ == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CMarkerFillPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    // The radios change only the member; the style reaches the fill through WriteMembers.
    if (id == kGrid) style_ = 0;
    if (id == kRandom) style_ = 1;
    if (id == kOutline && fill_) {
        _com_ptr_t<IHostLineSymbol> current, chosen;
        fill_->GetOutline(&current);
        if (TakeInterface(ChooseSymbol(current), chosen)) fill_->PutOutline(chosen);
    }
    if (id == kMarker) {
        // Unlike the outline, the chosen marker is held in marker_ until WriteMembers puts it into
        // the fill.
        _com_ptr_t<IHostMarkerSymbol> chosen;
        if (!TakeInterface(ChooseSymbol(marker_), chosen)) return;
        // The fill's colour is the new marker's.
        marker_ = chosen;
        color_ = nullptr;
        marker_->GetColor(&color_);
        colorButton_.put_Color(color_);
    }
}

void CMarkerFillPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!colorButton_.m_hWnd) return;
    ExchangeColor(dx, colorButton_, color_);
}

void CMarkerFillPage::WriteMembers() {
    if (!fill_) return;
    if (color_) fill_->PutColor(color_);
    // A loaded style other than 0 or 1 goes back unchanged unless a radio was clicked.
    fill_->put_Style(style_);
    fill_->put_MarkerSymbol(marker_);
}

bool CMarkerFillPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(fill_, target);
}

CGradientFillPage::CGradientFillPage() : CSymbolPageBase(2046, false) {}

void CGradientFillPage::LoadFromObject(IUnknown* object) {
    ramp_ = nullptr;
    if (!TakeInterface(object, fill_)) return;
    fill_->get_ColorRamp(&ramp_);
    fill_->get_Style(&style_);
    fill_->get_IntervalCount(&intervals_);
    fill_->get_GradientPercentage(&percentage_);
    // The symbol holds a fraction and the page shows percent: 0.25 becomes 25, and WriteMembers
    // turns it back.
    percentage_ *= 100;
    fill_->get_GradientAngle(&angle_);
}

// Percentage and angle are no lengths, so they are not size fields and take no part in unit
// conversion.
std::vector<PageField> CGradientFillPage::Fields() {
    return {
        {kIntervals, kIntervalsSpin, FieldKind::kInt, nullptr, &intervals_, 1, 0, 2, 32767},
        {kPercentage, 2535, FieldKind::kCustom, &percentage_, nullptr, 0, 100, 0, 100},
        {kAngle, 2541, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360},
    };
}

void CGradientFillPage::InitControls() {
    // The order of the names is the style code, as the selected index is stored as style_: Linear
    // is 0 and Buffered is 3.
    FillList(GetDlgItem(kStyle), {u"Linear", u"Rectangular", u"Circular", u"Buffered"}, style_);
    // The combo needs its window before FillRampList can add entries.
    rampCombo_.Attach(this, kRamp);
    FillRampList();
}

// Offers the symbol's own ramp, if it has one, followed by the style gallery's ramps. Without a
// gallery the list holds just the symbol's own.
void CGradientFillPage::FillRampList() {
    rampCombo_.ResetRamps();
    _com_ptr_t<IHostStyleGallery> gallery = NewObject<IHostStyleGallery>(CLSID_HostStyleGallery);
    // The class whose items are colour ramps gives the name.
    BSTR className = nullptr;
    LONG classes = 0;
    if (gallery) gallery->get_ClassCount(&classes);
    // Stops at the first class that yields a name, so className is allocated at most once.
    for (LONG i = 0; i < classes && !className; ++i) {
        _com_ptr_t<IHostStyleGalleryClass> c;
        GUID item{};
        if (SUCCEEDED(gallery->get_Class(i, &c)) && c && SUCCEEDED(c->get_ItemKind(&item)) && item == IID_IHostColorRamp)
            c->get_Name(&className);
    }
    _com_ptr_t<IHostEnumStyleGalleryItem> items;
    if (gallery) {
        BSTR none = SysAllocString(u"");
        // name takes over className or a fresh empty string, so the single SysFreeString below
        // releases either one.
        BSTR name = className ? className : SysAllocString(u"");
        gallery->get_Items(name, none, none, &items);
        SysFreeString(name);
        SysFreeString(none);
    }
    // Added ahead of the gallery's ramps, so that the symbol's present ramp comes first; it has no
    // gallery name to show.
    if (ramp_) rampCombo_.AddRamp(u"", ramp_);
    // item is emptied in the loop's step, which also runs after continue, so each Next starts with
    // a null pointer.
    for (_com_ptr_t<IHostStyleGalleryItem> item; items && items->Next(&item) == S_OK && item; item = nullptr) {
        _com_ptr_t<IUnknown> object;
        _com_ptr_t<IHostColorRamp> ramp;
        _com_ptr_t<IPersistStream> persist;
        CLSID kind{};
        // The class id comes from the ramp's persistence interface, and only algorithmic and
        // multi-part ramps are listed. An item that fails one of these tests is passed over
        // without ending the loop.
        if (FAILED(item->get_Item(&object)) || !TakeInterface(object, ramp) || !TakeInterface(object, persist) ||
            FAILED(persist->GetClassID(&kind)) ||
            (kind != CLSID_AlgorithmicColorRamp && kind != CLSID_MultiPartColorRamp))
            continue;
        BSTR name = nullptr;
        item->get_Name(&name);
        rampCombo_.AddRamp(name ? name : u"", ramp);
        // SysFreeString accepts null, so an item without a name needs no test.
        SysFreeString(name);
        rampCombo_.SendMessage(CB_SETCURSEL, 0, 0);
    }
}

void CGradientFillPage::OnControl(int id, int code) {
    if (id == kOutline && code == BN_CLICKED && !m_readOnly) {
        _com_ptr_t<IHostFillSymbol> fill;
        _com_ptr_t<IHostLineSymbol> current, chosen;
        // The outline belongs to the general fill interface, which is queried from the same
        // symbol, so the change lands in the working fill.
        if (!TakeInterface(fill_, fill)) return;
        fill->GetOutline(&current);
        if (TakeInterface(ChooseSymbol(current), chosen)) fill->PutOutline(chosen);
        return;
    }
    if (id != kStyle || code != CBN_SELCHANGE || m_readOnly) return;
    // Typed values are taken into the members before the style changes.
    UpdateData(TRUE);
    const LRESULT i = ::SendMessageW(GetDlgItem(kStyle), CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 with no selection, and the old style then stays. The angle box is open
    // for Linear and Rectangular, codes 0 and 1, and closed for the other two.
    if (i >= 0) style_ = static_cast<LONG>(i);
    ::EnableWindow(GetDlgItem(kAngle), style_ == 0 || style_ == 1);
}

// Builds the selected ramp at the interval count and keeps a clone in ramp_. With no selection, or
// when a step fails, ramp_ stays as it was.
void CGradientFillPage::TakeSelectedRamp() {
    IHostColorRamp* chosen = rampCombo_.GetSelectedRamp();
    if (!chosen) return;
    // The size has to be set before CreateRamp, which generates the colours. It is at least 2, so
    // one interval still gives a ramp with two colours.
    chosen->PutSize(intervals_ > 1 ? intervals_ : 2);
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (FAILED(chosen->CreateRamp(&ok)) || ok == VARIANT_FALSE) return;
    // The symbol's own copy of the ramp.
    _com_ptr_t<IHostClone> source, copy;
    // Cloned because the combo's ramp is resized on each write; sharing it would let that reach
    // into the symbol's ramp.
    if (!TakeInterface(chosen, source) || FAILED(source->Clone(&copy)) || !copy) return;
    _com_ptr_t<IHostColorRamp> ramp;
    if (TakeInterface(copy, ramp)) ramp_ = ramp;
}

void CGradientFillPage::WriteMembers() {
    if (!fill_) return;
    // Without a window there is no list to ask, so -1 keeps the loaded style.
    const LRESULT i = m_hWnd ? ::SendMessageW(GetDlgItem(kStyle), CB_GETCURSEL, 0, 0) : -1;
    if (i >= 0) style_ = static_cast<LONG>(i);
    fill_->put_Style(style_);
    fill_->put_IntervalCount(intervals_);
    // Back from percent to the symbol's fraction: 25 is written as 0.25.
    fill_->put_GradientPercentage(percentage_ * 0.01);
    fill_->put_GradientAngle(angle_);
    // Has to come before put_ColorRamp, since it replaces ramp_ with one built for the present
    // interval count.
    TakeSelectedRamp();
    fill_->put_ColorRamp(ramp_);
}

LRESULT CGradientFillPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        // A window's children still exist while it handles WM_DESTROY, so the combo can be emptied
        // here, ahead of the base class.
        rampCombo_.ResetRamps();
        m_ready = false;
    }
    return CSymbolPageBase::WindowProc(message, wParam, lParam);
}

bool CGradientFillPage::ApplyToObject(IUnknown* target) {
    // Hands over the working fill, so edits have to be written into fill_ before they can reach
    // the target.
    return ApplyWorkingTo(fill_, target);
}

}  // namespace symbology
