// Labels, shields and fonts of the Roamview document writer.
#include <cmath>

#include "engine/core/text/WideString.h"
#include "engine/expr/expression/ExprNode.h"
#include "engine/expr/matching/LikeMatch.h"
#include "engine/roamview/DocumentWriter.h"
#include "engine/roamview/SymbolCatalogue.h"
#include "platform/mfc/exceptions.h"

namespace roamview {

namespace {

using expr::CExprToken;
using expr::CExprTokenPtr;
using hostcarto::SymbolKind;
using hostcarto::ILabelClass;

// First argument of Report in this file. Renderers.cpp has an enum of the same name with other
// members, so both must stay in their unnamed namespaces.
enum Code : int {
    kCodeShieldSymbol = 3004,
    kCodeLabelsHidden = 3017,
    kCodeNoLabelFormat = 3019,
    kCodeWritingLabels = 3026,
};

// Shield for callouts and the fallback whenever no catalogue symbol is found.
const WCHAR* const kDefaultShield = u"sthwy1";

// Abandons the label class being translated: its format ends up empty and WriteLabels passes on to
// the next class.
[[noreturn]] void Reject() { AfxThrowNotSupportedException(); }

bool NoCaseEqual(const std::u16string& a, const std::u16string& b) {
    return CWideString(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

// Reduced to -1, 0 or 1, the order that ApplyOperator takes.
int NoCaseCompare(const std::u16string& a, const std::u16string& b) {
    const int c = CWideString(a.c_str()).CompareNoCase(b.c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// a OP b for a three-way comparison result, LIKE through the pattern b.
bool ApplyOperator(LONG code, int order, const std::u16string& a, const std::u16string& b) {
    // LIKE and NOT LIKE ignore the order, so their callers may pass any number. LikeMatch takes
    // the pattern first, hence b before a.
    switch (code) {
        case expr::kEqual: return order == 0;
        case expr::kNotEqual: return order != 0;
        case expr::kGreaterEqual: return order >= 0;
        case expr::kLessEqual: return order <= 0;
        case expr::kGreater: return order > 0;
        case expr::kLess: return order < 0;
        case expr::kLike: return expr::LikeMatch(b.c_str(), a.c_str());
        case expr::kNotLike: return !expr::LikeMatch(b.c_str(), a.c_str());
        default: Reject();
    }
}

// LIKE has no name here, so a LIKE that reaches the conditional part rejects the label class.
const WCHAR* OperatorName(LONG code) {
    switch (code) {
        case expr::kEqual: return u"EQ";
        case expr::kNotEqual: return u"NE";
        case expr::kGreaterEqual: return u"GE";
        case expr::kLessEqual: return u"LE";
        case expr::kGreater: return u"GR";
        case expr::kLess: return u"LS";
        default: Reject();
    }
}

// Tells a column name from a constant; both can carry text, so the token's kind alone does not
// decide.
bool IsField(const CExprToken& t) { return t.code == expr::kName && t.tokenClass == expr::kOperand; }

std::u16string TextOf(const CExprToken& t) { return t.text.GetString() ? t.text.GetString() : u""; }

}  // namespace

// Translates one label class: its expression to a field list, its
// condition, evaluated with comparison and list handlers of its own, to a
// conditional part and shield prefixes.
class CLabelFormatBuilder : public expr::CExprNode {
public:
    // Keeps a reference and a pointer to the caller's objects, which must outlive the builder. A
    // null current means that no class applies.
    CLabelFormatBuilder(const ILabelClass& label, const SClassInfo* current) : m_label(label), m_current(current) {}

    // Returns the format, or an empty text when the label class does not apply or cannot be
    // expressed. The prefixes are assigned after the condition has passed, so an early return or
    // an exception leaves the caller's list as it was.
    std::u16string Make(std::vector<std::u16string>& prefixes) {
        const std::u16string expression = m_label.GetExpression();
        // Collects the bracketed names: "[ROUTE] & [NAME]" gives ROUTE and NAME. This has to
        // precede the evaluation below, because Compare reads m_fields for its shield check and
        // for the conditional part.
        for (size_t open = expression.find(u'['); open != std::u16string::npos; open = expression.find(u'[', open + 1)) {
            const size_t close = expression.find(u']', open + 1);
            if (close == std::u16string::npos) break;
            if (close > open + 1) m_fields.push_back(expression.substr(open + 1, close - open - 1));
        }
        // An expression without a field, such as a constant text, has no counterpart in the
        // format.
        if (!expression.empty() && m_fields.empty()) return {};
        if (const std::u16string where = m_label.GetWhere(); !where.empty()) {
            // Evaluation does more than yield a result: on the way Compare fills m_prefixes and
            // m_conditional. A result of 0 means the label class does not apply to the current
            // class.
            LONGLONG result = 0;
            if (!Parse(where.c_str(), true) || !Evaluate(result) || result == 0) return {};
        }
        prefixes = m_prefixes;
        // The conditional part already wraps the field list, so it replaces the plain list.
        if (!m_conditional.empty()) return m_conditional;
        return FieldList();
    }

protected:
    void OnCompare(CExprToken& op) override {
        Need(2);
        // The right operand was pushed last and comes off first; swapping the pops would turn a <
        // b into b < a.
        CExprTokenPtr right = Pop(), left = Pop();
        // The operator token itself carries the result back to the stack, where an enclosing AND
        // or OR can take it.
        op.intValue = Compare(op.code, *left, *right) ? 1 : 0;
        op.kind = expr::kBoolean;
        Push(op);
    }

    // Handles IN and NOT IN here and leaves other functions to the base class.
    void OnFunction(CExprToken& function) override {
        if (function.functionId != expr::kIn && function.functionId != expr::kNotIn) {
            CExprNode::OnFunction(function);
            return;
        }
        const LONG n = function.argCount;
        if (n < 1) Reject();
        // The list items lie above the tested operand, so n items need n + 1 entries.
        Need(static_cast<size_t>(n) + 1);
        std::vector<CExprTokenPtr> items(static_cast<size_t>(n));
        // Filled from the back, since the last item is popped first; the tested operand follows.
        for (LONG i = n - 1; i >= 0; --i) items[static_cast<size_t>(i)] = Pop();
        CExprTokenPtr tested = Pop();
        bool any = false;
        for (const CExprTokenPtr& item : items) any = any || ListMatch(*tested, *item);
        // IN yields 1 when some item matched, NOT IN when none did; comparing the two flags covers
        // both.
        function.intValue = (function.functionId == expr::kIn) == any ? 1 : 0;
        function.kind = expr::kBoolean;
        Push(function);
    }

private:
    // One part for each field, in the order of the expression. The angle brackets are spelled as
    // entities in the text itself: ROUTE gives %n&lt;'ROUTE'&gt;.
    std::u16string FieldList() const {
        std::u16string out;
        for (const std::u16string& f : m_fields) out += u"%n&lt;'" + f + u"'&gt;";
        return out;
    }

    // True implies that m_current is not null, which ListMatch and Compare rely on before they
    // read it. Field names are compared without regard to case.
    bool NamesClassField(const CExprToken& t) const {
        return m_current && IsField(t) && NoCaseEqual(TextOf(t), m_current->field);
    }

    // a OP b of a class value or bound and an operand text.
    bool CompareClassText(LONG code, const std::u16string& a, const std::u16string& b) const {
        // Requires m_current. LIKE works on the texts, so the order of 0 is a filler.
        if (code == expr::kLike || code == expr::kNotLike) return ApplyOperator(code, 0, a, b);
        if (m_current->textKind == 1) return ApplyOperator(code, NoCaseCompare(a, b), a, b);
        // As numbers 10 is greater than 9, while as texts "10" sorts before "9"; the text order is
        // used when either side is not a number.
        const auto x = ReadNumber(a), y = ReadNumber(b);
        if (x && y) return ApplyOperator(code, *x < *y ? -1 : *x > *y ? 1 : 0, a, b);
        return ApplyOperator(code, a < b ? -1 : a > b ? 1 : 0, a, b);
    }

    // Whether one list item equals the tested operand. With a single-value class the answer comes
    // from the class value, so 5 matches 5.0 in a numeric class; a class with a range falls
    // through to the operands' own kinds.
    bool ListMatch(const CExprToken& tested, const CExprToken& item) {
        if (NamesClassField(tested) && m_current->HasValue()) {
            const std::u16string value = m_current->value, text = TextOf(item);
            if (m_current->textKind == 1) return NoCaseEqual(value, text);
            const auto x = ReadNumber(value), y = ReadNumber(text);
            return x && y && *x == *y;
        }
        if (tested.kind == expr::kText && item.kind == expr::kText) return NoCaseEqual(TextOf(tested), TextOf(item));
        if (tested.IsNumeric() && item.IsNumeric()) return expr::CompareNumeric(expr::kEqual, tested, item);
        return false;
    }

    bool Compare(LONG code, const CExprToken& left, const CExprToken& right) {
        // IS is accepted with a field on the left and NULL or NOT NULL on the right; other forms
        // reject the label class.
        if (code == expr::kIs) {
            if ((right.code != expr::kNull && right.code != expr::kNotNull) || !IsField(left)) Reject();
            return false;
        }
        if (left.IsNumeric() && right.IsNumeric()) return expr::CompareNumeric(code, left, right);
        // Two constants are settled at once, here with regard to case. Fields are kept out because
        // their text is a name and not a value.
        if (left.kind == expr::kText && right.kind == expr::kText && !IsField(left) && !IsField(right)) {
            const std::u16string a = TextOf(left), b = TextOf(right);
            return ApplyOperator(code, a < b ? -1 : a > b ? 1 : 0, a, b);
        }
        if (left.kind == expr::kTime && right.kind == expr::kTime) return expr::CompareInteger(code, left, right);
        // Field LIKE 'text' selects a shield by prefix. The test stands before the one for the
        // class field, so such a condition becomes a prefix even when it names that field.
        if (code == expr::kLike && IsField(left) && right.kind == expr::kText && !IsField(right)) {
            const std::u16string field = TextOf(left);
            // The shields of a label class hang on one field, and that field may not be among the
            // label's own.
            if (!m_shieldField.empty() && m_shieldField != field) Reject();
            for (const std::u16string& f : m_fields)
                if (f == field) Reject();
            m_shieldField = field;
            std::u16string prefix = TextOf(right);
            // Strips the wildcards: 'US%' becomes the prefix US.
            std::erase(prefix, u'%');
            m_prefixes.push_back(prefix);
            // The prefix does the selecting in the output, so the condition itself counts as met.
            return true;
        }
        const std::u16string a = TextOf(left), b = TextOf(right);
        if (a.empty() || b.empty()) Reject();
        // A comparison on the classification field can be decided now, from the class being
        // written, and needs no conditional part.
        if (NamesClassField(left) || NamesClassField(right)) {
            // Remembers the side of the field, so that 10 < field is not evaluated as field < 10.
            const bool fieldLeft = NamesClassField(left);
            const std::u16string& other = fieldLeft ? b : a;
            auto test = [&](const std::u16string& bound) {
                return fieldLeft ? CompareClassText(code, bound, other) : CompareClassText(code, other, bound);
            };
            if (m_current->HasValue()) return test(m_current->value);
            // A range is tested by the bound that is harder to satisfy. For a class from 5 to 15,
            // field > 8 tests 5 and fails, field < 20 tests 15 and passes. With the field on the
            // right the bounds swap. The remaining operators pass when either bound does.
            if (m_current->HasRange()) {
                if (code == expr::kGreaterEqual || code == expr::kGreater)
                    return test(fieldLeft ? m_current->min : m_current->max);
                if (code == expr::kLessEqual || code == expr::kLess)
                    return test(fieldLeft ? m_current->max : m_current->min);
                return test(m_current->min) || test(m_current->max);
            }
            // A class with neither value nor range does not restrict the field, so the condition
            // is let through.
            return true;
        }
        // The format has room for one condition; a second one rejects the label class rather than
        // dropping a part of it.
        if (!m_conditional.empty()) Reject();
        const WCHAR* name = OperatorName(code);
        auto operand = [](const CExprToken& t) {
            return IsField(t) ? u"'" + TextOf(t) + u"'" : u"\"" + TextOf(t) + u"\"";
        };
        // Fields stand in single quotes, constants in double quotes. TYPE = 'A' with the field
        // ROUTE gives %b&lt;&lt;'TYPE'EQ"A"&gt;?&lt;%n&lt;'ROUTE'&gt;&gt;&gt;.
        m_conditional = u"%b&lt;&lt;" + operand(left) + name + operand(right) + u"&gt;?&lt;" + FieldList() + u"&gt;&gt;";
        return true;
    }

    const ILabelClass& m_label;
    // The class whose renderer is being written, or null when the labels belong to no class.
    const SClassInfo* m_current;
    std::vector<std::u16string> m_fields;
    std::vector<std::u16string> m_prefixes;
    // Empty until the first field LIKE 'text' has been seen.
    std::u16string m_shieldField;
    std::u16string m_conditional;
};

// Failure is an empty result and not an exception, so one label class that cannot be translated
// does not stop the layer.
std::u16string RoamviewDocumentWriter::MakeLabelFormat(const ILabelClass& label, const SClassInfo* current,
                                                       std::vector<std::u16string>& prefixes) {
    try {
        CLabelFormatBuilder builder(label, current);
        return builder.Make(prefixes);
    } catch (CException* e) {
        // MFC exceptions are thrown by pointer and released through Delete by whoever catches
        // them.
        e->Delete();
    } catch (const std::exception&) {
    }
    return {};
}

// Writes at most one SHIELDRENDERER and one LABELRENDERER for the layer. A className must match an
// entry of m_classes to have an effect, so WriteClassification has to have run before.
void RoamviewDocumentWriter::WriteLabels(const Ref<IFeatureLayer>& layer, const std::u16string* className) {
    Report(kCodeWritingLabels, 0);
    // Holds the references for the whole call: labelSymbol and the shield entries below are plain
    // pointers into these objects.
    const std::vector<Ref<ILabelClass>> labels = layer->GetLabelClasses();
    if (!layer->LabelsShown()) {
        // A layer without label classes has nothing hidden to speak of.
        if (!labels.empty()) Report(kCodeLabelsHidden, 1, layer->GetName().c_str());
        return;
    }
    const SClassInfo* current = nullptr;
    if (className)
        for (const SClassInfo& c : m_classes)
            if (c.name == *className) {
                current = &c;
                break;
            }
    std::u16string shieldFormat, labelFormat;
    const ILabelClass* labelSymbol = nullptr;
    std::vector<ShieldEntry> entries;
    for (const Ref<ILabelClass>& label : labels) {
        if (!label || !label->IsShown()) continue;
        std::vector<std::u16string> prefixes;
        const std::u16string format = MakeLabelFormat(*label, current, prefixes);
        if (format.empty()) continue;
        const ILabelClass& symbol = *label;
        if (!symbol.GetBackgroundKind().empty()) {
            // The first shield class sets the format, and later ones join when theirs is
            // identical, since one renderer has one format. A class without prefixes gets a single
            // entry with an empty prefix.
            if (shieldFormat.empty() || shieldFormat == format) {
                shieldFormat = format;
                if (prefixes.empty()) entries.push_back({u"", &symbol});
                for (const std::u16string& p : prefixes) entries.push_back({p, &symbol});
                continue;
            }
        } else if (labelFormat.empty()) {
            // The first label class without a background wins; later ones are not merged.
            labelFormat = format;
            labelSymbol = &symbol;
            continue;
        }
        // Reached by classes that were not taken. Once both formats are known, the first such
        // class ends the search.
        if (!shieldFormat.empty() && !labelFormat.empty()) break;
    }
    if (shieldFormat.empty() && labelFormat.empty()) {
        Report(kCodeNoLabelFormat, 0);
        return;
    }
    if (!shieldFormat.empty()) WriteShieldRenderer(layer->GetName(), shieldFormat, entries);
    if (!labelFormat.empty()) {
        CXmlAttributeList a;
        a.Set(u"format", labelFormat.c_str());
        ElementScope renderer(m_writer, u"LABELRENDERER", &a);
        WriteFont(*labelSymbol);
    }
}

// Nests one SHIELD with its font for each prefix. Each entry's textSymbol must be set. The name is
// looked up per entry, so a class with three prefixes can report a missing symbol three times.
void RoamviewDocumentWriter::WriteShieldRenderer(const std::u16string& layerName, const std::u16string& format,
                                                 const std::vector<ShieldEntry>& entries) {
    CXmlAttributeList a;
    a.Set(u"format", format.c_str());
    ElementScope renderer(m_writer, u"SHIELDRENDERER", &a);
    ElementScope symbols(m_writer, u"SHIELDSYMBOLS");
    for (const ShieldEntry& e : entries) {
        CXmlAttributeList s;
        s.Set(u"prefix", e.prefix.c_str());
        s.Set(u"symbol", ShieldSymbolName(layerName, *e.textSymbol).c_str());
        ElementScope shield(m_writer, u"SHIELD", &s);
        WriteFont(*e.textSymbol);
    }
}

void RoamviewDocumentWriter::WriteFont(const ILabelClass& symbol) {
    const hostcarto::Font& font = symbol.GetFont();
    CXmlAttributeList a;
    a.Set(u"face", font.name.c_str());
    // The font object keeps 1/10000 pt; the height is rounded to a whole point.
    const long long units = std::llround(font.size * 10000.0);
    const std::string height = std::to_string((units + 5000) / 10000);
    // The digits are ASCII, so widening them one by one is enough.
    a.Set(u"height", std::u16string(height.begin(), height.end()).c_str());
    a.Set(u"textcolor", ColorText(symbol.GetTextColor()).c_str());
    a.Set(u"bold", font.bold ? u"true" : u"false");
    a.Set(u"italic", font.italic ? u"true" : u"false");
    a.Set(u"underlined", font.underline ? u"true" : u"false");
    Empty(u"FONT", a);
}

// The lookup ignores the marker's size. A miss is reported with the layer's name and the default
// shield is used, so the result is a usable name either way.
std::u16string RoamviewDocumentWriter::CatalogueSymbolName(const std::u16string& layerName, const ISymbol& marker) {
    if (auto file = FindSymbolAnySize(marker.GetFont().name, marker.GetCharIndex())) return *file;
    Report(kCodeShieldSymbol, 1, layerName.c_str(), kDefaultShield);
    return kDefaultShield;
}

std::u16string RoamviewDocumentWriter::ShieldSymbolName(const std::u16string& layerName, const ILabelClass& symbol) {
    const std::u16string kind = symbol.GetBackgroundKind();
    // Callouts take the default without a report; the other fallbacks below do report.
    if (kind == u"callout") return kDefaultShield;
    if (const Ref<ISymbol> background = symbol.GetBackgroundSymbol(); kind == u"markertext" && background) {
        const ISymbol& marker = *background;
        if (marker.Kind() == SymbolKind::CharacterMarker) return CatalogueSymbolName(layerName, marker);
        // The first character marker among the layers decides, even when the catalogue lacks it;
        // later layers are not tried.
        if (marker.Kind() == SymbolKind::MultiLayerMarker)
            for (int i = 0; i < marker.LayerCount(); ++i)
                if (const Ref<ISymbol> l = marker.LayerAt(i); l && l->Kind() == SymbolKind::CharacterMarker)
                    return CatalogueSymbolName(layerName, *l);
    }
    Report(kCodeShieldSymbol, 1, layerName.c_str(), kDefaultShield);
    return kDefaultShield;
}

}  // namespace roamview
