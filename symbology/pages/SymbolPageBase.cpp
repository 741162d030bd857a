/*
 * Runs the dialog side of the symbol pages from the table that Fields() returns, which ties each
 * edit and spin control to a member and its bounds. A change arrives in OnCommand and goes to
 * Push, which reads the controls into the members through DoDataExchange and has WriteMembers put
 * them on the working symbol. m_ready holds these pushes back until the first activation has
 * filled the controls, and m_readOnly stops both reading and writing. ApplyWorkingTo finally
 * clones the working symbol onto a target.
 */
#include "symbology/pages/SymbolPageBase.h"

#include <optional>
#include <string>

#include "platform/host/sr/interfaces.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/updown.h"
#include "symbology/pages/FieldRules.h"
#include "symbology/pages/PageHelpers.h"
#include "symbology/selector/SymbolSelector.h"

namespace symbology {

namespace {

// GetWindowTextW also writes a terminator, so the buffer has one character more than the text and
// is cut back afterwards. An empty edit gives an empty string.
std::u16string TextOf(HWND edit) {
    const int n = GetWindowTextLengthW(edit);
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    GetWindowTextW(edit, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// A lower bound above the upper one marks a field without limits; equal bounds still count as a
// range of one value.
bool HasBounds(const PageField& f) { return f.lo <= f.hi; }

}  // namespace

CSymbolPageBase::CSymbolPageBase(UINT templateId, bool readOnly) : CComPropertyPage(templateId, 0) {
    m_readOnly = readOnly;
}

void CSymbolPageBase::SetModified(BOOL changed) {
    CComPropertyPage::SetModified(changed);
    // Not while the page is made or loaded: the framework ignored that mark.
    if (changed && IsModified() && report_) report_();
}

// Only asks whether the object has the page's interface; the reference gained by the query is
// given back at once.
bool CSymbolPageBase::TakesObject(IUnknown* object) {
    void* p = nullptr;
    if (!object || FAILED(object->QueryInterface(ObjectInterface(), &p)) || !p) return false;
    static_cast<IUnknown*>(p)->Release();
    return true;
}

// The wrappers are made anew for each dialog window, and edits_ keeps them alive so that
// FromHandlePermanent can find them later. A field whose control is not in the template gets none.
BOOL CSymbolPageBase::OnInitDialog() {
    edits_.clear();
    for (const PageField& f : Fields()) {
        auto edit = std::make_unique<CFormatEdit>();
        if (edit->SubclassDlgItem(static_cast<UINT>(f.edit), this)) edits_.push_back(std::move(edit));
    }
    CComPropertyPage::OnInitDialog();
    // Disables each direct child window, labels and buttons included, after the base class has set
    // the dialog up.
    if (m_readOnly)
        for (HWND c = GetWindow(m_hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ::EnableWindow(c, FALSE);
    return TRUE;
}

BOOL CSymbolPageBase::OnSetActive() {
    if (IsFirstActivation()) {
        for (const PageField& f : Fields()) {
            if (f.spin) SendDlgItemMessage(f.spin, UDM_SETRANGE32, f.spinLo, f.spinHi);
            if (auto* edit = dynamic_cast<CFormatEdit*>(CWnd::FromHandlePermanent(GetDlgItem(f.edit)))) {
                // Counts take neither a minus sign nor a fraction, whatever their bounds. Other
                // fields lose only the minus sign, and only when their range starts at exactly 0
                // and keepSwitches is not set.
                if (f.kind == FieldKind::kInt) {
                    edit->SetOption(CFormatEdit::kAllowMinus, false);
                    edit->SetOption(CFormatEdit::kAllowFraction, false);
                } else if (HasBounds(f) && f.lo == 0 && !f.keepSwitches) {
                    edit->SetOption(CFormatEdit::kAllowMinus, false);
                }
            }
        }
        InitControls();
        // Raised after InitControls so that messages sent while the controls are being filled do
        // not push an unfinished page. An override may raise it sooner, as the picture pages do.
        m_ready = true;
    }
    return CComPropertyPage::OnSetActive();
}

BOOL CSymbolPageBase::OnApply() {
    AFX_MANAGE_STATE(ModuleState());
    Push();
    return CComPropertyPage::OnApply();
}

// Without a window there is nothing to read, and the members are written as they stand. The
// exchange must come first, or WriteMembers would write the values from before the edit.
void CSymbolPageBase::Push() {
    if (m_hWnd) UpdateData(TRUE);
    if (!m_readOnly) WriteMembers();
}

bool CSymbolPageBase::ParseUnitText(HWND edit, double& value, bool convert) {
    if (m_readOnly) return true;
    const std::u16string text = TextOf(edit);
    // The text as shown and not edited keeps the value: reading the rounded
    // text back would move it at every exchange (a unit change, an apply).
    if (text == symbology::FormatUnitText(value, m_units, convert)) return true;
    value = symbology::ParseUnitText(text, m_units, convert);
    return true;
}

void CSymbolPageBase::FormatUnitText(HWND edit, double value, bool convert) {
    SetWindowTextW(edit, symbology::FormatUnitText(value, m_units, convert).c_str());
}

// Tells the user about the crossed bound and puts the value back on it; a value in range returns
// without a change. ClampEditValue does the same without a message.
void CSymbolPageBase::CheckRange(HWND edit, double& value, double lo, double hi, bool convert) {
    const SavedField saved = SaveRangedField(value, lo, hi, m_units, convert);
    if (!saved.warning) return;
    MessageBoxW(m_hWnd, saved.warning->c_str(), AfxGetAppName().c_str(), MB_OK | MB_ICONWARNING);
    // An out-of-range value is never written: the bound it crossed is.
    value = saved.field.value;
    if (saved.field.text && edit) SetWindowTextW(edit, saved.field.text->c_str());
}

// An empty c.text means the value was in range and the edit is left alone. The value is set before
// the text because the new text raises EN_CHANGE, and the push that follows works with the
// member's value.
void CSymbolPageBase::ClampEditValue(double& value, HWND edit, double lo, double hi, bool convert) {
    const Clamped c = ClampToRange(value, lo, hi, m_units, convert);
    if (!c.text) return;
    value = c.value;
    SetWindowTextW(edit, c.text->c_str());
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SetFocus(edit);
}

void CSymbolPageBase::DoDataExchange(CDataExchange* dx) {
    for (const PageField& f : Fields()) {
        HWND edit = GetDlgItem(f.edit);
        if (!edit) continue;
        if (!dx->m_bSaveAndValidate) {
            if (f.kind == FieldKind::kInt)
                DDX_Text(dx, f.edit, *f.count);
            else if (f.kind == FieldKind::kCustom)
                DDX_VOSK_CustomText(dx, f.edit, *f.value);
            else
                FormatUnitText(edit, *f.value, true);
            continue;
        }
        // Nothing is read on a read-only page either.
        if (m_readOnly || GetWindowTextLengthW(edit) == 0) continue;  // an empty edit keeps the value
        if (f.kind == FieldKind::kInt) {
            DDX_Text(dx, f.edit, *f.count);
            if (HasBounds(f)) {
                // CheckRange works on doubles, so a count passes through a copy and is cast back
                // to LONG.
                double v = *f.count;
                CheckRange(edit, v, f.lo, f.hi, false);
                *f.count = static_cast<LONG>(v);
            }
            continue;
        }
        if (f.kind == FieldKind::kCustom) {
            // A text that is no number yet (a lone "-" while typing) keeps
            // the value: each keystroke pushes, and must not prompt.
            const auto* formatted = dynamic_cast<CFormatEdit*>(CWnd::FromHandlePermanent(edit));
            const std::optional<double> v = formatted ? formatted->GetValue() : std::nullopt;
            if (!v) continue;
            *f.value = *v;
        } else {
            ParseUnitText(edit, *f.value, true);
        }
        // Only sizes are converted to the page's units for the check; other fields are compared as
        // typed.
        if (HasBounds(f)) CheckRange(edit, *f.value, f.lo, f.hi, f.kind == FieldKind::kSize);
    }
}

// Finds a field by its edit or its spin control; a spin id of 0 means none and is not matched. The
// result points into the vector passed in, so the caller must keep that vector while using it.
const PageField* CSymbolPageBase::FindField(const std::vector<PageField>& fields, int id) const {
    for (const PageField& f : fields)
        if (f.edit == id || (f.spin && f.spin == id)) return &f;
    return nullptr;
}

BOOL CSymbolPageBase::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    const std::vector<PageField> fields = Fields();
    const PageField* f = FindField(fields, id);
    if (f && code == EN_KILLFOCUS) {
        if (m_ready) {
            // The text is pushed first, so the clamping below works on the value just typed.
            Push();
            SetModified();
        }
        const bool clamps = HasBounds(*f) && !f->noClamp;
        if (clamps && f->kind == FieldKind::kInt) {
            double v = *f->count;
            ClampEditValue(v, GetDlgItem(f->edit), f->lo, f->hi, false);
            *f->count = static_cast<LONG>(v);
        } else if (clamps) {
            // The exact bounds -360 and 360 mark an angle, which goes to ClampAngle. Unlike
            // ClampEditValue, this branch neither selects the text nor takes the focus back.
            if (f->kind == FieldKind::kCustom && f->lo == -360 && f->hi == 360) {
                const Clamped c = ClampAngle(*f->value);
                if (c.text) {
                    *f->value = c.value;
                    SetDlgItemText(f->edit, c.text->c_str());
                }
            } else {
                ClampEditValue(*f->value, GetDlgItem(f->edit), f->lo, f->hi, f->kind == FieldKind::kSize);
            }
        }
        return TRUE;
    }
    // A field counts as changed on EN_CHANGE only, any other control on a click or a list
    // selection.
    const bool change = (f && code == EN_CHANGE) || (!f && (code == BN_CLICKED || code == CBN_SELCHANGE));
    // Runs before the push below, so that what the handler changes in the members is written with
    // it.
    if (!f) OnControl(id, code);
    // Called before the push, while the field's member still holds the value from before this
    // edit.
    if (f && code == EN_CHANGE && m_ready) OnFieldChange(id);
    if (change && m_ready) {
        Push();
        SetModified();
    }
    return TRUE;
}

// Gives null if the user cancels, if the object is no symbol or if a step of the selector fails,
// so a caller changes its symbol only for a result that is not null.
_com_ptr_t<IHostSymbol> CSymbolPageBase::ChooseSymbol(IUnknown* current) {
    _com_ptr_t<IHostSymbol> symbol;
    if (!TakeInterface(current, symbol)) return nullptr;
    _com_ptr_t<ISymbolSelection> selector = NewObject<ISymbolSelection>(CLSID_SymbolSelector);
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (!selector || FAILED(selector->AddSymbol(symbol, &ok)) || ok != VARIANT_TRUE) return nullptr;
    // Reset because AddSymbol left it true; otherwise a SelectSymbol that did not write it would
    // pass for an OK.
    ok = VARIANT_FALSE;
    if (FAILED(selector->SelectSymbol(::GetParent(m_hWnd), &ok)) || ok != VARIANT_TRUE) return nullptr;
    _com_ptr_t<IHostSymbol> chosen;
    if (FAILED(selector->GetSymbol(0, &chosen))) return nullptr;
    return chosen;
}

BOOL CSymbolPageBase::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->code != UDN_DELTAPOS) return CComPropertyPage::OnNotify(0, lParam, result);
    const std::vector<PageField> fields = Fields();
    const PageField* f = FindField(fields, static_cast<int>(hdr->idFrom));
    // Before the step the spin control is set to the field's present value, so the arrow counts on
    // from a number that was typed and not from the control's old position. FindField also matches
    // edit ids, hence the second test.
    if (f && f->spin == static_cast<int>(hdr->idFrom)) {
        const double v = f->kind == FieldKind::kInt ? static_cast<double>(*f->count) : *f->value;
        ::SendMessageW(hdr->hwndFrom, UDM_SETPOS, 0, SpinPosition(v, m_units, f->kind == FieldKind::kSize));
    }
    *result = 0;  // the step proceeds
    return TRUE;
}

void SetPageUnits(CSymbolPageBase* page, LONG units) {
    if (!page) return;
    AFX_MANAGE_STATE(page->ModuleState());
    const bool made = page->m_hWnd != nullptr;
    // The edits must be read while m_units still names the old unit: a shown 1 would otherwise be
    // taken as 1 of the new unit. The exchange at the end shows the same values in the new unit.
    if (made) page->UpdateData(TRUE);
    if (units == page->m_units) return;
    page->m_units = units;
    page->OnUnitsChanged();
    if (made) page->UpdateData(FALSE);
}

// When saving, the member is emptied first, so it ends as the button's colour or as null if the
// button gives none. A read-only page keeps the loaded colour.
void CSymbolPageBase::ExchangeColor(CDataExchange* dx, KfColorButton& button, _com_ptr_t<IHostColor>& color) {
    if (!dx->m_bSaveAndValidate) {
        button.put_Color(color);
    } else if (!m_readOnly) {
        color = nullptr;
        button.get_Color(&color);
    }
}

bool CSymbolPageBase::ApplyWorkingTo(IUnknown* working, IUnknown* target) {
    AFX_MANAGE_STATE(ModuleState());
    if (!target || !TakesObject(target)) return false;
    // Takes in edits still in the controls before the clone; a target of another kind has already
    // been turned down, with nothing pushed.
    Push();
    CloneAssign(working, target);
    return true;
}

void CloneAssign(IUnknown* source, IUnknown* target) {
    if (!source || !target) return;
    IHostClone* from = nullptr;
    IHostClone* to = nullptr;
    // If the first query fails the second is not made and its pointer stays null, so the releases
    // below test each one. An object is not assigned to itself.
    if (SUCCEEDED(source->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&from))) &&
        SUCCEEDED(target->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&to))) && from != to)
        to->Assign(from);
    if (from) from->Release();
    if (to) to->Release();
}

}  // namespace symbology
