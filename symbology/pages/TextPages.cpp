/*
 * Three property pages that edit a text symbol: spacing, position and case; shadow, fill and
 * background; and font, size, colour, alignment and offsets. Each takes its interfaces and values
 * from the first object that offers them, binds them to the controls in the data exchange and
 * writes them back in WriteMembers; applying to a target goes through ApplyWorkingTo. The second
 * page differs in that its fill and background are read on first activation and written straight
 * from OnControl. On the first and third pages, locks read from a separate interface switch off
 * the controls they cover.
 */
#include "symbology/pages/TextPages.h"

#include <cstddef>

#include "platform/kernfold/kernfold.h"
#include "platform/kernfold/objects.h"
#include "platform/mfcui/exchange.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/tooltips.h"
#include "platform/win32/module.h"
#include "symbology/pages/PageFonts.h"
#include "platform/ui/controls/button.h"
#include "symbology/pages/PageHelpers.h"
#include "symbology/editors/EditorClasses.h"
#include "symbology/module/SymbolPropertyPage.h"

namespace symbology {

namespace {

constexpr double kMax = 32767;

// The lock's getter answered true.
bool Locked(IReadOnlyTextProps* locks, HRESULT (IReadOnlyTextProps::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL v = VARIANT_FALSE;
    // A missing interface or a failed call counts as unlocked, so the controls stay usable.
    return locks && SUCCEEDED((locks->*get)(&v)) && v != VARIANT_FALSE;
}

void Disable(HWND dialog, std::initializer_list<int> ids) {
    for (int id : ids) ::EnableWindow(::GetDlgItem(dialog, id), FALSE);
}

}  // namespace

CFormattedTextPage::CFormattedTextPage(bool readOnly) : CSymbolPageBase(2045, readOnly) {}

void CFormattedTextPage::LoadFromObject(IUnknown* object) {
    // Values are read once, from the first object with the interface; a later call leaves the
    // members alone, so edits are not lost, but may still supply the locks.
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
    // The width's bounds of 1 and 0 are crossed on purpose, which means no range check. The last
    // two flags let each edit take a minus sign and limit the range check to a warning at save.
    // Leading is the one field converted to the page's unit.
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
    // A value is the index of its button: 2 checks kAllCaps and 3 kSmallCaps. The -1 holds the
    // place of value 1, which has no button here.
    CheckRadios(m_hWnd, {kNormalCase, -1, kAllCaps, kSmallCaps}, case_);
    CheckRadios(m_hWnd, {kHorizontal, kAngleDirection, kVertical}, direction_);
    // The direction is shown but cannot be chosen; WriteMembers writes it back as loaded.
    Disable(m_hWnd, {kHorizontal, kAngleDirection, kVertical});
}

void CFormattedTextPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    switch (id) {
        case kNormalPosition:
        case kSuperscript:
        case kSubscript:
            // Relies on the three ids being consecutive, in the order of the values 0, 1 and 2.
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
    // In read-only mode the box is filled on load but not read back on save.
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

namespace {


// The style buttons, their button types and tooltip strings.
constexpr struct {
    int id, type;
    UINT tip;
} kStyleButtons[] = {{2892, 5, 2084}, {2893, 6, 2090}, {2894, 7, 2097}, {2895, 31, 2096}};

}  // namespace

CAdvancedTextPage::CAdvancedTextPage(bool readOnly) : CSymbolPageBase(2036, readOnly) {}

void CAdvancedTextPage::LoadFromObject(IUnknown* object) {
    // The fill and background are left for InitControls, which also has to make defaults for them.
    if (text_ || !TakeInterface(object, text_)) return;
    text_->GetShadowColor(&shadowColor_);
    text_->get_ShadowXOffset(&shadowX_);
    text_->get_ShadowYOffset(&shadowY_);
}

BOOL CAdvancedTextPage::OnInitDialog() {
    // Attached before the base sets up the dialog, because DoDataExchange skips the colour and
    // both boxes while the button has no window.
    shadowButton_.Attach(this, kShadowColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CAdvancedTextPage::Fields() {
    return {
        {kShadowX, 2556, FieldKind::kSize, &shadowX_, nullptr, -kMax, kMax, -32767, 32767},
        {kShadowY, 2557, FieldKind::kSize, &shadowY_, nullptr, -kMax, kMax, -32767, 32767},
    };
}

void CAdvancedTextPage::EnableProperties() {
    ::EnableWindow(GetDlgItem(kFillProperties), fillOn_ && !m_readOnly);
    // The background can be looked at in a read-only page too.
    ::EnableWindow(GetDlgItem(kBackgroundProperties), backgroundOn_ ? TRUE : FALSE);
}

void CAdvancedTextPage::InitControls() {
    // The text's own fill and background, else a default of each, unused.
    if (text_) text_->get_FillSymbol(&fill_);
    // The flag must be taken before the default is made; afterwards the pointer no longer tells
    // whether the text had a fill. The background below follows the same order.
    fillOn_ = fill_ ? 1 : 0;
    if (!fill_) fill_ = NewObject<IHostFillSymbol>(CLSID_FillSymbol);
    if (text_) text_->get_Background(&background_);
    backgroundOn_ = background_ ? 1 : 0;
    if (!background_) background_ = NewObject<IHostTextBackground>(CLSID_BalloonCallout);
    EnableProperties();
    // The two flags have only now been set, so the boxes are shown again from them.
    UpdateData(FALSE);
    Disable(m_hWnd, {kTypesetting});
}

void CAdvancedTextPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || !text_) return;
    // The background can be looked at in a read-only page too.
    if (id == kBackgroundProperties) EditBackground();
    // Everything below changes the symbol, so read-only mode stops here, after the background's
    // editor has had its turn.
    if (m_readOnly) return;
    if (id == kFillProperties) {
        // The fill chosen is held and written; Cancel leaves the held one.
        _com_ptr_t<IHostFillSymbol> chosen;
        if (TakeInterface(ChooseSymbol(fill_), chosen)) {
            fill_ = chosen;
            text_->put_FillSymbol(fill_);
        }
    }
    if (id != kFill && id != kBackground) return;
    // Brings the box's new state into fillOn_ or backgroundOn_ before either is used.
    UpdateData(TRUE);
    // Unchecking takes the fill off the text, but fill_ keeps it, so checking the box again puts
    // the same fill back. The background works alike.
    if (id == kFill) text_->put_FillSymbol(fillOn_ ? fill_.GetInterfacePtr() : nullptr);
    if (id == kBackground) text_->put_Background(backgroundOn_ ? background_.GetInterfacePtr() : nullptr);
    EnableProperties();
}

void CAdvancedTextPage::EditBackground() {
    _com_ptr_t<ITextBackgroundEditing> editor = NewObject<ITextBackgroundEditing>(CLSID_TextBackgroundEditor);
    if (!editor || !background_) return;
    _com_ptr_t<IReadOnlyEditing> readOnly;
    // The background's editor is put into read-only mode along with the page.
    if (m_readOnly && TakeInterface(editor, readOnly)) readOnly->put_ReadOnly(VARIANT_TRUE);
    _com_ptr_t<IHostTextSymbol> text;
    TakeInterface(text_, text);
    IHostTextBackground* edited = background_;
    // The editor may put another object in this pointer. It therefore carries a reference of its
    // own, and the Release at the end gives back the one on whatever it then points to.
    edited->AddRef();
    VARIANT_BOOL ok = VARIANT_FALSE;
    const HRESULT hr = editor->EditBackground(&edited, text, ::GetParent(m_hWnd), &ok);
    if (SUCCEEDED(hr) && ok != VARIANT_FALSE && edited) {
        background_ = edited;
        // With the box unchecked the edited background is just held, to be written when the box is
        // checked.
        if (backgroundOn_ && !m_readOnly) text_->put_Background(background_);
    }
    if (edited) edited->Release();
}

void CAdvancedTextPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!shadowButton_.m_hWnd) return;
    ExchangeColor(dx, shadowButton_, shadowColor_);
    // The colour is exchanged before this test because ExchangeColor handles read-only mode
    // itself; the boxes need the test.
    if (dx->m_bSaveAndValidate && m_readOnly) return;
    DDX_Check(dx, kFill, fillOn_);
    DDX_Check(dx, kBackground, backgroundOn_);
}

void CAdvancedTextPage::WriteMembers() {
    if (!text_) return;
    // A colour that could not be read is left out instead of being written as null. Fill and
    // background are absent because OnControl has already written them.
    if (shadowColor_) text_->PutShadowColor(shadowColor_);
    text_->put_ShadowXOffset(shadowX_);
    text_->put_ShadowYOffset(shadowY_);
}

bool CAdvancedTextPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(text_, target);
}

