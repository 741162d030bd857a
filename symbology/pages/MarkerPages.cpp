/*
 * Three dialog pages that edit the arrow, simple and character kinds of marker symbol.
 * LoadFromObject takes several interfaces of one object and copies its values into members; the
 * Fields table and DoDataExchange move those between members and controls, and WriteMembers puts
 * them back through the held interfaces. ApplyToObject hands the main interface to the base
 * together with the target. The character page also owns a picker and a size list, whose changes
 * arrive as messages or notifications and are pushed from there.
 */
#include "symbology/pages/MarkerPages.h"

#include <string>

#include "platform/kernfold/kernfold.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "symbology/pages/PageFonts.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

namespace {

constexpr double kMax = 32767;

}  // namespace

CArrowMarkerPage::CArrowMarkerPage() : CSymbolPageBase(2037, false) {}

void CArrowMarkerPage::LoadFromObject(IUnknown* object) {
    // Emptied before the first possible return: if the object has no arrow interface, colour and
    // marker of the previous object must not stay behind. TakeInterface empties arrow_ itself, and
    // WriteMembers then does nothing.
    color_ = nullptr;
    marker_ = nullptr;
    if (!TakeInterface(object, arrow_)) return;
    arrow_->get_Length(&length_);
    arrow_->get_Width(&width_);
    // Without the marker interface the length and width are still loaded, while angle and offsets
    // keep their earlier values.
    if (!TakeInterface(object, marker_)) return;
    marker_->GetColor(&color_);
    marker_->get_Angle(&angle_);
    marker_->get_XOffset(&xOffset_);
    marker_->get_YOffset(&yOffset_);
}

BOOL CArrowMarkerPage::OnInitDialog() {
    // Attached before the base runs, so that an exchange made from there already finds the
    // button's window.
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

// The rows point into this page's members, so the table must not outlive the page. The first pair
// of numbers limits the value, the second the up-down: a length of -5 can be reached with the
// arrows but is refused as a value.
std::vector<PageField> CArrowMarkerPage::Fields() {
    return {
        {kLength, 2511, FieldKind::kSize, &length_, nullptr, 0, kMax, -32767, 32767, true},
        {kWidth, 2634, FieldKind::kSize, &width_, nullptr, 0, kMax, -32767, 32767, true},
        {kXOffset, 2637, FieldKind::kSize, &xOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kYOffset, 2638, FieldKind::kSize, &yOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kAngle, 2642, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360},
    };
}

void CArrowMarkerPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    // Skipped until the button has a window, as there is no control to exchange with.
    if (colorButton_.m_hWnd) ExchangeColor(dx, colorButton_, color_);
}

void CArrowMarkerPage::WriteMembers() {
    if (!arrow_) return;
    if (marker_) {
        // A null colour means none was loaded or chosen; the symbol then keeps the one it has.
        if (color_) marker_->PutColor(color_);
        marker_->put_Angle(angle_);
        marker_->put_XOffset(xOffset_);
        marker_->put_YOffset(yOffset_);
    }
    arrow_->put_Length(length_);
    arrow_->put_Width(width_);
}

bool CArrowMarkerPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(arrow_, target);
}

CSimpleMarkerPage::CSimpleMarkerPage() : CSymbolPageBase(2063, false) {}

void CSimpleMarkerPage::LoadFromObject(IUnknown* object) {
    color_ = nullptr;
    outlineColor_ = nullptr;
    marker_ = nullptr;
    if (!TakeInterface(object, simple_)) return;
    TakeInterface(object, marker_);
    if (marker_) marker_->GetColor(&color_);
    simple_->GetStyle(&style_);
    VARIANT_BOOL outlined = VARIANT_FALSE;
    simple_->get_Outline(&outlined);
    // Held as 0 or 1 for the check box; WriteMembers turns it back into a VARIANT_BOOL.
    outline_ = outlined == VARIANT_TRUE ? 1 : 0;
    simple_->get_OutlineSize(&outlineSize_);
    simple_->GetOutlineColor(&outlineColor_);
    // Style and outline belong to the simple marker interface and are loaded by now; only size and
    // offsets need the marker interface.
    if (!marker_) return;
    marker_->GetSize(&size_);
    marker_->get_XOffset(&xOffset_);
    marker_->get_YOffset(&yOffset_);
}

