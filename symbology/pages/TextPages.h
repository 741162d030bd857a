// The text symbol pages. Each keeps the first text symbol it is given for
// its whole life and takes the read-only flag.
#pragma once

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

}  // namespace symbology
