/*
 * Turns the road class sections of the build parameters into sets of street records and answers
 * which class a record has. Open loads the table, rewrites the class expressions into the filter
 * language and runs one query per class; GetClass then only searches the sorted results. Open
 * therefore has to come before GetClass, which returns false without a table.
 */
#include "engine/network/build/hierarchy/RoadClasses.h"

#include <algorithm>
#include <string>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/expr/expression/ExprTokenizer.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/config/filters/FilterQuoting.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

std::u16string Upper(std::u16string text) {
    for (char16_t& c : text) c = WideToUpperChar(c);
    return text;
}

bool SameNoCase(const std::u16string& a, const char16_t* b) { return Upper(a) == Upper(b); }

// The filter's slot of a class code: 0, 1, 2, then roundabouts.
int Slot(std::int32_t code) { return code == kRoadClassRoundabout ? 3 : code; }

}  // namespace

// Works token by token, so spacing in the input does not matter: with a table whose field is
// spelled Kind, the text kind=4 becomes Kind = "4".
std::u16string NormalizeRoadClassExpression(const std::u16string& value, const CSourceTableReader* table) {
    expr::CExprTokenList tokens, parameters, fields;
    if (!TokenizeExpression(netcfg::EscapeDoubledApostrophes(value).c_str(), tokens, parameters, fields, true))
        ThrowIMException(-16);
    std::u16string out;
    for (const expr::CExprTokenPtr& t : tokens) {
        const LONG code = t->code;
        const std::u16string text = t->text.GetString();
        // The two range tests rely on the order of the token codes; a code placed between the
        // bounds would be passed through as a keyword or comparison.
        if ((code >= expr::kOpen && code <= expr::kOr) || (code >= expr::kEqual && code <= expr::kLess) ||
            code == expr::kBetween || code == expr::kNotBetween) {
            out += Upper(text);
        } else if (code == expr::kName) {
            const int field = table ? table->FindField(text) : -1;
            if (table && field < 0) ThrowIMException(-16);
            out += table ? table->FieldName(field) : text;
        } else if (code == expr::kLiteral && (t->kind == expr::kText || t->IsNumeric())) {
            out += u'"';
            for (char16_t c : text) {
                // Quotes and backslashes inside a literal get a backslash, otherwise the literal
                // would end early in the filter: a"b is written as "a\"b".
                if (c == u'"' || c == u'\\') out += u'\\';
                out += c;
            }
            out += u'"';
        } else {
            AfxThrowNotSupportedException();
        }
        out += u' ';
    }
    while (!out.empty() && out.back() == u' ') out.pop_back();
    return out;
}

CRoadClassLookup::CRoadClassLookup() = default;
CRoadClassLookup::~CRoadClassLookup() = default;

void CRoadClassLookup::ReadRoadClasses() {
    static constexpr struct {
        const char16_t* name;
        std::int32_t code;
    } kNames[] = {{u"ramp", kRoadClassRamp},
                  {u"ferry", kRoadClassFerry},
                  {u"highway", kRoadClassHighway},
                  {u"roundabout", kRoadClassRoundabout}};
    m_classes.clear();
    // Sections are read from 1 upward until one has no "Class", so a gap in the numbering ends the
    // list.
    for (int i = 1;; ++i) {
        std::u16string section = u"RoadClass";
        for (char c : std::to_string(i)) section += static_cast<char16_t>(c);
        std::u16string name, value;
        if (!GetBuildParamText(section.c_str(), u"Class", name)) break;
        if (!GetBuildParamText(section.c_str(), u"Value", value)) ThrowIMException(-16);
        const auto* entry = std::find_if(std::begin(kNames), std::end(kNames),
                                         [&](const auto& e) { return SameNoCase(name, e.name); });
        if (entry == std::end(kNames)) ThrowIMException(-16);
        std::u16string expression = NormalizeRoadClassExpression(value, m_table.get());
        // An empty expression adds no entry, which leaves the class without records rather than
        // matching all of them.
        if (!expression.empty()) m_classes.emplace_back(entry->code, std::move(expression));
    }
}

void CRoadClassLookup::Open(const std::u16string& streets) {
    m_table = std::make_unique<CSourceTableReader>();
    m_table->OpenAttributes(streets);
    m_count = m_table->GetCount();
    // Needs the open table, against which the field names are resolved.
    ReadRoadClasses();
    for (std::int32_t code : {kRoadClassRamp, kRoadClassFerry, kRoadClassHighway, kRoadClassRoundabout}) {
        std::u16string text;
        // Roundabouts have code 4 but slot 3, since code 3 is kNoRoadClass and has no records of
        // its own.
        const int s = Slot(code);
        m_has[s] = ExpressionOfClass(code, text);
        m_selected[s].clear();
        if (!m_has[s]) continue;
        if (!m_table->Select(text, m_selected[s])) ThrowIMException(-16);
    }
}

bool CRoadClassLookup::GetClass(std::uint32_t record, std::int32_t* code) const {
    // On false the caller's code is left unchanged.
    if (!m_table || record >= m_count) return false;
    // The order of the list decides between overlapping classes: a record found under both ramp
    // and highway is a ramp.
    for (std::int32_t c : {kRoadClassRamp, kRoadClassFerry, kRoadClassHighway, kRoadClassRoundabout}) {
        const int s = Slot(c);
        if (m_has[s] && std::binary_search(m_selected[s].begin(), m_selected[s].end(), record)) {
            *code = c;
            return true;
        }
    }
    *code = kNoRoadClass;
    return true;
}

// If two sections name the same class, the earlier one supplies the expression that Open selects
// by.
bool CRoadClassLookup::ExpressionOfClass(std::int32_t code, std::u16string& out) const {
    for (const auto& [c, text] : m_classes)
        if (c == code) {
            out = text;
            return true;
        }
    return false;
}

}  // namespace netbuild