CSimpleTextPage::CSimpleTextPage(bool readOnly) : CSymbolPageBase(2064, readOnly) {}

CSimpleTextPage::~CSimpleTextPage() = default;

void CSimpleTextPage::LoadFromObject(IUnknown* object) {
    if (!simple_) {
        // This interface is required; text_ and cjk_ may stay null, so each use of them is
        // guarded.
        if (!TakeInterface(object, simple_)) return;
        TakeInterface(object, text_);
        TakeInterface(object, cjk_);
        if (text_) {
            text_->GetColor(&color_);
            text_->get_Angle(&angle_);
        }
        simple_->get_BreakCharacter(&breakChar_);
        if (text_) text_->get_Size(&size_);
        simple_->get_XOffset(&xOffset_);
        simple_->get_YOffset(&yOffset_);
        VARIANT_BOOL v = VARIANT_FALSE;
        if (text_) {
            text_->get_HorizontalAlignment(&hAlign_);
            text_->get_VerticalAlignment(&vAlign_);
        }
        simple_->get_Clip(&v);
        clip_ = Flag(v);
        if (cjk_) {
            // Reset before each getter, so that a failed call reads as off and not as the flag
            // before it.
            v = VARIANT_FALSE;
            cjk_->get_CjkCharacterOrientation(&v);
            cjkFlag_ = Flag(v);
        }
        if (text_) {
            v = VARIANT_FALSE;
            text_->get_RightToLeft(&v);
            rightToLeft_ = Flag(v);
        }
        ReadStyleFlags();
    }
    if (!locks_) TakeInterface(object, locks_);
}

