/*
 * Turns field values into 64-bit index keys, with one strategy class per family of encoder
 * numbers. CreateKeyMaker maps a number to a class and its parameters, and the caller then uses
 * only MakeKey. Apart from integer values and the soundex maker, the strategies get their
 * characters through TextOf, which yields whole code points. A value without usable text gives
 * false and leaves the key unset.
 */
#include "engine/network/weights/index/KeyMakers.h"

#include <cwchar>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/WideString.h"

bool CKeyMaker::TextOf(const CFieldValue& value, std::vector<char32_t>& out) {
    out.clear();
    const auto* text = dynamic_cast<const CTextFieldValue*>(&value);
    LPCWSTR chars = nullptr;
    if (!text || !text->GetText(chars) || !chars) return false;
    for (const WCHAR* p = chars; *p;) {
        char32_t c = *p;
        // Joins a surrogate pair into one code point: D83D DE00 becomes 1F600. Looking at p[1]
        // stays inside the text, since *p is not the terminator. An unpaired half is kept as it
        // is.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            p += 2;
        } else {
            ++p;
        }
        out.push_back(c);
    }
    return true;
}

bool CIntKeyMaker::MakeKey(const CFieldValue& value, std::uint64_t* key) {
    if (const auto* i = dynamic_cast<const CIntFieldValue*>(&value)) {
        *key = static_cast<std::uint64_t>(static_cast<std::int64_t>(i->GetValue()));
        return true;
    }
    std::vector<char32_t> text;
    if (!TextOf(value, text)) return false;
    // Decimal conversion: blanks, a sign, digits; stops at the first other
    // character.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == U' ' || text[i] == U'\t')) ++i;
    bool negative = false;
    // Text without digits still succeeds, with key 0. The unsigned negation below gives "-5" the
    // same key as the integer -5.
    if (i < text.size() && (text[i] == U'-' || text[i] == U'+')) negative = text[i++] == U'-';
    std::uint64_t k = 0;
    for (; i < text.size() && text[i] >= U'0' && text[i] <= U'9'; ++i) k = k * 10 + (text[i] - U'0');
    *key = negative ? 0 - k : k;
    return true;
}

bool CCharKeyMaker::MakeKey(const CFieldValue& value, std::uint64_t* key) {
    std::vector<char32_t> text;
    if (!TextOf(value, text)) return false;
    std::uint64_t k = 0;
    // The first character ends up highest: "AB" gives 0x4142. Empty text gives key 0.
    for (std::size_t i = 0; i < text.size() && i < 4; ++i) k = (k << 8) | (text[i] & 0xFF);
    *key = k;
    return true;
}

// The value that crosses the limit is returned, not the one before it. With shift 4 and limit
// 25000, "12345" runs 1, 18, 291, 4660, 74565 and stops there.
std::uint64_t CDigitKeyMaker::Digits(const std::vector<char32_t>& text, std::uint32_t shift, std::uint64_t limit) {
    std::uint64_t k = 0;
    for (char32_t c : text) {
        k = (k << shift) + (c & 0x0F);
        if ((k >> 32) != 0 || k > limit) break;
    }
    return k;
}

bool CDigitKeyMaker::MakeKey(const CFieldValue& value, std::uint64_t* key) {
    std::vector<char32_t> text;
    if (!TextOf(value, text)) return false;
    *key = Digits(text, m_shift, m_limit);
    return true;
}

bool CPackedDigitKeyMaker::MakeKey(const CFieldValue& value, std::uint64_t* key) {
    std::vector<char32_t> text;
    if (!TextOf(value, text)) return false;
    const std::size_t n = text.size();
    // The width follows from the full length before any digit is added. Eight characters take 2
    // bits each, so digits above 3 carry into their neighbours: "12" at that width adds up to 1 *
    // 4 + 2 = 6.
    const std::uint32_t bits = n <= 4 ? 4 : n <= 6 ? 3 : n <= 8 ? 2 : 1;
    *key = CDigitKeyMaker::Digits(text, bits, m_limit);
    return true;
}

