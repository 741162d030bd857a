/*
 * Puts pictures into fill, marker and line symbols and edits the colours, swap flag and numbers
 * that go with them. A page's LoadFromObject copies the symbol's state into members, the base
 * class moves them between controls and members, and WriteMembers puts them back on the working
 * symbol. A chosen file goes from ChoosePicture through ReadPictureFile to SetPicture, which
 * re-reads the colours from the symbol before pushing. The bitmap flag and depth, set on load and
 * with each new picture, decide which colour controls and whether the swap box can be used.
 * ApplyToObject copies the working symbol to a target.
 */
#include "symbology/pages/PicturePages.h"

#include "platform/mfcui/exchange.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls/button.h"
#include "platform/win32/bstr.h"
#include "platform/win32/module.h"
#include "platform/gdi/gdi.h"
#include "symbology/pages/PageHelpers.h"

#ifndef OFN_NONETWORKBUTTON
// Stands in for headers that lack the constant; ChoosePicture passes it to the file dialog.
#define OFN_NONETWORKBUTTON 0x00020000
#endif

namespace symbology {

namespace {

// The zeroed buffer makes an unknown id give an empty string. Text beyond 511 characters is cut,
// and the returned string ends at the first null character.
std::u16string String(UINT id) {
    char16_t buf[512] = {};
    LoadStringW(AfxGetResourceHandle(), id, buf, 512);
    return buf;
}

// An id without a control gives a null window, for which EnableWindow does nothing, so labels
// missing from a template do no harm.
void Enable(HWND dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids) ::EnableWindow(::GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// A null colour or a failed read counts as not white, which makes SetPicture supply a white one.
// The mask drops the top byte, so 0x02FFFFFF is white too.
bool IsWhite(IHostColor* color) {
    LONG rgb = 0;
    return color && SUCCEEDED(color->GetRGB(&rgb)) && (rgb & 0xFFFFFF) == 0xFFFFFF;
}

// The host application is the one that shows no size warning.
bool HostIsPavolt() {
    // Without the application object or its name the answer is false, so the size warning stays
    // on. The name belongs to the caller and is freed after it has been compared.
    _com_ptr_t<IHostAppInfo> app = NewObject<IHostAppInfo>(CLSID_AppInfo);
    BSTR name = nullptr;
    if (!app || FAILED(app->get_Name(&name)) || !name) return false;
    const bool is = std::u16string(name) == u"Pavolt";
    SysFreeString(name);
    return is;
}

}  // namespace

// Starts from "no bitmap, depth 0", so a missing symbol, a missing picture or a metafile leaves
// both controls that depend on depth disabled. A bitmap whose header cannot be read keeps depth 0:
// transparency needs more than 1 and swap needs exactly 1, so neither is offered.
void CPicturePageBase::ReadPictureKind() {
    bitmap_ = false;
    bitsPerPixel_ = 0;
    _com_ptr_t<IPictureDisp> disp;
    if (!HasSymbol() || FAILED(GetPicture(&disp)) || !disp) return;
    _com_ptr_t<IPicture> p;
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (!TakeInterface(disp, p) || FAILED(p->get_Type(&type)) || type != PICTYPE_BITMAP) return;
    bitmap_ = true;
    p->get_Handle(&handle);
    // The depth the bitmap header tells.
    BITMAP header{};
    if (GetObjectW(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)), sizeof header, &header))
        bitsPerPixel_ = header.bmBitsPixel;
}

// The buttons are attached before the base call because DoDataExchange passes over the colours
// while the foreground button has no window.
BOOL CPicturePageBase::OnInitDialog() {
    foregroundButton_.Attach(this, static_cast<UINT>(ids_.foreground));
    backgroundButton_.Attach(this, static_cast<UINT>(ids_.background));
    transparentButton_.Attach(this, static_cast<UINT>(ids_.transparent));
    return CSymbolPageBase::OnInitDialog();
}

