/*
 * Carries a few settings between dialog controls and a borrowed list of symbols, steered by a
 * table with one Field row per setting. The panes defined here add the table and the access to
 * their kind of symbol; the base class does the rest. SetPaneSymbol loads the symbols into values_
 * and shows them. A command or spin notification reads the controls back, then Changed writes the
 * field into the symbols and notifies the target. One index serves fields_, values_, varies_,
 * typed_, buttons_ and edits_, so their order must agree.
 */
#include "symbology/selector/OptionsPane.h"

#include <cmath>
#include <limits>

#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/updown.h"

namespace symbology {

namespace {

// Means no field when FieldOf returns it, but the whole set of fields when WriteInto receives it,
// so a result of FieldOf must be tested before it is passed on.
constexpr size_t kAll = std::numeric_limits<size_t>::max();
constexpr COLORREF kNeutralColour = 0x808080;

template <class I>
_com_ptr_t<I> As(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

_com_ptr_t<IHostColor> NeutralColour() {
    _com_ptr_t<IHostColor> c;
    KfColorButton::MakeColor(kNeutralColour, &c);
    return c;
}

// Starts at -1, outside the 0 to 0xFFFFFF of an RGB value, so a missing colour differs from black
// while two missing ones match in Same.
LONG Rgb(IHostColor* colour) {
    LONG rgb = -1;
    if (colour) colour->GetRGB(&rgb);
    return rgb;
}

// Fill 2070: fill colour, outline width, outline colour (through the outline,
// put back into the fill).
class FillOptionsPane final : public OptionsPane {
public:
    // The order of the rows fixes the indexes that Read, Write and Neutral test: 0 is the fill
    // colour, 1 the outline width, 2 the outline colour.
    explicit FillOptionsPane(Symbols* symbols)
        : OptionsPane(symbols, kFillPane,
                      {{kColor, 0, 0, 0, true, false, 0, 0, false},
                       {kWidth, kWidthSpin, 0, 100, false, true, 0, 100, true},
                       {kOutlineColor, 0, 0, 0, true, false, 0, 0, false}}) {}

protected:
    bool IsKind(IUnknown* symbol) const override { return As<IHostFillSymbol>(symbol) != nullptr; }
    HRESULT Read(IUnknown* symbol, size_t field, Datum& out) const override {
        auto fill = As<IHostFillSymbol>(symbol);
        if (!fill) return E_NOINTERFACE;
        if (field == 0) return fill->GetColor(&out.colour);
        _com_ptr_t<IHostLineSymbol> outline;
        fill->GetOutline(&outline);
        if (!outline) return E_FAIL;
        return field == 1 ? outline->GetWidth(&out.number) : outline->GetColor(&out.colour);
    }
    HRESULT Write(IUnknown* symbol, size_t field, const Datum& value) const override {
        auto fill = As<IHostFillSymbol>(symbol);
        if (!fill) return E_NOINTERFACE;
        if (field == 0) return value.colour ? fill->PutColor(value.colour) : S_FALSE;
        _com_ptr_t<IHostLineSymbol> outline;
        fill->GetOutline(&outline);
        if (!outline) return E_FAIL;
        // The change is made on the outline and reaches the fill through PutOutline, whose result
        // is the one returned. A null colour leaves the outline as it was.
        if (field == 1) outline->PutWidth(value.number);
        else if (value.colour) outline->PutColor(value.colour);
        return fill->PutOutline(outline);
    }
    Datum Neutral(size_t field) const override {
        Datum d;
        if (field == 1) d.number = 1;
        else d.colour = NeutralColour();
        return d;
    }
};

// Line 2071: colour and width.
class LineOptionsPane final : public OptionsPane {
public:
    explicit LineOptionsPane(Symbols* symbols)
        : OptionsPane(symbols, kLinePane,
                      {{kColor, 0, 0, 0, true, false, 0, 0, false},
                       {kWidth, kWidthSpin, 0, 100, false, true, 0, 100, false}}) {}

protected:
    bool IsKind(IUnknown* symbol) const override { return As<IHostLineSymbol>(symbol) != nullptr; }
    HRESULT Read(IUnknown* symbol, size_t field, Datum& out) const override {
        auto line = As<IHostLineSymbol>(symbol);
        if (!line) return E_NOINTERFACE;
        return field == 0 ? line->GetColor(&out.colour) : line->GetWidth(&out.number);
    }
    HRESULT Write(IUnknown* symbol, size_t field, const Datum& value) const override {
        auto line = As<IHostLineSymbol>(symbol);
        if (!line) return E_NOINTERFACE;
        if (field == 0) return value.colour ? line->PutColor(value.colour) : S_FALSE;
        return line->PutWidth(value.number);
    }
    Datum Neutral(size_t field) const override {
        Datum d;
        if (field == 0) d.colour = NeutralColour();
        else d.number = 1;
        return d;
    }
};

// Marker 2072: colour, size (no range check) and angle.
class MarkerOptionsPane final : public OptionsPane {
public:
    explicit MarkerOptionsPane(Symbols* symbols)
        : OptionsPane(symbols, kMarkerPane,
                      {{kColor, 0, 0, 0, true, false, 0, 0, false},
                       {kSize, kSizeSpin, 0, 256, false, false, 0, 0, false},
                       {kAngle, kAngleSpin, -360, 360, false, true, -360, 360, false}}) {}

protected:
    bool IsKind(IUnknown* symbol) const override { return As<IHostMarkerSymbol>(symbol) != nullptr; }
    HRESULT Read(IUnknown* symbol, size_t field, Datum& out) const override {
        auto marker = As<IHostMarkerSymbol>(symbol);
        if (!marker) return E_NOINTERFACE;
        if (field == 0) return marker->GetColor(&out.colour);
        return field == 1 ? marker->GetSize(&out.number) : marker->get_Angle(&out.number);
    }
    HRESULT Write(IUnknown* symbol, size_t field, const Datum& value) const override {
        auto marker = As<IHostMarkerSymbol>(symbol);
        if (!marker) return E_NOINTERFACE;
        if (field == 0) return value.colour ? marker->PutColor(value.colour) : S_FALSE;
        return field == 1 ? marker->PutSize(value.number) : marker->put_Angle(value.number);
    }
    Datum Neutral(size_t field) const override {
        Datum d;
        if (field == 0) d.colour = NeutralColour();
        else d.number = field == 1 ? 8 : 0;
        return d;
    }
};

}  // namespace

std::unique_ptr<OptionsPane> OptionsPane::Make(Symbols* symbols, UINT templateId) {
    switch (templateId) {
        case kFillPane: return std::make_unique<FillOptionsPane>(symbols);
        case kLinePane: return std::make_unique<LineOptionsPane>(symbols);
        case kMarkerPane: return std::make_unique<MarkerOptionsPane>(symbols);
        case kTextPane: return NewTextOptionsPane(symbols);
        default: return nullptr;
    }
}

OptionsPane::OptionsPane(Symbols* symbols, UINT templateId, std::vector<Field> fields)
    : CHelpDialog(templateId, nullptr),
      symbols_(symbols),
      fields_(std::move(fields)),
      values_(fields_.size()),
      varies_(fields_.size(), false),
      typed_(fields_.size(), false) {
    SetHelpFile(u"vosk_csDisplayUI.HLP");
}

OptionsPane::~OptionsPane() = default;

// The explicit symbol must be held before ReadValues, which picks its mode by it. Before the
// window exists Show does nothing, and OnInitDialog shows the values later.
void OptionsPane::SetPaneSymbol(PreviewTarget* target, IUnknown* explicitSymbol) {
    explicit_ = explicitSymbol;
    target_ = target;
    ReadValues();
    Show();
}

bool OptionsPane::Value(int control, double& number, bool& varies) const {
    const size_t f = FieldOf(control);
    if (f == kAll) return false;
    number = fields_[f].colour ? Rgb(values_[f].colour) : values_[f].number;
    varies = varies_[f];
    return true;
}

// A spin of 0 means the field has none and is skipped; otherwise a control id of 0 would find the
// first field without a spin.
size_t OptionsPane::FieldOf(int control) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].control == control || (fields_[i].spin && fields_[i].spin == control)) return i;
    return kAll;
}