void CSimpleTextPage::ReadStyleFlags() {
    _com_ptr_t<IFontDisp> disp;
    // Also refreshes font_. If the font cannot be had or converted, the style flags keep their
    // values.
    if (!text_ || FAILED(text_->get_Font(&disp)) || !FontToLogFont(disp, font_)) return;
    _com_ptr_t<IFont> font;
    // The style getters belong to IFont, not to the IFontDisp the symbol hands out.
    disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(&font));
    BOOL b = FALSE, i = FALSE, u = FALSE, k = FALSE;
    font->get_Bold(&b);
    font->get_Italic(&i);
    font->get_Underline(&u);
    font->get_Strikethrough(&k);
    bold_ = b ? 1 : 0;
    italic_ = i ? 1 : 0;
    underline_ = u ? 1 : 0;
    strike_ = k ? 1 : 0;
}

BOOL CSimpleTextPage::OnInitDialog() {
    // The controls are attached before the base sets up the dialog; without the colour button's
    // window, DoDataExchange would leave the colour, styles, font and size unshown.
    colorButton_.Attach(this, kColor);
    editStr_ = std::make_unique<ControlEditStr>(this, 0);
    fonts_.Attach(this, kFont);
    sizes_.Attach(this, kSize);
    fonts_.Init(1, 60);
    SetSizeLimits(sizes_, m_units);
    for (std::size_t i = 0; i < std::size(kStyleButtons); ++i) {
        styles_[i].Attach(this, static_cast<UINT>(kStyleButtons[i].id));
        styles_[i].SetButtonType(kStyleButtons[i].type);
    }
    CSymbolPageBase::OnInitDialog();
    // A tip naming each style button.
    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", 0, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
    for (const auto& b : kStyleButtons) {
        char16_t text[64] = {};
        LoadStringW(AfxGetResourceHandle(), b.tip, text, 64);
        TOOLINFOW ti{};
        // The size stops before lpReserved, a form that older common controls accept as well.
        ti.cbSize = offsetof(TOOLINFOW, lpReserved);
        // uId is a window handle here, and the tooltip subclasses that button to see the mouse
        // itself, so the page need not relay messages.
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT;
        ti.hwnd = m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(b.id));
        ti.lpszText = text;
        if (tooltip_) ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    if (Locked(locks_, &IReadOnlyTextProps::get_AngleLocked)) Disable(m_hWnd, {kAngleSpin, kAngleLabel, kAngle});
    if (Locked(locks_, &IReadOnlyTextProps::get_VerticalAlignmentLocked))
        Disable(m_hWnd, {kVerticalGroup, kTop, kCenter, kBaseline, kBottom});
    if (Locked(locks_, &IReadOnlyTextProps::get_HorizontalAlignmentLocked))
        Disable(m_hWnd, {kHorizontalGroup, kLeft, kHCenter, kRight, kFull});
    return TRUE;
}