BOOL CSimpleMarkerPage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    outlineButton_.Attach(this, kOutlineColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CSimpleMarkerPage::Fields() {
    return {
        {kSize, kSizeSpin, FieldKind::kSize, &size_, nullptr, 0, kMax, 0, 32767},
        {kXOffset, 2630, FieldKind::kSize, &xOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kYOffset, 2632, FieldKind::kSize, &yOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kOutlineSize, kOutlineSizeSpin, FieldKind::kSize, &outlineSize_, nullptr, 0, kMax, 0, 32767},
    };
}

void CSimpleMarkerPage::InitControls() {
    // The position in the list is the style value itself: style 2 selects Cross, and OnControl
    // stores the chosen index back. Reordering the names would change the style that gets written.
    FillList(GetDlgItem(kStyle), {u"Circle", u"Square", u"Cross", u"X", u"Diamond"}, style_);
    EnableOutline();
}

void CSimpleMarkerPage::EnableOutline() {
    const BOOL on = outline_ != 0 && !m_readOnly;
    for (int id : {int{kOutlineSize}, int{kOutlineSizeSpin}, int{kOutlineColor}}) ::EnableWindow(GetDlgItem(id), on);
}

void CSimpleMarkerPage::OnControl(int id, int code) {
    if (id == kUseOutline && code == BN_CLICKED) {
        // Read straight from the check box, because EnableOutline decides by outline_ and would
        // otherwise use the state before the click.
        outline_ = IsDlgButtonChecked(m_hWnd, kUseOutline) == BST_CHECKED ? 1 : 0;
        EnableOutline();
    } else if (id == kStyle && code == CBN_SELCHANGE) {
        const LRESULT i = ::SendMessageW(GetDlgItem(kStyle), CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected; the style then stays as it was.
        if (i >= 0) style_ = static_cast<LONG>(i);
    }
}

void CSimpleMarkerPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!colorButton_.m_hWnd) return;
    // A read-only page still shows the flag but does not take it back from the check box.
    if (!dx->m_bSaveAndValidate || !m_readOnly) DDX_Check(dx, kUseOutline, outline_);
    ExchangeColor(dx, colorButton_, color_);
    ExchangeColor(dx, outlineButton_, outlineColor_);
}

void CSimpleMarkerPage::WriteMembers() {
    if (!simple_) return;
    simple_->PutStyle(style_);
    if (marker_) {
        if (color_) marker_->PutColor(color_);
        marker_->PutSize(size_);
    }
    simple_->put_Outline(outline_ ? VARIANT_TRUE : VARIANT_FALSE);
    if (outlineColor_) simple_->PutOutlineColor(outlineColor_);
    simple_->put_OutlineSize(outlineSize_);
    if (!marker_) return;
    marker_->put_XOffset(xOffset_);
    marker_->put_YOffset(yOffset_);
}

bool CSimpleMarkerPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(simple_, target);
}

CCharacterMarkerPage::CCharacterMarkerPage() : CSymbolPageBase(2041, false) {}

CCharacterMarkerPage::~CCharacterMarkerPage() = default;

void CCharacterMarkerPage::LoadFromObject(IUnknown* object) {
    color_ = nullptr;
    marker_ = nullptr;
    scale_ = nullptr;
    if (!TakeInterface(object, character_)) return;
    character_->get_CharacterIndex(&charIndex_);
    if (TakeInterface(object, marker_)) {
        marker_->GetColor(&color_);
        marker_->get_Angle(&angle_);
        marker_->GetSize(&size_);
        marker_->get_XOffset(&xOffset_);
        marker_->get_YOffset(&yOffset_);
    }
    if (TakeInterface(object, scale_)) {
        scale_->get_XScale(&xScale_);
        scale_->get_YScale(&yScale_);
        // The page works in percent: a factor of 1.5 is shown as 150, and WriteMembers multiplies
        // by 0.01 to restore it.
        xScale_ *= 100;
        yScale_ *= 100;
    }
    ReadFont();
    // Before the controls exist only the members are filled; InitControls shows them later.
    if (!m_ready || !picker_) return;
    picker_->SetSelectedFontName(font_.lfFaceName);
    sizes_.SetFontFaceName(font_.lfFaceName);
    ShowSize();
    picker_->SetSelectedChar(charIndex_);
}

// Leaves font_ as it was when there is no symbol or it gives no font.
void CCharacterMarkerPage::ReadFont() {
    _com_ptr_t<IFontDisp> disp;
    if (character_ && SUCCEEDED(character_->get_Font(&disp))) FontToLogFont(disp, font_);
}

