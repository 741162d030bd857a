// The marker symbol pages.
#pragma once

#include <memory>

#include "platform/fidgel/fidgel.h"

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// Template 2037 "Arrow Marker": colour, length and width of the head, offsets
// and angle. The length and width refuse negative values with the range
// warning, though their edits take a minus sign and their up-downs go below
// zero.
class CArrowMarkerPage final : public CSymbolPageBase {
public:
    enum : int {
        kColor = 2639,
        kLength = 2507,
        kWidth = 2633,
        kXOffset = 2635,
        kYOffset = 2636,
        kAngle = 2640,
    };
    CArrowMarkerPage();

    const IID& ObjectInterface() const override { return IID_IHostArrowMarkerSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;

protected:
    std::vector<PageField> Fields() override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    _com_ptr_t<IHostArrowMarkerSymbol> arrow_;
    _com_ptr_t<IHostMarkerSymbol> marker_;  // the same object's marker members
    _com_ptr_t<IHostColor> color_;
    double length_ = 0, width_ = 0, xOffset_ = 0, yOffset_ = 0, angle_ = 0;
    KfColorButton colorButton_;
};

// Template 2063 "Simple Marker": colour, style, size, offsets and the
// outline (a check box enabling its size and colour).
class CSimpleMarkerPage final : public CSymbolPageBase {
public:
    enum : int {
        kColor = 2500,
        kOutlineColor = 2502,
        kStyle = 2504,
        kSize = 2506,
        kSizeSpin = 2510,
        kOutlineSize = 2509,
        kOutlineSizeSpin = 2512,
        kXOffset = 2627,
        kYOffset = 2629,
        kUseOutline = 2732,
    };
    CSimpleMarkerPage();

    const IID& ObjectInterface() const override { return IID_IHostSimpleMarkerSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void EnableOutline();

    _com_ptr_t<IHostSimpleMarkerSymbol> simple_;
    _com_ptr_t<IHostMarkerSymbol> marker_;
    _com_ptr_t<IHostColor> color_, outlineColor_;
    LONG style_ = 0;
    int outline_ = 0;
    double size_ = 0, outlineSize_ = 0, xOffset_ = 0, yOffset_ = 0;
    KfColorButton colorButton_, outlineButton_;
};

// Template 2041 "Character Marker": a character picker over the frame 2900,
// a font size list whose limits and decimals follow the page's unit, angle,
// colour, offsets and the (hidden) scales in percent.
class CCharacterMarkerPage final : public CSymbolPageBase {
public:
    enum : int {
        kPicker = 2900,
        kSize = 2897,
        kAngle = 2643,
        kColor = 2639,
        kXOffset = 2737,
        kYOffset = 2740,
        kXScale = 2736,
        kYScale = 2745,
    };
    CCharacterMarkerPage();
    ~CCharacterMarkerPage() override;

    const IID& ObjectInterface() const override { return IID_IHostCharacterMarkerSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;
    // The size list's minimum and decimals for the unit, its default sizes,
    // and the size shown again within the new limits.
    void OnUnitsChanged() override;

    KfSymbolPickerDlg* Picker() const { return picker_.get(); }
    KfFontSizesListCombo& SizeList() { return sizes_; }

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReadFont();
    void ShowSize();
    bool ReadSize();

    _com_ptr_t<IHostCharacterMarkerSymbol> character_;
    _com_ptr_t<IHostMarkerSymbol> marker_;
    _com_ptr_t<IHostMarkerScale> scale_;
    _com_ptr_t<IHostColor> color_;
    LONG charIndex_ = 0;
    LOGFONTW font_{};
    double size_ = 0, angle_ = 0, xOffset_ = 0, yOffset_ = 0, xScale_ = 0, yScale_ = 0;
    bool listReady_ = false;  // the size list initialised (first activation)
    KfColorButton colorButton_;
    KfFontSizesListCombo sizes_;
    std::unique_ptr<KfSymbolPickerDlg> picker_;
    std::unique_ptr<ControlEditStr> editStr_;
};

}  // namespace symbology
