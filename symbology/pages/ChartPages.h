// The chart symbol pages.
#pragma once

#include "platform/host/carto/ChartObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// The controls of one chart page; 0 for one the page does not have.
struct ChartPageControls {
    int lineWidth, lineWidthSpin, showLine, chooseLine;
    int first, second;  // orientation radios: bars / columns, geographic / arithmetic
    int barWidth, barWidthSpin, spacing, spacingSpin;
    int display3D, thickness, tilt;
    int showLeaders, leaderProperties;
};

// What the three chart pages share: a line (colour, width, shown, chosen in
// the symbol selector), an orientation, leader lines (a callout on the
// chart, or none) and the 3-D settings. Every change is written into the
// chart at once.
class CChartPageBase : public CSymbolPageBase {
public:
    enum : int { kColor = 2639 };

    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    CChartPageBase(int templateId, const ChartPageControls& controls);

    // The kind's own members: keep the chart's kind interface (false when
    // the object has none), read and write its line and layout.
    virtual bool TakeChart(IUnknown* object) = 0;
    virtual IUnknown* Chart() const = 0;
    virtual void ReadLayout() = 0;
    virtual void WriteLayout() = 0;
    // The orientation radio clicked: second is columns or arithmetic.
    virtual void SetOrientation(bool second) { second_ = second; }

    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

    _com_ptr_t<IHostLineSymbol> line_;
    double lineWidth_ = 0, barWidth_ = 0, spacing_ = 0;
    int showLine_ = 1;
    bool second_ = false;
    int tilt_ = 0;

private:
    void EnableControls();
    void ChooseLine();
    void EditLeaders();
    _com_ptr_t<IUnknown> NewLeaderCallout() const;
    int SliderPosition(int id) const;

    ChartPageControls controls_;
    _com_ptr_t<IHostColor> color_;
    _com_ptr_t<IUnknown> callout_;
    int display3D_ = 0, showLeaders_ = 0, thickness_ = 0;
    KfColorButton colorButton_;
};

// Template 2039 "Bar Chart": the axes, bars or columns with their width
// and spacing.
class CBarChartPage final : public CChartPageBase {
public:
    enum : int {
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

protected:
    bool TakeChart(IUnknown* object) override;
    IUnknown* Chart() const override { return chart_; }
    void ReadLayout() override;
    void WriteLayout() override;

private:
    _com_ptr_t<IHostBarChartSymbol> chart_;
};

// Template 2059 "Pie Chart": the outline, geographic or arithmetic
// orientation (the start angle written only once chosen here) and the tilt.
class CPieChartPage final : public CChartPageBase {
public:
    enum : int {
        kOutlineWidth = 2819,
        kOutlineWidthSpin = 2820,
        kUseOutline = 2828,
        kOutline = 2829,
        kGeographic = 2822,
        kArithmetic = 2823,
        kDisplay3D = 2825,
        kThickness = 2827,
        kTilt = 2826,
        kShowLeaders = 2821,
        kLeaderProperties = 2824,
    };
    CPieChartPage();
    const IID& ObjectInterface() const override { return IID_IHostPieChartSymbol; }

protected:
    bool TakeChart(IUnknown* object) override;
    IUnknown* Chart() const override { return chart_; }
    void ReadLayout() override;
    void WriteLayout() override;
    void SetOrientation(bool arithmetic) override;

private:
    _com_ptr_t<IHostPieChartSymbol> chart_;
    double angle_ = -1;  // -1: not chosen on this page
};

// Template 2067 "Stacked Bar Chart": the outline, bars or columns with
// their width.
class CStackedChartPage final : public CChartPageBase {
public:
    enum : int {
        kOutlineWidth = 2849,
        kOutlineWidthSpin = 2850,
        kUseOutline = 2848,
        kOutline = 2851,
        kBars = 2856,
        kColumns = 2857,
        kBarWidth = 2844,
        kBarWidthSpin = 2845,
        kDisplay3D = 2855,
        kThickness = 2854,
        kShowLeaders = 2852,
        kLeaderProperties = 2853,
    };
    CStackedChartPage();
    const IID& ObjectInterface() const override { return IID_IHostStackedChartSymbol; }

protected:
    bool TakeChart(IUnknown* object) override;
    IUnknown* Chart() const override { return chart_; }
    void ReadLayout() override;
    void WriteLayout() override;

private:
    _com_ptr_t<IHostStackedChartSymbol> chart_;
};

}  // namespace symbology
