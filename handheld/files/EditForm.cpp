/*
 * Turns the field descriptions of a layer into the XML of its edit form. WriteEditForm prepares
 * the EDITFORM element and its event calls; FormWriter then walks the fields in the order
 * FieldOrder gives, opens pages as rows fill them and puts a label and one or more controls in
 * each row. The value functions turn defaults, bounds and list entries into attribute text.
 * Control names and event texts are a contract with the routines in FormScript.cpp, which find
 * controls by a three-letter prefix, so both sides must change together.
 */
#include "handheld/files/EditForm.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "handheld/containers/Text.h"

namespace handheld {
namespace {

namespace w = xml;

// Positions in the word table of HandheldXml.cpp, not free numbers: 14 there is PAGE and 125 is
// onvalidate. A word inserted or removed before one of them makes this file write the wrong
// element or attribute.
enum : int {
    kForms = 10, kEditForm = 12, kPage = 14, kComboBox = 17, kEdit = 18, kLabel = 22, kListItem = 23, kDateTime = 27,
    kName = 47, kCaption = 55, kX = 56, kY = 57, kWidth = 58, kHeight = 59, kValue = 63, kText = 64, kLimitToList = 65,
    kField = 66, kSort = 67, kAttributesPageVisible = 68, kRequired = 78, kSip = 79, kReadOnly = 80, kTabStop = 84,
    kOnValidate = 125, kOnSelChange = 126, kOnChange = 127, kOnLoad = 128, kOnUnload = 129, kOnRefresh = 130,
    kOnSetActive = 133, kDefaultValue = 134,
};

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
const std::u16string W(int i) { return w::Word(i); }

void Place(IXMLDOMElement* e, const std::u16string& name, long x, long y, long width, long height, bool tabStop) {
    w::SetText(e, W(kName), name);
    w::SetText(e, W(kX), w::Whole(x));
    w::SetText(e, W(kY), w::Whole(y));
    w::SetText(e, W(kWidth), w::Whole(width));
    w::SetText(e, W(kHeight), w::Whole(height));
    w::SetBoolean(e, W(kTabStop), tabStop);
}

void WriteList(IXMLDOMElement* combo, const FormDomain& d) {
    w::SetBoolean(combo, W(kSip), false);
    w::SetBoolean(combo, W(kLimitToList), true);
    w::SetBoolean(combo, W(kSort), false);
    for (const auto& [name, value] : d.codes) {
        if (value.kind == FormValue::kNull) continue;
        _com_ptr_t<IXMLDOMElement> item = w::AppendNewChild(combo, W(kListItem));
        w::SetText(item, W(kText), name);
        w::SetText(item, W(kValue), FormValueText(value));
    }
}

void WriteValidation(IXMLDOMElement* e, const FormDomain& d) {
    // Only a range needs a check call; a coded domain is held to its values by limittolist in
    // WriteList.
    if (d.kind != FormDomain::kRange) return;
    const std::u16string call = ValidateRangeCall(d.minimum, d.maximum);
    if (!call.empty()) w::SetText(e, W(kOnValidate), call);
}

void WriteDefault(IXMLDOMElement* e, const FormValue& v) {
    const std::u16string text = DefaultValueExpression(v);
    if (!text.empty()) w::SetText(e, W(kDefaultValue), text);
}

class FormWriter {
public:
    // Splits the row into two equal columns. A width of 130 gives (130 - 8) / 2 - 1 = 60: the
    // label covers 2 to 62, and the control starts at 60 + 4 = 64 and ends at 124. The input is
    // held by reference and must outlive the writer.
    FormWriter(FormInput& in, bool readOnly) : in_(in), readOnly_(readOnly), w_((in.width - 8) / 2 - 1) {}

