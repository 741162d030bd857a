/*
 * Edits four kinds of text background and the text mask, one dialog page for each. LoadFromObject
 * copies an object's settings into members, Fields ties the numeric members to their edit and spin
 * controls, and OnControl and DoDataExchange keep the rest in step with the dialog. WriteMembers
 * puts the members back into the held interface, and ApplyToObject passes that interface on with
 * the target. The pages differ in when a chosen symbol is written: some put it into the held
 * object at once, others keep it in a member until WriteMembers runs. Interface calls are guarded,
 * since an object may not answer the wanted interface.
 */
#include "symbology/pages/BackgroundPages.h"

#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "symbology/pages/PageHelpers.h"

namespace symbology {

namespace {

constexpr double kMax = 32767;

// A size field of these pages: 0..32767 points.
PageField SizeField(int edit, int spin, double* value) {
    return {edit, spin, FieldKind::kSize, value, nullptr, 0, kMax, 0, 32767};
}

void Enable(HWND dialog, int id, bool on) { ::EnableWindow(::GetDlgItem(dialog, id), on ? TRUE : FALSE); }

}  // namespace

// Null is allowed, for backgrounds without margins; the four values then stay as they were.
void Margins::Read(IHostTextMargins* m) {
    if (!m) return;
    m->get_LeftMargin(&left);
    m->get_RightMargin(&right);
    m->get_TopMargin(&top);
    m->get_BottomMargin(&bottom);
}

void Margins::Write(IHostTextMargins* m) const {
    if (!m) return;
    m->put_LeftMargin(left);
    m->put_RightMargin(right);
    m->put_TopMargin(top);
    m->put_BottomMargin(bottom);
}

CBalloonCalloutPage::CBalloonCalloutPage(bool readOnly) : CSymbolPageBase(2038, readOnly) {}

void CBalloonCalloutPage::LoadFromObject(IUnknown* object) {
    // Cleared before the early return, so that margins of a previously loaded object cannot be
    // written later along with this one's settings.
    margins_ = nullptr;
    if (!TakeInterface(object, callout_)) return;
    callout_->get_Style(&style_);
    callout_->get_LeaderTolerance(&tolerance_);
    if (TakeInterface(object, margins_)) m_.Read(margins_);
}

std::vector<PageField> CBalloonCalloutPage::Fields() {
    return {SizeField(kTolerance, 2689, &tolerance_), SizeField(kLeft, 2678, &m_.left),
            SizeField(kRight, 2682, &m_.right), SizeField(kTop, 2686, &m_.top), SizeField(kBottom, 2688, &m_.bottom)};
}

void CBalloonCalloutPage::InitControls() {
    // The ids stand in the order of the style codes that OnControl stores: kRectangle 0, kRounded
    // 1, kOval 2.
    CheckRadios(m_hWnd, {kRectangle, kRounded, kOval}, style_);
    Enable(m_hWnd, kOval, false);
}

void CBalloonCalloutPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    if (id == kRectangle) style_ = 0;
    if (id == kRounded) style_ = 1;
    if (id == kOval) style_ = 2;
    if (id == kSymbol && callout_) {
        // The fill chosen is written at once; Cancel leaves the callout's.
        _com_ptr_t<IHostFillSymbol> current, chosen;
        callout_->get_Symbol(&current);
        // The choice is written only if it answers the fill interface; any other kind of symbol
        // leaves the callout's fill alone.
        if (TakeInterface(ChooseSymbol(current), chosen)) callout_->put_Symbol(chosen);
    }
}

void CBalloonCalloutPage::WriteMembers() {
    if (!callout_) return;
    callout_->put_Style(style_);
    callout_->put_LeaderTolerance(tolerance_);
    // margins_ is null when the object had no margins interface, and Write then does nothing.
    m_.Write(margins_);
}

bool CBalloonCalloutPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(callout_, target);
}

CLineCalloutPage::CLineCalloutPage(bool readOnly) : CSymbolPageBase(2051, readOnly) {}