void CSimpleTextPage::OnUnitsChanged() {
    // The unit can be set before the dialog exists; OnInitDialog then sets the limits from
    // m_units.
    if (sizes_.m_hWnd) SetSizeLimits(sizes_, m_units);
}

std::vector<PageField> CSimpleTextPage::Fields() {
    // The bounds 1 and 0 mean no range check, so just the up-downs limit these values. The font
    // size is not in the table: it sits in a combo box, handled by ShowSize and ReadSize.
    return {
        {kAngle, kAngleSpin, FieldKind::kCustom, &angle_, nullptr, 1, 0, -360, 360},
        {kXOffset, 2520, FieldKind::kSize, &xOffset_, nullptr, 1, 0, -32767, 32767},
        {kYOffset, 2524, FieldKind::kSize, &yOffset_, nullptr, 1, 0, -32767, 32767},
        {kBreak, 2551, FieldKind::kInt, nullptr, &breakChar_, 1, 0, 0, 255},
    };
}

void CSimpleTextPage::InitControls() {
    // vAlign_ is an index into this list, 0 for top to 3 for bottom; OnControl uses the same
    // order, and the two must agree. The same holds for hAlign_ below.
    CheckRadios(m_hWnd, {kTop, kCenter, kBaseline, kBottom}, vAlign_);
    CheckRadios(m_hWnd, {kLeft, kHCenter, kRight, kFull}, hAlign_);
}

void CSimpleTextPage::ShowSize() {
    // The member keeps its value.
    ShowListSize(sizes_, size_, m_units);
}

void CSimpleTextPage::ReadSize() {
    if (!m_readOnly) ReadListSize(sizes_, size_, m_units);
}

void CSimpleTextPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!colorButton_.m_hWnd) return;
    ExchangeColor(dx, colorButton_, color_);
    const bool save = dx->m_bSaveAndValidate;
    if (!save || !m_readOnly) {
        DDX_Check(dx, kBold, bold_);
        DDX_Check(dx, kItalic, italic_);
        DDX_Check(dx, kUnderline, underline_);
        DDX_Check(dx, kStrike, strike_);
        DDX_Check(dx, kCjk, cjkFlag_);
        DDX_Check(dx, kClip, clip_);
        DDX_Check(dx, kRightToLeft, rightToLeft_);
    }
    if (save) {
        if (m_readOnly) return;
        // Another face chosen brings its character set; the face shown
        // keeps the symbol's (a CJK font's set is not the list's default).
        LOGFONTW chosen{};
        // Compared as strings, since the two names are arrays and != on them would compare
        // addresses.
        if (fonts_.GetSelectedFontLF(chosen) && std::u16string(chosen.lfFaceName) != std::u16string(font_.lfFaceName)) {
            font_.lfCharSet = chosen.lfCharSet;
            std::copy(std::begin(chosen.lfFaceName), std::end(chosen.lfFaceName), std::begin(font_.lfFaceName));
        }
        ReadSize();
        return;
    }
    // A face missing from the list is added by name; the list is then filled again and the face
    // selected in it.
    if (!fonts_.SelectFontByFaceName(font_.lfFaceName) && fonts_.AddExternalFontFaceName(font_.lfFaceName)) {
        fonts_.Init(1, 60);
        fonts_.SelectFontByFaceName(font_.lfFaceName);
    }
    sizes_.SetFontFaceName(font_.lfFaceName);
    ShowSize();
    // A font without CJK rotation hides and disables the box. WriteMembers goes by the enabled
    // state, so the symbol's orientation is then left as it is.
    const int cjk = kf::IsFontSupportCJKRotation(font_) ? SW_SHOW : SW_HIDE;
    ::ShowWindow(GetDlgItem(kCjk), cjk);
    ::EnableWindow(GetDlgItem(kCjk), cjk == SW_SHOW && !m_readOnly);
}

