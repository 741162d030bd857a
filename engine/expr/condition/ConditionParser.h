// The filter-condition language: comparisons of a field with a quoted
// value or a number (LANES >= 2), a range («BETWEEN "a" AND "b"»), a list
// («IN ("a", "b")») or a second field, joined by AND, OR, NOT_AND, NOT_OR,
// NOT and parentheses (one left open closes at the end of the text):
//   ROAD_CLASS = "3" AND (NAME CONTAIN "BRIDGE" OR SPEED BETWEEN "10" AND "50")
// The parser reads a text against the caller's fields into a flat list of
// items in text order; the compiler (ConditionCompiler.h) builds the tree.
//
// The text comes from outside: its length, its item count and its nesting
// are bounded, and a failure names its position in the text.
#pragma once

#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"

namespace expr {

// Item kinds; for keyword items the keyword's class.
enum ConditionItemKind : LONG {
    kItemLogical = 0,     // AND 15, OR 16, NOT_AND 17, NOT_OR 18
    kItemFieldValue = 1,  // comparison 0-14: field id, value text
    kItemParenthesis = 2, // 0 opening, 1 closing
    kItemNot = 3,         // 19
    kItemFieldField = 4,  // comparison 0-14: field id, second field id
};

// Operator codes.
enum ConditionCode : LONG {
    kCondEqual = 0, kCondNotEqual = 1, kCondGreater = 2, kCondGreaterEqual = 3, kCondLess = 4,
    kCondLessEqual = 5, kCondBegin = 6, kCondContain = 7, kCondContainWord = 8, kCondNotContain = 9,
    kCondIsEmpty = 10, kCondNotEmpty = 11, kCondBetween = 12, kCondNotBetween = 13, kCondIn = 14,
    kCondAnd = 15, kCondOr = 16, kCondNotAnd = 17, kCondNotOr = 18, kCondNot = 19,
};

// Limits on the text from outside.
constexpr int kMaxConditionLength = 32768;  // characters of a condition text
constexpr int kMaxConditionItems = 1024;
constexpr int kMaxConditionDepth = 64;      // open parentheses
constexpr int kMaxConditionValue = 260;     // characters of a value, range or list

class CConditionItem {
public:
    virtual ~CConditionItem() = default;
    LONG GetKind() const { return m_kind; }
    LONG GetCode() const { return m_code; }
    LONG GetArgCount() const { return static_cast<LONG>(m_args.size()); }
    // False, out untouched, when index is not below the count.
    bool GetArg(LONG index, const WCHAR*& out) const;
    void SetKindAndCode(LONG kind, LONG code) {
        m_kind = kind;
        m_code = code;
    }
    void AddArg(const WCHAR* text) { m_args.emplace_back(text); }
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    std::vector<CWideString> m_args;
    LONG m_kind = 0;
    LONG m_code = 0;
    CMyUnkMember<CConditionItem> m_member{this, FALSE};
};
using CConditionItemPtr = CMyUnkPtr<CConditionItem>;

class CConditionItemList {
public:
    virtual ~CConditionItemList() = default;
    LONG GetCount() const { return static_cast<LONG>(m_items.size()); }
    bool GetAt(LONG index, CConditionItemPtr& out) const;
    void Append(const CConditionItemPtr& item) { m_items.push_back(item); }
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    std::vector<CConditionItemPtr> m_items;
    CMyUnkMember<CConditionItemList> m_member{this, FALSE};
};
using CConditionItemListPtr = CMyUnkPtr<CConditionItemList>;

// The fields a condition may name; types 0 number, 1 text, 2 date.
class CConditionFieldListI {
public:
    virtual ~CConditionFieldListI() = default;
    virtual LONG GetCount() = 0;
    virtual bool GetName(LONG index, CWideString& out) = 0;
    virtual bool GetId(LONG index, LONG& out) = 0;
    virtual bool GetType(LONG index, LONG& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CConditionParser {
public:
    // On success a new item list in out; on failure false, out unchanged,
    // and the failure's position (characters from the start of the text)
    // and message in ErrorPosition / ErrorMessage.
    bool Parse(const WCHAR* text, CConditionFieldListI* fields, CConditionItemListPtr& out);

    int ErrorPosition() const { return m_errorPosition; }
    const CWideString& ErrorMessage() const { return m_errorMessage; }

private:
    void FindFieldPositions();
    int ParseTerm(int p, CConditionItemList& list);
    bool ReadFieldName(int p, int& field, int& end);
    bool ReadQuotedValue(int p, CWideString& value, int& end);
    // A number as written: an optional sign, digits with at most one point.
    bool ReadNumber(int p, CWideString& value, int& end);
    bool ReadValue(int p, CWideString& value, int& end);  // quoted or a number
    bool ReadKeyword(int p, LONG& code, LONG& kind, int& end);
    int SkipSpaces(int p) const;
    void AddFieldArg(CConditionItem& item, int field);
    [[noreturn]] void Fail(int position, const WCHAR* message);

    CConditionFieldListI* m_fields = nullptr;
    CWideString m_text;
    std::vector<CWideString> m_names;  // field names, as the list gives them
    std::vector<int> m_fieldAt;        // per text position: field index or -1
    int m_depth = 0;
    int m_errorPosition = -1;
    CWideString m_errorMessage;
};

// A quoted value's raw text with \" and \\ resolved; false for a backslash
// before anything else or at the end.
bool UnescapeQuotedText(const WCHAR* raw, int length, CWideString& out);

}  // namespace expr
