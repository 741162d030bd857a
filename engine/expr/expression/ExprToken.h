// Expression tokens: one object is both a lexical token of an expression
// text and a run-time value of the evaluators. The tokenizer creates them,
// the compiler orders them into a postfix program, and the evaluators write
// each result into the operator or function token, which is then pushed.
//
// Codes, value kinds and categories below are the language's own numbering;
// the keyword and function tables (ExprToken.cpp) are searched in order.
#pragma once

#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/core/values/FieldValue.h"
#include "platform/win32/types.h"

namespace expr {

// Token codes.
enum Code : LONG {
    kNull = 2,
    kNotNull = 3,  // NULL after IS NOT
    kOpen = 4,
    kClose = 5,
    kNot = 6,
    kAnd = 7,
    kOr = 8,
    kComplement = 9,
    kBitOr = 10,
    kBitAnd = 11,
    kBitXor = 12,
    kPlus = 13,
    kMinus = 14,
    kNegate = 15,
    kMultiply = 16,
    kDivide = 17,
    kEqual = 18,
    kNotEqual = 19,
    kGreaterEqual = 20,
    kLessEqual = 21,
    kGreater = 22,
    kLess = 23,
    kComma = 24,
    kName = 25,  // field, $-parameter or function
    kLiteral = 27,
    kLike = 28,
    kNotLike = 29,
    kBetween = 30,
    kNotBetween = 31,
    kIs = 32,
    kCurrentDate = 33,  // as read; the tokenizer turns it into a literal
    kNoCode = 34,
};

// Token classes.
enum TokenClass : LONG { kOperator = 0, kOperand = 1, kFunction = 2 };

// Kinds of the value a token holds or yields.
enum ValueKind : LONG {
    kText = 0,
    kInteger = 1,
    kBoolean = 2,
    kBytes = 3,
    kNoValue = 4,
    kRecordSet = 5,   // index query: position in its set array
    kDouble = 6,
    kTime = 7,
    kNotConstant = 8, // index query: arithmetic on a non-constant
};

// Syntax categories (the tokenizer's neighbour check, the evaluator's
// dispatch). kEnd also stands for the end of the text.
enum Category : LONG {
    kTrueFalse = 0,
    kOperandCat = 1,
    kOpenCat = 2,
    kCloseCat = 3,
    kCommaCat = 4,
    kNotCat = 5,
    kLogicalCat = 6,
    kUnaryCat = 7,
    kArithmeticCat = 8,
    kCompareCat = 9,
    kEnd = 10,
};

// Function ids of the function table.
enum FunctionId : LONG {
    kShiftLeft = 0, kShiftRight = 1, kMinorBits = 2, kMajorBits = 3,
    kStrLeft = 4, kStrRight = 5, kStrMid = 6,
    kTrimLeadSp = 7, kTrimTailSp = 8, kTrimAllSp = 9,
    kMakeUpper = 10, kMakeLower = 11, kStrToInt = 12, kCharCode = 13,
    kFixSL = 14, kVarSL = 15, kSndx = 16, kSndxFix = 17,
    kHash32 = 18, kHash64 = 19, kHashedSndx32 = 20, kHashedSndx64 = 21,
    kIsEqualUncertain = 22, kHouse = 23, kHouseRange = 24, kPostalCode = 25,
    kCombine = 26, kExcludeSpaces = 27,
    kIn = 28, kNotIn = 29,
    kCharLength = 30, kConcat = 31, kSubstring = 32,
    kAbs = 33, kAcos = 34, kAsin = 35, kAtan = 36, kCeiling = 37, kCos = 38,
    kFloor = 39, kLog = 40, kLog10 = 41, kMod = 42, kPower = 43, kRound = 44,
    kSign = 45, kSin = 46, kTan = 47, kTruncate = 48,
};

struct KeywordRow {
    const WCHAR* text;  // matched case-insensitively
    LONG code;
    LONG tokenClass;
    LONG kind;
    LONG precedence;
    BYTE binary;
    LONG category;
};
// The keyword rows in matching order ("<=" and ">=" before "<" and ">").
const std::vector<KeywordRow>& KeywordTable();

struct FunctionRow {
    const WCHAR* name;  // matched case-insensitively
    LONG id;
    LONG kind;
    BYTE notFlag;  // only IN: a preceding NOT makes it NOT IN
};
const std::vector<FunctionRow>& FunctionTable();
// First row whose name equals name (case-insensitive); null when none.
const FunctionRow* LookupFunction(const WCHAR* name);

// Seconds of the calendar time of the given local parts (daylight saving
// unknown); 64-bit, so dates after 2038 do not wrap. Parts out of their
// range run on into the next or previous ones (30 February is 2 March).
LONGLONG MakeTimeFromParts(int year, int month, int day, int hour, int minute, int second);

class CExprToken {
public:
    CExprToken() = default;
    virtual ~CExprToken() = default;
    CExprToken(const CExprToken&) = delete;
    CExprToken& operator=(const CExprToken&) = delete;

    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