    void Pages(IXMLDOMElement* editForm) {
        const std::vector<int> order = FieldOrder(in_.fieldOrder, in_.fields);
        bool newPage = true;
        long y = 2, n = 0;
        _com_ptr_t<IXMLDOMElement> page;
        for (int i : order) {
            FormField f = in_.fields[static_cast<std::size_t>(i)];
            if (f.type < 0 || f.type > 6) continue;
            // The subtype field stays even when hidden, because the script reads the current
            // subtype from its control.
            if (in_.visibleFieldsOnly && i != in_.subtypes.fieldIndex && !f.visible) continue;
            // A page is opened only when a field needs it, so neither skipped fields nor a full
            // last page leave an empty one.
            if (newPage) {
                ++n;
                page = w::AppendNewChild(editForm, W(kPage));
                w::SetText(page, W(kOnSetActive), u"call PageIsActive");
                w::SetText(page, W(kName), u"page" + w::Whole(n));
                w::SetText(page, W(kCaption), in_.pageCaption + u" " + w::Whole(n));
                y = 2;
                newPage = false;
            }
            if (readOnly_) f.editable = false;
            _com_ptr_t<IXMLDOMElement> label = w::AppendNewChild(page, W(kLabel));
            Place(label, u"lbl" + f.name, 2, y + 1, w_, 12, false);
            w::SetText(label, W(kCaption), f.alias);
            Controls(page, i, f, w_ + 4, y);
            y += 15;
            // Asks whether another row would fit. With a height of 130 the eighth row moves y to
            // 122, and 122 + 12 exceeds 130, so a page holds eight fields. A very small height
            // still gives one field per page.
            if (y + 12 > in_.height) newPage = true;
        }
    }

private:
    std::u16string Exported(const std::u16string& name) { return in_.fieldNames ? in_.fieldNames->Map(name) : std::u16string(); }

    // Chooses the layout of one field. The subtype field gets a list of the subtypes; a field for
    // which at least one subtype sets a domain or default gets a stack of controls; other fields,
    // and those of a layer without subtypes, get a single control.
    void Controls(IXMLDOMElement* page, int index, const FormField& f, long x, long y) {
        const FormSubtypes& s = in_.subtypes;
        if (s.fieldIndex < 0) return FieldControl(page, f, x, y);
        if (index == s.fieldIndex) return SubtypeControl(page, f, x, y);
        bool dependent = false;
        // The per-subtype vectors may be shorter than codes; a missing entry counts as no domain
        // and no default.
        for (std::size_t c = 0; c < s.codes.size(); ++c)
            dependent = dependent || (c < f.subtypeDomains.size() && f.subtypeDomains[c].kind != FormDomain::kNone) ||
                        (c < f.subtypeDefaults.size() && f.subtypeDefaults[c].kind != FormValue::kNull);
        if (dependent)
            SubtypeFieldControls(page, f, x, y);
        else
            FieldControl(page, f, x, y);
    }

    void FieldControl(IXMLDOMElement* page, const FormField& f, long x, long y) {
        const bool coded = f.domain.kind == FormDomain::kCoded;
        // A coded domain wins over the field type, so a date field with a list becomes a combo
        // box.
        const std::u16string prefix = coded ? u"cbo" : f.type == 5 ? u"dtp" : u"txt";
        _com_ptr_t<IXMLDOMElement> e = w::AppendNewChild(page, W(coded ? kComboBox : f.type == 5 ? kDateTime : kEdit));
        Place(e, prefix + f.name, x, y, w_, 12, true);
        w::SetBoolean(e, W(kRequired), f.required);
        w::SetBoolean(e, W(kReadOnly), !f.editable);
        w::SetText(e, W(kField), Exported(f.name));
        WriteValidation(e, f.domain);
        WriteDefault(e, f.defaultValue);
        if (coded) WriteList(e, f.domain);
    }

