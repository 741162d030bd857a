// The base of the library's symbol pages: sizes held in points and shown in
// the page's display unit, numeric fields with their range warnings,
// clamping and up-down controls, read-only mode and the push of the
// members into the working symbol.
//
// A page describes its numeric fields in a table (Fields); the base binds
// them in the data exchange, warns and clamps when a field is saved, clamps
// again when an edit loses the focus, sets the up-down ranges and the
// edits' switches on first activation and starts each up-down step from
// the field's current value. Every field's edit is a formatted edit. A change of any control, once the page is
// ready, is pushed into the working symbol and marks the page changed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/host/carto/SymbolObjects.h"
#include "platform/lumbry/lumbry.h"
#include "platform/pannery/PropertyPage.h"
#include "platform/pannery/pannery.h"

namespace symbology {

enum class FieldKind {
    kSize,    // points, shown in the page's unit
    kCustom,  // a double never converted (angles, percentages)
    kInt,     // a count
};

struct PageField {
    int edit;
    int spin;  // 0: none
    FieldKind kind;
    double* value;  // kSize, kCustom
    LONG* count;    // kInt
    double lo, hi;  // the range warning's and clamp's bounds; lo > hi: none
    int spinLo, spinHi;
    bool keepSwitches = false;  // the edit admits a minus sign whatever the bounds
    bool noClamp = false;       // warned at save only, not clamped on losing the focus
};

class CSymbolPageBase : public pannery::CComPropertyPage {
public:
    CSymbolPageBase(UINT templateId, bool readOnly);

    LONG Units() const { return m_units; }
    bool Ready() const { return m_ready; }
    bool ReadOnly() const { return m_readOnly; }

    // The interface the page edits.
    virtual const IID& ObjectInterface() const = 0;
    bool TakesObject(IUnknown* object) override;
    // Empty; the font size pages renew their lists.
    virtual void OnUnitsChanged() {}

    BOOL OnSetActive() override;
    BOOL OnApply() override;
    BOOL OnInitDialog() override;

    // Marks the page changed as the framework does (its report carries the
    // validate flag too) and reports the change once more with the dirty
    // flag alone, the report on which the editors redraw their previews.
    void SetModified(BOOL changed = TRUE);
    // The dirty report's target: the page object's site at the time.
    void SetChangeReport(std::function<void()> report) { report_ = std::move(report); }

    // The framework's save exchange, then the members written into the
    // working symbol (nothing in read-only mode).
    void Push();

    // Text read from a size edit: kept in read-only mode, else at most 18
    // characters taken from the page's unit into points. Never false.
    bool ParseUnitText(HWND edit, double& value, bool convert);
    void FormatUnitText(HWND edit, double value, bool convert);
    // A value out of [lo, hi] at save: the range warning, then the value
    // and the edit brought to the bound it crossed.
    void CheckRange(HWND edit, double& value, double lo, double hi, bool convert);
    // On losing the focus: a value out of its bounds becomes the bound and
    // the edit shows the bound's integer part.
    void ClampEditValue(double& value, HWND edit, double lo, double hi, bool convert);

protected:
    // The page's numeric fields.
    virtual std::vector<PageField> Fields() { return {}; }
    // First activation, after the up-downs and switches.
    virtual void InitControls() {}
    // The members written into the working symbol, in the page's order.
    virtual void WriteMembers() = 0;
    // A control's notification beyond the numeric fields (buttons, combos);
    // the change is pushed afterwards when the page is ready.
    virtual void OnControl(int /*id*/, int /*code*/) {}
    // A numeric field's text changed while the page is ready, before the
    // push.
    virtual void OnFieldChange(int /*id*/) {}

    void DoDataExchange(CDataExchange* dx) override;
    // A colour button in the exchange: shown on load, read back on save
    // (not in read-only mode).
    void ExchangeColor(CDataExchange* dx, KfColorButton& button, _com_ptr_t<IHostColor>& color);
    // ApplyToObject of a page editing working: the controls pushed into it,
    // then the target assigned from it; false for a target the page does
    // not take.
    bool ApplyWorkingTo(IUnknown* working, IUnknown* target);
    // The symbol selector run over `current` from the page's parent window:
    // the symbol chosen by OK; null without a current symbol, after Cancel,
    // or when the selector cannot be made.
    _com_ptr_t<IHostSymbol> ChooseSymbol(IUnknown* current);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    LONG m_units = 2;
    bool m_ready = false;
    bool m_readOnly = false;

private:
    friend void SetPageUnits(CSymbolPageBase* page, LONG units);
    const PageField* FindField(const std::vector<PageField>& fields, int id) const;

    std::vector<std::unique_ptr<CFormatEdit>> edits_;  // the fields' edits, for the window's life
    std::function<void()> report_;
};

// Reads the controls back, takes the unit (OnUnitsChanged) and shows the
// values in it again; the same unit changes nothing. Under the page's
// module state.
void SetPageUnits(CSymbolPageBase* page, LONG units);

// The target told to assign itself from the source (both through the
// host's clone interface); nothing when either lacks it.
void CloneAssign(IUnknown* source, IUnknown* target);

}  // namespace symbology