void CPicturePageBase::InitControls() {
    // Raised before the base class does it, because ChoosePicture below may set a picture and
    // SetPicture pushes only when the page is ready.
    m_ready = true;
    _com_ptr_t<IPictureDisp> disp;
    // A symbol that can be asked but holds no picture opens the file dialog at once. Otherwise the
    // path box is emptied, since the symbol gives a picture and no file name.
    if (HasSymbol() && SUCCEEDED(GetPicture(&disp)) && !disp)
        ChoosePicture();
    else
        SetDlgItemText(ids_.path, u"");
    CheckDlgButton(m_hWnd, ids_.swap, swap_ ? BST_CHECKED : BST_UNCHECKED);
    RefreshColors();
    RefreshSwap();
}

// Cancelling leaves the symbol, the path box and the remembered folder as they were. After OK the
// folder is remembered even if the picture could not be read or set.
void CPicturePageBase::ChoosePicture() {
    if (m_readOnly || !HasSymbol()) return;
    const std::u16string filter = String(2092);
    KfFileDialog dialog(nullptr, TRUE, u"", InitialPictureFolder().c_str(), OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON,
                        filter.c_str(), this);
    if (dialog.DoModal() != IDOK) return;
    const std::u16string path = dialog.GetPathName();
    PictureFile file;
    std::u16string why;
    const bool read = ReadPictureFile(path, dialog.GetFileExt(), file, why);
    if (read) {
        // The warning only informs: the picture is set whatever its size.
        const std::u16string warning = SizeWarning(file);
        if (!warning.empty()) MessageBoxW(m_hWnd, warning.c_str(), String(WarningCaption()).c_str(), MB_OK | MB_ICONWARNING);
    }
    if (read && SetPicture(file)) {
        SetDlgItemText(ids_.path, path.c_str());
    } else {
        // The symbol keeps its picture; the cause is told with the file.
        SetDlgItemText(ids_.path, String(2091).c_str());
        MessageBoxW(m_hWnd, (read ? path + u": the picture could not be set" : why).c_str(),
                    String(WarningCaption()).c_str(), MB_OK | MB_ICONWARNING);
    }
    RefreshColors();
    RefreshSwap();
    RememberPictureFolder(path);
}

// False means the symbol did not take the picture, and no member or button has changed by then.
// PutPicture comes first because the colours are then read back from the symbol that holds the new
// picture.
bool CPicturePageBase::SetPicture(const PictureFile& file) {
    if (!file.picture || FAILED(PutPicture(file.picture))) return false;
    bitmap_ = file.bitmap;
    bitsPerPixel_ = file.bitsPerPixel;
    // Members and buttons must both get the new colours before Push, since its exchange copies the
    // buttons' colours into the members and WriteMembers writes those to the symbol.
    foreground_ = background_ = nullptr;
    GetForeground(&foreground_);
    GetBackground(&background_);
    foregroundButton_.put_Color(foreground_);
    backgroundButton_.put_Color(background_);
    // The bitmap's own colours are offered for the transparent colour.
    transparentButton_.PutColorArray(nullptr);
    // Metafiles, one-bit bitmaps and bitmaps with more than 256 colours, whose list is empty, get
    // no colours of their own here. A colour that cannot be made is left out and the others are
    // still offered.
    if (file.bitmap && file.bitsPerPixel > 1 && !file.colors.empty()) {
        std::vector<_com_ptr_t<IHostColor>> offered;
        for (COLORREF c : file.colors) {
            _com_ptr_t<IHostColor> color;
            if (SUCCEEDED(KfColorButton::MakeColor(c, &color))) offered.push_back(color);
        }
        transparentButton_.PutColorArray(&offered);
    }
    // Every new picture starts with white as its transparent colour.
    if (transparent_) {
        transparent_ = nullptr;
        GetTransparency(&transparent_);
    }
    // Also true when no transparent colour is held, so a symbol without one gets white.
    if (!IsWhite(transparent_)) {
        transparent_ = nullptr;
        KfColorButton::MakeColor(0xFFFFFF, &transparent_);
        transparentButton_.put_Color(transparent_);
        if (transparent_) PutTransparency(transparent_);
    }
    if (m_ready) {
        Push();
        SetModified();
    }
    return true;
}

