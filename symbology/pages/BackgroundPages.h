// The text background, callout and mask pages. Every numeric field is a
// size in points of 0..32767.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// The four margins of a callout's ITextMargins.
struct Margins {
    double left = 0, right = 0, top = 0, bottom = 0;
    void Read(IHostTextMargins* m);
    void Write(IHostTextMargins* m) const;
};

// Template 2038 "Balloon Callout": style (rectangle, rounded; the oval radio
// stays disabled), leader tolerance and margins.
class CBalloonCalloutPage final : public CSymbolPageBase {
public:
    enum : int { kRectangle = 2583, kOval = 2584, kRounded = 2585, kTolerance = 2677, kSymbol = 2503 };
    enum : int { kLeft = 2676, kRight = 2680, kTop = 2684, kBottom = 2687 };
    explicit CBalloonCalloutPage(bool readOnly);

    const IID& ObjectInterface() const override { return IID_IHostCalloutBackground; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;

private:
    _com_ptr_t<IHostBalloonCallout> callout_;
    _com_ptr_t<IHostTextMargins> margins_;
    LONG style_ = 0;
    double tolerance_ = 0;
    Margins m_;
};

// Template 2051 "Line Callout": gap, tolerance, margins, the style radios
// and the leader, accent bar and border, each used or not.
class CLineCalloutPage final : public CSymbolPageBase {
public:
    enum : int { kGap = 2581, kTolerance = 2759, kLeader = 2748, kAccentBar = 2749, kBorder = 2751 };
    enum : int { kLeaderSymbol = 2710, kAccentBarSymbol = 2708, kBorderSymbol = 2690 };
    enum : int { kLeft = 2697, kRight = 2698, kTop = 2691, kBottom = 2692 };
    // The style radios of the codes 0 to 4, 6 and 7 (5 has none).
    static constexpr int kStyleRadios[] = {2699, 2700, 2701, 2702, 2703, -1, 2898, 2899};
    explicit CLineCalloutPage(bool readOnly);

    const IID& ObjectInterface() const override { return IID_IHostLineCallout; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void ReadSubSymbols();
    void EnableSymbolButtons();
    // "Symbol..." of the border, accent bar or leader.
    void OfferSubSymbol(int button);

    _com_ptr_t<IHostLineCallout> callout_;
    _com_ptr_t<IHostTextMargins> margins_;
    _com_ptr_t<IHostFillSymbol> border_;
    _com_ptr_t<IHostLineSymbol> accentBar_, leader_;
    int borderOn_ = 0, accentBarOn_ = 0, leaderOn_ = 0;
    LONG style_ = 0;
    double gap_ = 0, tolerance_ = 0;
    Margins m_;
};

// Template 2065 "Simple Line Callout": the tolerance, the line and the snap.
class CSimpleLineCalloutPage final : public CSymbolPageBase {
public:
    enum : int { kSymbol = 2863, kTolerance = 2864, kToleranceSpin = 2865, kSnap = 2866 };
    explicit CSimpleLineCalloutPage(bool readOnly);

    const IID& ObjectInterface() const override { return IID_IHostSimpleLineCallout; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    _com_ptr_t<IHostSimpleLineCallout> callout_;
    _com_ptr_t<IHostLineSymbol> line_;
    double tolerance_ = 0;
    int snap_ = 0;
};

// Template 2054 "Marker Text Background": the marker's colour and size, or
// the marker scaled to fit the text (the size then disabled).
class CMarkerTextBackgroundPage final : public CSymbolPageBase {
public:
    enum : int { kScale = 2704, kSymbol = 2705, kColor = 2777, kSize = 2778, kSizeSpin = 2779 };
    explicit CMarkerTextBackgroundPage(bool readOnly);

    const IID& ObjectInterface() const override { return IID_IHostMarkerTextBackground; }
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
    void EnableSize();
    void OfferSymbol();

    _com_ptr_t<IHostMarkerTextBackground> background_;
    _com_ptr_t<IHostMarkerSymbol> marker_;
    _com_ptr_t<IHostColor> color_;
    double size_ = 0;
    int scale_ = 0;
    KfColorButton colorButton_;
};

// Template 2055 "Mask": none or a halo of the size and fill.
class CMaskPage final : public CSymbolPageBase {
public:
    enum : int { kSize = 2727, kSizeSpin = 2728, kSymbol = 2729, kNone = 2730, kHalo = 2731 };
    explicit CMaskPage(bool readOnly);

    const IID& ObjectInterface() const override { return IID_IHostMask; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;

private:
    void OfferSymbol();

    _com_ptr_t<IHostMask> mask_;
    _com_ptr_t<IHostFillSymbol> fill_;
    LONG style_ = 0;
    double size_ = 0;
};

}  // namespace symbology