    // The subtype controls follow the form's read-only flag like the others.
    void SubtypeControl(IXMLDOMElement* page, const FormField& f, long x, long y) {
        const FormSubtypes& s = in_.subtypes;
        _com_ptr_t<IXMLDOMElement> e = w::AppendNewChild(page, W(kComboBox));
        Place(e, u"stc" + f.name, x, y, w_, 12, true);
        w::SetText(e, W(kField), Exported(f.name));
        w::SetBoolean(e, W(kReadOnly), !f.editable);
        w::SetBoolean(e, W(kSip), false);
        w::SetBoolean(e, W(kLimitToList), true);
        w::SetBoolean(e, W(kSort), false);
        w::SetText(e, W(kOnSelChange), u"call STSelected");
        const long code = s.hasDefaultCode ? s.defaultCode : s.codes.empty() ? 0 : s.codes.front();
        w::SetText(e, W(kDefaultValue), w::Whole(code));
        for (std::size_t c = 0; c < s.codes.size(); ++c) {
            _com_ptr_t<IXMLDOMElement> item = w::AppendNewChild(e, W(kListItem));
            w::SetText(item, W(kText), c < s.names.size() ? s.names[c] : std::u16string());
            w::SetText(item, W(kValue), w::Whole(s.codes[c]));
        }
    }

    // Stacks controls on one spot: first the bound one, prefix inv, then one stv control per
    // subtype and a general one last. Only the inv control carries a field attribute; the script
    // shows one stv control and copies its value to the inv one. PageIsActive and ResetSTDefaults
    // take the first match after an inv control, so the general one would hide the subtype's own
    // if it came earlier.
    void SubtypeFieldControls(IXMLDOMElement* page, const FormField& f, long x, long y) {
        const FormSubtypes& s = in_.subtypes;
        _com_ptr_t<IXMLDOMElement> bound = w::AppendNewChild(page, W(f.type == 5 ? kDateTime : kEdit));
        Place(bound, u"inv" + f.name, x, y, w_, 12, true);
        w::SetText(bound, W(kField), Exported(f.name));
        w::SetBoolean(bound, W(kReadOnly), !f.editable);
        for (std::size_t c = 0; c <= s.codes.size(); ++c) {
            const bool general = c == s.codes.size();
            const FormDomain& d = general ? f.domain : c < f.subtypeDomains.size() ? f.subtypeDomains[c] : FormDomain{};
            const FormValue& v = general ? f.defaultValue : c < f.subtypeDefaults.size() ? f.subtypeDefaults[c] : FormValue{};
            const bool coded = d.kind == FormDomain::kCoded;
            _com_ptr_t<IXMLDOMElement> e = w::AppendNewChild(page, W(coded ? kComboBox : f.type == 5 ? kDateTime : kEdit));
            // The script cuts the name at the first underscore after the prefix: stv3_DIAM gives
            // subtype 3 and the bound control invDIAM. The tag default@@ must therefore stay free
            // of underscores.
            const std::u16string name = general ? u"stvdefault@@_" + f.name : u"stv" + w::Whole(s.codes[c]) + u"_" + f.name;
            Place(e, name, x, y, w_, 12, true);
            w::SetBoolean(e, W(kReadOnly), !f.editable);
            w::SetText(e, W(coded ? kOnSelChange : kOnChange), u"call STVSelectionChanged");
            WriteValidation(e, d);
            WriteDefault(e, v);
            if (coded) WriteList(e, d);
        }
    }