bool OptionsPane::Same(size_t field, const Datum& a, const Datum& b) const {
    return fields_[field].colour ? Rgb(a.colour) == Rgb(b.colour) : a.number == b.number;
}

// Without an explicit symbol each symbol of the kind overwrites values_, so the last one is shown.
// With one, its values are loaded first and compared with the symbols in turn. Take an explicit
// width of 2 and symbols of 2, 3 and 1: the 3 differs, so the width varies and the explicit symbol
// gets the neutral 1; the last symbol then matches it, but varies_ stays true.
void OptionsPane::ReadValues() {
    if (!symbols_) return;
    bool first = true;
    for (const auto& symbol : *symbols_) {
        if (!IsKind(symbol)) continue;
        if (!explicit_) {
            for (size_t i = 0; i < fields_.size(); ++i) Read(symbol, i, values_[i]);
            continue;
        }
        if (first) {
            first = false;
            for (size_t i = 0; i < fields_.size(); ++i) {
                varies_[i] = false;
                Datum d;
                if (FAILED(Read(explicit_, i, d)) && fields_[i].colour) d.colour = nullptr;
                values_[i] = d;
            }
        }
        for (size_t i = 0; i < fields_.size(); ++i) {
            Datum mine, shown;
            Read(symbol, i, mine);
            Read(explicit_, i, shown);
            if (Same(i, mine, shown)) continue;
            varies_[i] = true;
            const Datum neutral = Neutral(i);
            if (neutral.none) continue;
            values_[i] = neutral;
            Write(explicit_, i, values_[i]);
        }
    }
}

