#include "engine/expr/expression/ExprTokenizer.h"

#include <algorithm>

#include <ctime>

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/TextFunctions.h"
#include "platform/mfc/exceptions.h"

namespace expr {
namespace {

bool IsAsciiLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsAsciiDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Reads a quoted text starting at rest[0] == quote with the literal escape
// rule; returns the units consumed (closing quote included), 0 when it is
// not closed within n units.
int ReadQuoted(const WCHAR* rest, int n, WCHAR quote, CWideString& out) {
    if (n < 1 || rest[0] != quote) return 0;
    CWideString collected;
    bool escape = false;
    for (int i = 1; i < n && rest[i] != 0; ++i) {
        const WCHAR c = rest[i];
        if (c == quote) {
            if (!escape) {
                out = collected;
                return i + 1;
            }
            collected.AppendChar(quote);
            escape = false;
        } else if (c == u'\\') {
            if (escape)
                collected.AppendChar(u'\\');
            else
                escape = true;
        } else {
            if (escape) {
                collected.AppendChar(u'\\');
                escape = false;
            }
            collected.AppendChar(c);
        }
    }
    return 0;
}

int ReadIdentifier(const WCHAR* rest, int n, CWideString& out) {
    if (n < 1) return 0;
    const WCHAR first = rest[0];
    if (!IsAsciiLetter(first) && first != u'_' && first != u'$') return 0;
    int i = 1;
    while (i < n && (IsAsciiLetter(rest[i]) || IsAsciiDigit(rest[i]) || rest[i] == u'_')) ++i;
    out.AssignTextN(rest, i);
    return i;
}

int SkipSpaces(const WCHAR* rest, int n, int i) {
    while (i < n && rest[i] != 0 && WideIsSpace(rest[i])) ++i;
    return i;
}

// A run of digits of any length into value, which stops at 32767; false
// for no digit.
bool ReadDigits(const WCHAR* rest, int n, int& i, int& value) {
    const int start = i;
    value = 0;
    for (; i < n && IsAsciiDigit(rest[i]); ++i) value = std::min(value * 10 + (rest[i] - u'0'), 32767);
    return i > start;
}

bool Expect(const WCHAR* rest, int n, int& i, WCHAR c) {
    i = SkipSpaces(rest, n, i);
    if (i >= n || rest[i] != c) return false;
    i = SkipSpaces(rest, n, i + 1);
    return true;
}

// Allowed followers of each category, as bit sets over the categories.
constexpr unsigned Bits(std::initializer_list<int> cats) {
    unsigned b = 0;
    for (int c : cats) b |= 1u << c;
    return b;
}
constexpr unsigned kFollowers[10] = {
    Bits({3, 4, 6, 10}),
    Bits({1, 2, 3, 4, 6, 8, 9, 10}),
    Bits({0, 1, 2, 3, 5, 7}),
    Bits({1, 3, 4, 6, 8, 9, 10}),
    Bits({0, 1, 2, 5, 7}),
    Bits({0, 1, 2, 5}),
    Bits({0, 1, 2, 5, 7}),
    Bits({1, 2, 7}),
    Bits({1, 2, 7}),
    Bits({1, 2, 7}),
};

void Fill(CExprToken& token, LONG code, LONG cls, LONG kind, LONG category) {
    token.code = code;
    token.tokenClass = cls;
    token.kind = kind;
    token.precedence = 0;
    token.category = category;
}

}  // namespace

int MatchKeyword(const WCHAR* rest, int n, CExprToken& token, bool comparisons) {
    // A function name that begins with a keyword ("IsEqualUncertain") is the
    // function: otherwise it could never be called.
    CWideString identifier;
    if (ReadIdentifier(rest, n, identifier) > 0 && LookupFunction(identifier.GetString())) return 0;
    // An ASCII first character that folds differently rules a keyword out
    // at once (what the full folding below would find).
    auto foldAscii = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; };
    const WCHAR first = n > 0 ? rest[0] : 0;
    for (const KeywordRow& row : KeywordTable()) {
        if (first < 0x80 && row.text[0] < 0x80 && foldAscii(first) != foldAscii(row.text[0])) continue;
        const int length = static_cast<int>(WideStrLen(row.text));
        if (length > n) continue;
        if (!comparisons && row.code >= kEqual && row.code <= kLess) continue;
        if (WideStrNCompareNoCase(rest, row.text, length) != 0) continue;
        token.code = row.code;
        token.tokenClass = row.tokenClass;
        token.text = row.text;
        token.precedence = row.precedence;
        token.binary = row.binary;
        token.kind = row.kind;
        token.category = row.category;
        return length;
    }
    return 0;
}

int ReadNumberToken(const WCHAR* rest, int n, CExprToken& token) {
    int i = 0;
    bool dot = false;
    while (i < n && (IsAsciiDigit(rest[i]) || (rest[i] == u'.' && !dot))) {
        if (rest[i] == u'.') dot = true;
        ++i;
    }
    if (i == 0) return 0;
    Fill(token, kLiteral, kOperand, dot ? kDouble : kInteger, kOperandCat);
    token.text.AssignTextN(rest, i);
    return i;
}

int ReadStringToken(const WCHAR* rest, int n, CExprToken& token) {
    CWideString text;
    const int used = ReadQuoted(rest, n, u'\'', text);
    if (used == 0) return 0;
    Fill(token, kLiteral, kOperand, kText, kOperandCat);
    token.argCount = 0;
    token.text = text;
    return used;
}

