// Key makers: a field value turned into the 64-bit key under which a
// network attribute index stores it; chosen by the index's encoder number.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/values/FieldValue.h"
#include "engine/expr/matching/Soundex.h"

class CKeyMaker {
public:
    virtual ~CKeyMaker() = default;
    // False when the value has no key (no text, no number, failed code).
    virtual bool MakeKey(const CFieldValue& value, std::uint64_t* key) = 0;
    CMyUnknownI* GetCountedMember() { return &m_member; }

protected:
    // The characters (code points) of a value's text; false without text.
    static bool TextOf(const CFieldValue& value, std::vector<char32_t>& out);

private:
    CMyUnkMember<CKeyMaker> m_member{this, FALSE};
};

// Integer values as they are (sign-extended), else the text in decimal.
class CIntKeyMaker final : public CKeyMaker {
public:
    bool MakeKey(const CFieldValue& value, std::uint64_t* key) override;
};

// The low bytes of the first four characters.
class CCharKeyMaker final : public CKeyMaker {
public:
    bool MakeKey(const CFieldValue& value, std::uint64_t* key) override;
};

// s bits per character (its low four bits), stopping once the key passes
// the limit or 32 bits.
class CDigitKeyMaker : public CKeyMaker {
public:
    CDigitKeyMaker(std::uint32_t shift, std::uint64_t limit) : m_shift(shift), m_limit(limit) {}
    bool MakeKey(const CFieldValue& value, std::uint64_t* key) override;
    static std::uint64_t Digits(const std::vector<char32_t>& text, std::uint32_t shift, std::uint64_t limit);

private:
    std::uint32_t m_shift;
    std::uint64_t m_limit;
};

// As the digit key maker, with fewer bits per character for longer texts.
class CPackedDigitKeyMaker final : public CKeyMaker {
public:
    explicit CPackedDigitKeyMaker(std::uint64_t limit) : m_limit(limit) {}
    bool MakeKey(const CFieldValue& value, std::uint64_t* key) override;

private:
    std::uint64_t m_limit;
};

// Up to five upper-cased characters: decimal digits in 4 bits each when the
// text starts with a digit, else character codes in 8 bits; 32 bits wide.
class CTextCodeKeyMaker final : public CKeyMaker {
public:
    bool MakeKey(const CFieldValue& value, std::uint64_t* key) override;
};

// The soundex code of the upper-cased text under a named rule set, n bytes
// taken most significant first.
class CSoundexKeyMaker final : public CKeyMaker {
public:
    CSoundexKeyMaker(const WCHAR* ruleSet, std::uint32_t bytes);
    bool MakeKey(const CFieldValue& value, std::uint64_t* key) override;
    // The rule set found at creation; empty when the name is unknown.
    const expr::CSoundexRuleSetPtr& RuleSet() const { return m_ruleSet; }

private:
    expr::CSoundexRuleSetPtr m_ruleSet;
    expr::CSoundexUpperCalc m_calc;
    std::uint32_t m_bytes;
};

// The key maker of an encoder number; another number raises the engine
// exception -9. The source handle is kept by the key maker.
void CreateKeyMaker(std::uint32_t encoder, CMyUnkPtr<CKeyMaker>& out);