void CLineCalloutPage::LoadFromObject(IUnknown* object) {
    margins_ = nullptr;
    if (!TakeInterface(object, callout_)) return;
    callout_->get_Gap(&gap_);
    callout_->get_Style(&style_);
    callout_->get_LeaderTolerance(&tolerance_);
    if (TakeInterface(object, margins_)) m_.Read(margins_);
}

std::vector<PageField> CLineCalloutPage::Fields() {
    return {SizeField(kGap, 2582, &gap_), SizeField(kTolerance, 2760, &tolerance_), SizeField(kLeft, 2695, &m_.left),
            SizeField(kRight, 2696, &m_.right), SizeField(kTop, 2693, &m_.top), SizeField(kBottom, 2694, &m_.bottom)};
}

// Fills the three held sub-symbols and their flags. The flag records whether the callout itself
// has the part, and is taken before a default fills the gap. A callout with a border but no accent
// bar ends with borderOn_ 1, accentBarOn_ 0 and accentBar_ holding a new callout's bar, ready to
// be put in when the user ticks the box.
void CLineCalloutPage::ReadSubSymbols() {
    if (!callout_) return;
    // The callout's own sub-symbol, else a new callout's default (flag clear).
    _com_ptr_t<IHostLineCallout> fresh;
    // Makes the spare callout on the first missing part and reuses it for the others; a callout
    // with all three parts never creates one. If it cannot be made, the held part stays null.
    auto defaults = [&]() -> IHostLineCallout* {
        if (!fresh) fresh = NewObject<IHostLineCallout>(CLSID_LineCallout);
        return fresh;
    };
    // Cleared first, so that a getter which hands out nothing leaves null and not the border held
    // before.
    border_ = nullptr;
    callout_->get_Border(&border_);
    borderOn_ = border_ ? 1 : 0;
    if (!border_ && defaults()) fresh->get_Border(&border_);
    accentBar_ = nullptr;
    callout_->get_AccentBar(&accentBar_);
    accentBarOn_ = accentBar_ ? 1 : 0;
    if (!accentBar_ && defaults()) fresh->get_AccentBar(&accentBar_);
    leader_ = nullptr;
    callout_->get_LeaderLine(&leader_);
    leaderOn_ = leader_ ? 1 : 0;
    if (!leader_ && defaults()) fresh->get_LeaderLine(&leader_);
    EnableSymbolButtons();
    // Carries the three flags into the check boxes through DoDataExchange.
    UpdateData(FALSE);
}

void CLineCalloutPage::EnableSymbolButtons() {
    // A symbol button is live only while its part is switched on and the page may be edited, so
    // this has to run again after each change of a flag.
    Enable(m_hWnd, kBorderSymbol, borderOn_ && !m_readOnly);
    Enable(m_hWnd, kAccentBarSymbol, accentBarOn_ && !m_readOnly);
    Enable(m_hWnd, kLeaderSymbol, leaderOn_ && !m_readOnly);
}

void CLineCalloutPage::InitControls() {
    // The index is the style code; a negative entry marks a code without a radio, for which there
    // is nothing to check.
    for (LONG code = 0; code < 8; ++code)
        if (kStyleRadios[code] >= 0)
            CheckDlgButton(m_hWnd, kStyleRadios[code], code == style_ ? BST_CHECKED : BST_UNCHECKED);
    ReadSubSymbols();
    // Comes last, so that nothing above can enable a control again after the sweep over the
    // dialog's children.
    if (m_readOnly)
        for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) ::EnableWindow(c, FALSE);
}

void CLineCalloutPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly || !callout_) return;
    // Maps the clicked radio back to its style code by the same table; an id that is no style
    // radio leaves style_ unchanged.
    for (LONG c = 0; c < 8; ++c)
        if (kStyleRadios[c] == id) style_ = c;
    if (id == kBorderSymbol || id == kAccentBarSymbol || id == kLeaderSymbol) {
        OfferSubSymbol(id);
        return;
    }
    if (id != kBorder && id != kAccentBar && id != kLeader) return;
    // The sub-symbol written at once: the held one while used, else none.
    UpdateData(TRUE);
    // The flags must be fresh from the boxes here. Unticking the border puts null into the callout
    // but keeps border_, so ticking it again brings the same fill back.
    if (id == kBorder) callout_->put_Border(borderOn_ ? border_.GetInterfacePtr() : nullptr);
    if (id == kAccentBar) callout_->put_AccentBar(accentBarOn_ ? accentBar_.GetInterfacePtr() : nullptr);
    if (id == kLeader) callout_->put_LeaderLine(leaderOn_ ? leader_.GetInterfacePtr() : nullptr);
    EnableSymbolButtons();
}

void CLineCalloutPage::OfferSubSymbol(int button) {
    // The callout's own sub-symbol is offered; without one nothing happens.
    // The choice is held, and the push writes it while its flag is set.
    if (button == kBorderSymbol) {
        _com_ptr_t<IHostFillSymbol> current, chosen;
        callout_->get_Border(&current);
        // A callout without a border offers nothing here, so the default held by ReadSubSymbols
        // cannot be edited until the box is ticked and the border is put in.
        if (current && TakeInterface(ChooseSymbol(current), chosen)) border_ = chosen;
        return;
    }
    _com_ptr_t<IHostLineSymbol> current, chosen;
    if (button == kAccentBarSymbol) callout_->get_AccentBar(&current);
    if (button == kLeaderSymbol) callout_->get_LeaderLine(&current);
    if (!current || !TakeInterface(ChooseSymbol(current), chosen)) return;
    (button == kAccentBarSymbol ? accentBar_ : leader_) = chosen;
}

void CLineCalloutPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    // The exchange needs the dialog's controls to exist. On a read-only page it still shows the
    // flags but does not read them back.
    if (!GetDlgItem(kBorder) || (dx->m_bSaveAndValidate && m_readOnly)) return;
    DDX_Check(dx, kLeader, leaderOn_);
    DDX_Check(dx, kAccentBar, accentBarOn_);
    DDX_Check(dx, kBorder, borderOn_);
}

void CLineCalloutPage::WriteMembers() {
    if (!callout_) return;
    callout_->put_Gap(gap_);
    // A cleared flag writes null even though border_ may hold a default or an earlier choice;
    // without this test, parts the user switched off would appear in the callout. The next two
    // lines follow the same rule.
    callout_->put_Border(borderOn_ ? border_.GetInterfacePtr() : nullptr);
    callout_->put_AccentBar(accentBarOn_ ? accentBar_.GetInterfacePtr() : nullptr);
    callout_->put_LeaderLine(leaderOn_ ? leader_.GetInterfacePtr() : nullptr);
    callout_->put_Style(style_);
    callout_->put_LeaderTolerance(tolerance_);
    m_.Write(margins_);
}

bool CLineCalloutPage::ApplyToObject(IUnknown* target) {
    // A read-only page reports success and leaves the target untouched.
    if (m_readOnly) return true;
    return ApplyWorkingTo(callout_, target);
}

CSimpleLineCalloutPage::CSimpleLineCalloutPage(bool readOnly) : CSymbolPageBase(2065, readOnly) {}

void CSimpleLineCalloutPage::LoadFromObject(IUnknown* object) {
    // Dropped first, so that a line from an earlier object is not kept when this one does not
    // answer the callout interface.
    line_ = nullptr;
    if (!TakeInterface(object, callout_)) return;
    callout_->get_LeaderTolerance(&tolerance_);
    callout_->get_LineSymbol(&line_);
    VARIANT_BOOL snap = VARIANT_FALSE;
    callout_->get_AutoSnap(&snap);
    // VARIANT_TRUE is -1 while a ticked check box is 1, so the value is brought to 0 or 1 for
    // DDX_Check.
    snap_ = snap != VARIANT_FALSE ? 1 : 0;
}

std::vector<PageField> CSimpleLineCalloutPage::Fields() {
    return {SizeField(kTolerance, kToleranceSpin, &tolerance_)};
}

