// The text symbol pages. Each keeps the first text symbol it is given for
// its whole life and takes the read-only flag.
#pragma once

#include <memory>

#include "platform/fidgel/fidgel.h"

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/module/SimpleTextPropsReadOnly.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// Template 2045 "Formatted Text": position, case and direction (radio
// groups, the direction always disabled), spacings, leading, kerning and
// the flip angle (disabled when the object's locks fix it).
class CFormattedTextPage final : public CSymbolPageBase {
public:
    enum : int { kNormalPosition = 2563, kSuperscript = 2564, kSubscript = 2565 };
    enum : int { kNormalCase = 2566, kSmallCaps = 2567, kAllCaps = 2568 };
    enum : int { kHorizontal = 2576, kVertical = 2577, kAngleDirection = 2578 };
    enum : int {
        kCharacterWidth = 2560,
        kKerning = 2569,
        kCharacterSpacing = 2570,
        kWordSpacing = 2571,
        kLeading = 2573,
        kFlipAngle = 2579,
        kFlipAngleSpin = 2580,
        kFlipAngleLabel = 2903,
    };
    explicit CFormattedTextPage(bool readOnly);

    const IID& ObjectInterface() const override { return IID_IHostFormattedTextSymbol; }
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
    _com_ptr_t<IHostFormattedTextSymbol> text_;
    _com_ptr_t<IReadOnlyTextProps> locks_;
    double characterSpacing_ = 0, characterWidth_ = 0, wordSpacing_ = 0, leading_ = 0, flipAngle_ = 0;
    LONG position_ = 0, case_ = 0, direction_ = 0;
    int kerning_ = 0;
};

// Template 2036 "Advanced Text": the text's fill pattern and background,
// each used or not (a default held for each), and its shadow. A read-only
// page leaves only the background's "Properties..." usable, when there is
// a background.
class CAdvancedTextPage final : public CSymbolPageBase {
public:
    enum : int { kFill = 2588, kFillProperties = 2559, kBackground = 2586, kBackgroundProperties = 2561 };
    enum : int { kShadowColor = 2553, kShadowX = 2554, kShadowY = 2555, kTypesetting = 2558 };
    explicit CAdvancedTextPage(bool readOnly);

    const IID& ObjectInterface() const override { return IID_IHostFormattedTextSymbol; }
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
    void EnableProperties();
    // "Properties..." of the background: the text background editor over
    // the held background and this text; its result held on OK only.
    void EditBackground();

    _com_ptr_t<IHostFormattedTextSymbol> text_;
    _com_ptr_t<IHostFillSymbol> fill_;
    _com_ptr_t<IHostTextBackground> background_;
    _com_ptr_t<IHostColor> shadowColor_;
    double shadowX_ = 0, shadowY_ = 0;
    int fillOn_ = 0, backgroundOn_ = 0;
    KfColorButton shadowButton_;
};

// Template 2064 "General": font, size, style buttons, colour, angle,
// offsets, alignments, right-to-left and (for fonts that turn CJK
// characters) the CJK orientation. Nothing is range-checked or clamped.
class CSimpleTextPage final : public CSymbolPageBase {
public:
    enum : int { kFont = 2889, kSize = 2890, kBold = 2892, kItalic = 2893, kUnderline = 2894, kStrike = 2895 };
    enum : int { kCjk = 2904, kColor = 2550, kAngle = 2508, kAngleSpin = 2525, kAngleLabel = 2902 };
    enum : int { kXOffset = 2517, kYOffset = 2522, kBreak = 2505, kClip = 2548, kRightToLeft = 2549 };
    enum : int { kTop = 2536, kCenter = 2539, kBaseline = 2542, kBottom = 2543, kVerticalGroup = 2910 };
    enum : int { kLeft = 2544, kHCenter = 2546, kRight = 2545, kFull = 2547, kHorizontalGroup = 2911 };
    explicit CSimpleTextPage(bool readOnly);
    ~CSimpleTextPage() override;

    const IID& ObjectInterface() const override { return IID_IHostSimpleTextSymbol; }
    void LoadFromObject(IUnknown* object) override;
    bool ApplyToObject(IUnknown* target) override;
    BOOL OnInitDialog() override;
    void OnUnitsChanged() override;

protected:
    std::vector<PageField> Fields() override;
    void InitControls() override;
    void OnControl(int id, int code) override;
    void WriteMembers() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReadStyleFlags();
    void ShowSize();
    void ReadSize();

    _com_ptr_t<IHostSimpleTextSymbol> simple_;
    _com_ptr_t<IHostTextSymbol> text_;
    _com_ptr_t<IHostTextCjkOrientation> cjk_;
    _com_ptr_t<IReadOnlyTextProps> locks_;
    _com_ptr_t<IHostColor> color_;
    double angle_ = 0, xOffset_ = 0, yOffset_ = 0, size_ = 0;
    LONG breakChar_ = 0, hAlign_ = 1, vAlign_ = 2;
    int rightToLeft_ = 0, clip_ = 0, cjkFlag_ = 0;
    int bold_ = 0, italic_ = 0, underline_ = 0, strike_ = 0;
    LOGFONTW font_{};
    KfColorButton colorButton_;
    KfFontsListCombo fonts_;
    KfFontSizesListCombo sizes_;
    KfImageButton styles_[4];
    HWND tooltip_ = nullptr;
    std::unique_ptr<ControlEditStr> editStr_;
};

}  // namespace symbology
