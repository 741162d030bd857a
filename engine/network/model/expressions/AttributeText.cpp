/*
 * Turns the text of an attribute expression into postfix entries by operator priority.
 * PadOperators sets operator characters apart with blanks, because ToPostfix takes its tokens from
 * a split at blanks. ToPostfix gathers operand words until an operator or the end of the text
 * closes them, and keeps waiting operators on a stack. Priority tells operators from operand text,
 * and IsSpecialName tells a grouping parenthesis from one that belongs to a condition.
 */
#include "engine/network/model/expressions/AttributeText.h"

#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

namespace netexpr {

namespace {

struct SOperator {
    char16_t text;
    int priority;
};
constexpr SOperator kOperators[] = {{u'(', 0}, {u')', 1}, {u'+', 2}, {u'-', 2}, {u'/', 3}, {u'*', 3}};

// The operator's priority, -1 for operand text.
int Priority(std::u16string_view token) {
    // Operators are single characters, so "-5" counts as operand text while "-" alone is an
    // operator.
    if (token.size() != 1) return -1;
    for (const SOperator& op : kOperators)
        if (op.text == token[0]) return op.priority;
    return -1;
}

}  // namespace

bool IsSpecialName(std::u16string_view word) {
    static constexpr const char16_t* kNames[] = {u"ShapeLen",   u"FirstPointX", u"FirstPointY", u"LastPointX",
                                                 u"LastPointY", u"FromAzimuth", u"ToAzimuth"};
    // The view need not end in a null character, which the compare through c_str() relies on.
    const std::u16string w(word);
    for (const char16_t* name : kNames)
        if (WideStrCompareNoCase(w.c_str(), name) == 0) return true;
    return false;
}

std::u16string PadOperators(std::u16string_view text) {
    std::u16string out(text);
    if (out.size() <= 2) return out;
    for (const SOperator& op : kOperators) {
        std::size_t from = 0;
        for (std::size_t p; (p = out.find(op.text, from)) != std::u16string::npos;) {
            if (p == 0) {
                if (out.size() < 2 || out[1] != u' ') out.insert(1, 1, u' ');
                from = 1;
            } else if (p == out.size() - 1) {
                out.insert(p, 1, u' ');
                // Another find from the same position would meet this last character again,
                // without end.
                break;
            } else {
                out.insert(p, 1, u' ');  // the operator is now at p + 1
                if (out[p + 2] != u' ') out.insert(p + 2, 1, u' ');
                // Goes on at the blank behind the operator, so the same one is not found twice.
                // "a*b" becomes "a * b"; "a * b" gets a second blank in front, which ToPostfix
                // skips.
                from = p + 2;
            }
        }
    }
    return out;
}

void ToPostfix(std::u16string_view text, std::vector<std::u16string>& postfix) {
    std::u16string words;  // the operand being gathered, words each followed by a blank
    // Open parentheses inside the operand. Above 0, operators go to words and not to the stack:
    // "SPEED WHERE ( a = b + 1 ) * 60" gives the whole condition as one entry, then 60 and *.
    int depth = 0;
    std::vector<char16_t> stack;
    bool lastSpecial = false;
    auto emitWords = [&]() {
        if (words.empty()) return;
        while (!words.empty() && words.back() == u' ') words.pop_back();
        postfix.push_back(words);
        words.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == u' ') ++i;
        if (i == text.size()) break;
        std::size_t end = text.find(u' ', i);
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string_view token = text.substr(i, end - i);
        i = end;
        const int priority = Priority(token);
        const char16_t op = priority >= 0 ? token[0] : 0;
        if (priority < 0) {
            words.append(token);
            words += u' ';
        } else if (depth > 0) {
            words += op;
            words += u' ';
            if (op == u'(') ++depth;
            if (op == u')') --depth;
        } else if (op == u'(' && !words.empty() && !lastSpecial) {
            // A parenthesised condition belongs to its operand.
            words += u"( ";
            depth = 1;
        } else {
            // The operand has to come out before any operator popped below. After a special name
            // this also makes the name an entry: "ShapeLen ( Shape ) * 2" gives ShapeLen, Shape,
            // 2, *.
            emitWords();
            if (op == u'(') {
                stack.push_back(op);
            } else {
                // "(" has the lowest priority: it stops the popping.
                while (!stack.empty() && Priority(std::u16string_view(&stack.back(), 1)) >= priority) {
                    postfix.emplace_back(1, stack.back());
                    stack.pop_back();
                }
                if (op == u')') {
                    if (stack.empty() || stack.back() != u'(') AfxThrowArchiveException(CArchiveException::badIndex);
                    stack.pop_back();
                } else {
                    stack.push_back(op);
                }
            }
        }
        lastSpecial = priority < 0 && IsSpecialName(token);
    }
    emitWords();
    // The top leaves first: "2 + 3 * 4" arrives here with + below *, giving 2 3 4 * +.
    while (!stack.empty()) {
        postfix.emplace_back(1, stack.back());
        stack.pop_back();
    }
}

}  // namespace netexpr
