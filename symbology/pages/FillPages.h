// The fill symbol pages.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/ColorRampCombo.h"
#include "platform/pannery/pannery.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// Template 2060 "Simple Fill": the fill's colour, and its outline's colour
// and width (0..100 points) when it has one.
class CSimpleFillPage final : public CSymbolPageBase {
public:
    enum : int { kColor = 2526, kOutlineColor = 2527, kWidth = 2528, kWidthSpin = 2529, kOutline = 2770 };
    CSimpleFillPage();

    const IID& ObjectInterface() const override { return IID_IHostSimpleFillSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;

protected:
    std::vector<PageField> Fields() override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnControl(int id, int code) override;

private:
    _com_ptr_t<IHostFillSymbol> fill_;
    _com_ptr_t<IHostColor> color_, outlineColor_;
    double width_ = 0;
    KfColorButton colorButton_, outlineButton_;
};

// Template 2044 "Fill Properties": offset and separation of the pattern.
class CFillPropertiesPage final : public CSymbolPageBase {
public:
    enum : int { kXOffset = 2722, kYOffset = 2723, kXSeparation = 2724, kYSeparation = 2725 };
    CFillPropertiesPage();

    const IID& ObjectInterface() const override { return IID_IHostFillProperties; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void WriteMembers() override;

private:
    _com_ptr_t<IHostFillProperties> props_;
    double xOffset_ = 0, yOffset_ = 0, xSeparation_ = 0, ySeparation_ = 0;
};

// Template 2049 "Line Fill": colour, angle, offset and separation of the
// lines.
class CLineFillPage final : public CSymbolPageBase {
public:
    enum : int { kColor = 2709, kAngle = 2711, kOffset = 2530, kSeparation = 2537, kLine = 2800, kOutline = 2707 };
    CLineFillPage();

    const IID& ObjectInterface() const override { return IID_IHostLineFillSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;

protected:
    std::vector<PageField> Fields() override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnControl(int id, int code) override;

private:
    _com_ptr_t<IHostLineFillSymbol> fill_;
    _com_ptr_t<IHostColor> color_;
    double angle_ = 0, offset_ = 0, separation_ = 0;
    KfColorButton colorButton_;
};

// Template 2052 "Marker Fill": colour, the marker and the style (radio
// buttons Grid and Random).
class CMarkerFillPage final : public CSymbolPageBase {
public:
    enum : int { kGrid = 2717, kRandom = 2718, kColor = 2719, kMarker = 2720, kOutline = 2721 };
    CMarkerFillPage();

    const IID& ObjectInterface() const override { return IID_IHostMarkerFillSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;

protected:
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    _com_ptr_t<IHostMarkerFillSymbol> fill_;
    _com_ptr_t<IHostColor> color_;
    _com_ptr_t<IHostMarkerSymbol> marker_;
    LONG style_ = 0;
    KfColorButton colorButton_;
};

// Template 2046 "Gradient Fill": intervals, percentage, angle, style and the
// colour ramp chosen from the style gallery's ramps (the symbol's own ramp
// first, with no name). The symbol always gets its own copy of a gallery
// ramp, sized to the intervals.
class CGradientFillPage final : public CSymbolPageBase {
public:
    enum : int { kIntervals = 2734, kIntervalsSpin = 2735, kPercentage = 2531, kAngle = 2538, kStyle = 2733 };
    enum : int { kRamp = 2746, kOutline = 2738 };
    CGradientFillPage();

    const IID& ObjectInterface() const override { return IID_IHostGradientFillSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillRampList();
    void TakeSelectedRamp();

    _com_ptr_t<IHostGradientFillSymbol> fill_;
    _com_ptr_t<IHostColorRamp> ramp_;
    CColorRampCombo rampCombo_;
    LONG style_ = 0, intervals_ = 0;
    double percentage_ = 0, angle_ = 0;
};

}  // namespace symbology