// Shows what the symbol holds now and leaves the colour members alone. The pointer is emptied
// before each later read, so a getter that fails without writing gives null and not the previous
// button's colour.
void CPicturePageBase::RefreshColors() {
    if (!HasSymbol()) return;
    _com_ptr_t<IHostColor> c;
    GetForeground(&c);
    foregroundButton_.put_Color(c);
    // With a metafile the marker page disables this button, while the fill and line pages keep it
    // if the symbol has a foreground colour.
    const bool foreground = c && (bitmap_ || !ForegroundForBitmapsOnly());
    Enable(m_hWnd, {ids_.foreground, ids_.foregroundLabel}, foreground && !m_readOnly);
    c = nullptr;
    GetBackground(&c);
    backgroundButton_.put_Color(c);
    Enable(m_hWnd, {ids_.background, ids_.backgroundLabel}, c && !m_readOnly);
    c = nullptr;
    GetTransparency(&c);
    transparentButton_.put_Color(c);
    Enable(m_hWnd, {ids_.transparent, ids_.transparentLabel}, bitmap_ && bitsPerPixel_ > 1 && !m_readOnly);
}

// Only a bitmap of exactly one bit a pixel can be swapped; 4, 8 or 24 bits disable the box.
void CPicturePageBase::RefreshSwap() {
    Enable(m_hWnd, {ids_.swap}, bitmap_ && bitsPerPixel_ == 1 && !m_readOnly);
}

void CPicturePageBase::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    if (id == ids_.picture) ChoosePicture();
    if (id == ids_.swap) {
        swap_ = IsDlgButtonChecked(m_hWnd, ids_.swap) == BST_CHECKED ? VARIANT_TRUE : VARIANT_FALSE;
        // The flag must reach the symbol before RefreshColors asks it for its colours again.
        if (m_ready) Push();
        RefreshColors();
    }
}

// The colours are left out until OnInitDialog has attached the buttons; reading from them earlier
// would replace the loaded colours.
void CPicturePageBase::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!foregroundButton_.m_hWnd) return;
    ExchangeColor(dx, foregroundButton_, foreground_);
    ExchangeColor(dx, backgroundButton_, background_);
    ExchangeColor(dx, transparentButton_, transparent_);
}

// The outline button is handled here and every other control goes to the base class. The outline
// is put straight on the fill symbol, so it has no member and no part in WriteMembers.
void CPictureFillPage::OnControl(int id, int code) {
    if (id != kOutline) {
        CPicturePageBase::OnControl(id, code);
        return;
    }
    if (code != BN_CLICKED || m_readOnly || !fill_) return;
    // The fill's outline is offered; the choice is written on OK only.
    _com_ptr_t<IHostLineSymbol> current, chosen;
    fill_->GetOutline(&current);
    if (current && TakeInterface(ChooseSymbol(current), chosen)) fill_->PutOutline(chosen);
}

// The ids fill the Ids structure by position, so their order must follow its declaration; two
// exchanged numbers would still compile.
CPictureFillPage::CPictureFillPage()
    : CPicturePageBase(2056, {kPicture, kPath, kForeground, kForegroundLabel, kBackground, kBackgroundLabel, kTransparent,
                              kTransparentLabel, kSwap}) {}

void CPictureFillPage::LoadFromObject(IUnknown* object) {
    fill_ = nullptr;
    foreground_ = background_ = transparent_ = nullptr;
    if (!TakeInterface(object, picture_)) return;
    // Without the fill interface GetForeground returns E_NOINTERFACE, so the chain below ends
    // before it reads anything.
    TakeInterface(object, fill_);
    // Each step only when the one before succeeded.
    SUCCEEDED(GetForeground(&foreground_)) && SUCCEEDED(picture_->get_Angle(&angle_)) &&
        SUCCEEDED(picture_->get_XScale(&xScale_)) && SUCCEEDED(picture_->get_YScale(&yScale_)) &&
        SUCCEEDED(picture_->GetBackgroundColor(&background_)) &&
        SUCCEEDED(picture_->GetTransparencyColor(&transparent_)) &&
        SUCCEEDED(picture_->get_SwapForegroundBackgroundColor(&swap_));
    // Runs after the interfaces are taken, as it asks the symbol for its picture, and whether or
    // not the chain above came to its end.
    ReadPictureKind();
}