void OptionsPane::WriteInto(IUnknown* symbol, size_t field) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (field == kAll || field == i) Write(symbol, i, values_[i]);
}

// The explicit symbol is written once, before the first symbol of the kind, and not at all when
// the list holds none of that kind.
void OptionsPane::WriteValue(size_t field) {
    if (!symbols_) return;
    bool first = true;
    for (const auto& symbol : *symbols_) {
        if (!IsKind(symbol)) continue;
        if (explicit_ && first) WriteInto(explicit_, field);
        first = false;
        WriteInto(symbol, field);
    }
}

// Filling the edits makes them send EN_CHANGE at once; loading_ keeps OnCommand from taking that
// as typing and writing it back into the symbols.
void OptionsPane::Show() {
    if (!m_hWnd) return;
    loading_ = true;
    UpdateData(FALSE);
    loading_ = false;
}

// Both lists are rebuilt with the window and get one entry per field, null where the field has no
// such control, so that a field's index finds its control.
BOOL OptionsPane::OnInitDialog() {
    buttons_.clear();
    edits_.clear();
    // Only the first edit loses its minus sign; the marker's angle is the second edit and is left
    // alone, as its range begins at -360.
    bool firstEdit = true;
    for (const Field& f : fields_) {
        if (f.other) {
            buttons_.push_back(nullptr);
            edits_.push_back(nullptr);
            continue;
        }
        if (f.colour) {
            auto button = std::make_unique<KfColorButton>();
            button->Attach(this, static_cast<UINT>(f.control));
            buttons_.push_back(std::move(button));
            edits_.push_back(nullptr);
            continue;
        }
        auto edit = std::make_unique<CFormatEdit>();
        edit->SubclassDlgItem(static_cast<UINT>(f.control), this);
        // Widths and the marker size are never negative.
        if (firstEdit) edit->SetOption(CFormatEdit::kAllowMinus, false);
        firstEdit = false;
        edits_.push_back(std::move(edit));
        buttons_.push_back(nullptr);
        if (f.spin) SendDlgItemMessage(f.spin, UDM_SETRANGE32, static_cast<WPARAM>(f.spinLo), f.spinHi);
    }
    fidgel::SetGroupBoxClipRgn(GetDlgItem(kGroup));
    editStr_ = std::make_unique<ControlEditStr>(this, 0);
    CHelpDialog::OnInitDialog();
    Show();
    // Set after the controls are filled, so an EN_CHANGE sent during the setup is not taken for a
    // change by the user.
    initialised_ = true;
    return TRUE;
}

