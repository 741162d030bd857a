/*
 * Turns road-class expressions into filter texts for the network build. Each conversion first
 * rewrites doubled apostrophes, then tokenizes the expression and writes the tokens back one by
 * one; a callback decides whether a field name is written numbered or unchanged. The numbers are
 * positions in the caller's field list, so the same list in the same order must serve both the
 * conversion and the check. A converted text replaces the output only on success.
 */
#include "engine/network/config/filters/RoadGroupFilters.h"

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/expr/condition/ConditionParser.h"
#include "engine/expr/expression/ExprTokenizer.h"
#include "engine/network/config/filters/FilterQuoting.h"

namespace netcfg {

namespace {

bool Tokenize(const std::u16string& text, expr::CExprTokenList& tokens, expr::CExprTokenList& parameters,
              expr::CExprTokenList& fields) {
    if (text.empty()) return false;
    return expr::TokenizeExpression(text.c_str(), tokens, parameters, fields, true);
}

bool SameNameNoCase(const std::u16string& a, const std::u16string& b) {
    return WideStrNormCompare(a.c_str(), b.c_str(), 0) == 0;
}

std::u16string Upper(const std::u16string& text) {
    // Full case mapping can lengthen a text, at most to three units for one, hence the factor; the
    // extra unit holds the terminator. If the mapping fails, the text comes back as it was.
    std::u16string out(text.size() * 3 + 1, u'\0');
    if (WideStrToUpper(out.data(), static_cast<int32_t>(out.size()), text.c_str()) != 0) return text;
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

// A subtraction sign is refused, but a sign before a number has its own code, kNegate, and passes.
bool IsRefused(LONG code) {
    using namespace expr;
    switch (code) {
    case kComplement: case kBitOr: case kBitAnd: case kBitXor: case kPlus: case kMinus:
    case kMultiply: case kDivide: case kComma: case kNotLike: case kNoCode:
        return true;
    default:
        return false;
    }
}

// A field-list entry of the condition parser: rg_fld1 .. rg_fldN, texts.
class CRoadGroupFieldSet : public expr::CConditionFieldListI {
public:
    explicit CRoadGroupFieldSet(std::size_t count) {
        for (std::size_t k = 1; k <= count; ++k) {
            const std::string name = "rg_fld" + std::to_string(k);
            m_names.emplace_back(std::u16string(name.begin(), name.end()).c_str());
        }
    }
    LONG GetCount() override { return static_cast<LONG>(m_names.size()); }
    bool GetName(LONG i, CWideString& out) override {
        if (i < 0 || i >= GetCount()) return false;
        out = m_names[static_cast<std::size_t>(i)];
        return true;
    }
    bool GetId(LONG i, LONG& out) override {
        if (i < 0 || i >= GetCount()) return false;
        // Ids are one above the index, so they equal the number in the name: index 0 is rg_fld1
        // with id 1.
        out = i + 1;
        return true;
    }
    bool GetType(LONG i, LONG& out) override {
        if (i < 0 || i >= GetCount()) return false;
        out = 1;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    std::vector<CWideString> m_names;
    CMyUnkMember<CRoadGroupFieldSet> m_member{this, TRUE};
};

}  // namespace

bool CollectExpressionFields(const std::u16string& expression, std::vector<std::u16string>& fields) {
    expr::CExprTokenList tokens, parameters, names;
    if (!Tokenize(expression, tokens, parameters, names) || !parameters.empty()) return false;
    for (const expr::CExprTokenPtr& t : names) fields.emplace_back(t->text.GetString());
    return true;
}

void UniqueUpperNames(std::vector<std::u16string>& names) {
    std::vector<std::u16string> kept;
    for (const std::u16string& name : names) {
        bool seen = false;
        for (const std::u16string& k : kept)
            if (SameNameNoCase(k, name)) seen = true;
        if (!seen) kept.push_back(name);
    }
    // Upper-casing waits until the comparison is over; the first occurrence decides the position:
    // Name, ID, NAME gives NAME, ID.
    for (std::u16string& k : kept) k = Upper(k);
    names = std::move(kept);
}

namespace {

// The conversion of ConvertRoadGroupFilter with the fields written by
// `field` (false: the field is refused).
template <class FieldText>
bool ConvertFilter(const std::u16string& expression, std::u16string& out, bool quoteApostrophe, FieldText field) {
    using namespace expr;
    CExprTokenList tokens, parameters, names;
    if (!Tokenize(EscapeDoubledApostrophes(expression), tokens, parameters, names)) return false;
    const char16_t quote = quoteApostrophe ? u'\'' : u'"';
    std::u16string text, constant;
    // glued is set after a minus, so that the next constant joins it without a blank: the tokens -
    // and 5 become "-5", while New and York become "New York".
    bool inConstant = false, glued = false;
    auto close = [&] {
        if (inConstant) text += QuoteConstant(constant, quote);
        constant.clear();
        inConstant = false;
        glued = false;
    };
    for (const CExprTokenPtr& t : tokens) {
        const LONG code = t->code;
        if (IsRefused(code)) return false;
        if (code == kName) {
            if (t->tokenClass == kFunction) return false;
            std::u16string name;
            if (!field(std::u16string(t->text.GetString()), name)) return false;
            // The pending constant must be flushed before the name is added, or it would land
            // behind it.
            close();
            text += u' ';
            text += name;
        } else if (code == kLiteral || code == kNegate) {
            // Blanks inside a run of constants belong to the constant.
            if (inConstant && !glued) constant += u' ';
            // The blank goes in when the run starts; the quoted constant itself is appended later
            // by close.
            if (!inConstant) text += u' ';
            constant += t->text.GetString();
            inConstant = true;
            glued = code == kNegate;
        } else {
            close();
            std::u16string word = t->text.GetString();
            // The underscore keeps the negation and its operator together as one word.
            if (code == kNotBetween) word = u"NOT_" + word;
            text += u' ';
            text += Upper(word);
        }
    }
    // A filter that ends in a constant, such as one ending in = 5, is still holding it here.
    close();
    text += u' ';
    out = std::move(text);
    return true;
}

}  // namespace

bool ConvertRoadGroupFilter(const std::u16string& expression, std::u16string& out,
                            const std::vector<std::u16string>& fields, bool quoteApostrophe) {
    return ConvertFilter(expression, out, quoteApostrophe, [&](const std::u16string& name, std::u16string& text) {
        std::size_t k = 0;
        while (k < fields.size() && !SameNameNoCase(fields[k], name)) ++k;
        if (k == fields.size()) return false;
        // Positions count from zero, names from one: the second field of the list is written as
        // rg_fld2.
        const std::string numbered = "rg_fld" + std::to_string(k + 1);
        text.assign(numbered.begin(), numbered.end());
        return true;
    });
}

bool ConvertLevelFilter(const std::u16string& expression, std::u16string& out) {
    return ConvertFilter(expression, out, false, [](const std::u16string& name, std::u16string& text) {
        text = name;
        return true;
    });
}

bool CheckRoadGroupFilter(const std::u16string& converted, const std::vector<std::u16string>& fields) {
    CRoadGroupFieldSet set(fields.size());
    expr::CConditionParser parser;
    expr::CConditionItemListPtr items;
    return parser.Parse(converted.c_str(), &set, items);
}

std::u16string BuildGeneralizerCondition(const std::vector<std::u16string>& fields) {
    std::u16string text;
    for (const std::u16string& f : fields) text += u"'" + f + u"' == \"" + f + u"\" && ";
    // Each entry ends in a four-character joiner; dropping three of them takes off the last && and
    // its trailing blank and keeps the blank before it. The size test keeps an empty list from
    // underflowing.
    if (text.size() > 2) text.resize(text.size() - 3);
    return text;
}

}  // namespace netcfg
