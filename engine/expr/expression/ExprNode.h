// The base expression processor: parses a text into a postfix program of
// tokens and runs it on a value stack to one 64-bit result (booleans as 0
// or 1). Every operator family has its own virtual handler, so derived
// processors give the same language another meaning (record sets of an
// index query, key functions of an attribute index). The base evaluates
// numbers, booleans, texts and times and knows no function (every call
// gives 0).
//
// Handlers pop their operands (the right one first), write the result into
// the operator or function token they were given and push that token. Any
// rejected construct raises the class library's not-supported exception,
// which the evaluation loop turns into a false result.
#pragma once

#include "engine/expr/expression/ExprToken.h"

namespace expr {

// Comparison helpers (codes kEqual..kLess; the left operand first). Each
// rejects (raises) an unsupported code or kind.
bool CompareNumeric(LONG code, const CExprToken& left, const CExprToken& right);
bool CompareInt64ByCode(LONG code, LONGLONG left, LONGLONG right);
// Values closer than 9e-11 are equal.
bool CompareDoubleByCode(LONG code, double left, double right);
bool CompareInteger(LONG code, const CExprToken& left, const CExprToken& right);  // times
// Texts compare only for = and <>.
bool CompareStrings(LONG code, const CExprToken& left, const CExprToken& right, bool caseSensitive);

// Signed 64-bit arithmetic (wrapping); a divisor of 0 gives 0.
LONGLONG ApplyIntegerOperator(LONG code, LONGLONG left, LONGLONG right);
double ApplyDoubleOperator(LONG code, double left, double right);

class CExprNode {
public:
    CExprNode() = default;
    virtual ~CExprNode() = default;
    CExprNode(const CExprNode&) = delete;
    CExprNode& operator=(const CExprNode&) = delete;

    // Tokenizes and compiles; on success the program, parameters, fields
    // and text are replaced.
    virtual bool Parse(const WCHAR* text, bool comparisons);
    // Clears the more-results flag and runs the program.
    virtual bool Evaluate(LONGLONG& result);
    // Runs the program only while a handler announced more results.
    virtual bool EvaluateIfReady(LONGLONG& result);

    const CExprTokenList& Program() const { return m_program; }
    const CExprTokenList& Parameters() const { return m_parameters; }
    const CExprTokenList& Fields() const { return m_fields; }
    const CWideString& Text() const { return m_text; }

protected:
    virtual void OnArithmetic(CExprToken& op);
    virtual void OnUnary(CExprToken& op);
    virtual void OnLogical(CExprToken& op);
    virtual void OnNot(CExprToken& op);
    virtual void OnCompare(CExprToken& op);
    virtual void OnFunction(CExprToken& function);

    // Binary arithmetic of two numbers into op; false when either is not a
    // number.
    static bool FoldArithmetic(CExprToken& op, const CExprToken& left, const CExprToken& right);
    // Operator-precedence conversion of tokens to the program.
    bool Compile(const CExprTokenList& tokens);
    bool Run(LONGLONG& result);

    // Stack helpers; Pop rejects on an empty stack.
    void Need(size_t n) const;
    CExprTokenPtr Pop();
    void Push(CExprToken& token);

    CExprTokenList m_program;
    CExprTokenList m_stack;  // back is the top
    CExprTokenList m_parameters;
    CExprTokenList m_fields;
    CWideString m_text;
    bool m_moreResults = false;
};

}  // namespace expr