void CSimpleLineCalloutPage::OnControl(int id, int code) {
    if (id != kSymbol || code != BN_CLICKED || m_readOnly || !callout_) return;
    // The callout's line is offered (none: nothing); the choice is held and
    // the push writes it.
    _com_ptr_t<IHostLineSymbol> current, chosen;
    callout_->get_LineSymbol(&current);
    if (current && TakeInterface(ChooseSymbol(current), chosen)) line_ = chosen;
}

void CSimpleLineCalloutPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    // Showing works on any page; reading back is skipped when the page is read-only, which keeps
    // snap_ as loaded.
    if (GetDlgItem(kSnap) && (!dx->m_bSaveAndValidate || !m_readOnly)) DDX_Check(dx, kSnap, snap_);
}

void CSimpleLineCalloutPage::WriteMembers() {
    if (!callout_) return;
    callout_->put_LeaderTolerance(tolerance_);
    // line_ is the callout's own line unless the user chose another; if the callout had none, null
    // is written back.
    callout_->put_LineSymbol(line_);
    callout_->put_AutoSnap(Bool(snap_));
}

bool CSimpleLineCalloutPage::ApplyToObject(IUnknown* target) {
    if (m_readOnly) return true;
    return ApplyWorkingTo(callout_, target);
}

CMarkerTextBackgroundPage::CMarkerTextBackgroundPage(bool readOnly) : CSymbolPageBase(2054, readOnly) {}

void CMarkerTextBackgroundPage::LoadFromObject(IUnknown* object) {
    marker_ = nullptr;
    color_ = nullptr;
    if (!TakeInterface(object, background_)) return;
    VARIANT_BOOL scale = VARIANT_FALSE;
    background_->get_ScaleToFit(&scale);
    scale_ = Flag(scale);
    background_->get_Symbol(&marker_);
    // Without a marker the size keeps its earlier value and the colour stays null; the scale flag
    // has been read by then.
    if (!marker_) return;
    marker_->GetSize(&size_);
    marker_->GetColor(&color_);
}

BOOL CMarkerTextBackgroundPage::OnInitDialog() {
    // Attached ahead of the base's work because DoDataExchange skips the box and the colour for as
    // long as the button has no window.
    colorButton_.Attach(this, kColor);
    return CSymbolPageBase::OnInitDialog();
}

std::vector<PageField> CMarkerTextBackgroundPage::Fields() {
    return {SizeField(kSize, kSizeSpin, &size_)};
}

void CMarkerTextBackgroundPage::EnableSize() {
    // A marker scaled to fit takes no size of its own from the user, so the edit is live only
    // while scaling is off.
    Enable(m_hWnd, kSize, !scale_ && !m_readOnly);
}

void CMarkerTextBackgroundPage::InitControls() {
    EnableSize();
    UpdateData(FALSE);
}

void CMarkerTextBackgroundPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    if (id == kSymbol) OfferSymbol();
    if (id != kScale) return;
    // Reads just this one box, so a half-typed size is neither checked nor taken over by the
    // click.
    scale_ = IsDlgButtonChecked(m_hWnd, kScale) == BST_CHECKED ? 1 : 0;
    EnableSize();
}

void CMarkerTextBackgroundPage::OfferSymbol() {
    if (!background_) return;
    _com_ptr_t<IHostMarkerSymbol> current;
    background_->get_Symbol(&current);
    _com_ptr_t<IHostSymbol> chosen = ChooseSymbol(current);
    if (!chosen) return;  // Cancel keeps the background's marker
    // Written at once: the choice as a marker, none when it is no marker;
    // a marker's size and colour are shown.
    _com_ptr_t<IHostMarkerSymbol> marker;
    TakeInterface(chosen, marker);
    // A choice that is no marker leaves marker null, which clears the background's symbol; the
    // return below then keeps the size and colour on show as they were.
    background_->put_Symbol(marker);
    marker_ = marker;
    if (!marker_) return;
    marker_->GetSize(&size_);
    color_ = nullptr;
    marker_->GetColor(&color_);
    // Pushes the new marker's size and colour to the controls. The scale box is redrawn from
    // scale_, which OnControl updates at each click, so a tick is not lost.
    UpdateData(FALSE);
}