// Reading takes in the whole pane, not just the control that changed. A colour button without a
// colour and an empty edit leave the held value as it was.
void OptionsPane::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        if (f.other) continue;
        if (f.colour) {
            KfColorButton* button = buttons_.size() > i ? buttons_[i].get() : nullptr;
            if (!button || !button->m_hWnd) continue;
            if (!dx->m_bSaveAndValidate) {
                button->put_Color(varies_[i] ? nullptr : values_[i].colour.GetInterfacePtr());
            } else {
                _com_ptr_t<IHostColor> chosen;
                button->get_Color(&chosen);
                if (chosen) values_[i].colour = chosen;
            }
            continue;
        }
        if (!dx->m_bSaveAndValidate) {
            if (varies_[i]) SetDlgItemText(f.control, u"");
            else DDX_VOSK_CustomText(dx, f.control, values_[i].number);
            continue;
        }
        typed_[i] = !GetDlgItemText(f.control).empty();
        if (!typed_[i]) continue;
        DDX_VOSK_CustomText(dx, f.control, values_[i].number);
        if (f.checked) DDV_MinMaxDouble(dx, values_[i].number, f.lo, f.hi);
    }
}

// The field must already be in values_. After the write the symbols share the value, so it no
// longer varies, and the preview is told last so that it draws the new state.
void OptionsPane::Changed(size_t field) {
    WriteValue(field);
    varies_[field] = false;
    if (target_) target_->PreviewNotify();
}

BOOL OptionsPane::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    const size_t f = FieldOf(id);
    // busy_ is set during UpdateData: a message box raised by a refused value moves the focus, and
    // the EN_KILLFOCUS this sends must not start a second read.
    if (f == kAll || loading_ || busy_) return CHelpDialog::OnCommand(wParam, lParam);
    if (fields_[f].other) {
        OnOtherControl(f, code);
        return TRUE;
    }
    const bool colour = fields_[f].colour;
    if ((colour && code == BN_CLICKED) || (!colour && code == EN_KILLFOCUS) ||
        (!colour && code == EN_CHANGE && initialised_)) {
        // A text already refused is not refused again when the edit loses
        // the focus (the message itself takes it).
        if (!colour && code == EN_KILLFOCUS && !refused_.empty() && GetDlgItemText(id) == refused_) return TRUE;
        busy_ = true;
        const BOOL read = UpdateData(TRUE);
        busy_ = false;
        // Typing 150 as a width, over the limit of 100, leaves 150 here, and losing the focus with
        // that text returns early. A good read or a colour click clears it.
        refused_ = read || colour ? std::u16string() : GetDlgItemText(id);
        if (!read) return TRUE;
        // An empty edit of a value that varies sets nothing.
        if (!colour && !typed_[f]) return TRUE;
        Changed(f);
        return TRUE;
    }
    return CHelpDialog::OnCommand(wParam, lParam);
}

// UDN_DELTAPOS comes before the spin moves; a result of 1 stops the move, 0 lets it go on. The
// controls are read first, so the step starts from what was typed. An edit left empty steps from
// the held value: a varying width, neutral 1, becomes 2 after one step up.
BOOL OptionsPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    const size_t f = hdr ? FieldOf(static_cast<int>(hdr->idFrom)) : kAll;
    if (!hdr || hdr->code != UDN_DELTAPOS || f == kAll || fields_[f].spin != static_cast<int>(hdr->idFrom))
        return CHelpDialog::OnNotify(wParam, lParam, result);
    const auto* ud = reinterpret_cast<const NMUPDOWN*>(lParam);
    busy_ = true;
    const BOOL read = UpdateData(TRUE);
    busy_ = false;
    if (!read) {
        *result = 1;
        return TRUE;
    }
    // The spin is set to the whole part of the value before it applies the step itself, so both
    // move together: at 2.5 it is set to 2, the value becomes 3.5 and the spin lands on 3.
    double& v = values_[f].number;
    ::SendMessageW(hdr->hwndFrom, UDM_SETPOS32, 0, static_cast<LPARAM>(std::trunc(v)));
    v += ud->iDelta;
    if (fields_[f].floorAtLo && v < fields_[f].lo) v = fields_[f].lo;
    // Changed clears varies_, which must happen before Show, or the edit would be blanked instead
    // of showing the new number.
    Changed(f);
    Show();
    *result = 0;
    return TRUE;
}

LRESULT OptionsPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The cleared flag makes a later creation of the window ignore EN_CHANGE until its controls
    // are filled again.
    if (message == WM_DESTROY) {
        editStr_.reset();
        initialised_ = false;
    }
    return CHelpDialog::WindowProc(message, wParam, lParam);
}

}  // namespace symbology
