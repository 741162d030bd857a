#include "symbology/pages/LinePages.h"

#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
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

bool CMarkerLinePage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(line_, target);
}

}  // namespace symbology
