/*
 * Compiles an expression text into postfix order and runs it on a stack of tokens. Compile
 * reorders the tokens with an operator stack, and Run sends each program token by its category to
 * a handler, which pops operands and pushes its own token back as the result. The program's tokens
 * therefore also store the intermediate values, and every run writes over them. Failures inside
 * Compile and Run travel as exceptions, and both turn them into false. Parse has to succeed before
 * Evaluate, because an empty program is rejected.
 */
#include "engine/expr/expression/ExprNode.h"

#include <cstdlib>
#include <cwchar>

#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/expr/expression/ExprTokenizer.h"
#include "platform/mfc/exceptions.h"

namespace expr {

// CompareDoubleByCode also ends here, with a sign and 0 as operands. A code outside these six,
// such as LIKE or BETWEEN, is rejected.
bool CompareInt64ByCode(LONG code, LONGLONG l, LONGLONG r) {
    switch (code) {
    case kEqual: return l == r;
    case kNotEqual: return l != r;
    case kGreaterEqual: return l >= r;
    case kLessEqual: return l <= r;
    case kGreater: return l > r;
    case kLess: return l < r;
    default: Reject();
    }
}

bool CompareDoubleByCode(LONG code, double l, double r) {
    const double d = l - r;
    // The difference is reduced to a sign, so all six codes share one tolerance. For 1.0 and
    // 1.00000000005 the difference is about -5e-11 and s is 0: "equal" and "less or equal" hold,
    // "less" does not.
    const int s = d > 9e-11 ? 1 : (d < -9e-11 ? -1 : 0);
    return CompareInt64ByCode(code, s, 0);
}

bool CompareNumeric(LONG code, const CExprToken& left, const CExprToken& right) {
    // One double operand moves the whole comparison to floating point. Two integers stay in 64
    // bits, since a double cannot hold every integer above 2^53.
    if (left.kind == kDouble || right.kind == kDouble)
        return CompareDoubleByCode(code, left.GetDouble(), right.GetDouble());
    return CompareInt64ByCode(code, left.GetInt64(), right.GetInt64());
}

bool CompareInteger(LONG code, const CExprToken& left, const CExprToken& right) {
    if (left.kind != kTime || right.kind != kTime) Reject();
    return CompareInt64ByCode(code, left.timeValue, right.timeValue);
}

bool CompareStrings(LONG code, const CExprToken& left, const CExprToken& right, bool caseSensitive) {
    if (left.kind != kText || right.kind != kText) Reject();
    if (code != kEqual && code != kNotEqual) Reject();
    const WCHAR* a = left.textValue.GetString();
    const WCHAR* b = right.textValue.GetString();
    bool equal;
    if (caseSensitive) {
        while (*a && *a == *b) ++a, ++b;
        // The loop stops at the first difference or at the end of a. "AB" against "ABC" stops with
        // the terminator against "C", so the texts differ; they are equal only when both have
        // ended.
        equal = *a == *b;
    } else {
        equal = WideStrCompareNoCase(a, b) == 0;
    }
    return code == kEqual ? equal : !equal;
}

LONGLONG ApplyIntegerOperator(LONG code, LONGLONG left, LONGLONG right) {
    // The work is done on unsigned values because signed overflow is undefined in C++, while
    // unsigned arithmetic wraps.
    const ULONGLONG l = static_cast<ULONGLONG>(left), r = static_cast<ULONGLONG>(right);
    switch (code) {
    case kBitOr: return static_cast<LONGLONG>(l | r);
    case kBitAnd: return static_cast<LONGLONG>(l & r);
    case kBitXor: return static_cast<LONGLONG>(l ^ r);
    case kPlus: return static_cast<LONGLONG>(l + r);
    case kMinus: return static_cast<LONGLONG>(l - r);
    case kMultiply: return static_cast<LONGLONG>(l * r);
    case kDivide:
        if (right == 0) return 0;
        if (right == -1) return static_cast<LONGLONG>(0 - l);  // no trap for the smallest value
        return left / right;
    default: Reject();
    }
}

double ApplyDoubleOperator(LONG code, double left, double right) {
    switch (code) {
    case kPlus: return left + right;
    case kMinus: return left - right;
    case kMultiply: return left * right;
    case kDivide: return right == 0.0 ? 0.0 : left / right;
    default: Reject();
    }
}

// ---- parse and compile -----------------------------------------------------

bool CExprNode::Parse(const WCHAR* text, bool comparisons) {
    CExprTokenList tokens;
    // A text that cannot be tokenized returns before Compile, so the previous program stays in
    // place.
    if (!TokenizeExpression(text, tokens, m_parameters, m_fields, comparisons)) return false;
    if (!Compile(tokens)) return false;
    try {
        m_text = text ? text : u"";
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

// Operands go straight to the output, while operators wait in ops until one that binds no tighter
// arrives. For 1 + 2 * 3 the "*" (8) does not push out the waiting "+" (7), and the end of the
// text empties ops from the top, which gives 1 2 3 * +.
bool CExprNode::Compile(const CExprTokenList& tokens) {
    try {
        CExprTokenList output;
        CExprTokenList ops;  // back is the top
        std::vector<LONG> savedCount, savedStart;
        // True at the start and after an operator, a comma or an opening parenthesis; false after
        // an operand or a closing one. This is how two operands in a row are caught.
        bool expectOperand = true;
        int depth = 0;
        // argCount counts the finished arguments of the innermost open call, and argStart is the
        // output size at which its current argument begins. The saved vectors keep both values for
        // the enclosing calls.
        LONG argCount = 0;
        size_t argStart = 0;
        CExprTokenPtr pendingBetween;
        auto popTo = [&]() {
            output.push_back(ops.back());
            ops.pop_back();
        };
        for (size_t i = 0; i < tokens.size(); ++i) {
            const CExprTokenPtr& token = tokens[i];
            const LONG code = token->code;
            if (token->tokenClass == kOperand) {
                if (!expectOperand) Reject();
                output.push_back(token);
                expectOperand = false;
            } else if (token->tokenClass == kFunction) {
                // A function with notFlag set follows an operand, as a binary operator does; any
                // other function stands where an operand is expected. The operand in front is not
                // counted as an argument, because argStart is taken after it.
                if (token->notFlag ? expectOperand : !expectOperand) Reject();
                if (i + 1 >= tokens.size() || tokens[i + 1]->code != kOpen) Reject();
                ops.push_back(token);
                savedCount.push_back(argCount);
                savedStart.push_back(static_cast<LONG>(argStart));
                ++depth;
                argStart = output.size();
                argCount = 0;
                // The parenthesis is skipped and never reaches ops; the function token itself
                // marks where the call opened, and the matching ")" stops at it.
                ++i;  // the "(" of the call
                expectOperand = true;
            } else if (code == kOpen) {
                if (!expectOperand) Reject();
                ops.push_back(token);
                ++depth;
            } else if (code == kClose) {
                if (expectOperand && argCount != 0) Reject();  // trailing comma
                for (;;) {
                    if (ops.empty()) Reject();
                    CExprTokenPtr top = ops.back();
                    ops.pop_back();
                    if (top->code == kOpen && top->tokenClass == kOperator) break;
                    if (top->tokenClass == kFunction) {
                        // Commas count only the arguments before them, so the last one is added
                        // here if it produced output. For f(1, 2) the comma makes argCount 1 and
                        // this line makes it 2; for f() nothing was written and it stays 0.
                        if (output.size() != argStart) ++argCount;
                        top->argCount = argCount;
                        output.push_back(top);
                        // The enclosing call continues where it was: in f(1, g(2), 3) the count
                        // goes back to 1 after g, and the next comma makes it 2.
                        argCount = savedCount.back();
                        argStart = static_cast<size_t>(savedStart.back());
                        savedCount.pop_back();
                        savedStart.pop_back();
                        break;
                    }
                    output.push_back(top);
                }
                if (--depth < 0) Reject();
                expectOperand = false;
            } else if (code == kComma) {
                if (expectOperand) Reject();
                for (;;) {
                    if (ops.empty()) Reject();  // a comma outside a call
                    if (ops.back()->tokenClass == kFunction) break;
                    popTo();
                }
                ++argCount;
                argStart = output.size();
                expectOperand = true;
            } else if (code == kBetween || code == kNotBetween) {
                // BETWEEN is held back until its AND arrives, and then takes the place of that AND
                // on ops. So a BETWEEN 1 AND 5 becomes a 1 5 BETWEEN, one operator behind three
                // operands. A second BETWEEN before the AND is rejected.
                if (pendingBetween) Reject();
                while (!ops.empty() && ops.back()->precedence >= 6) popTo();
                pendingBetween = token;
                expectOperand = true;
            } else {
                if (expectOperand && token->binary) Reject();
                // Only a binary operator pushes out waiting ones; a prefix operator has its
                // operand still to come. Popping on equal precedence groups from the left: 1 - 2 -
                // 3 becomes 1 2 - 3 -, which is -4.
                if (token->binary)
                    while (!ops.empty() && ops.back()->precedence >= token->precedence) popTo();
                if (pendingBetween && code == kAnd) {
                    ops.push_back(pendingBetween);
                    pendingBetween.Reset();
                } else {
                    ops.push_back(token);
                }
                expectOperand = true;
            }
        }
        if (depth != 0) Reject();
        while (!ops.empty()) {
            if (ops.back()->tokenClass == kFunction || ops.back()->code == kOpen) Reject();
            popTo();
        }
        m_program = std::move(output);
        // A BETWEEN whose AND never came is still pending here and makes the compile fail.
        return !pendingBetween;
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (...) {
        return false;
    }
}

// ---- evaluation ------------------------------------------------------------

void CExprNode::Need(size_t n) const {
    if (m_stack.size() < n) Reject();
}

CExprTokenPtr CExprNode::Pop() {
    Need(1);
    CExprTokenPtr top = std::move(m_stack.back());
    m_stack.pop_back();
    return top;
}

// The stack takes another counted pointer to the same token, not a copy, so a later write to the
// token also changes the value on the stack.
void CExprNode::Push(CExprToken& token) { m_stack.push_back(CExprTokenPtr(&token)); }

bool CExprNode::Evaluate(LONGLONG& result) {
    m_moreResults = false;
    return Run(result);
}

bool CExprNode::EvaluateIfReady(LONGLONG& result) {
    // No handler of this base class sets the flag, so without a derived handler this returns false
    // and leaves result untouched.
    if (!m_moreResults) return false;
    return Run(result);
}

bool CExprNode::Run(LONGLONG& result) {
    try {
        m_stack.clear();
        if (m_program.empty()) Reject();
        for (const CExprTokenPtr& handle : m_program) {
            CExprToken& t = *handle;
            switch (t.category) {
            case kTrueFalse:
                if (t.text == u"TRUE")
                    t.intValue = 1;
                else if (t.text == u"FALSE")
                    t.intValue = 0;
                else
                    Reject();
                Push(t);
                break;
            case kOperandCat:
                if (t.code == kName && t.tokenClass == kFunction) {
                    OnFunction(t);
                } else if (t.code == kName || t.code == kNull || t.code == kNotNull) {
                    // A name is pushed with whatever value its token holds, so the caller has to
                    // fill the field and parameter tokens before the run.
                    Push(t);
                } else if (t.code == kLiteral) {
                    switch (t.kind) {
                    case kText: t.textValue = t.text; break;
                    case kInteger: {
                        bool overflow = false;
                        t.intValue = WideStrToInt64(t.text.GetString(), &overflow);
                        // A literal that does not fit in 64 bits fails the run instead of giving a
                        // clipped number.
                        if (overflow) Reject();
                        break;
                    }
                    case kDouble: t.doubleValue = WideStrToDoubleDot(t.text.GetString()); break;
                    case kBoolean:
                    case kTime: break;
                    default: Reject();
                    }
                    Push(t);
                } else {
                    Reject();
                }
                break;
            case kNotCat: OnNot(t); break;
            case kLogicalCat: OnLogical(t); break;
            case kUnaryCat: OnUnary(t); break;
            case kArithmeticCat: OnArithmetic(t); break;
            case kCompareCat: OnCompare(t); break;
            default: Reject();
            }
        }
        // A complete expression leaves exactly one value; more would mean operands that no
        // operator consumed.
        if (m_stack.size() != 1) Reject();
        CExprTokenPtr top = Pop();
        if (top->kind != kInteger && top->kind != kBoolean && top->kind != kRecordSet && top->kind != kDouble)
            Reject();
        // A double result loses its fraction: 2.9 gives 2. Result is written only here, so a
        // failed run leaves the caller's value alone.
        result = top->GetInt64();
        return true;
    } catch (CException* e) {
        e->Delete();
        m_stack.clear();
        return false;
    } catch (...) {
        m_stack.clear();
        return false;
    }
}

bool CExprNode::FoldArithmetic(CExprToken& op, const CExprToken& left, const CExprToken& right) {
    if (!left.IsNumeric() || !right.IsNumeric()) return false;
    // The operand kinds choose the arithmetic: 7 / 2 gives 3, but 7 / 2.0 gives 3.5. The bit
    // operators are rejected as soon as one side is a double.
    if (left.kind == kDouble || right.kind == kDouble) {
        op.doubleValue = ApplyDoubleOperator(op.code, left.GetDouble(), right.GetDouble());
        op.kind = kDouble;
    } else {
        op.intValue = ApplyIntegerOperator(op.code, left.GetInt64(), right.GetInt64());
        op.kind = kInteger;
    }
    return true;
}

void CExprNode::OnArithmetic(CExprToken& op) {
    Need(2);
    // The declarations run from left to right, and the right operand was pushed last. Swapping
    // them would turn 5 - 3 into -2.
    CExprTokenPtr right = Pop(), left = Pop();
    if (!FoldArithmetic(op, *left, *right)) Reject();
    Push(op);
}

void CExprNode::OnUnary(CExprToken& op) {
    CExprTokenPtr operand = Pop();
    if (operand->kind == kInteger && op.code == kComplement) {
        op.intValue = ~operand->intValue;
        op.kind = kInteger;
    } else if (operand->kind == kInteger && op.code == kNegate) {
        // Negating through unsigned keeps the smallest 64-bit value defined; it wraps to itself.
        op.intValue = static_cast<LONGLONG>(0 - static_cast<ULONGLONG>(operand->intValue));
        op.kind = kInteger;
    } else if (operand->kind == kDouble && op.code == kNegate) {
        op.doubleValue = -operand->doubleValue;
        op.kind = kDouble;
    } else {
        Reject();
    }
    Push(op);
}

void CExprNode::OnLogical(CExprToken& op) {
    Need(2);
    CExprTokenPtr right = Pop(), left = Pop();
    // Numbers do not count as truth values, so 1 AND 2 fails the run. Both sides have been
    // evaluated by now: there is no short circuit.
    if (left->kind != kBoolean || right->kind != kBoolean) Reject();
    if (op.code == kAnd)
        op.intValue = (left->intValue != 0 && right->intValue != 0) ? 1 : 0;
    else if (op.code == kOr)
        op.intValue = (left->intValue != 0 || right->intValue != 0) ? 1 : 0;
    else
        Reject();
    op.kind = kBoolean;
    Push(op);
}

void CExprNode::OnNot(CExprToken& op) {
    CExprTokenPtr operand = Pop();
    if (operand->kind != kBoolean || op.code != kNot) Reject();
    op.intValue = operand->intValue == 0 ? 1 : 0;
    op.kind = kBoolean;
    Push(op);
}

void CExprNode::OnCompare(CExprToken& op) {
    Need(2);
    CExprTokenPtr right = Pop(), left = Pop();
    bool result;
    if (op.code == kIs) {
        // The base checks only the form of IS, a name on the left and a null code on the right,
        // and answers false for either null code.
        if ((right->code != kNull && right->code != kNotNull) || left->code != kName) Reject();
        result = false;
    } else if (left->IsNumeric() && right->IsNumeric()) {
        result = CompareNumeric(op.code, *left, *right);
    } else if (left->kind == kText && right->kind == kText) {
        result = CompareStrings(op.code, *left, *right, true);
    } else if (left->kind == kTime && right->kind == kTime) {
        result = CompareInteger(op.code, *left, *right);
    } else {
        Reject();
    }
    op.intValue = result ? 1 : 0;
    op.kind = kBoolean;
    Push(op);
}

void CExprNode::OnFunction(CExprToken& function) {
    Need(static_cast<size_t>(function.argCount < 0 ? 0 : function.argCount));
    for (LONG i = 0; i < function.argCount; ++i) Pop();
    // Only intValue is reset; the token keeps the kind it came with, and the operators that take
    // it next go by that kind.
    function.intValue = 0;
    Push(function);
}

}  // namespace expr
