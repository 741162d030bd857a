#include "symbology/pages/MarkerPages.h"

#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

namespace {

constexpr double kMax = 32767;

}  // namespace

CArrowMarkerPage::CArrowMarkerPage() : CSymbolPageBase(2037, false) {}

void CArrowMarkerPage::LoadFromObject(IUnknown* object) {
    color_ = nullptr;
    marker_ = nullptr;
    if (!TakeInterface(object, arrow_)) return;
    arrow_->get_Length(&length_);
    arrow_->get_Width(&width_);
    if (!TakeInterface(object, marker_)) return;
    marker_->GetColor(&color_);
    marker_->get_Angle(&angle_);
    marker_->get_XOffset(&xOffset_);
    marker_->get_YOffset(&yOffset_);
}

BOOL CArrowMarkerPage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CArrowMarkerPage::Fields() {
    return {
        {kLength, 2511, FieldKind::kSize, &length_, nullptr, 0, kMax, -32767, 32767, true},
        {kWidth, 2634, FieldKind::kSize, &width_, nullptr, 0, kMax, -32767, 32767, true},
        {kXOffset, 2637, FieldKind::kSize, &xOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kYOffset, 2638, FieldKind::kSize, &yOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kAngle, 2642, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360},
    };
}

void CArrowMarkerPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (colorButton_.m_hWnd) ExchangeColor(dx, colorButton_, color_);
}

void CArrowMarkerPage::WriteMembers() {
    if (!arrow_) return;
    if (marker_) {
        if (color_) marker_->PutColor(color_);
        marker_->put_Angle(angle_);
        marker_->put_XOffset(xOffset_);
        marker_->put_YOffset(yOffset_);
    }
    arrow_->put_Length(length_);
    arrow_->put_Width(width_);
}

bool CArrowMarkerPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(arrow_, target);
}

CSimpleMarkerPage::CSimpleMarkerPage() : CSymbolPageBase(2063, false) {}

void CSimpleMarkerPage::LoadFromObject(IUnknown* object) {
    color_ = nullptr;
    outlineColor_ = nullptr;
    marker_ = nullptr;
    if (!TakeInterface(object, simple_)) return;
    TakeInterface(object, marker_);
    if (marker_) marker_->GetColor(&color_);
    simple_->GetStyle(&style_);
    VARIANT_BOOL outlined = VARIANT_FALSE;
    simple_->get_Outline(&outlined);
    outline_ = outlined == VARIANT_TRUE ? 1 : 0;
    simple_->get_OutlineSize(&outlineSize_);
    simple_->GetOutlineColor(&outlineColor_);
    if (!marker_) return;
    marker_->GetSize(&size_);
    marker_->get_XOffset(&xOffset_);
    marker_->get_YOffset(&yOffset_);
}

BOOL CSimpleMarkerPage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    outlineButton_.Attach(this, kOutlineColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CSimpleMarkerPage::Fields() {
    return {
        {kSize, kSizeSpin, FieldKind::kSize, &size_, nullptr, 0, kMax, 0, 32767},
        {kXOffset, 2630, FieldKind::kSize, &xOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kYOffset, 2632, FieldKind::kSize, &yOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kOutlineSize, kOutlineSizeSpin, FieldKind::kSize, &outlineSize_, nullptr, 0, kMax, 0, 32767},
    };
}

void CSimpleMarkerPage::InitControls() {
    FillList(GetDlgItem(kStyle), {u"Circle", u"Square", u"Cross", u"X", u"Diamond"}, style_);
    EnableOutline();
}

void CSimpleMarkerPage::EnableOutline() {
    const BOOL on = outline_ != 0 && !m_readOnly;
    for (int id : {int{kOutlineSize}, int{kOutlineSizeSpin}, int{kOutlineColor}}) ::EnableWindow(GetDlgItem(id), on);
}

void CSimpleMarkerPage::OnControl(int id, int code) {
    if (id == kUseOutline && code == BN_CLICKED) {
        outline_ = IsDlgButtonChecked(m_hWnd, kUseOutline) == BST_CHECKED ? 1 : 0;
        EnableOutline();
    } else if (id == kStyle && code == CBN_SELCHANGE) {
        const LRESULT i = ::SendMessageW(GetDlgItem(kStyle), CB_GETCURSEL, 0, 0);
        if (i >= 0) style_ = static_cast<LONG>(i);
    }
}

void CSimpleMarkerPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!colorButton_.m_hWnd) return;
    if (!dx->m_bSaveAndValidate || !m_readOnly) DDX_Check(dx, kUseOutline, outline_);
    ExchangeColor(dx, colorButton_, color_);
    ExchangeColor(dx, outlineButton_, outlineColor_);
}

void CSimpleMarkerPage::WriteMembers() {
    if (!simple_) return;
    simple_->PutStyle(style_);
    if (marker_) {
        if (color_) marker_->PutColor(color_);
        marker_->PutSize(size_);
    }
    simple_->put_Outline(outline_ ? VARIANT_TRUE : VARIANT_FALSE);
    if (outlineColor_) simple_->PutOutlineColor(outlineColor_);
    simple_->put_OutlineSize(outlineSize_);
    if (!marker_) return;
    marker_->put_XOffset(xOffset_);
    marker_->put_YOffset(yOffset_);
}

bool CSimpleMarkerPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(simple_, target);
}

}  // namespace symbology