// Each row points at a member of this page, so the base class reads and writes the page's own
// values through it. The lower bound 0 of the scales makes the base class refuse a minus sign; the
// angle, from -360, keeps it and is clamped by ClampAngle.
std::vector<PageField> CPictureFillPage::Fields() {
    return {
        {kAngle, 2763, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360},
        {kXScale, 2624, FieldKind::kCustom, &xScale_, nullptr, 0, 32767, 0, 32767},
        {kYScale, 2626, FieldKind::kCustom, &yScale_, nullptr, 0, 32767, 0, 32767},
    };
}

std::u16string CPictureFillPage::SizeWarning(const PictureFile& picture) {
    const std::u16string warning = PictureSizeWarning(picture, false, AfxGetResourceHandle());
    // The application is asked for its name only when there is a warning to hold back.
    return warning.empty() || HostIsPavolt() ? u"" : warning;
}

// A colour that is not held counts as a success, so it is passed over and the writes after it
// still run.
void CPictureFillPage::WriteMembers() {
    if (!picture_) return;
    // Each write only when the one before succeeded.
    SUCCEEDED(fill_ && foreground_ ? fill_->PutColor(foreground_) : S_OK) && SUCCEEDED(picture_->put_Angle(angle_)) &&
        SUCCEEDED(picture_->put_XScale(xScale_)) && SUCCEEDED(picture_->put_YScale(yScale_)) &&
        SUCCEEDED(background_ ? picture_->PutBackgroundColor(background_) : S_OK) &&
        SUCCEEDED(transparent_ ? picture_->PutTransparencyColor(transparent_) : S_OK) &&
        SUCCEEDED(picture_->put_SwapForegroundBackgroundColor(swap_));
}

bool CPictureFillPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(picture_, target);
}

CPictureMarkerPage::CPictureMarkerPage()
    : CPicturePageBase(2058, {kPicture, kPath, kForeground, kForegroundLabel, kBackground, kBackgroundLabel, kTransparent,
                              kTransparentLabel, kSwap}) {}

void CPictureMarkerPage::LoadFromObject(IUnknown* object) {
    marker_ = nullptr;
    foreground_ = background_ = transparent_ = nullptr;
    if (!TakeInterface(object, picture_)) return;
    TakeInterface(object, marker_);
    // A missing marker interface gives E_NOINTERFACE in the first step, which keeps the later
    // steps from using a null pointer.
    SUCCEEDED(marker_ ? marker_->GetSize(&size_) : E_NOINTERFACE) && SUCCEEDED(marker_->get_Angle(&angle_)) &&
        SUCCEEDED(marker_->get_XOffset(&xOffset_)) && SUCCEEDED(marker_->get_YOffset(&yOffset_)) &&
        SUCCEEDED(marker_->GetColor(&foreground_)) && SUCCEEDED(picture_->GetBackgroundColor(&background_)) &&
        SUCCEEDED(picture_->GetTransparencyColor(&transparent_)) &&
        SUCCEEDED(picture_->get_SwapForegroundBackgroundColor(&swap_));
    ReadPictureKind();
}

// Size and offsets are of kind kSize and follow the page's units, while the angle is shown as it
// is. The offsets may be negative, so their bounds run to both sides of 0.
std::vector<PageField> CPictureMarkerPage::Fields() {
    return {
        {kSize, 2516, FieldKind::kSize, &size_, nullptr, 0, 32767, 0, 32767},
        {kAngle, 2599, FieldKind::kCustom, &angle_, nullptr, -360, 360, -360, 360},
        {kXOffset, 2621, FieldKind::kSize, &xOffset_, nullptr, -32767, 32767, -32767, 32767},
        {kYOffset, 2623, FieldKind::kSize, &yOffset_, nullptr, -32767, 32767, -32767, 32767},
    };
}

// Both interfaces are required here, because size, angle, offsets and foreground go to the marker
// and the remaining colours and the swap to the picture symbol.
void CPictureMarkerPage::WriteMembers() {
    if (!picture_ || !marker_) return;
    SUCCEEDED(marker_->PutSize(size_)) && SUCCEEDED(marker_->put_Angle(angle_)) &&
        SUCCEEDED(marker_->put_XOffset(xOffset_)) && SUCCEEDED(marker_->put_YOffset(yOffset_)) &&
        SUCCEEDED(foreground_ ? marker_->PutColor(foreground_) : S_OK) &&
        SUCCEEDED(background_ ? picture_->PutBackgroundColor(background_) : S_OK) &&
        SUCCEEDED(transparent_ ? picture_->PutTransparencyColor(transparent_) : S_OK) &&
        SUCCEEDED(picture_->put_SwapForegroundBackgroundColor(swap_));
}