void CSimpleTextPage::OnControl(int id, int code) {
    if (m_readOnly) return;
    if (code == BN_CLICKED) {
        if (id >= kTop && id <= kBottom) {
            // The place in the table gives the value, so the ids need not follow the order of the
            // values; an id within the range but not in the table changes nothing.
            const int order[] = {kTop, kCenter, kBaseline, kBottom};
            for (LONG i = 0; i < 4; ++i)
                if (order[i] == id) vAlign_ = i;
        }
        if (id >= kLeft && id <= kFull) {
            const int order[] = {kLeft, kHCenter, kRight, kFull};
            for (LONG i = 0; i < 4; ++i)
                if (order[i] == id) hAlign_ = i;
        }
    }
    const bool style = (code == BN_CLICKED && id >= kBold && id <= kStrike) || (id == kFont && code == CBN_SELCHANGE);
    if (style) {
        // The font as written, its style read back.
        if (m_ready) {
            // The push has to come before ReadStyleFlags: reading first would replace the state
            // just chosen with the symbol's old style.
            Push();
            SetModified();
        }
        ReadStyleFlags();
        UpdateData(FALSE);
    }
    // A typed size is pushed at each change of the text and again when the combo loses the focus.
    if (id == kSize && (code == CBN_EDITCHANGE || code == CBN_KILLFOCUS) && m_ready) {
        Push();
        SetModified();
    }
}

LRESULT CSimpleTextPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHOWWINDOW && text_ && m_ready) {
        // The colour is read from the symbol afresh, as it may have been changed elsewhere since
        // the page loaded it.
        color_ = nullptr;
        text_->GetColor(&color_);
        UpdateData(FALSE);
    }
    if (message == WM_DESTROY && tooltip_) {
        ::DestroyWindow(tooltip_);
        tooltip_ = nullptr;
    }
    const LRESULT r = CSymbolPageBase::WindowProc(message, wParam, lParam);
    // Released after the base has handled the message, so that it lasts through the window's
    // teardown.
    if (message == WM_DESTROY) editStr_.reset();
    return r;
}

void CSimpleTextPage::WriteMembers() {
    if (!simple_) return;
    if (text_) {
        if (color_) text_->PutColor(color_);
        text_->put_Angle(angle_);
    }
    simple_->put_BreakCharacter(breakChar_);
    simple_->put_XOffset(xOffset_);
    simple_->put_YOffset(yOffset_);
    if (text_) {
        text_->put_HorizontalAlignment(hAlign_);
        text_->put_VerticalAlignment(vAlign_);
    }
    simple_->put_Clip(Bool(clip_));
    if (!text_) return;
    text_->put_RightToLeft(Bool(rightToLeft_));
    if (cjk_ && ::IsWindowEnabled(GetDlgItem(kCjk))) cjk_->put_CjkCharacterOrientation(Bool(cjkFlag_));
    // The font is built anew from the face and character set in font_ and the size, then given the
    // four styles from the buttons' flags. If none can be made, the symbol keeps its present font.
    if (_com_ptr_t<IFontDisp> disp = LogFontToFont(font_, nullptr, size_)) {
        _com_ptr_t<IFont> font;
        disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(&font));
        font->put_Bold(bold_ ? TRUE : FALSE);
        font->put_Italic(italic_ ? TRUE : FALSE);
        font->put_Underline(underline_ ? TRUE : FALSE);
        font->put_Strikethrough(strike_ ? TRUE : FALSE);
        text_->put_Font(disp);
    }
    // Written after the font, so the last size the symbol is given is size_ itself.
    text_->put_Size(size_);
}

bool CSimpleTextPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(simple_, target);
}

}  // namespace symbology