int ReadDateToken(const WCHAR* rest, int n, CExprToken& token) {
    if (n < 4 || WideStrNCompareNoCase(rest, u"date", 4) != 0) return 0;
    int i = 4;
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!Expect(rest, n, i, u'\'')) return 0;
    if (!ReadDigits(rest, n, i, year) || !Expect(rest, n, i, u'-')) return 0;
    if (!ReadDigits(rest, n, i, month) || !Expect(rest, n, i, u'-')) return 0;
    if (!ReadDigits(rest, n, i, day)) return 0;
    i = SkipSpaces(rest, n, i);
    if (i < n && rest[i] != u'\'') {
        if (!ReadDigits(rest, n, i, hour) || !Expect(rest, n, i, u':')) return 0;
        if (!ReadDigits(rest, n, i, minute) || !Expect(rest, n, i, u':')) return 0;
        if (!ReadDigits(rest, n, i, second)) return 0;
    }
    if (!Expect(rest, n, i, u'\'')) return 0;
    // Days past the end of their month run on into the next, as in the
    // dates of a dBASE table: 30 February 2005 is 2 March.
    if (year < 1900 || month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59) return 0;
    Fill(token, kLiteral, kOperand, kTime, kOperandCat);
    token.timeValue = MakeTimeFromParts(year, month, day, hour, minute, second);
    // The closing quote ends the token; spaces after it belong to the rest.
    int end = i;
    while (end > 0 && rest[end - 1] != u'\'') --end;
    token.text.AssignTextN(rest, end);
    return end;
}

int ReadFunctionToken(const WCHAR* rest, int n, CExprToken& token) {
    CWideString name;
    const int used = ReadIdentifier(rest, n, name);
    if (used == 0) return 0;
    const FunctionRow* row = LookupFunction(name.GetString());
    if (!row) return 0;
    Fill(token, kName, kFunction, row->kind, kOperandCat);
    token.text = name;
    token.functionId = row->id;
    token.notFlag = row->notFlag;
    return used;
}

int ReadNameToken(const WCHAR* rest, int n, CExprToken& token) {
    CWideString name;
    int used = ReadQuoted(rest, n, u'"', name);
    if (used == 0) used = ReadIdentifier(rest, n, name);
    if (used == 0) return 0;
    Fill(token, kName, kOperand, token.kind, kOperandCat);
    token.text = name;
    return used;
}

bool CheckTokenSequence(const CExprTokenList& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        const LONG cat = tokens[i]->category;
        const LONG next = i + 1 < tokens.size() ? tokens[i + 1]->category : kEnd;
        if (cat < 0 || cat > 9 || next < 0 || next > kEnd) return false;
        if ((kFollowers[cat] & (1u << next)) == 0) return false;
    }
    return true;
}

bool TokenizeExpression(const WCHAR* text, CExprTokenList& tokensOut, CExprTokenList& parametersOut,
                        CExprTokenList& fieldsOut, bool comparisons) {
    try {
        CExprTokenList tokens, parameters, fields;
        const WCHAR* rest = text ? text : u"";
        while (*rest && WideIsSpace(*rest)) ++rest;
        bool previousOperator = true;
        bool previousNot = false;
        while (*rest) {
            const int n = static_cast<int>(WideStrLen(rest));
            CExprTokenPtr token = NewToken();
            int used = MatchKeyword(rest, n, *token, comparisons);
            if (!used) used = ReadNumberToken(rest, n, *token);
            if (!used) used = ReadStringToken(rest, n, *token);
            if (!used) used = ReadDateToken(rest, n, *token);
            if (!used) used = ReadFunctionToken(rest, n, *token);
            bool isName = false;
            if (!used) {
                used = ReadNameToken(rest, n, *token);
                isName = used != 0;
            }
            if (!used) return false;
            if (isName) {
                bool seen = false;
                for (const CExprTokenPtr& earlier : tokens) {
                    if (earlier->tokenClass == token->tokenClass &&
                        WideStrCompareNoCase(earlier->text.GetString(), token->text.GetString()) == 0) {
                        token = earlier;
                        seen = true;
                        break;
                    }
                }
                if (!seen) {
                    if (!token->text.IsEmpty() && token->text.GetAt(0) == u'$')
                        parameters.push_back(token);
                    else
                        fields.push_back(token);
                }
            }
            if (previousOperator && token->code == kMinus) {
                token->code = kNegate;
                token->binary = 0;
                token->precedence = 11;
                token->category = kUnaryCat;
            }
            if (previousNot) {
                bool merged = true;
                if (token->code == kLike)
                    token->code = kNotLike;
                else if (token->code == kBetween)
                    token->code = kNotBetween;
                else if (token->tokenClass == kFunction && token->notFlag && token->functionId == kIn)
                    token->functionId = kNotIn;
                else if (token->code == kNull)
                    token->code = kNotNull;
                else
                    merged = false;
                if (merged) tokens.pop_back();
            }
            previousOperator = token->tokenClass == kOperator && token->code != kClose;
            previousNot = token->code == kNot;
            if (token->code == kCurrentDate) {
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                token->timeValue = MakeTimeFromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0);
                token->code = kLiteral;
            }
            tokens.push_back(token);
            rest += used;
            while (*rest && WideIsSpace(*rest)) ++rest;
        }
        int generators = 0;
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            const CExprToken& t = *tokens[i];
            if (t.tokenClass != kFunction) continue;
            if (tokens[i + 1]->code != kOpen) return false;
            if ((t.functionId == kHouseRange || t.functionId == kCombine) && ++generators > 1) return false;
        }
        if (!CheckTokenSequence(tokens)) return false;
        tokensOut = std::move(tokens);
        parametersOut = std::move(parameters);
        fieldsOut = std::move(fields);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace expr