    FormInput& in_;
    bool readOnly_;
    long w_;
};

}  // namespace

std::u16string FormValueText(const FormValue& v) {
    char b[64];
    switch (v.kind) {
        case FormValue::kText: return v.text;
        case FormValue::kNumber: {
            // Gives the shortest text that reads back as the same number, with one byte kept for
            // the terminator.
            const auto r = std::to_chars(b, b + sizeof b - 1, v.number);
            *r.ptr = 0;
            return Ascii(b);
        }
        case FormValue::kDate:
            std::snprintf(b, sizeof b, "%04d-%02d-%02d", v.year, v.month, v.day);
            return Ascii(b);
        default: return {};
    }
}

// A text between double quotes, its quotes doubled and its line breaks
// joined in as constants: content never becomes code.
std::u16string DefaultValueExpression(const FormValue& v) {
    switch (v.kind) {
        case FormValue::kText: {
            std::u16string out = u"\"";
            // For example, 5" pipe becomes "5"" pipe", and a tab closes the literal, adds Chr(9)
            // and opens it again.
            for (char16_t c : v.text) {
                if (c == u'"')
                    out += u"\"\"";
                else if (c == u'\r')
                    out += u"\" & vbCr & \"";
                else if (c == u'\n')
                    out += u"\" & vbLf & \"";
                else if (c < 0x20)
                    out += u"\" & Chr(" + xml::Whole(c) + u") & \"";
                else
                    out += c;
            }
            return out + u"\"";
        }
        case FormValue::kDate: return u"CDate(#" + FormValueText(v) + u"#)";
        case FormValue::kNumber: return FormValueText(v);
        default: return {};
    }
}

// Empty, and so no check, unless both bounds are set. Bounds of 0 and 10 give call
// validaterange(0, 10); two dates become date literals between # signs. VBScript ignores case, so
// the call reaches the script's ValidateRange.
std::u16string ValidateRangeCall(const FormValue& minimum, const FormValue& maximum) {
    if (minimum.kind == FormValue::kNull || maximum.kind == FormValue::kNull) return {};
    if (minimum.kind == FormValue::kDate && maximum.kind == FormValue::kDate)
        return u"call validaterange(#" + FormValueText(minimum) + u"#, #" + FormValueText(maximum) + u"#)";
    // Bounds that are not numbers are quoted like defaults.
    const auto bound = [](const FormValue& v) { return v.kind == FormValue::kNumber ? FormValueText(v) : DefaultValueExpression(v); };
    return u"call validaterange(" + bound(minimum) + u", " + bound(maximum) + u")";
}

// Returns each field index exactly once. Fields A, B, C with the text "C, A, C, X" give 2, 0, 1:
// the repeated C and the unknown X are passed over and B follows at the end. If two fields share a
// name, the first takes the place in the text and the other goes to the tail.
std::vector<int> FieldOrder(const std::u16string& orderText, const std::vector<FormField>& fields) {
    std::vector<int> order;
    std::vector<bool> used(fields.size(), false);
    if (!orderText.empty())
        for (const std::u16string& piece : SplitText(orderText, u',')) {
            const std::u16string name = TrimBlanks(piece);
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (SameName(fields[i].name, name)) {
                    if (!used[i]) order.push_back(static_cast<int>(i));
                    used[i] = true;
                    break;
                }
        }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!used[i]) order.push_back(static_cast<int>(i));
    return order;
}

HRESULT WriteEditForm(IXMLDOMElement* layer, FormInput& input, bool readOnlyForms) {
    if (!layer) return E_FAIL;
    _com_ptr_t<IXMLDOMElement> forms = xml::GetOrCreateChild(layer, W(kForms));
    _com_ptr_t<IXMLDOMElement> editForm = xml::GetOrCreateChild(forms, W(kEditForm));
    if (!editForm) return E_FAIL;
    xml::SetText(editForm, W(kCaption), xml::GetText(layer, W(kName), u""));
    xml::SetText(editForm, W(kWidth), xml::Whole(input.width));
    xml::SetText(editForm, W(kHeight), xml::Whole(input.height));
    xml::SetBoolean(editForm, W(kAttributesPageVisible), false);
    xml::SetText(editForm, W(kOnLoad), u"call InitForm");
    xml::SetText(editForm, W(kOnUnload), u"call FormUnloaded");
    xml::SetText(editForm, W(kOnRefresh), u"call InitForm");
    // Pages are appended, not replaced, so a second run on the same layer element adds a second
    // set.
    FormWriter(input, readOnlyForms).Pages(editForm);
    return S_OK;
}

}  // namespace handheld