bool CPictureMarkerPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(picture_, target);
}

CPictureLinePage::CPictureLinePage()
    : CPicturePageBase(2057, {kPicture, kPath, kForeground, kForegroundLabel, kBackground, kBackgroundLabel, kTransparent,
                              kTransparentLabel, kSwap}) {}

void CPictureLinePage::LoadFromObject(IUnknown* object) {
    line_ = nullptr;
    foreground_ = background_ = transparent_ = nullptr;
    if (!TakeInterface(object, picture_)) return;
    TakeInterface(object, line_);
    // Stays false when a step of the chain fails, since the rotate flag is read last; the box is
    // then unchecked.
    VARIANT_BOOL rotate = VARIANT_FALSE;
    // GetForeground fails when there is no line interface, so the width is never asked of a null
    // pointer.
    SUCCEEDED(GetForeground(&foreground_)) && SUCCEEDED(line_->GetWidth(&width_)) &&
        SUCCEEDED(picture_->get_XScale(&xScale_)) && SUCCEEDED(picture_->get_YScale(&yScale_)) &&
        SUCCEEDED(picture_->GetBackgroundColor(&background_)) &&
        SUCCEEDED(picture_->GetTransparencyColor(&transparent_)) &&
        SUCCEEDED(picture_->get_SwapForegroundBackgroundColor(&swap_)) && SUCCEEDED(picture_->get_Rotate(&rotate));
    rotate_ = Flag(rotate);
    ReadPictureKind();
}

std::vector<PageField> CPictureLinePage::Fields() {
    return {
        {kWidth, 2888, FieldKind::kSize, &width_, nullptr, 0, 32767, 0, 32767},
        {kXScale, 2876, FieldKind::kCustom, &xScale_, nullptr, 0, 32767, 0, 32767},
        {kYScale, 2877, FieldKind::kCustom, &yScale_, nullptr, 0, 32767, 0, 32767},
    };
}

// Passing true makes the depth count and not the colours met: a 24-bit bitmap of 100 by 100 pixels
// with ten colours is warned about here but not on the fill page.
std::u16string CPictureLinePage::SizeWarning(const PictureFile& picture) {
    return PictureSizeWarning(picture, true, AfxGetResourceHandle());
}

void CPictureLinePage::DoDataExchange(CDataExchange* dx) {
    CPicturePageBase::DoDataExchange(dx);
    // The check box takes part only if the template has it, and a read-only page shows it but does
    // not read it back.
    if (GetDlgItem(kRotate) && (!dx->m_bSaveAndValidate || !m_readOnly)) DDX_Check(dx, kRotate, rotate_);
}

// The rotate flag is turned back from the check box's int to a VARIANT_BOOL and written last, so a
// failure earlier in the chain leaves the symbol's flag as it was.
void CPictureLinePage::WriteMembers() {
    if (!picture_ || !line_) return;
    SUCCEEDED(foreground_ ? line_->PutColor(foreground_) : S_OK) && SUCCEEDED(line_->PutWidth(width_)) &&
        SUCCEEDED(picture_->put_XScale(xScale_)) && SUCCEEDED(picture_->put_YScale(yScale_)) &&
        SUCCEEDED(background_ ? picture_->PutBackgroundColor(background_) : S_OK) &&
        SUCCEEDED(transparent_ ? picture_->PutTransparencyColor(transparent_) : S_OK) &&
        SUCCEEDED(picture_->put_SwapForegroundBackgroundColor(swap_)) && SUCCEEDED(picture_->put_Rotate(Bool(rotate_)));
}

// The picture interface stands for the whole working symbol: its complete state is cloned onto the
// target, not only what this interface offers.
bool CPictureLinePage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(picture_, target);
}

}  // namespace symbology
