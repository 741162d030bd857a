// The symbol selector's option panes: a child dialog beside the gallery
// with the few settings of the kind of symbol being chosen (fill 2070: fill
// colour, outline width and colour; line 2071: colour and width; marker
// 2072: colour, size and angle; text 2073: colour, font, size, bold,
// italic, underline, strikethrough and CJK orientation). Every change is written at once into the
// selector's working copies and the selector's preview is redrawn.
//
// In multi mode (an explicit symbol given) the pane shows the explicit
// symbol's values; a value on which the symbols disagree "varies": the
// explicit symbol gets a neutral value and the control shows nothing until
// the user sets it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/fidgel/fidgel.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/lumbry/lumbry.h"
#include "platform/pannery/pannery.h"

namespace symbology {

// The selector's side of a pane.
class PreviewTarget {
public:
    virtual void PreviewNotify() = 0;

protected:
    ~PreviewTarget() = default;
};

class OptionsPane : public CHelpDialog {
public:
    enum : int { kFillPane = 2070, kLinePane = 2071, kMarkerPane = 2072, kTextPane = 2073, kGroup = 2891 };
    enum : int { kColor = 2656, kOutlineColor = 2657, kSize = 2658, kSizeSpin = 2659, kAngle = 2794,
                 kAngleSpin = 2795, kWidth = 2796, kWidthSpin = 2797 };
    using Symbols = std::vector<_com_ptr_t<IUnknown>>;

    // The pane of a template (2070 to 2073; null for any other) over
    // the selector's working copies (borrowed).
    static std::unique_ptr<OptionsPane> Make(Symbols* symbols, UINT templateId);
    ~OptionsPane() override;

    // Holds the explicit symbol (none: single mode) and the target, reads
    // the symbols' values into the pane and shows them.
    void SetPaneSymbol(PreviewTarget* target, IUnknown* explicitSymbol);

    // The value shown by a control (its colour as RGB, or its number), and
    // whether it varies; false for a control the pane lacks.
    bool Value(int control, double& number, bool& varies) const;

    BOOL OnInitDialog() override;

protected:
    // One value of the pane: its control (colour button or edit) and spin,
    // the spin's range, the exchange's range check and the spin's floor.
    struct Field {
        int control;
        int spin;
        int spinLo, spinHi;
        bool colour;
        bool checked;
        double lo, hi;
        bool floorAtLo;
        bool other = false;  // exchanged and handled by the pane itself
    };
    struct Datum {
        _com_ptr_t<IHostColor> colour;
        double number = 0;
        std::u16string text;
        bool none = false;  // no neutral value: the preview symbol keeps its own
    };

    OptionsPane(Symbols* symbols, UINT templateId, std::vector<Field> fields);

    virtual bool IsKind(IUnknown* symbol) const = 0;
    virtual HRESULT Read(IUnknown* symbol, size_t field, Datum& out) const = 0;
    virtual HRESULT Write(IUnknown* symbol, size_t field, const Datum& value) const = 0;
    virtual Datum Neutral(size_t field) const = 0;
    virtual bool Same(size_t field, const Datum& a, const Datum& b) const;
    // Writes one field (or every field for npos) into one symbol.
    virtual void WriteInto(IUnknown* symbol, size_t field) const;
    // A notification of a control of an `other` field.
    virtual void OnOtherControl(size_t, int) {}
    // The symbols' values into the pane.
    virtual void ReadValues();

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Writes one field (or every field for npos) into the symbols.
    void WriteValue(size_t field);
    size_t FieldOf(int control) const;
    void Changed(size_t field);
    void Show();

    Symbols* symbols_;
    std::vector<Field> fields_;
    std::vector<Datum> values_;
    std::vector<bool> varies_;
    std::vector<bool> typed_;  // the edit held text at the last read
    PreviewTarget* target_ = nullptr;
    _com_ptr_t<IUnknown> explicit_;
    bool initialised_ = false;

private:
    std::vector<std::unique_ptr<KfColorButton>> buttons_;
    std::vector<std::unique_ptr<CFormatEdit>> edits_;
    std::unique_ptr<ControlEditStr> editStr_;
    bool loading_ = false;
    bool busy_ = false;        // reading the controls
    std::u16string refused_;  // the edit text the last read refused
};

// The text pane (2073), also made by OptionsPane::Make.
std::unique_ptr<OptionsPane> NewTextOptionsPane(OptionsPane::Symbols* symbols);

}  // namespace symbology
