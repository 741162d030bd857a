#include "symbology/pages/LinePages.h"

#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "symbology/editors/EditorClasses.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

CSimpleLinePage::CSimpleLinePage() : CSymbolPageBase(2062, false) {}

void CSimpleLinePage::LoadFromObject(IUnknown* object) {
    color_ = nullptr;
    line_ = nullptr;
    if (!TakeInterface(object, simple_)) return;
    simple_->GetStyle(&style_);
    if (!TakeInterface(object, line_)) return;
    line_->GetColor(&color_);
    line_->GetWidth(&width_);
}

BOOL CSimpleLinePage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CSimpleLinePage::Fields() {
    return {{kWidth, kWidthSpin, FieldKind::kSize, &width_, nullptr, 0, 100, 0, 32767}};
}

void CSimpleLinePage::InitControls() {
    FillList(GetDlgItem(kStyle), {u"Solid", u"Dashed", u"Dotted", u"Dash-Dot", u"Dash-Dot-Dot", u"Null"}, style_);
    rememberedWidth_ = width_;
    ApplyStyleRule();
}

void CSimpleLinePage::ApplyStyleRule() {
    HWND edit = GetDlgItem(kWidth);
    const bool enabled = ::IsWindowEnabled(edit) != FALSE;
    if (style_ != 0 && enabled) {
        rememberedWidth_ = width_;
        if (width_ != 0 && width_ != 1) {
            width_ = 1;
            UpdateData(FALSE);
        }
        ::EnableWindow(edit, FALSE);
    } else if (style_ == 0 && !enabled) {
        width_ = rememberedWidth_;
        UpdateData(FALSE);
        if (!m_readOnly) ::EnableWindow(edit, TRUE);
    }
}

void CSimpleLinePage::OnControl(int id, int code) {
    if (id != kStyle || code != CBN_SELCHANGE) return;
    UpdateData(TRUE);
    const LRESULT i = ::SendMessageW(GetDlgItem(kStyle), CB_GETCURSEL, 0, 0);
    if (i >= 0) style_ = static_cast<LONG>(i);
    ApplyStyleRule();
}

void CSimpleLinePage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    // The button shows a colour only when the line has one.
    if (colorButton_.m_hWnd && (color_ || dx->m_bSaveAndValidate)) ExchangeColor(dx, colorButton_, color_);
}

void CSimpleLinePage::WriteMembers() {
    if (!simple_) return;
    simple_->PutStyle(style_);
    if (!line_) return;
    if (color_) line_->PutColor(color_);
    line_->PutWidth(width_);
}

bool CSimpleLinePage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(simple_, target);
}

CCartographicLinePage::CCartographicLinePage() : CSymbolPageBase(2040, false) {}

void CCartographicLinePage::LoadFromObject(IUnknown* object) {
    color_ = nullptr;
    line_ = nullptr;
    if (!TakeInterface(object, carto_)) return;
    carto_->get_Join(&join_);
    carto_->get_Cap(&cap_);
    if (!TakeInterface(object, line_)) return;
    line_->GetWidth(&width_);
    line_->GetColor(&color_);
}

BOOL CCartographicLinePage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CCartographicLinePage::Fields() {
    return {{kWidth, kWidthSpin, FieldKind::kSize, &width_, nullptr, 0, 32767, 0, 32767}};
}

void CCartographicLinePage::InitControls() {
    CheckRadios(m_hWnd, {kButt, kRoundCap, kSquare}, cap_);
    CheckRadios(m_hWnd, {kMiter, kRoundJoin, kBevel}, join_);
}

void CCartographicLinePage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    if (id >= kButt && id <= kSquare) cap_ = id - kButt;
    if (id >= kMiter && id <= kBevel) join_ = id - kMiter;
}

void CCartographicLinePage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (colorButton_.m_hWnd) ExchangeColor(dx, colorButton_, color_);
}

void CCartographicLinePage::WriteMembers() {
    if (!carto_) return;
    carto_->put_Join(join_);
    carto_->put_Cap(cap_);
    if (!line_) return;
    line_->PutWidth(width_);
    if (color_) line_->PutColor(color_);
}

bool CCartographicLinePage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(carto_, target);
}

CHashLinePage::CHashLinePage() : CSymbolPageBase(2047, false) {}

void CHashLinePage::LoadFromObject(IUnknown* object) {
    stroke_ = nullptr;
    if (!TakeInterface(object, hash_)) return;
    hash_->get_Angle(&angle_);
    hash_->get_HashSymbol(&stroke_);
}

std::vector<PageField> CHashLinePage::Fields() {
    return {{kAngle, kAngleSpin, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360}};
}

void CHashLinePage::WriteMembers() {
    if (!hash_) return;
    hash_->put_Angle(angle_);
    hash_->put_HashSymbol(stroke_);
}