bool CTextCodeKeyMaker::MakeKey(const CFieldValue& value, std::uint64_t* key) {
    std::vector<char32_t> text;
    if (!TextOf(value, text) || text.empty()) return false;
    // Cut while still in code points, so that a surrogate pair is never split.
    if (text.size() > 5) text.resize(5);
    std::u16string head;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            head.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            head.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            head.push_back(static_cast<char16_t>(c));
        }
    }
    CWideString upper(head.c_str());
    upper.MakeUpper();
    std::vector<char32_t> chars;
    // Upper-casing works on UTF-16 text, so the result goes through TextOf again to get code
    // points back.
    CStringFieldValue upperValue;
    upperValue.SetText(upper.GetString());
    TextOf(upperValue, chars);
    std::uint32_t k = 0;
    // The first character decides for the whole text: "12A" counts the letter as 0 and gives
    // 0x120.
    const bool digits = chars[0] >= U'0' && chars[0] <= U'9';
    for (char32_t c : chars) {
        if (digits) k = k * 16 + ((c >= U'0' && c <= U'9') ? c - U'0' : 0);
        else k = k * 256 + static_cast<std::uint32_t>(c);
    }
    *key = k;
    return true;
}

CSoundexKeyMaker::CSoundexKeyMaker(const WCHAR* ruleSet, std::uint32_t bytes) : m_bytes(bytes) {
    // With an unknown name the calculator gets no rule set, and MakeKey then refuses every value.
    if (expr::GetSoundexRegistry().Find(ruleSet, m_ruleSet)) m_calc.SetRuleSet(m_ruleSet);
}

bool CSoundexKeyMaker::MakeKey(const CFieldValue& value, std::uint64_t* key) {
    const auto* text = dynamic_cast<const CTextFieldValue*>(&value);
    LPCWSTR chars = nullptr;
    if (!text || !text->GetText(chars) || !chars || m_ruleSet.IsEmpty()) return false;
    BYTE code[4] = {};
    ULONG length = m_bytes;
    if (m_calc.Calculate(chars, code, length) != 2) return false;
    std::uint64_t k = 0;
    // code holds four bytes, so m_bytes must not exceed 4; CreateKeyMaker passes 2 or 4.
    for (std::uint32_t i = 0; i < m_bytes; ++i) k = (k << 8) | code[i];
    *key = k;
    return true;
}

void CreateKeyMaker(std::uint32_t encoder, CMyUnkPtr<CKeyMaker>& out) {
    struct Digit {
        std::uint32_t encoder, shift, limit;
    };
    // Each row is encoder, bits per character, limit: 28 takes 4 bits and stops past 100000.
    static constexpr Digit kDigits[] = {{20, 1, 100000}, {21, 1, 10000}, {22, 2, 100000}, {23, 2, 25000},
                                        {24, 2, 10000},  {25, 3, 100000}, {26, 3, 25000}, {27, 3, 15000},
                                        {28, 4, 100000}, {29, 4, 25000}};
    static constexpr std::uint32_t kPacked[][2] = {{30, 100000}, {31, 50000}, {32, 25000}, {33, 15000}, {34, 10000}};
    if (encoder == 0 || encoder == 1) {
        CreateCounted<CIntKeyMaker>(out);
        return;
    }
    if (encoder == 2) {
        CreateCounted<CCharKeyMaker>(out);
        return;
    }
    for (const Digit& d : kDigits)
        if (d.encoder == encoder) {
            CreateCounted<CDigitKeyMaker>(out, d.shift, d.limit);
            return;
        }
    for (const auto& p : kPacked)
        if (p[0] == encoder) {
            CreateCounted<CPackedDigitKeyMaker>(out, p[1]);
            return;
        }
    if (encoder == 41) {
        CreateCounted<CTextCodeKeyMaker>(out);
        return;
    }
    if (encoder == 44 || encoder == 45) {
        CreateCounted<CSoundexKeyMaker>(out, encoder == 44 ? u"CENSUS-EUR-16" : u"CENSUS-EUR-32", encoder == 44 ? 2u : 4u);
        return;
    }
    // Reached only when no branch or table row matched; out has not been touched.
    ThrowIMException(-9);
}
