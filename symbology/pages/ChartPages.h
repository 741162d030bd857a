// The chart symbol pages.
#pragma once

#include "platform/host/carto/ChartObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// Template 2039 "Bar Chart": the axes' line (colour, width, shown, chosen
// in the symbol selector), bars or columns with their width and spacing,
// leader lines (a callout on the chart, or none) and the 3-D settings.
// Every change is written into the chart at once.
class CBarChartPage final : public CSymbolPageBase {
public:
    enum : int {
        kColor = 2639,
        kAxesWidth = 2837,
        kAxesWidthSpin = 2838,
        kShowAxes = 2839,
        kAxes = 2836,
        kBars = 2830,
        kColumns = 2831,
        kBarWidth = 2840,
        kBarWidthSpin = 2841,
        kSpacing = 2842,
        kSpacingSpin = 2843,
        kDisplay3D = 2832,
        kThickness = 2833,
        kShowLeaders = 2835,
        kLeaderProperties = 2834,
    };
    CBarChartPage();

    const IID& ObjectInterface() const override { return IID_IHostBarChartSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void EnableControls();
    void ChooseAxes();

    _com_ptr_t<IHostBarChartSymbol> chart_;
    _com_ptr_t<IHostLineSymbol> axes_;
    _com_ptr_t<IHostColor> color_;
    _com_ptr_t<IUnknown> callout_;
    double axesWidth_ = 0, barWidth_ = 0, spacing_ = 0;
    int showAxes_ = 1, display3D_ = 0, showLeaders_ = 0, thickness_ = 0;
    bool vertical_ = false;
    KfColorButton colorButton_;
};

}  // namespace symbology
