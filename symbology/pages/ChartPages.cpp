#include "symbology/pages/ChartPages.h"

#include <cmath>

#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/trackbar.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

CBarChartPage::CBarChartPage() : CSymbolPageBase(2039, false) {}

void CBarChartPage::LoadFromObject(IUnknown* object) {
    axes_ = nullptr;
    color_ = nullptr;
    callout_ = nullptr;
    if (!TakeInterface(object, chart_)) return;
    chart_->get_Axes(&axes_);
    if (!axes_) axes_ = NewObject<IHostLineSymbol>(CLSID_HostCartographicLineSymbol);
    if (axes_) {
        axes_->GetColor(&color_);
        axes_->GetWidth(&axesWidth_);
    }
    VARIANT_BOOL b = VARIANT_FALSE;
    chart_->get_ShowAxes(&b);
    showAxes_ = b != VARIANT_FALSE;
    chart_->get_VerticalBars(&b);
    vertical_ = b != VARIANT_FALSE;
    chart_->get_Width(&barWidth_);
    chart_->get_Spacing(&spacing_);
    _com_ptr_t<IHostChartCalloutHolder> holder;
    if (TakeInterface(chart_, holder)) holder->get_Callout(&callout_);
    showLeaders_ = callout_ ? 1 : 0;
    _com_ptr_t<IHostChart3D> three;
    if (TakeInterface(chart_, three)) {
        double thickness = 0;
        three->get_Thickness(&thickness);
        thickness_ = static_cast<int>(std::round(thickness));  // half away from zero
        three->get_Display3D(&b);
        display3D_ = b != VARIANT_FALSE;
    }
}

BOOL CBarChartPage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CBarChartPage::Fields() {
    return {{kAxesWidth, kAxesWidthSpin, FieldKind::kSize, &axesWidth_, nullptr, 0, 32767, 0, 32767},
            {kBarWidth, kBarWidthSpin, FieldKind::kSize, &barWidth_, nullptr, 0, 32767, 0, 32767},
            {kSpacing, kSpacingSpin, FieldKind::kSize, &spacing_, nullptr, 0, 32767, 0, 32767}};
}

void CBarChartPage::InitControls() {
    CheckDlgButton(m_hWnd, kBars, vertical_ ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(m_hWnd, kColumns, vertical_ ? BST_CHECKED : BST_UNCHECKED);
    const HWND slider = GetDlgItem(kThickness);
    ::SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 32));
    ::SendMessageW(slider, TBM_SETPOS, TRUE, thickness_);
    EnableControls();
}

void CBarChartPage::EnableControls() {
    const bool editable = !m_readOnly;
    for (int id : {static_cast<int>(kColor), static_cast<int>(kAxesWidth), static_cast<int>(kAxesWidthSpin),
                   static_cast<int>(kAxes)})
        ::EnableWindow(GetDlgItem(id), showAxes_ && editable);
    ::EnableWindow(GetDlgItem(kThickness), display3D_ && editable);
    ::EnableWindow(GetDlgItem(kLeaderProperties), showLeaders_ && editable);
}

void CBarChartPage::OnControl(int id, int code) {
    if (code != BN_CLICKED) return;
    if (id == kBars || id == kColumns) vertical_ = id == kColumns;
    if (id == kAxes) ChooseAxes();
    if (id == kShowAxes || id == kDisplay3D || id == kShowLeaders) {
        UpdateData(TRUE);
        EnableControls();
    }
}

void CBarChartPage::ChooseAxes() {
    _com_ptr_t<IHostLineSymbol> chosen;
    if (!TakeInterface(ChooseSymbol(axes_), chosen)) return;
    axes_ = chosen;
    color_ = nullptr;
    axes_->GetColor(&color_);
    UpdateData(FALSE);
}

BOOL CBarChartPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The thickness slider writes on each move and at its end.
    if (message == WM_HSCROLL && reinterpret_cast<HWND>(lParam) == GetDlgItem(kThickness) && m_ready) {
        thickness_ = static_cast<int>(::SendMessageW(GetDlgItem(kThickness), TBM_GETPOS, 0, 0));
        Push();
        SetModified();
        if (result) *result = 0;
        return TRUE;
    }
    return CSymbolPageBase::OnWndMsg(message, wParam, lParam, result);
}

void CBarChartPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!GetDlgItem(kShowAxes) || (dx->m_bSaveAndValidate && m_readOnly)) return;
    if (colorButton_.m_hWnd && (color_ || dx->m_bSaveAndValidate)) ExchangeColor(dx, colorButton_, color_);
    DDX_Check(dx, kShowAxes, showAxes_);
    DDX_Check(dx, kDisplay3D, display3D_);
    DDX_Check(dx, kShowLeaders, showLeaders_);
}

void CBarChartPage::WriteMembers() {
    if (!chart_) return;
    if (axes_) {
        if (color_) axes_->PutColor(color_);
        axes_->PutWidth(axesWidth_);
    }
    chart_->put_Axes(axes_);
    chart_->put_ShowAxes(showAxes_ ? VARIANT_TRUE : VARIANT_FALSE);
    chart_->put_VerticalBars(vertical_ ? VARIANT_TRUE : VARIANT_FALSE);
    chart_->put_Width(barWidth_);
    chart_->put_Spacing(spacing_);
    _com_ptr_t<IHostChartCalloutHolder> holder;
    if (TakeInterface(chart_, holder)) {
        if (showLeaders_ && !callout_) {
            // A new leader callout without its border and accent bar.
            if (_com_ptr_t<IHostLineCallout> made = NewObject<IHostLineCallout>(CLSID_LineCallout)) {
                made->put_Border(nullptr);
                made->put_AccentBar(nullptr);
                TakeInterface(made, callout_);
            }
        }
        holder->put_Callout(showLeaders_ ? callout_.GetInterfacePtr() : nullptr);
    }
    _com_ptr_t<IHostChart3D> three;
    if (TakeInterface(chart_, three)) {
        three->put_Display3D(display3D_ ? VARIANT_TRUE : VARIANT_FALSE);
        three->put_Thickness(thickness_);
    }
}

bool CBarChartPage::ApplyToObject(IUnknown* target) {
    if (m_readOnly) return true;
    return ApplyWorkingTo(chart_, target);
}

}  // namespace symbology
