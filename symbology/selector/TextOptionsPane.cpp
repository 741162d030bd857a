// The text symbols' option pane (2073).
#include <cmath>
#include <cstring>

#include "platform/com/font.h"
#include "platform/kernfold/objects.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "symbology/selector/OptionsPane.h"

namespace symbology {

namespace {

// Lets the user edit the colour, face, size, styles and CJK orientation of text symbols. Read and
// Write move one value between a symbol and a Datum, WriteInto puts the pane's values_ into a
// symbol, and DoDataExchange carries them to and from the controls. A new face or a click on a
// style or the orientation goes through OnOtherControl to Rewrite, which writes, reads back, shows
// and notifies the preview. The size goes its own way: sizes are recorded at construction, so
// RestoreSizes can take back applied ones when the size box holds no usable number.
enum Field : size_t { kColourField, kFaceField, kSizeField, kBoldField, kItalicField, kUnderlineField, kStrikeField,
                      kCjkField, kFieldCount };
// Given to WriteInto as the field, it selects all of them at once; no Field value equals it.
constexpr size_t kEvery = static_cast<size_t>(-1);
constexpr int kFontCombo = 2661, kSizeCombo = 2662, kBold = 2663, kItalic = 2664, kUnderline = 2665,
              kStrike = 2667, kCjk = 2904;

// A null object gives a null pointer, as does one without the interface; otherwise the smart
// pointer owns the reference that QueryInterface added.
template <class I>
_com_ptr_t<I> As(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

_com_ptr_t<IFont> FontOf(IHostTextSymbol* text) {
    _com_ptr_t<IFontDisp> disp;
    if (!text || FAILED(text->get_Font(&disp)) || !disp) return nullptr;
    return As<IFont>(disp);
}

// The getter's result is ignored: a getter that fails without writing leaves FALSE, so the flag
// counts as off.
bool Flag(IFont* font, HRESULT (IFont::*get)(BOOL*)) {
    BOOL on = FALSE;
    (font->*get)(&on);
    return on != FALSE;
}

class TextOptionsPane final : public OptionsPane {
public:
    // The entries stand in the order of Field, so that entry and field index agree: kSizeField is
    // 2, and so is the place of kSizeCombo.
    explicit TextOptionsPane(Symbols* symbols)
        : OptionsPane(symbols, kTextPane,
                      {{kColor, 0, 0, 0, true, false, 0, 0, false},
                       {kFontCombo, 0, 0, 0, false, false, 0, 0, false, true},
                       {kSizeCombo, 0, 0, 0, false, false, 0, 0, false, true},
                       {kBold, 0, 0, 0, false, false, 0, 0, false, true},
                       {kItalic, 0, 0, 0, false, false, 0, 0, false, true},
                       {kUnderline, 0, 0, 0, false, false, 0, 0, false, true},
                       {kStrike, 0, 0, 0, false, false, 0, 0, false, true},
                       {kCjk, 0, 0, 0, false, false, 0, 0, false, true}}) {
        values_[kSizeField].number = 10;
        if (symbols) {
            for (const auto& s : *symbols) {
                double size = 0;
                if (auto text = As<IHostTextSymbol>(s)) text->get_Size(&size);
                // Pushed for a symbol that is not a text symbol too, as 0, so that recorded_[i]
                // still belongs to (*symbols_)[i] in RestoreSizes.
                recorded_.push_back(size);
            }
        }
    }

    BOOL OnInitDialog() override {
        // DoDataExchange skips the font controls while fonts_ has no window, so they are attached
        // before the base's OnInitDialog runs.
        fonts_.Attach(this, kFontCombo);
        fonts_.Init(1, 60);
        sizes_.Attach(this, kSizeCombo);
        sizes_.SetDefaultSizes();
        const std::pair<int, int> styles[] = {{kBold, 5}, {kItalic, 6}, {kUnderline, 7}, {kStrike, 31}};
        for (size_t i = 0; i < 4; ++i) {
            styleButtons_[i].Attach(this, static_cast<UINT>(styles[i].first));
            styleButtons_[i].SetButtonType(styles[i].second);
        }
        return OptionsPane::OnInitDialog();
    }

    void ReadValues() override {
        if (explicit_) {
            if (auto text = As<IHostTextSymbol>(explicit_)) text->get_Size(&explicitSize_);
        }
        OptionsPane::ReadValues();
    }

protected:
    bool IsKind(IUnknown* symbol) const override { return As<IHostTextSymbol>(symbol) != nullptr; }

    HRESULT Read(IUnknown* symbol, size_t field, Datum& out) const override {
        auto text = As<IHostTextSymbol>(symbol);
        if (!text) return E_NOINTERFACE;
        if (field == kColourField) return text->GetColor(&out.colour);
        if (field == kSizeField) return text->get_Size(&out.number);
        if (field == kCjkField) {
            auto cjk = As<IHostTextCjkOrientation>(symbol);
            VARIANT_BOOL upright = VARIANT_FALSE;
            if (!cjk || FAILED(cjk->get_CjkCharacterOrientation(&upright))) return E_NOINTERFACE;
            out.number = upright ? 1 : 0;
            return S_OK;
        }
        _com_ptr_t<IFont> font = FontOf(text);
        if (!font) return E_FAIL;
        if (field == kFaceField) {
            BSTR name = nullptr;
            font->get_Name(&name);
            out.text = name ? name : u"";
            SysFreeString(name);
            SHORT charset = 0;
            font->get_Charset(&charset);
            // The character set travels in number beside the face name; FaceSupportsCjk needs
            // both.
            out.number = charset;
            return S_OK;
        }
        static constexpr HRESULT (IFont::*kGets[])(BOOL*) = {&IFont::get_Bold, &IFont::get_Italic,
                                                             &IFont::get_Underline, &IFont::get_Strikethrough};
        // The other fields have returned by now, so the index runs from 0 (bold) to 3 (strike);
        // kGets has to keep the order of Field.
        out.number = Flag(font, kGets[field - kBoldField]) ? 1 : 0;
        return S_OK;
    }

    // One value alone: only the neutral values of the multi mode come here.
    HRESULT Write(IUnknown* symbol, size_t field, const Datum& value) const override {
        auto text = As<IHostTextSymbol>(symbol);
        if (!text) return E_NOINTERFACE;
        if (field == kColourField) return value.colour ? text->PutColor(value.colour) : S_FALSE;
        if (field == kCjkField) {
            auto cjk = As<IHostTextCjkOrientation>(symbol);
            return cjk ? cjk->put_CjkCharacterOrientation(value.number == 1 ? VARIANT_TRUE : VARIANT_FALSE)
                       : E_NOINTERFACE;
        }
        // The face and the size are not written singly; Neutral accordingly marks both as none.
        if (field < kBoldField) return S_FALSE;
        _com_ptr_t<IFont> font = FontOf(text);
        if (!font) return E_FAIL;
        SetFlag(font, field, value.number == 1);
        return PutFontKeepingSize(text, font);
    }

    Datum Neutral(size_t field) const override {
        Datum d;
        if (field == kColourField) KfColorButton::MakeColor(0x808080, &d.colour);
        else if (field >= kBoldField) d.number = 0;
        else d.none = true;  // the font and the size keep the preview symbol's
        return d;
    }

    // Sizes compare after rounding to whole numbers: 9.6 and 10.4 both give 10 and count as the
    // same, while 10.5 gives 11. Faces compare by name alone, without the character set.
    bool Same(size_t field, const Datum& a, const Datum& b) const override {
        if (field == kFaceField) return a.text == b.text;
        if (field == kSizeField) return std::floor(a.number + 0.5) == std::floor(b.number + 0.5);
        return OptionsPane::Same(field, a, b);
    }

    void WriteInto(IUnknown* symbol, size_t field) const override {
        auto text = As<IHostTextSymbol>(symbol);
        if (!text) return;
        const auto writes = [field](size_t f) { return field == kEvery || field == f; };
        if (writes(kColourField) && values_[kColourField].colour) text->PutColor(values_[kColourField].colour);
        _com_ptr_t<IFont> font = FontOf(text);
        if (font) {
            // A face that varies is skipped, so each symbol keeps its own; the style flags and the
            // orientation below follow the same rule.
            if (writes(kFaceField) && !varies_[kFaceField]) {
                BSTR name = SysAllocString(values_[kFaceField].text.c_str());
                font->put_Name(name);
                SysFreeString(name);
            }
            CY cy{};
            // CY counts in units of 1/10000, so a size of 10.5 becomes 105000.
            cy.int64 = std::llround(values_[kSizeField].number * 10000);
            if (writes(kSizeField)) font->put_Size(cy);
            for (size_t f = kBoldField; f <= kStrikeField; ++f)
                if (writes(f) && !varies_[f]) SetFlag(font, f, values_[f].number == 1);
        }
        if (writes(kCjkField) && !varies_[kCjkField]) Write(symbol, kCjkField, values_[kCjkField]);
        // Read before put_Font and put back after it, so the symbol keeps its size whatever the
        // new font brings along, unless a valid size is being written.
        double before = 0;
        text->get_Size(&before);
        if (font) text->put_Font(As<IFontDisp>(font));
        const bool sizeWritten = sizeValid_ && writes(kSizeField);
        // Tells RestoreSizes that there is something to take back.
        if (sizeWritten) sizeApplied_ = true;
        text->put_Size(sizeWritten ? values_[kSizeField].number : before);
    }

    void DoDataExchange(CDataExchange* dx) override {
        OptionsPane::DoDataExchange(dx);
        if (!fonts_.m_hWnd) return;
        static constexpr int kStyles[] = {kBold, kItalic, kUnderline, kStrike};
        if (!dx->m_bSaveAndValidate) {
            if (varies_[kFaceField]) {
                fonts_.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            } else {
                const char16_t* face = values_[kFaceField].text.c_str();
                // A face missing from the list is added as an external one, and the list is
                // initialised again before the second try to select it.
                if (!fonts_.SelectFontByFaceName(face)) {
                    fonts_.AddExternalFontFaceName(face);
                    fonts_.Init(1, 60);
                    fonts_.SelectFontByFaceName(face);
                }
                sizes_.SetFontFaceName(face);
            }
            if (varies_[kSizeField]) {
                RestoreSizes();
            } else {
                // Added first, so that a size outside the default list has an entry to select.
                sizes_.AddSize(values_[kSizeField].number);
                sizes_.SetSelectedSize(values_[kSizeField].number);
                sizeValid_ = true;
            }
            for (size_t i = 0; i < 4; ++i) {
                // State 2 is the indeterminate check state, shown when the symbols disagree.
                int state = varies_[kBoldField + i] ? 2 : static_cast<int>(values_[kBoldField + i].number);
                DDX_Check(dx, kStyles[i], state);
            }
            int cjk = varies_[kCjkField] ? 2 : static_cast<int>(values_[kCjkField].number);
            DDX_Check(dx, kCjk, cjk);
            // With differing orientations the box stays on offer even if the face shown lacks
            // support, so the user can still settle them.
            const bool offered = varies_[kCjkField] || FaceSupportsCjk();
            ::ShowWindow(GetDlgItem(kCjk), offered ? SW_SHOW : SW_HIDE);
            ::EnableWindow(GetDlgItem(kCjk), offered);
            return;
        }
        const std::u16string face = fonts_.GetSelectedFontFaceName();
        // With no face selected the previous name stays, rather than being overwritten by an empty
        // one.
        if (!face.empty()) values_[kFaceField].text = face;
        double size = 0;
        sizeValid_ = sizes_.GetSelectedSize(size) != FALSE;
        if (sizeValid_) values_[kSizeField].number = size;
        for (size_t i = 0; i < 4; ++i) {
            int state = 0;
            DDX_Check(dx, kStyles[i], state);
            // The raw state, possibly 2, is kept apart from values_; OnOtherControl turns it into
            // on or off using the old value.
            pressed_[i] = state;
        }
        int cjk = 0;
        DDX_Check(dx, kCjk, cjk);
        cjkState_ = cjk;
    }

    void OnOtherControl(size_t field, int code) override {
        // Ignores notifications that arrive while the controls are still being set up.
        if (!initialised_) return;
        if (field == kFaceField && code == CBN_SELCHANGE) {
            UpdateData(TRUE);
            // Cleared before Rewrite, since WriteInto passes over a face marked as varying.
            varies_[kFaceField] = false;
            sizes_.SetFontFaceName(values_[kFaceField].text.c_str());
            double size = 0;
            // After the change of face the current size is added and selected again; if there is
            // none, or the sizes vary, the box is left without a selection.
            if (sizes_.GetSelectedSize(size) && !varies_[kSizeField]) {
                sizes_.AddSize(size);
                sizes_.SetSelectedSize(size);
                values_[kSizeField].number = size;
            } else {
                sizes_.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            }
            Rewrite(kFaceField);
            return;
        }
        if (field == kSizeField && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE || code == CBN_KILLFOCUS)) {
            double size = 0;
            if (sizes_.GetSelectedSize(size)) {
                values_[kSizeField].number = size;
                sizeValid_ = true;
                Changed(kSizeField);
            } else {
                // Without a usable size the field goes back to varying, and sizes already applied
                // are taken back.
                varies_[kSizeField] = true;
                sizeValid_ = false;
                RestoreSizes();
            }
            return;
        }
        if (field >= kBoldField && field <= kStrikeField && code == BN_CLICKED) {
            const size_t i = field - kBoldField;
            const double before = values_[field].number;
            UpdateData(TRUE);
            int state = pressed_[i];
            // An indeterminate state has to become on or off: bold and italic turn on if they were
            // off (before 0 gives 1) and off otherwise, while underline and strike always turn
            // off.
            if (state == 2) state = (field == kBoldField || field == kItalicField) && before == 0 ? 1 : 0;
            values_[field].number = state;
            varies_[field] = false;
            Rewrite(field);
            return;
        }
        if (field == kCjkField && code == BN_CLICKED) {
            UpdateData(TRUE);
            // An indeterminate state, 2, counts as off.
            values_[kCjkField].number = cjkState_ == 1 ? 1 : 0;
            varies_[kCjkField] = false;
            Rewrite(kCjkField);
        }
    }

private:
    static void SetFlag(IFont* font, size_t field, bool on) {
        static constexpr HRESULT (IFont::*kPuts[])(BOOL) = {&IFont::put_Bold, &IFont::put_Italic,
                                                            &IFont::put_Underline, &IFont::put_Strikethrough};
        (font->*kPuts[field - kBoldField])(on ? TRUE : FALSE);
    }
    // Returns the outcome of put_Font; the size is put back even when that fails.
    static HRESULT PutFontKeepingSize(IHostTextSymbol* text, IFont* font) {
        double size = 0;
        text->get_Size(&size);
        const HRESULT hr = text->put_Font(As<IFontDisp>(font));
        text->put_Size(size);
        return hr;
    }
    // Writes the value, reads every value back, shows them and redraws.
    void Rewrite(size_t field) {
        WriteValue(field);
        varies_[field] = false;
        // Reading back picks up what follows from the write, such as the character set belonging
        // to a new face.
        ReadValues();
        Show();
        if (target_) target_->PreviewNotify();
    }
    // After a size was applied, every symbol gets back its size from when
    // the pane was made.
    void RestoreSizes() {
        // The sizes are matched by index, so nothing is restored if the number of symbols has
        // changed since construction.
        if (sizeApplied_ && symbols_ && symbols_->size() == recorded_.size()) {
            for (size_t i = 0; i < recorded_.size(); ++i)
                if (auto text = As<IHostTextSymbol>((*symbols_)[i])) text->put_Size(recorded_[i]);
            if (auto text = As<IHostTextSymbol>(explicit_)) text->put_Size(explicitSize_);
            if (target_) target_->PreviewNotify();
            // A further call then only clears the selection, until WriteInto applies a size again.
            sizeApplied_ = false;
        }
        if (sizes_.m_hWnd) sizes_.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    bool FaceSupportsCjk() const {
        // The pane font: the face and the character set of the text's font.
        LOGFONTW lf{};
        const std::u16string& face = values_[kFaceField].text;
        // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator,
        // so a longer name is cut.
        std::memcpy(lf.lfFaceName, face.c_str(), std::min<size_t>(face.size(), LF_FACESIZE - 1) * sizeof(char16_t));
        lf.lfCharSet = static_cast<BYTE>(values_[kFaceField].number);
        return kf::IsFontSupportCJKRotation(lf);
    }

    KfFontsListCombo fonts_;
    KfFontSizesListCombo sizes_;
    KfImageButton styleButtons_[4];
    std::vector<double> recorded_;
    double explicitSize_ = 10;
    // Mutable because WriteInto, which sets it, is const.
    mutable bool sizeApplied_ = false;
    // While false, WriteInto leaves each symbol its own size.
    bool sizeValid_ = true;
    int pressed_[4] = {0, 0, 0, 0};
    int cjkState_ = 0;
};

}  // namespace

std::unique_ptr<OptionsPane> NewTextOptionsPane(OptionsPane::Symbols* symbols) {
    return std::make_unique<TextOptionsPane>(symbols);
}

}  // namespace symbology
