#include "symbology/pages/TextPages.h"

#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

namespace {

constexpr double kMax = 32767;

// The lock's getter answered true.
bool Locked(IReadOnlyTextProps* locks, HRESULT (IReadOnlyTextProps::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL v = VARIANT_FALSE;
    return locks && SUCCEEDED((locks->*get)(&v)) && v != VARIANT_FALSE;
}

void Disable(HWND dialog, std::initializer_list<int> ids) {
    for (int id : ids) ::EnableWindow(::GetDlgItem(dialog, id), FALSE);
}

}  // namespace

CFormattedTextPage::CFormattedTextPage(bool readOnly) : CSymbolPageBase(2045, readOnly) {}

void CFormattedTextPage::LoadFromObject(IUnknown* object) {
    if (!text_) {
        if (!TakeInterface(object, text_)) return;
        text_->get_CharacterSpacing(&characterSpacing_);
        text_->get_CharacterWidth(&characterWidth_);
        text_->get_FlipAngle(&flipAngle_);
        text_->get_TextPosition(&position_);
        text_->get_TextCase(&case_);
        text_->get_TextDirection(&direction_);
        VARIANT_BOOL kerning = VARIANT_FALSE;
        text_->get_Kerning(&kerning);
        kerning_ = kerning == VARIANT_TRUE ? 1 : 0;
        text_->get_Leading(&leading_);
        text_->get_WordSpacing(&wordSpacing_);
    }
    if (!locks_) TakeInterface(object, locks_);
}

BOOL CFormattedTextPage::OnInitDialog() {
    CSymbolPageBase::OnInitDialog();
    if (Locked(locks_, &IReadOnlyTextProps::get_FlipAngleLocked))
        Disable(m_hWnd, {kFlipAngleLabel, kFlipAngle, kFlipAngleSpin});
    return TRUE;
}

std::vector<PageField> CFormattedTextPage::Fields() {
    return {
        {kCharacterSpacing, 2575, FieldKind::kCustom, &characterSpacing_, nullptr, -kMax, kMax, -32767, 32767, true, true},
        {kLeading, 2574, FieldKind::kSize, &leading_, nullptr, -kMax, kMax, -32767, 32767, true, true},
        {kCharacterWidth, 2562, FieldKind::kCustom, &characterWidth_, nullptr, 1, 0, -32767, 32767, true, true},
        {kWordSpacing, 2572, FieldKind::kCustom, &wordSpacing_, nullptr, -kMax, kMax, -32767, 32767, true, true},
        {kFlipAngle, kFlipAngleSpin, FieldKind::kCustom, &flipAngle_, nullptr, -360, 360, -360, 360, true, true},
    };
}

void CFormattedTextPage::InitControls() {
    CheckRadios(m_hWnd, {kNormalPosition, kSuperscript, kSubscript}, position_);
    CheckRadios(m_hWnd, {kNormalCase, -1, kAllCaps, kSmallCaps}, case_);
    CheckRadios(m_hWnd, {kHorizontal, kAngleDirection, kVertical}, direction_);
    Disable(m_hWnd, {kHorizontal, kAngleDirection, kVertical});
}

void CFormattedTextPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    switch (id) {
        case kNormalPosition:
        case kSuperscript:
        case kSubscript:
            position_ = id - kNormalPosition;
            break;
        case kNormalCase:
            case_ = 0;
            break;
        case kAllCaps:
            case_ = 2;
            break;
        case kSmallCaps:
            case_ = 3;
            break;
        default:
            break;
    }
}

void CFormattedTextPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (GetDlgItem(kKerning) && (!dx->m_bSaveAndValidate || !m_readOnly)) DDX_Check(dx, kKerning, kerning_);
}

void CFormattedTextPage::WriteMembers() {
    if (!text_) return;
    text_->put_CharacterSpacing(characterSpacing_);
    text_->put_CharacterWidth(characterWidth_);
    text_->put_FlipAngle(flipAngle_);
    text_->put_TextPosition(position_);
    text_->put_TextCase(case_);
    text_->put_TextDirection(direction_);
    text_->put_Kerning(kerning_ ? VARIANT_TRUE : VARIANT_FALSE);
    text_->put_Leading(leading_);
    text_->put_WordSpacing(wordSpacing_);
}

bool CFormattedTextPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(text_, target);
}

}  // namespace symbology
