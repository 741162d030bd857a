// The merge condition of an upper level's generalization: a small boolean
// language over the fields of two edges' street records,
//
//   'NAME' == "NAME" && 'SPEED' > 50 || 'TYPE' == [highway.primary]
//
// 'x' names a field of the first record, "x" one of the second, [x] is a
// text constant. Operands are joined strictly from left to right, with no
// precedence between "&&" and "||", and every operand is evaluated.
// Each error is reported to the build log with its code and then raises
// the user exception (already reported).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace netbuild {

class CSourceTableReader;

enum EGeneralizerToken : std::int32_t {
    kGenComma = 1,
    kGenSemicolon = 2,
    kGenColon = 3,
    kGenOpen = 4,
    kGenClose = 5,
    kGenWord = 6,
    kGenInteger = 7,
    kGenReal = 8,
    kGenQuoted = 9,   // value 0 'first', 1 "second", 2 [text]
    kGenCompare = 10, // value 0 ==, 1 !=, 2 <, 3 <=, 4 >, 5 >=
    kGenLogical = 11, // value 0 &&, 1 ||
    kGenEnd = 12,
};

struct SGenToken {
    std::int32_t kind = kGenEnd;
    std::int32_t value = 0;  // integer value or sub-kind
    double real = 0;
    char16_t text[64] = {};  // the first 63 characters
    std::int32_t position = 0;
    std::int32_t length = 0;  // characters held in text

    std::u16string Text() const { return std::u16string(text, static_cast<std::size_t>(length)); }
};

class CParser {
public:
    // Position 0 of `text`; the decimal separator is the thread locale's.
    void Reset(std::u16string text);
    // The next token, or false and the end token at the end of the text or
    // at a "#" (the rest is a comment).
    bool NextToken(SGenToken& out);

private:
    std::u16string m_text;
    std::size_t m_pos = 0, m_previous = 0;
    char16_t m_decimal = u'.';
};

// The tokens of a whole text followed by the end token, with a cursor.
class CTokenArray {
public:
    // A tokenizer error is reported, then also code 66, and raised again.
    void Create(const std::u16string& text);
    // The token under the cursor, which moves on; false for the end token
    // (the cursor then stays on it).
    bool Next(SGenToken& out);
    void Back();
    void Rewind() { m_cursor = 0; }
    std::size_t Count() const { return m_tokens.empty() ? 0 : m_tokens.size() - 1; }
    const SGenToken& operator[](std::size_t i) const { return m_tokens[i]; }

private:
    std::vector<SGenToken> m_tokens;
    std::size_t m_cursor = 0, m_last = 0;
};

class CTokenComparerI {
public:
    virtual ~CTokenComparerI() = default;
    virtual bool Compare(const SGenToken& first, const SGenToken& second, std::int32_t code) = 0;
};

class CProcessor {
public:
    // Rewinds the array and evaluates one chain; later tokens are not read.
    static bool Evaluate(CTokenArray& tokens, CTokenComparerI& comparer);
};

// Comparisons between two records of one street table.
class CTopoComparer final : public CTokenComparerI {
public:
    // A table other than the last one (or none) drops what was kept.
    void Set(CSourceTableReader* table, std::uint32_t first, std::uint32_t second);
    bool Compare(const SGenToken& first, const SGenToken& second, std::int32_t code) override;

    // Codes 0-5 by exact character order; other codes report 71 / 72.
    static bool CompareText(const std::u16string& a, const std::u16string& b, std::int32_t code);
    static bool CompareNumbers(double a, double b, std::int32_t code);

    // The record's field as the table's GetString gives it after a Seek.
    // Texts read are kept for the last few records (a chain's neighbouring
    // pairs share a record); a failed read is not kept.
    bool GetText(std::uint32_t record, const std::u16string& field, std::u16string& out);

private:
    struct SField {
        std::u16string name;
        int index = -1;
        int kind = 0;
    };
    struct SRecordTexts {
        std::uint32_t record = 0;
        bool used = false;
        std::vector<std::u16string> texts;  // by field slot
        std::vector<bool> known;
    };

    const SField& FieldOf(const std::u16string& name, std::size_t* slot);
    void UseTable(CSourceTableReader* table);
    bool ReadText(std::uint32_t record, const std::u16string& field, std::u16string& out);
    bool ReadNumber(std::uint32_t record, const std::u16string& field, double* out);

    CSourceTableReader* m_table = nullptr;
    std::uint32_t m_first = 0, m_second = 0;
    std::vector<SField> m_fields;
    SRecordTexts m_records[4];
    std::size_t m_nextRecord = 0;
};

using FieldPairs = std::vector<std::pair<std::u16string, std::u16string>>;

// "'A':'B'; 'C':'D'": pairs of quoted field names (any quotes); any other
// form throws CIMExceptionEx -16. The empty text gives no pairs.
FieldPairs ParsePairFields(const std::u16string& text);

}  // namespace netbuild