void CMarkerTextBackgroundPage::DoDataExchange(CDataExchange* dx) {
    CSymbolPageBase::DoDataExchange(dx);
    if (!colorButton_.m_hWnd) return;
    if (!dx->m_bSaveAndValidate || !m_readOnly) DDX_Check(dx, kScale, scale_);
    ExchangeColor(dx, colorButton_, color_);
}

void CMarkerTextBackgroundPage::WriteMembers() {
    if (!background_) return;
    background_->put_ScaleToFit(Bool(scale_));
    // The marker is fetched afresh, so size and colour go to the one the background has now. With
    // none, just the scale flag is written.
    marker_ = nullptr;
    background_->get_Symbol(&marker_);
    if (!marker_) return;
    marker_->PutSize(size_);
    // A null colour means that none was read or set, and the marker keeps its own.
    if (color_) marker_->PutColor(color_);
    // Put back so that the new size and colour arrive even if the getter handed out a copy.
    background_->put_Symbol(marker_);
}

bool CMarkerTextBackgroundPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(background_, target);
}

CMaskPage::CMaskPage(bool readOnly) : CSymbolPageBase(2055, readOnly) {}

void CMaskPage::LoadFromObject(IUnknown* object) {
    // Once mask_ is set, later calls return at once, so the style, size and fill held here are not
    // read again over the user's edits.
    if (mask_ || !TakeInterface(object, mask_)) return;
    mask_->get_Style(&style_);
    mask_->get_Size(&size_);
    mask_->get_Symbol(&fill_);
}

std::vector<PageField> CMaskPage::Fields() {
    return {SizeField(kSize, kSizeSpin, &size_)};
}

void CMaskPage::InitControls() {
    // List order is the style code, as in OnControl: kNone 0, kHalo 1.
    CheckRadios(m_hWnd, {kNone, kHalo}, style_);
}

void CMaskPage::OnControl(int id, int code) {
    if (code != BN_CLICKED || m_readOnly) return;
    if (id == kNone) style_ = 0;
    if (id == kHalo) style_ = 1;
    if (id == kSymbol) OfferSymbol();
}

void CMaskPage::OfferSymbol() {
    // The held fill comes first, so a second visit starts from the choice made before and not from
    // the mask's stored fill.
    if (!fill_ && mask_) mask_->get_Symbol(&fill_);
    _com_ptr_t<IHostFillSymbol> current = fill_;
    if (!current) {
        // A white fill with an outline of width 0 is offered for a mask
        // without one.
        current = NewObject<IHostFillSymbol>(CLSID_FillSymbol);
        if (!current) return;
        _com_ptr_t<IHostLineSymbol> outline;
        current->GetOutline(&outline);
        if (outline) {
            // The outline is changed and then put back, so that the width counts even if
            // GetOutline gives a copy.
            outline->PutWidth(0);
            current->PutOutline(outline);
        }
        _com_ptr_t<IHostColor> white;
        // If the colour cannot be made, the new fill is offered with the one it came with.
        if (SUCCEEDED(KfColorButton::MakeColor(0xFFFFFF, &white)) && white) current->PutColor(white);
    }
    // The choice is held; the push writes it.
    _com_ptr_t<IHostFillSymbol> chosen;
    // On Cancel fill_ stays as it was; the white fill made above is then dropped and not written
    // to the mask.
    if (TakeInterface(ChooseSymbol(current), chosen)) fill_ = chosen;
}

void CMaskPage::WriteMembers() {
    if (!mask_) return;
    mask_->put_Style(style_);
    mask_->put_Size(size_);
    // Null goes out here when the mask had no fill and the user chose none.
    mask_->put_Symbol(fill_);
}

bool CMaskPage::ApplyToObject(IUnknown* target) {
    return ApplyWorkingTo(mask_, target);
}

}  // namespace symbology
