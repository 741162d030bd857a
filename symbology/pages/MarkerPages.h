// The marker symbol pages.
#pragma once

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

}  // namespace symbology