    // Kinds 1, 2, 5: the integer; 6: the double truncated toward zero;
    // else 0.
    LONGLONG GetInt64() const;
    // Kind 6: the double; kind 1: the integer converted; else 0.0
    // (booleans included).
    double GetDouble() const;
    // Kind 7: the time value; false for any other kind.
    bool GetKind7Int(LONGLONG& out) const;
    bool GetFieldId(LONG& out) const;
    bool GetIndex(LONG& out) const;
    void SetFieldId(LONG id) { m_fieldId = id; m_fieldIdSet = true; }
    void SetIndex(LONG index) { m_boundIndex = index; m_boundIndexSet = true; }

    // Copy a text into the token text / the text value; an allocation
    // failure keeps the old value.
    void SetText(const WCHAR* text);
    void SetString(const WCHAR* text);
    // n = 0 gives false and changes nothing; otherwise the bytes become the
    // byte block (false when they cannot be stored).
    bool SetBytes(ULONG n, const BYTE* bytes);
    const BYTE* GetBytes() const { return m_bytes.data(); }
    ULONG GetByteCount() const { return static_cast<ULONG>(m_bytes.size()); }

    bool IsNumeric() const { return kind == kInteger || kind == kDouble; }

    LONG tokenClass = kOperator;
    LONG code = kNoCode;
    CWideString text;
    LONG precedence = 0;
    BYTE binary = 0;
    LONG category = kEnd;
    LONG kind = kNoValue;
    LONG argCount = 0;
    LONG functionId = 0;
    LONGLONG intValue = 0;
    double doubleValue = 0.0;
    CWideString textValue;
    LONGLONG timeValue = 0;  // kind 7: seconds of the calendar time
    BYTE notFlag = 0;

private:
    LONG m_fieldId = 0;
    bool m_fieldIdSet = false;
    LONG m_boundIndex = 0;
    bool m_boundIndexSet = false;
    std::vector<BYTE> m_bytes;
    CMyUnkMember<CExprToken> m_member{this, FALSE};
};

using CExprTokenPtr = CMyUnkPtr<CExprToken>;
using CExprTokenList = std::vector<CExprTokenPtr>;

// A new token in its initial state.
CExprTokenPtr NewToken();

// Loads a field value into a token: dates and date-times as times, fixed
// decimals and doubles as doubles, integers (signed and unsigned) as 64-bit
// integers, texts as texts (null as the empty text). Other kinds are not
// handled and leave the token unchanged.
class CExprCallback : public CFieldValueVisitor {
public:
    CExprCallback() = default;
    // False when the value refuses the visit or its kind is not handled.
    bool Bind(const CFieldValue& value, CExprToken& target);
    // Handled and null.
    bool IsNull() const { return m_handled && m_null; }

    void VisitDateTime(const CDateTimeFieldValue& value) override;
    void VisitDate(const CDateFieldValue& value) override;
    void VisitFixed(const CFixedFieldValue& value) override;
    void VisitText(const CTextFieldValue& value) override;
    void VisitKind5(const CKind5FieldValue& value) override;
    void VisitInt(const CIntFieldValue& value) override;
    void VisitDouble(const CDoubleFieldValue& value) override;

private:
    bool m_handled = false;
    bool m_null = false;
    CExprToken* m_target = nullptr;
};

// Thrown (through the class library's not-supported exception) by every
// construct an evaluator rejects; caught by the evaluation loop.
[[noreturn]] void Reject();

}  // namespace expr