void CHashLinePage::OnControl(int id, int code) {
    if (id != kHashSymbol || code != BN_CLICKED || m_readOnly) return;
    _com_ptr_t<IHostLineSymbol> chosen;
    if (TakeInterface(ChooseSymbol(stroke_), chosen)) stroke_ = chosen;
}

bool CHashLinePage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(hash_, target);
}

CMarkerLinePage::CMarkerLinePage() : CSymbolPageBase(2053, false) {}

void CMarkerLinePage::LoadFromObject(IUnknown* object) {
    marker_ = nullptr;
    if (!TakeInterface(object, line_)) return;
    line_->get_MarkerSymbol(&marker_);
}

void CMarkerLinePage::WriteMembers() {
    if (line_) line_->put_MarkerSymbol(marker_);
}

void CMarkerLinePage::OnControl(int id, int code) {
    if (id != kSymbol || code != BN_CLICKED || m_readOnly) return;
    _com_ptr_t<IHostMarkerSymbol> chosen;
    if (TakeInterface(ChooseSymbol(marker_), chosen)) marker_ = chosen;
}

bool CMarkerLinePage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(line_, target);
}

CSimpleLineDecorationElementPage::CSimpleLineDecorationElementPage() : CSymbolPageBase(2061, false) {
    _com_ptr_t<IHostSimpleLineDecorationElement> element = NewObject<IHostSimpleLineDecorationElement>(CLSID_SimpleLineDecorationElement);
    if (!element) return;
    element->put_FlipFirst(VARIANT_TRUE);
    element->put_FlipAll(VARIANT_FALSE);
    element->put_Rotate(VARIANT_TRUE);
    if (_com_ptr_t<IHostMarkerSymbol> arrow = NewObject<IHostMarkerSymbol>(CLSID_ArrowMarkerSymbol)) element->put_MarkerSymbol(arrow);
    Take(element);
}

void CSimpleLineDecorationElementPage::LoadFromObject(IUnknown* object) {
    Take(object);
}

void CSimpleLineDecorationElementPage::Take(IUnknown* object) {
    positions_ = nullptr;
    if (!TakeInterface(object, element_)) return;
    VARIANT_BOOL v = VARIANT_FALSE;
    element_->get_FlipAll(&v);
    flipAll_ = Flag(v);
    v = VARIANT_FALSE;
    element_->get_FlipFirst(&v);
    flipFirst_ = Flag(v);
    v = VARIANT_FALSE;
    element_->get_Rotate(&v);
    rotate_ = Flag(v);
    if (TakeInterface(object, positions_)) positions_->get_PositionCount(&count_);
}

std::vector<PageField> CSimpleLineDecorationElementPage::Fields() {
    return {{kCount, kCountSpin, FieldKind::kInt, nullptr, &count_, 0, 32767, 0, 32767}};
}

void CSimpleLineDecorationElementPage::InitControls() {
    CheckRadios(m_hWnd, {kRotate, kFixed}, rotate_ ? 0 : 1);
}

void CSimpleLineDecorationElementPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    if (id == kRotate) rotate_ = 1;
    if (id == kFixed) rotate_ = 0;
    if (id == kSymbol && element_) {
        // The element's marker is offered (none: nothing happens); the
        // choice is written on OK only.
        _com_ptr_t<IHostMarkerSymbol> current, chosen;
        element_->get_MarkerSymbol(&current);
        if (current && TakeInterface(ChooseSymbol(current), chosen)) element_->put_MarkerSymbol(chosen);
    }
}

void CSimpleLineDecorationElementPage::OnFieldChange(int id) {
    if (id != kCount || !positions_) return;
    UpdateData(TRUE);
    if (m_readOnly) return;
    // n markers spread evenly from the start to the end.
    positions_->ClearPositions();
    if (count_ == 1) positions_->AddPosition(0);
    if (count_ > 1) {
        positions_->AddPosition(0);
        for (LONG k = 1; k < count_ - 1; ++k) positions_->AddPosition(static_cast<double>(k) / (count_ - 1));
        positions_->AddPosition(1);
    }
}

void CSimpleLineDecorationElementPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!GetDlgItem(kFlipAll) || (dx->m_bSaveAndValidate && m_readOnly)) return;
    DDX_Check(dx, kFlipAll, flipAll_);
    DDX_Check(dx, kFlipFirst, flipFirst_);
}

void CSimpleLineDecorationElementPage::WriteMembers() {
    if (!element_) return;
    element_->put_FlipAll(Bool(flipAll_));
    element_->put_FlipFirst(Bool(flipFirst_));
    element_->put_Rotate(Bool(rotate_));
}

bool CSimpleLineDecorationElementPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(element_, target);
}

CLinePropertiesPage::CLinePropertiesPage() : CSymbolPageBase(2050, false) {}

void CLinePropertiesPage::LoadFromObject(IUnknown* object) {
    decoration_ = nullptr;
    element_ = nullptr;
    if (!TakeInterface(object, props_)) return;
    props_->get_Offset(&offset_);
    VARIANT_BOOL flip = VARIANT_FALSE;
    props_->get_Flip(&flip);
    flip_ = Flag(flip);
    props_->get_LineDecoration(&decoration_);
}

