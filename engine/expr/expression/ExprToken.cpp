/*
 * Supplies the keyword and function tables, the typed reading of token values, and the visitor
 * that moves a record's field value into a token. A token's kind says which value member counts,
 * so each Visit method sets both together and the getters go by the kind. Bind lends the token to
 * the visitor for one call and reports whether a Visit method stored a value. Reject is the common
 * exit for unsupported constructs and raises an exception that the evaluator catches.
 */
#include "engine/expr/expression/ExprToken.h"

#include <cmath>
#include <ctime>

#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

namespace expr {

const std::vector<KeywordRow>& KeywordTable() {
    // Built once, on the first call, and constant afterwards, so references to the rows stay
    // valid. The fifth column grows with how tightly an operator binds: "*" has 8, "+" 7, "=" 6
    // and "and" 4. The codes kNegate, kNotBetween and kNotNull have no row of their own here.
    static const std::vector<KeywordRow> rows = {
        {u"(", kOpen, kOperator, kNoValue, 0, 0, kOpenCat},
        {u")", kClose, kOperator, kNoValue, 1, 0, kCloseCat},
        {u",", kComma, kOperator, kNoValue, 2, 0, kCommaCat},
        {u"or", kOr, kOperator, kBoolean, 3, 1, kLogicalCat},
        {u"and", kAnd, kOperator, kBoolean, 4, 1, kLogicalCat},
        {u"not", kNot, kOperator, kBoolean, 5, 0, kNotCat},
        {u"=", kEqual, kOperator, kBoolean, 6, 1, kCompareCat},
        {u"<>", kNotEqual, kOperator, kBoolean, 6, 1, kCompareCat},
        {u"<=", kLessEqual, kOperator, kBoolean, 6, 1, kCompareCat},
        {u">=", kGreaterEqual, kOperator, kBoolean, 6, 1, kCompareCat},
        {u"<", kLess, kOperator, kBoolean, 6, 1, kCompareCat},
        {u">", kGreater, kOperator, kBoolean, 6, 1, kCompareCat},
        {u"like", kLike, kOperator, kBoolean, 6, 1, kCompareCat},
        {u"between", kBetween, kOperator, kBoolean, 6, 1, kCompareCat},
        {u"is", kIs, kOperator, kBoolean, 6, 1, kCompareCat},
        {u"+", kPlus, kOperator, kInteger, 7, 1, kArithmeticCat},
        {u"-", kMinus, kOperator, kInteger, 7, 1, kArithmeticCat},
        {u"*", kMultiply, kOperator, kInteger, 8, 1, kArithmeticCat},
        {u"/", kDivide, kOperator, kInteger, 8, 1, kArithmeticCat},
        {u"|", kBitOr, kOperator, kInteger, 9, 1, kArithmeticCat},
        {u"^", kBitXor, kOperator, kInteger, 9, 1, kArithmeticCat},
        {u"&", kBitAnd, kOperator, kInteger, 10, 1, kArithmeticCat},
        {u"~", kComplement, kOperator, kInteger, 11, 0, kUnaryCat},
        {u"TRUE", kLiteral, kOperand, kBoolean, 12, 0, kTrueFalse},
        {u"FALSE", kLiteral, kOperand, kBoolean, 12, 0, kTrueFalse},
        {u"NULL", kNull, kOperand, kBoolean, 12, 0, kOperandCat},
        {u"CURRENT_DATE", kCurrentDate, kOperand, kTime, 12, 0, kOperandCat},
    };
    return rows;
}

const std::vector<FunctionRow>& FunctionTable() {
    // Two names may share a code: UPPER and MakeUpper both give kMakeUpper, so code that goes by
    // the code treats them alike. IN is the one row whose last value is 1.
    static const std::vector<FunctionRow> rows = {
        {u"ShiftLeft", kShiftLeft, kInteger, 0},
        {u"ShiftRight", kShiftRight, kInteger, 0},
        {u"MinorBits", kMinorBits, kInteger, 0},
        {u"MajorBits", kMajorBits, kInteger, 0},
        {u"StrLeft", kStrLeft, kText, 0},
        {u"StrRight", kStrRight, kText, 0},
        {u"StrMid", kStrMid, kText, 0},
        {u"TrimLeadSp", kTrimLeadSp, kText, 0},
        {u"TrimTailSp", kTrimTailSp, kText, 0},
        {u"TrimAllSp", kTrimAllSp, kText, 0},
        {u"MakeUpper", kMakeUpper, kText, 0},
        {u"MakeLower", kMakeLower, kText, 0},
        {u"UPPER", kMakeUpper, kText, 0},
        {u"LOWER", kMakeLower, kText, 0},
        {u"StrToInt", kStrToInt, kInteger, 0},
        {u"CharCode", kCharCode, kInteger, 0},
        {u"FixSL", kFixSL, kInteger, 0},
        {u"VarSL", kVarSL, kInteger, 0},
        {u"Sndx", kSndx, kBytes, 0},
        {u"SndxFix", kSndxFix, kInteger, 0},
        {u"Hash32", kHash32, kInteger, 0},
        {u"Hash64", kHash64, kInteger, 0},
        {u"HashedSndx32", kHashedSndx32, kInteger, 0},
        {u"HashedSndx64", kHashedSndx64, kInteger, 0},
        {u"IsEqualUncertain", kIsEqualUncertain, kBoolean, 0},
        {u"House", kHouse, kInteger, 0},
        {u"HouseRange", kHouseRange, kInteger, 0},
        {u"PostalCode", kPostalCode, kInteger, 0},
        {u"Combine", kCombine, kInteger, 0},
        {u"ExcludeSpaces", kExcludeSpaces, kText, 0},
        {u"CHAR_LENGTH", kCharLength, kInteger, 0},
        {u"CONCAT", kConcat, kText, 0},
        {u"SUBSTRING", kSubstring, kText, 0},
        {u"ABS", kAbs, kDouble, 0},
        {u"ACOS", kAcos, kDouble, 0},
        {u"ASIN", kAsin, kDouble, 0},
        {u"ATAN", kAtan, kDouble, 0},
        {u"CEILING", kCeiling, kInteger, 0},
        {u"COS", kCos, kDouble, 0},
        {u"FLOOR", kFloor, kInteger, 0},
        {u"LOG", kLog, kDouble, 0},
        {u"LOG10", kLog10, kDouble, 0},
        {u"MOD", kMod, kInteger, 0},
        {u"POWER", kPower, kDouble, 0},
        {u"ROUND", kRound, kDouble, 0},
        {u"SIGN", kSign, kInteger, 0},
        {u"SIN", kSin, kDouble, 0},
        {u"TAN", kTan, kDouble, 0},
        {u"TRUNCATE", kTruncate, kDouble, 0},
        {u"IN", kIn, kBoolean, 1},
    };
    return rows;
}

// Case does not matter, so "upper" finds the row UPPER. The result points into the constant table
// and must not be freed; an unknown name gives null.
const FunctionRow* LookupFunction(const WCHAR* name) {
    for (const FunctionRow& row : FunctionTable())
        if (WideStrCompareNoCase(row.name, name) == 0) return &row;
    return nullptr;
}

// Takes month and day counted from 1, in local time: March 2024 becomes tm_year 124 and tm_mon 2.
// mktime carries over parts that are out of range, so 30 February becomes a day in March, and it
// returns -1 for a time it cannot represent.
LONGLONG MakeTimeFromParts(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value lets the library decide whether daylight saving time applies on that date.
    parts.tm_isdst = -1;
    return static_cast<LONGLONG>(std::mktime(&parts));
}

// This must never return: callers such as CompareInt64ByCode have no return statement after it.
void Reject() { AfxThrowNotSupportedException(); }

// ---- CExprToken ------------------------------------------------------------

LONGLONG CExprToken::GetInt64() const {
    switch (kind) {
    case kInteger:
    case kBoolean:
    case kRecordSet:
        return intValue;
    case kDouble:
        // The bound lies just below 2^63, about 9.223e18, beyond which the cast is undefined. The
        // test is negated because every comparison with NaN is false, which sends NaN here as
        // well. In range the fraction is dropped: -2.7 gives -2.
        if (!(std::fabs(doubleValue) < 9.2e18)) return 0;  // NaN or out of range
        return static_cast<LONGLONG>(doubleValue);
    default:
        return 0;
    }
}

double CExprToken::GetDouble() const {
    if (kind == kDouble) return doubleValue;
    // Booleans and record sets give 0.0 here, although GetInt64 reads them.
    if (kind == kInteger) return static_cast<double>(intValue);
    return 0.0;
}

bool CExprToken::GetKind7Int(LONGLONG& out) const {
    // Times need this separate getter, since GetInt64 answers 0 for them.
    if (kind != kTime) return false;
    out = timeValue;
    return true;
}

bool CExprToken::GetFieldId(LONG& out) const {
    // The flag keeps "no id" apart from an id of 0; out is untouched when none was set.
    if (!m_fieldIdSet) return false;
    out = m_fieldId;
    return true;
}

bool CExprToken::GetIndex(LONG& out) const {
    if (!m_boundIndexSet) return false;
    out = m_boundIndex;
    return true;
}

void CExprToken::SetText(const WCHAR* value) {
    try {
        // This is the spelling in the expression, from which Run derives the value of a literal
        // again each time; SetString fills textValue, which the comparisons read.
        text = value;
    } catch (CException* e) {
        e->Delete();
    }
}

void CExprToken::SetString(const WCHAR* value) {
    try {
        textValue = value;
    } catch (CException* e) {
        e->Delete();
    }
}

bool CExprToken::SetBytes(ULONG n, const BYTE* bytes) {
    // An empty array is refused and the bytes stored before stay.
    if (n == 0) return false;
    try {
        m_bytes.assign(bytes, bytes + n);
    } catch (...) {
        return false;
    }
    return true;
}

CExprTokenPtr NewToken() {
    CExprTokenPtr out;
    CreateCounted<CExprToken>(out);
    return out;
}

// ---- CExprCallback ---------------------------------------------------------

bool CExprCallback::Bind(const CFieldValue& value, CExprToken& target) {
    // Both flags describe the last call only, so they are cleared before the value is visited.
    m_handled = false;
    m_null = false;
    m_target = &target;
    const bool accepted = value.Accept(*this);
    m_target = nullptr;
    // A value whose Visit method stored nothing leaves m_handled false, and Bind fails even if
    // Accept succeeded.
    return accepted && m_handled;
}

void CExprCallback::VisitDateTime(const CDateTimeFieldValue& value) {
    m_null = value.IsNull();
    m_target->kind = kTime;
    // A null becomes 1 January 1900 and only m_null tells it from a real date. Month and day are
    // counted from 0 in the field value, hence the + 1. The milliseconds include the seconds:
    // 42500 gives second 42.
    m_target->timeValue = m_null ? MakeTimeFromParts(1900, 1, 1, 0, 0, 0)
                                 : MakeTimeFromParts(value.GetYear(), value.GetMonth() + 1, value.GetDay() + 1,
                                                     value.GetHour(), value.GetMinute(),
                                                     value.GetMilliseconds() / 1000);
    m_handled = true;
}

void CExprCallback::VisitDate(const CDateFieldValue& value) {
    m_null = value.IsNull();
    m_target->kind = kTime;
    m_target->timeValue = m_null ? MakeTimeFromParts(1900, 1, 1, 0, 0, 0)
                                 : MakeTimeFromParts(value.GetYear(), value.GetMonth() + 1, value.GetDay() + 1, 0, 0, 0);
    m_handled = true;
}

void CExprCallback::VisitFixed(const CFixedFieldValue& value) {
    m_null = value.IsNull();
    double d = 0.0;
    if (!m_null) {
        d = static_cast<double>(value.GetValue());
        // The stored integer is scaled down one decimal place at a time: 12345 with scale 2 gives
        // about 123.45. The repeated factor is inexact in binary, and CompareDoubleByCode
        // tolerates small differences of this sort.
        for (ULONG i = 0; i < value.GetScale(); ++i) d *= 0.1;
    }
    m_target->kind = kDouble;
    m_target->doubleValue = d;
    m_handled = true;
}

void CExprCallback::VisitText(const CTextFieldValue& value) {
    m_null = value.IsNull();
    m_target->kind = kText;
    LPCWSTR text = u"";
    // Returning before m_handled is set makes Bind report failure, although the token's kind is
    // already text.
    if (!m_null && !value.GetText(text)) return;
    try {
        m_target->textValue = text;
    } catch (CException* e) {
        e->Delete();
        return;
    }
    m_handled = true;
}

void CExprCallback::VisitKind5(const CKind5FieldValue& value) {
    m_null = value.IsNull();
    m_target->kind = kInteger;
    m_target->intValue = m_null ? 0 : static_cast<LONGLONG>(value.GetValue());
    m_handled = true;
}

void CExprCallback::VisitInt(const CIntFieldValue& value) {
    m_null = value.IsNull();
    m_target->kind = kInteger;
    // A null is stored as 0, so a caller that must tell it from a real 0 has to look at m_null.
    m_target->intValue = m_null ? 0 : static_cast<LONGLONG>(value.GetValue());
    m_handled = true;
}

void CExprCallback::VisitDouble(const CDoubleFieldValue& value) {
    m_null = value.IsNull();
    m_target->kind = kDouble;
    m_target->doubleValue = m_null ? 0.0 : value.GetValue();
    m_handled = true;
}

}  // namespace expr
