/*
 * Moves a chart symbol's settings between the chart object and three dialog pages that differ in
 * their control ids and chart interface. Loading takes the chart through the derived class, lets
 * ReadLayout fill the shared line and layout members, then adds colour, width, leader callout and
 * 3-D values. Controls, sliders and sub-dialogs change those members, and WriteMembers puts them
 * back into the same chart. TakeChart has to succeed before ReadLayout runs, because the layout
 * methods use the kind's pointer without testing it.
 */
#include "symbology/pages/ChartPages.h"

#include <cmath>

#include "platform/host/carto/PropertySheet.h"
#include "platform/kernfold/objects.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/trackbar.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

namespace {

// COM's true is -1, all bits set, so a bool converted to 1 would not equal VARIANT_TRUE.
VARIANT_BOOL Variant(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// "Text Background PropertyPages".
constexpr GUID kTextBackgroundPages = {0xF1CAF8B0, 0x25C3, 0x11D3, {0x80, 0xDA, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

}  // namespace

// The control table is copied, so a derived constructor may build it in place as a temporary.
CChartPageBase::CChartPageBase(int templateId, const ChartPageControls& controls)
    : CSymbolPageBase(templateId, false), controls_(controls) {}

void CChartPageBase::LoadFromObject(IUnknown* object) {
    // Dropped first so that a chart without a line, colour or callout does not inherit those of an
    // earlier load.
    line_ = nullptr;
    color_ = nullptr;
    callout_ = nullptr;
    if (!TakeChart(object)) return;
    ReadLayout();
    // A chart without a line gets a new one, so that the colour and width have an object to act
    // on; WriteLayout later hands it to the chart.
    if (!line_) line_ = NewObject<IHostLineSymbol>(CLSID_HostCartographicLineSymbol);
    if (line_) {
        line_->GetColor(&color_);
        line_->GetWidth(&lineWidth_);
    }
    _com_ptr_t<IHostChartCalloutHolder> holder;
    if (TakeInterface(Chart(), holder)) holder->get_Callout(&callout_);
    // The check box has no flag of its own on the chart: leaders count as shown exactly when a
    // callout is present.
    showLeaders_ = callout_ ? 1 : 0;
    _com_ptr_t<IHostChart3D> three;
    if (TakeInterface(Chart(), three)) {
        double value = 0;
        three->get_Thickness(&value);
        // The sliders work in whole numbers, so 2.5 loads as 3.
        thickness_ = static_cast<int>(std::round(value));  // half away from zero
        VARIANT_BOOL b = VARIANT_FALSE;
        three->get_Display3D(&b);
        display3D_ = b != VARIANT_FALSE;
        if (controls_.tilt && SUCCEEDED(three->get_Tilt(&value))) tilt_ = static_cast<int>(std::round(value));
    }
}

BOOL CChartPageBase::OnInitDialog() {
    // Attached before the base initialisation, because DoDataExchange passes over the colour while
    // the button has no window.
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

// The entries point at this page's members, so edits land there directly. Bar width and spacing
// are left out when their control id is 0.
std::vector<PageField> CChartPageBase::Fields() {
    std::vector<PageField> fields{
        {controls_.lineWidth, controls_.lineWidthSpin, FieldKind::kSize, &lineWidth_, nullptr, 0, 32767, 0, 32767}};
    if (controls_.barWidth)
        fields.push_back(
            {controls_.barWidth, controls_.barWidthSpin, FieldKind::kSize, &barWidth_, nullptr, 0, 32767, 0, 32767});
    if (controls_.spacing)
        fields.push_back(
            {controls_.spacing, controls_.spacingSpin, FieldKind::kSize, &spacing_, nullptr, 0, 32767, 0, 32767});
    return fields;
}

void CChartPageBase::InitControls() {
    CheckDlgButton(m_hWnd, controls_.first, second_ ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(m_hWnd, controls_.second, second_ ? BST_CHECKED : BST_UNCHECKED);
    // The range goes in before the position, since a trackbar holds a position within its current
    // range. A loaded thickness of 40 shows at 32, while thickness_ stays 40 until a slider moves.
    const HWND thickness = GetDlgItem(controls_.thickness);
    ::SendMessageW(thickness, TBM_SETRANGE, TRUE, MAKELPARAM(0, 32));
    ::SendMessageW(thickness, TBM_SETPOS, TRUE, thickness_);
    if (controls_.tilt) {
        const HWND tilt = GetDlgItem(controls_.tilt);
        ::SendMessageW(tilt, TBM_SETRANGE, TRUE, MAKELPARAM(0, 90));
        ::SendMessageW(tilt, TBM_SETPOS, TRUE, tilt_);
    }
    EnableControls();
}

// Works from the members and not from the check boxes, so a caller has to bring the members up to
// date first. The check boxes themselves are left alone.
void CChartPageBase::EnableControls() {
    const bool editable = !m_readOnly;
    for (int id : {static_cast<int>(kColor), controls_.lineWidth, controls_.lineWidthSpin, controls_.chooseLine})
        ::EnableWindow(GetDlgItem(id), showLine_ && editable);
    ::EnableWindow(GetDlgItem(controls_.thickness), display3D_ && editable);
    if (controls_.tilt) ::EnableWindow(GetDlgItem(controls_.tilt), display3D_ && editable);
    ::EnableWindow(GetDlgItem(controls_.leaderProperties), showLeaders_ && editable);
}

void CChartPageBase::OnControl(int id, int code) {
    if (code != BN_CLICKED) return;
    // Virtual, because the pie page also sets a start angle here.
    if (id == controls_.first || id == controls_.second) SetOrientation(id == controls_.second);
    if (id == controls_.chooseLine) ChooseLine();
    if (id == controls_.leaderProperties) EditLeaders();
    if (id == controls_.showLine || id == controls_.display3D || id == controls_.showLeaders) {
        // Reads the check boxes into the members that EnableControls looks at; without it the
        // controls would follow the previous state.
        UpdateData(TRUE);
        EnableControls();
    }
}

// Takes only the colour from the chosen line. lineWidth_ stays as it is, and the next WriteMembers
// puts it on the new line.
void CChartPageBase::ChooseLine() {
    _com_ptr_t<IHostLineSymbol> chosen;
    if (!TakeInterface(ChooseSymbol(line_), chosen)) return;
    line_ = chosen;
    color_ = nullptr;
    line_->GetColor(&color_);
    UpdateData(FALSE);
}

// Serves both EditLeaders and WriteMembers. Returns null when the callout class cannot be created,
// so callers have to allow for that.
_com_ptr_t<IUnknown> CChartPageBase::NewLeaderCallout() const {
    // A new leader callout without its border and accent bar.
    _com_ptr_t<IHostLineCallout> made = NewObject<IHostLineCallout>(CLSID_LineCallout);
    if (!made) return nullptr;
    made->put_Border(nullptr);
    made->put_AccentBar(nullptr);
    _com_ptr_t<IUnknown> callout;
    TakeInterface(made, callout);
    return callout;
}

// The leader callout on the host's property sheet with the text background
// pages; the sheet's object after OK becomes the callout.
void CChartPageBase::EditLeaders() {
    _com_ptr_t<IHostPropertySheet> sheet = NewObject<IHostPropertySheet>(CLSID_HostPropertySheet);
    _com_ptr_t<IHostSet> set = NewObject<IHostSet>(CLSID_HostSet);
    if (!sheet || !set) return;
    _com_ptr_t<IUID> category;
    if (FAILED(kf::Guid(kTextBackgroundPages).GetUID(&category)) || FAILED(sheet->AddCategoryID(category))) return;
    // Limits the sheet to the pages of the category added above.
    sheet->put_CategoryPagesOnly(VARIANT_TRUE);
    // A callout made here stays in callout_ even if the sheet is cancelled; showLeaders_ still
    // decides whether WriteMembers gives it to the chart.
    if (!callout_) callout_ = NewLeaderCallout();
    if (!callout_ || FAILED(set->Add(callout_))) return;
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Two results count: the call may succeed while the user cancels, which leaves ok false.
    if (FAILED(sheet->EditProperties(set, ::GetParent(m_hWnd), &ok)) || ok != VARIANT_TRUE) return;
    _com_ptr_t<IUnknown> edited;
    // Starts the set's enumeration again, so that Next yields its first object.
    set->Reset();
    if (set->Next(&edited) != S_OK || !edited) return;
    callout_ = edited;
    Push();
    SetModified();
}

int CChartPageBase::SliderPosition(int id) const {
    return static_cast<int>(::SendMessageW(GetDlgItem(id), TBM_GETPOS, 0, 0));
}

BOOL CChartPageBase::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The sliders write on each move and at their end.
    const HWND from = reinterpret_cast<HWND>(lParam);
    // lParam holds the trackbar's window, and is null for a window's own scroll bar. Until m_ready
    // is set, scroll messages go to the base class and write nothing.
    if (message == WM_HSCROLL && m_ready && from &&
        (from == GetDlgItem(controls_.thickness) || (controls_.tilt && from == GetDlgItem(controls_.tilt)))) {
        // Both sliders are read whichever one moved, so the pair written to the chart matches the
        // screen.
        thickness_ = SliderPosition(controls_.thickness);
        if (controls_.tilt) tilt_ = SliderPosition(controls_.tilt);
        Push();
        SetModified();
        if (result) *result = 0;
        return TRUE;
    }
    return CSymbolPageBase::OnWndMsg(message, wParam, lParam, result);
}

void CChartPageBase::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    // The exchange needs the controls to exist, and a read-only page shows its values but never
    // reads them back.
    if (!GetDlgItem(controls_.showLine) || (dx->m_bSaveAndValidate && m_readOnly)) return;
    if (colorButton_.m_hWnd && (color_ || dx->m_bSaveAndValidate)) ExchangeColor(dx, colorButton_, color_);
    DDX_Check(dx, controls_.showLine, showLine_);
    DDX_Check(dx, controls_.display3D, display3D_);
    DDX_Check(dx, controls_.showLeaders, showLeaders_);
}

void CChartPageBase::WriteMembers() {
    if (!Chart()) return;
    // Colour and width are set before WriteLayout passes line_ on, so the chart receives the
    // finished line even if it takes a copy.
    if (line_) {
        if (color_) line_->PutColor(color_);
        line_->PutWidth(lineWidth_);
    }
    WriteLayout();
    _com_ptr_t<IHostChartCalloutHolder> holder;
    if (TakeInterface(Chart(), holder)) {
        // Ticking the box is enough to get leaders: a callout is made on demand. Clearing it puts
        // null on the chart but keeps callout_, so ticking again brings back the same settings.
        if (showLeaders_ && !callout_) callout_ = NewLeaderCallout();
        holder->put_Callout(showLeaders_ ? callout_.GetInterfacePtr() : nullptr);
    }
    _com_ptr_t<IHostChart3D> three;
    if (TakeInterface(Chart(), three)) {
        three->put_Display3D(Variant(display3D_));
        three->put_Thickness(thickness_);
        if (controls_.tilt) three->put_Tilt(tilt_);
    }
}

bool CChartPageBase::ApplyToObject(IUnknown* target) {
    // Reports success without touching the target, as a read-only page has nothing to apply.
    if (m_readOnly) return true;
    return ApplyWorkingTo(Chart(), target);
}

// The ids follow the member order of ChartPageControls. The 0 stands in the tilt place, so the
// base neither reads, shows nor writes a tilt.
CBarChartPage::CBarChartPage()
    : CChartPageBase(2039, {kAxesWidth, kAxesWidthSpin, kShowAxes, kAxes, kBars, kColumns, kBarWidth, kBarWidthSpin,
                            kSpacing, kSpacingSpin, kDisplay3D, kThickness, 0, kShowLeaders, kLeaderProperties}) {}

bool CBarChartPage::TakeChart(IUnknown* object) { return TakeInterface(object, chart_); }

void CBarChartPage::ReadLayout() {
    chart_->get_Axes(&line_);
    VARIANT_BOOL b = VARIANT_FALSE;
    chart_->get_ShowAxes(&b);
    showLine_ = b != VARIANT_FALSE;
    // Vertical bars correspond to the second radio, columns.
    chart_->get_VerticalBars(&b);
    second_ = b != VARIANT_FALSE;
    chart_->get_Width(&barWidth_);
    chart_->get_Spacing(&spacing_);
}

void CBarChartPage::WriteLayout() {
    chart_->put_Axes(line_);
    chart_->put_ShowAxes(Variant(showLine_));
    chart_->put_VerticalBars(Variant(second_));
    chart_->put_Width(barWidth_);
    chart_->put_Spacing(spacing_);
}

// The four zeros leave out bar width and spacing with their spins; this is the one chart page that
// passes a tilt slider.
CPieChartPage::CPieChartPage()
    : CChartPageBase(2059, {kOutlineWidth, kOutlineWidthSpin, kUseOutline, kOutline, kGeographic, kArithmetic, 0, 0,
                            0, 0, kDisplay3D, kThickness, kTilt, kShowLeaders, kLeaderProperties}) {}

bool CPieChartPage::TakeChart(IUnknown* object) { return TakeInterface(object, chart_); }

void CPieChartPage::ReadLayout() {
    // Forgets an angle chosen for an earlier chart, so that loading alone never changes the new
    // chart's angle.
    angle_ = -1;
    chart_->get_Outline(&line_);
    VARIANT_BOOL b = VARIANT_FALSE;
    chart_->get_UseOutline(&b);
    showLine_ = b != VARIANT_FALSE;
    // Preset to true, so a call that leaves it untouched counts as geographic.
    b = VARIANT_TRUE;
    chart_->get_Geographic(&b);
    second_ = b == VARIANT_FALSE;
}

// Arithmetic starts at 0 degrees and geographic at 90. The angle is only stored here; WriteLayout
// writes it.
void CPieChartPage::SetOrientation(bool arithmetic) {
    second_ = arithmetic;
    angle_ = arithmetic ? 0 : 90;
}

void CPieChartPage::WriteLayout() {
    chart_->put_Outline(line_);
    chart_->put_UseOutline(Variant(showLine_));
    chart_->put_Geographic(Variant(!second_));
    _com_ptr_t<IHostMarkerSymbol> marker;
    // The angle belongs to the chart's marker interface. It is written only after a radio was
    // clicked, so a chart loaded at 45 degrees keeps 45 otherwise.
    if (angle_ != -1 && TakeInterface(chart_, marker)) marker->put_Angle(angle_);
}

// Zeros for spacing, its spin and tilt: this page has bar width but none of those controls.
CStackedChartPage::CStackedChartPage()
    : CChartPageBase(2067, {kOutlineWidth, kOutlineWidthSpin, kUseOutline, kOutline, kBars, kColumns, kBarWidth,
                            kBarWidthSpin, 0, 0, kDisplay3D, kThickness, 0, kShowLeaders, kLeaderProperties}) {}

bool CStackedChartPage::TakeChart(IUnknown* object) { return TakeInterface(object, chart_); }

void CStackedChartPage::ReadLayout() {
    chart_->get_Outline(&line_);
    VARIANT_BOOL b = VARIANT_FALSE;
    chart_->get_UseOutline(&b);
    showLine_ = b != VARIANT_FALSE;
    chart_->get_VerticalBars(&b);
    second_ = b != VARIANT_FALSE;
    chart_->get_Width(&barWidth_);
}

// Runs after the base has updated line_, which may be the line created during loading.
void CStackedChartPage::WriteLayout() {
    chart_->put_Outline(line_);
    chart_->put_UseOutline(Variant(showLine_));
    chart_->put_VerticalBars(Variant(second_));
    chart_->put_Width(barWidth_);
}

}  // namespace symbology
