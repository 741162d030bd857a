/*
 * Rewrites the quoting of text constants, each time in one pass over the text. One routine writes
 * a constant with escapes, another unescapes constants and hands them to it for the new quotes,
 * and the third prepares an expression for a tokenizer that reads escaped apostrophes. They share
 * no state.
 */
#include "engine/network/config/filters/FilterQuoting.h"

namespace netcfg {

std::u16string QuoteConstant(const std::u16string& text, char16_t quote) {
    std::u16string out(1, quote);
    for (char16_t c : text) {
        if (c == quote || c == u'\\') out += u'\\';
        out += c;
    }
    out += quote;
    return out;
}

std::u16string EscapeDoubledApostrophes(const std::u16string& expression) {
    std::u16string out;
    out.reserve(expression.size() + 8);
    char16_t open = 0;  // the quote of the constant or name being read
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char16_t c = expression[i];
        if (!open) {
            if (c == u'\'' || c == u'"') open = c;
            out += c;
        } else if (c == u'\\' && i + 1 < expression.size()) {
            // An escaped pair is copied as a unit, so the quote in \' cannot end the constant.
            out += c;
            out += expression[++i];
        } else if (c == open && open == u'\'' && i + 1 < expression.size() && expression[i + 1] == u'\'') {
            out += u"\\'";
            ++i;
        } else {
            if (c == open) open = 0;
            out += c;
        }
    }
    return out;
}

bool RequoteConstants(const std::u16string& filter, char16_t from, char16_t to, std::u16string& out) {
    std::u16string result;
    result.reserve(filter.size());
    for (std::size_t i = 0; i < filter.size();) {
        const char16_t c = filter[i];
        if (c == to) {
            // A name in the other quotes is copied whole.
            const std::size_t close = filter.find(to, i + 1);
            // With no closing quote the whole call fails; out is assigned only at the end, so it
            // keeps its old value.
            if (close == std::u16string::npos) return false;
            result.append(filter, i, close - i + 1);
            i = close + 1;
            continue;
        }
        if (c != from) {
            result += c;
            ++i;
            continue;
        }
        std::u16string constant;
        std::size_t j = i + 1;
        bool closed = false;
        while (j < filter.size()) {
            const char16_t d = filter[j];
            // A backslash before any other character is plain text and is doubled on output: with
            // apostrophes turned into double quotes, 'a\b' becomes "a\\b".
            if (d == u'\\' && j + 1 < filter.size() && (filter[j + 1] == from || filter[j + 1] == u'\\')) {
                constant += filter[j + 1];
                j += 2;
            } else if (d == from) {
                closed = true;
                ++j;
                break;
            } else {
                constant += d;
                ++j;
            }
        }
        if (!closed) return false;
        result += QuoteConstant(constant, to);
        i = j;
    }
    out = std::move(result);
    return true;
}

}  // namespace netcfg
