// The term objects of network attribute expressions: a compiled expression
// is a postfix list of terms evaluated on a value stack once per record.
//
// Terms and what Evaluate pushes:
//   constant              its value
//   operator + - * /      left op right of the two popped numbers; x / 0 is
//                         0 for 0 / 0, else +-3.4028235e38 by the sign of x
//   field                 the field's value of the current record
//   ShapeLen              the length of the record's shape (all parts)
//   First/LastPointX/Y    a coordinate of the first or last point of part 0
//   From/ToAzimuth        bearing clockwise from north of the first segment
//                         (point 0 to 1) or of the last one, pointing outward
//                         (last point to second-last): settled: C2, see
//                         design/routing.md
//   True/False Where c    1.0 / 0.0 where the condition holds, else the other
//   table.field Where ... the value the related table gives for the clause
//                         built from the current record
//
// A term that reads fields declares their names to a collector, has their
// positions filled by a resolver, and reads them from the record source
// given by Bind.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/geometry/Rectangles.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/values/FieldValue.h"

class CDistanceCalcI;

namespace expr {
class CRecordFilter;
}

namespace netexpr {

// The number a value stands for: numbers as they are, a text only when the
// whole text is a decimal number. False for null values and other kinds.
bool ValueAsNumber(const CFieldValue& value, double& out);
// The text of a value (13 significant digits for doubles); null gives "".
bool ValueAsText(const CFieldValue& value, std::u16string& out);

// One record as the terms read it, by the positions the resolver gave.
class CExpressionRecordI {
public:
    virtual ~CExpressionRecordI() = default;
    virtual bool GetValue(int position, CFieldValuePtr& out) = 0;
    // The shape at position: its points and the index of each part's first
    // point; false for a null shape or another kind.
    virtual bool GetShape(int position, std::vector<CDoublePoint>& points, std::vector<std::uint32_t>& parts) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// Receives the names of the fields an expression reads; false refuses.
class CFieldCollectorI {
public:
    virtual bool DeclareField(const std::u16string& name) = 0;

protected:
    ~CFieldCollectorI() = default;
};

// Gives a field's position in the record source; false when it has none.
class CFieldResolverI {
public:
    virtual bool ResolveField(const std::u16string& name, int& position) = 0;

protected:
    ~CFieldResolverI() = default;
};

using CValueStack = std::vector<CFieldValuePtr>;

class CExpressionTerm {
public:
    virtual ~CExpressionTerm() = default;
    virtual bool DeclareFields(CFieldCollectorI&) { return true; }
    // False when a field cannot be resolved.
    virtual bool ResolveFields(CFieldResolverI&) { return true; }
    virtual void Bind(const CMyUnkPtr<CExpressionRecordI>&) {}
    // Pops the term's operands and pushes one value; false when a value
    // cannot be produced (a missing operand, a text that is no number, a
    // shape that cannot be read).
    virtual bool Evaluate(CValueStack& stack) = 0;
    virtual void Unbind() {}
    virtual void ReleaseCaches() {}
    // The handle of the term's current value; false before any.
    bool GetValue(CFieldValuePtr& out) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

protected:
    CFieldValuePtr m_current;

private:
    CMyUnkMember<CExpressionTerm> m_member{this, FALSE};
};
using CTermPtr = CMyUnkPtr<CExpressionTerm>;

// Double values reused once nobody but the pool holds them.
class CDoublePool {
public:
    // A value holding number, pushed onto stack.
    CFieldValuePtr Make(double number);
    void Clear() { m_values.clear(); }

private:
    std::vector<CFieldValuePtr> m_values;
};

// a / b with the zero-divisor rule above.
double DivideTerms(double a, double b) noexcept;
// The bearing of (x0, y0) -> (x1, y1), clockwise from north in [0, 360).
double Bearing(const CDoublePoint& from, const CDoublePoint& to) noexcept;

CTermPtr MakeConstantTerm(double value);
CTermPtr MakeTextConstantTerm(const std::u16string& text);
// op is one of "+-*/"; any other character: the not-supported exception.
CTermPtr MakeOperatorTerm(char16_t op);
CTermPtr MakeFieldTerm(const std::u16string& field);

enum class EShapeMeasure { kLength, kFirstX, kFirstY, kLastX, kLastY, kFromAzimuth, kToAzimuth };
// calculator: distances for kLength (null: plane distance).
CTermPtr MakeShapeTerm(const std::u16string& field, EShapeMeasure measure,
                       const CMyUnkPtr<CDistanceCalcI>& calculator);

// A condition over the expression's own table: flag 1 (True) pushes 1.0
// where the filter's class-0 condition holds, flag 0 the opposite. The
// filter's field names are the fields the term reads.
CTermPtr MakeConditionTerm(bool flag, const CMyUnkPtr<expr::CRecordFilter>& filter);

// Answers a field of a related table for a where clause.
class CWhereLookupI {
public:
    virtual ~CWhereLookupI() = default;
    // The value of the first record satisfying clause; false when none does
    // or the clause is refused.
    virtual bool Lookup(const std::u16string& clause, CFieldValuePtr& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// A where clause: literal words and operand terms, in text order.
struct SWherePart {
    std::u16string text;  // a literal part when term is empty
    CTermPtr term;
};

// The value a lookup gives for the clause built from the current record.
// Operand values are quoted for the condition language ("..." with \ and "
// escaped), single quotes of the literal parts become double quotes.
// Results are cached under the operand texts, each closed by a separator
// so that "a" + "bc" and "ab" + "c" stay apart; at most 256 keys are kept.
CTermPtr MakeWhereTerm(const CMyUnkPtr<CWhereLookupI>& lookup, std::vector<SWherePart> parts);

// The clause text of a where term for operand texts (in the order of the
// operand parts); shared with the tests.
std::u16string BuildWhereClause(const std::vector<SWherePart>& parts, const std::vector<std::u16string>& values);
// The text as a quoted literal of the condition language.
std::u16string QuoteConditionValue(const std::u16string& value);

}  // namespace netexpr
