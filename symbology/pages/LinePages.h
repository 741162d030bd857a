// The line symbol pages.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// Template 2062 "Simple Line": colour, dash style and width (0..100
// points). While a style other than solid is chosen the width is 0 or 1 and
// cannot be edited; back on solid the width as it was returns.
class CSimpleLinePage final : public CSymbolPageBase {
public:
    enum : int { kColor = 2518, kStyle = 2519, kWidth = 2521, kWidthSpin = 2523 };
    CSimpleLinePage();

    const IID& ObjectInterface() const override { return IID_IHostSimpleLineSymbol; }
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
    void ApplyStyleRule();

    _com_ptr_t<IHostSimpleLineSymbol> simple_;
    _com_ptr_t<IHostLineSymbol> line_;
    _com_ptr_t<IHostColor> color_;
    LONG style_ = 0;
    double width_ = 0, rememberedWidth_ = 0;
    KfColorButton colorButton_;
};

// Template 2040 "Cartographic Line": colour, width, caps and joins (radio
// groups).
class CCartographicLinePage final : public CSymbolPageBase {
public:
    enum : int { kButt = 2600, kRoundCap = 2601, kSquare = 2602, kMiter = 2603, kRoundJoin = 2604, kBevel = 2605 };
    enum : int { kColor = 2610, kWidth = 2612, kWidthSpin = 2614 };
    CCartographicLinePage();

    const IID& ObjectInterface() const override { return IID_IHostLineSymbolKind3; }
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
    _com_ptr_t<IHostCartographicLineSymbol> carto_;
    _com_ptr_t<IHostLineSymbol> line_;
    _com_ptr_t<IHostColor> color_;
    LONG cap_ = 0, join_ = 0;
    double width_ = 0;
    KfColorButton colorButton_;
};

// Template 2047 "Hash Line": the angle of the strokes and the stroke.
class CHashLinePage final : public CSymbolPageBase {
public:
    enum : int { kAngle = 2713, kAngleSpin = 2714, kHashSymbol = 2750 };
    CHashLinePage();

    const IID& ObjectInterface() const override { return IID_IHostLineSymbolKind2; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void WriteMembers() override;
    void OnControl(int id, int code) override;

private:
    _com_ptr_t<IHostHashLineSymbol> hash_;
    _com_ptr_t<IHostLineSymbol> stroke_;
    double angle_ = 0;
};

// Template 2053 "Marker Line": the marker drawn along the line.
class CMarkerLinePage final : public CSymbolPageBase {
public:
    enum : int { kSymbol = 2715 };
    CMarkerLinePage();

    const IID& ObjectInterface() const override { return IID_IHostLineSymbolKind1; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    void WriteMembers() override;
    void OnControl(int id, int code) override;

private:
    _com_ptr_t<IHostMarkerLineSymbol> line_;
    _com_ptr_t<IHostMarkerSymbol> marker_;
};

// Template 2061 "Line Decoration": one element of a decoration: how many
// markers, spread evenly from the start to the end of the line, flipped or
// turned with the line. A new page edits its own element (an arrow at
// the positions, the first flipped, turning with the line).
class CSimpleLineDecorationElementPage final : public CSymbolPageBase {
public:
    enum : int { kCount = 2646, kCountSpin = 2647, kSymbol = 2648, kFlipAll = 2799, kFlipFirst = 2801 };
    enum : int { kRotate = 2802, kFixed = 2803 };
    CSimpleLineDecorationElementPage();

    const IID& ObjectInterface() const override { return IID_IHostSimpleLineDecorationElement; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void OnFieldChange(int id) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void Take(IUnknown* element);

    _com_ptr_t<IHostSimpleLineDecorationElement> element_;
    _com_ptr_t<IHostLineDecorationElement> positions_;
    int flipAll_ = 0, flipFirst_ = 0, rotate_ = 0;
    LONG count_ = 0;
};

// Template 2050 "Line Properties": the line's offset and a decoration preset
// (none, an arrow at the start, at the end or at both ends).
class CLinePropertiesPage final : public CSymbolPageBase {
public:
    enum : int { kOffset = 2606, kOffsetSpin = 2607, kFlip = 2608, kProperties = 2793 };
    enum : int { kNone = 2814, kStart = 2815, kEnd = 2816, kBoth = 2817 };
    CLinePropertiesPage();

    const IID& ObjectInterface() const override { return IID_IHostLineProperties; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void ShowPreset();
    bool MakeSureOfDecoration();
    void ChoosePreset(int radio);
    // "Properties...": the line decoration editor over the decoration.
    void EditDecoration();

    _com_ptr_t<IHostLineProperties> props_;
    _com_ptr_t<IHostLineDecoration> decoration_;
    _com_ptr_t<IHostLineDecorationElement> element_;
    double offset_ = 0;
    int flip_ = 0;
};

}  // namespace symbology