std::vector<PageField> CLinePropertiesPage::Fields() {
    return {{kOffset, kOffsetSpin, FieldKind::kSize, &offset_, nullptr, -32767, 32767, -32767, 32767}};
}

void CLinePropertiesPage::InitControls() {
    if (auto* edit = dynamic_cast<CFormatEdit*>(CWnd::FromHandlePermanent(GetDlgItem(kOffset))))
        edit->SetOption(CFormatEdit::kAllowMinus, true);
    ShowPreset();
}

void CLinePropertiesPage::ShowPreset() {
    int preset = 0;  // 0: none shown
    LONG elements = 0;
    if (!decoration_ || (decoration_->get_ElementCount(&elements), elements == 0)) {
        preset = kNone;
    } else if (elements == 1) {
        _com_ptr_t<IHostLineDecorationElement> element;
        VARIANT_BOOL fractional = VARIANT_FALSE;
        LONG n = 0;
        if (SUCCEEDED(decoration_->get_Element(0, &element)) && element) {
            element->get_PositionCount(&n);
            element->get_FractionalPositions(&fractional);
        }
        double first = -1, second = -1;
        if (element && n >= 1) element->get_Position(0, &first);
        if (element && n == 2) element->get_Position(1, &second);
        if (!element || fractional == VARIANT_FALSE)
            preset = 0;
        else if (n == 0)
            preset = kNone;
        else if (n == 1)
            preset = first == 0 ? kStart : (first == 1 ? kEnd : 0);
        else if (n == 2)
            preset = first == 0 && second == 1 ? kBoth : 0;
    }
    for (int id : {int{kNone}, int{kStart}, int{kEnd}, int{kBoth}})
        CheckDlgButton(m_hWnd, id, id == preset ? BST_CHECKED : BST_UNCHECKED);
}

bool CLinePropertiesPage::MakeSureOfDecoration() {
    if (!decoration_) decoration_ = NewObject<IHostLineDecoration>(CLSID_LineDecoration);
    if (!decoration_) return false;
    LONG elements = 0;
    decoration_->get_ElementCount(&elements);
    if (elements == 0) {
        element_ = NewObject<IHostLineDecorationElement>(CLSID_SimpleLineDecorationElement);
        if (element_) decoration_->AddElement(element_);
    } else if (elements == 1) {
        element_ = nullptr;
        decoration_->get_Element(0, &element_);
    }
    return true;
}

void CLinePropertiesPage::ChoosePreset(int radio) {
    if (m_readOnly || !MakeSureOfDecoration()) return;
    decoration_->ClearElements();
    if (element_)
        element_->ClearPositions();
    else
        element_ = NewObject<IHostLineDecorationElement>(CLSID_SimpleLineDecorationElement);
    if (!element_) return;
    // The start arrow points backwards along the line.
    bool flipFirst = false;
    if (radio == kStart || radio == kBoth) {
        element_->AddPosition(0);
        flipFirst = true;
    }
    if (radio == kEnd || radio == kBoth) element_->AddPosition(1);
    _com_ptr_t<IHostSimpleLineDecorationElement> simple;
    if (TakeInterface(element_, simple)) simple->put_FlipFirst(flipFirst ? VARIANT_TRUE : VARIANT_FALSE);
    decoration_->AddElement(element_);
}

void CLinePropertiesPage::OnControl(int id, int code) {
    if (code == BN_CLICKED && id >= kNone && id <= kBoth) ChoosePreset(id);
    if (code == BN_CLICKED && id == kProperties && !m_readOnly) EditDecoration();
}

void CLinePropertiesPage::EditDecoration() {
    if (!MakeSureOfDecoration()) return;
    _com_ptr_t<ILineDecorationEditing> editor = NewObject<ILineDecorationEditing>(CLSID_LineDecorationEditor);
    if (!editor) return;
    IHostLineDecoration* edited = decoration_;
    edited->AddRef();
    VARIANT_BOOL ok = VARIANT_FALSE;
    const HRESULT hr = editor->EditLineDecoration(&edited, nullptr, ::GetParent(m_hWnd), &ok);
    // The editor's decoration is taken on OK only; the push writes it.
    if (SUCCEEDED(hr) && ok != VARIANT_FALSE && edited) {
        decoration_ = edited;
        ShowPreset();
    }
    if (edited) edited->Release();
}

void CLinePropertiesPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (GetDlgItem(kFlip) && (!dx->m_bSaveAndValidate || !m_readOnly)) DDX_Check(dx, kFlip, flip_);
}

void CLinePropertiesPage::WriteMembers() {
    if (!props_) return;
    props_->put_Offset(offset_);
    props_->put_Flip(Bool(flip_));
    props_->put_LineDecoration(decoration_);
}

bool CLinePropertiesPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(props_, target);
}

}  // namespace symbology