BOOL CCharacterMarkerPage::OnInitDialog() {
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CCharacterMarkerPage::Fields() {
    return {
        {kAngle, 2514, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360},
        {kXOffset, 2741, FieldKind::kSize, &xOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kYOffset, 2742, FieldKind::kSize, &yOffset_, nullptr, -kMax, kMax, -32767, 32767},
        {kXScale, 2744, FieldKind::kCustom, &xScale_, nullptr, 0, kMax, 0, 32767},
        {kYScale, 2747, FieldKind::kCustom, &yScale_, nullptr, 0, kMax, 0, 32767},
    };
}

void CCharacterMarkerPage::InitControls() {
    // The picker takes the frame's place and id.
    HWND frame = GetDlgItem(kPicker);
    // Stays empty without a frame. Otherwise the frame's screen rectangle is mapped to the page's
    // client coordinates, which a child window is placed in.
    RECT r{};
    if (frame) {
        ::GetWindowRect(frame, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    }
    picker_ = std::make_unique<KfSymbolPickerDlg>();
    // The frame is destroyed only once the picker's window exists, and the picker then takes its
    // id, so GetDlgItem(kPicker) finds the picker from here on.
    if (picker_->CreateAsPlugin(r, this, 0x10000, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP)) {
        if (frame) ::DestroyWindow(frame);
        ::SetWindowLongPtrW(picker_->m_hWnd, GWLP_ID, kPicker);
        picker_->ShowWindow(SW_SHOW);
    }
    editStr_ = std::make_unique<ControlEditStr>(this, 1);
    sizes_.Attach(this, kSize);
    // Opens the way for OnUnitsChanged and ReadSize, which return early until the size list is
    // attached.
    listReady_ = true;
    if (character_) {
        ReadFont();
        picker_->SetSelectedFontName(font_.lfFaceName);
        sizes_.SetFontFaceName(font_.lfFaceName);
        if (marker_) marker_->GetSize(&size_);
        // Limits come before ShowSize, which clamps to them. The separate ShowSize is needed
        // because OnUnitsChanged shows nothing while the list has no selected size.
        OnUnitsChanged();
        ShowSize();
        character_->get_CharacterIndex(&charIndex_);
    }
    picker_->SetSelectedChar(charIndex_);
}

void CCharacterMarkerPage::OnUnitsChanged() {
    if (!listReady_) return;
    SetSizeLimits(sizes_, m_units);
    if (picker_) sizes_.SetFontFaceName(picker_->GetSelectedFontName().c_str());
    double shown = 0;
    if (sizes_.GetSelectedSize(shown)) {
        ShowSize();
        // Showing the size under the new limits may have clamped size_, so the symbol needs the
        // new value.
        if (m_ready) Push();
    }
}

void CCharacterMarkerPage::ShowSize() {
    // Keeps what the list really shows: size_ is in points and takes over a clamped value.
    size_ = ShowListSize(sizes_, size_, m_units);
}

bool CCharacterMarkerPage::ReadSize() {
    // False on a read-only page, before the list is attached or when it holds no size; size_ is
    // unchanged then.
    return !m_readOnly && listReady_ && ReadListSize(sizes_, size_, m_units);
}

void CCharacterMarkerPage::OnControl(int id, int code) {
    if (id != kSize) return;
    // A selection change is pushed by the base; losing the focus here.
    if (code == CBN_SELCHANGE) ReadSize();
    // Catches a size typed into the edit part, which raises no selection change.
    if (code == CBN_KILLFOCUS && ReadSize() && m_ready) {
        Push();
        SetModified();
    }
}

LRESULT CCharacterMarkerPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPickerNewChar) {
        if (m_ready && picker_) {
            // Before the page is ready the picker's choice is ignored and the loaded index stands.
            charIndex_ = picker_->GetSelectedChar();
            Push();
            SetModified();
        }
        return 0;
    }
    if (message == kPickerNewFont) {
        if (picker_) sizes_.SetFontFaceName(picker_->GetSelectedFontName().c_str());
        double shown = 0;
        if (sizes_.GetSelectedSize(shown)) {
            // Read before shown: ShowSize selects size_, so without the read it would put the old
            // size back over the one in the list.
            ReadSize();
            ShowSize();
        }
        if (m_ready) {
            Push();
            SetModified();
        }
        return 0;
    }
    if (message == WM_DESTROY) {
        // The windows' helpers go while the page's window still exists, the picker's window before
        // its object. With listReady_ false, later unit changes and size reads return at once.
        editStr_.reset();
        if (picker_) picker_->DestroyWindow();
        picker_.reset();
        listReady_ = false;
    }
    return CSymbolPageBase::WindowProc(message, wParam, lParam);
}

void CCharacterMarkerPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    // The size list has no row in Fields, so it is read here, and only when saving; ShowSize does
    // the showing.
    if (dx->m_bSaveAndValidate) ReadSize();
    if (colorButton_.m_hWnd) ExchangeColor(dx, colorButton_, color_);
}

void CCharacterMarkerPage::WriteMembers() {
    if (!character_) return;
    if (marker_ && color_) marker_->PutColor(color_);
    // A negative index stands for no character, so the symbol keeps its own.
    if (charIndex_ >= 0) character_->put_CharacterIndex(charIndex_);
    if (marker_) {
        marker_->put_Angle(angle_);
        marker_->PutSize(size_);
        marker_->put_XOffset(xOffset_);
        marker_->put_YOffset(yOffset_);
    }
    if (scale_) {
        scale_->put_XScale(xScale_ * 0.01);
        scale_->put_YScale(yScale_ * 0.01);
    }
    // The font of the LOGFONTW, named after the picker's font.
    const std::u16string face = picker_ ? picker_->GetSelectedFontName() : std::u16string();
    // The picker's face wins, and an empty one falls back to the face in font_. The points come
    // from the pixel height, not from size_, which was written above: a height of -16 gives 12
    // points. If no font can be made, the symbol's font is left alone.
    if (_com_ptr_t<IFontDisp> font = LogFontToFont(font_, face.empty() ? nullptr : face.c_str(), LogFontPoints(font_)))
        character_->put_Font(font);
}

bool CCharacterMarkerPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(character_, target);
}

}  // namespace symbology
