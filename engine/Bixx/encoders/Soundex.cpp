/*
 * Built-in rule sets turn a name into a packed bit string of phonetic codes, which can also be cut
 * to a fixed-width number. GetSoundexFixValue calls CalcSoundexVL, which picks the thread's
 * calculator for the variant and lets it run the stages in order over the upper-cased text. The
 * stages share one text position, so a stage that does not consume leaves its character to the
 * next one. The stage widths and maxima of the 16- and 32-bit variants are chosen together so that
 * all codes fit the key.
 */
#include "engine/Bixx/encoders/Soundex.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "engine/core/io/Bits.h"

namespace St_Soundex {

namespace {

CSoundexRule Set(const char16_t* text, int code) { return {text, CSoundexRule::kSet, static_cast<std::uint8_t>(code)}; }
CSoundexRule Skip(const char16_t* text) { return {text, CSoundexRule::kSkip, 0}; }

// Three stages: one bit for letter or not, five bits for the first character, then 3-bit digits.
// That is 6 + 3 * codes bits at most: 15 for codes = 3 and 27 for codes = 7, so raising codes can
// overflow the key. The first two stages do not consume and look at the same first character.
// ROBERT with codes = 3 gives 0 11001 001 110 011.
CSoundexRuleSet Census(const std::string& name, std::uint32_t codes) {
    CSoundexRuleSet r;
    r.name = name;
    CSoundexStage letter;
    letter.bits = 1;
    letter.max = 1;
    letter.rules = {Set(u"QWERTYUIOPASDFGHJKLZXCVBNM", 0), Set(u"", 1)};
    CSoundexStage first;
    first.bits = 5;
    first.max = 1;
    const char16_t* firsts[] = {u"0A", u"1E", u"2I", u"3U", u"4Y", u"5O", u"6H", u"7W", u"8B",
                                u"9P", u"V",  u"F",  u"D",  u"T",  u"M",  u"N",  u"C",  u"S",
                                u"Z",  u"K",  u"G",  u"J",  u"Q",  u"X",  u"L",  u"R"};
    for (int i = 0; i < 26; ++i) first.rules.push_back(Set(firsts[i], i));
    first.rules.push_back(Set(u"", 26));
    CSoundexStage digits;
    digits.bits = 3;
    digits.max = codes;
    // The first character is already coded, so it is stepped over here, but its digit still counts
    // for skipSame: in PFISTER the F shares digit 1 with P and is dropped.
    digits.initialSkip = 1;
    digits.skipSame = digits.consume = true;
    digits.rules = {Skip(u"AEHIOUWY01"), Set(u"BFPV8", 1), Set(u"CGJKQSXZ56", 2), Set(u"DT3", 3),
                    Set(u"L4", 4),       Set(u"MN2", 5),   Set(u"R7", 6),         Set(u"", 7)};
    r.stages = {letter, first, digits};
    return r;
}

// k is the key width in bits and must be at least 6, or the unsigned subtraction wraps. Six bits
// go to the first letter, the rest to 3-bit codes, and the remainder to leading zero bits: k = 16
// gives 1 + 6 + 3 * 3, k = 32 gives 2 + 6 + 8 * 3. For 0xFFFFFFFF the remainder is 0, so no fill
// stage is added.
CSoundexRuleSet ExtFr(const std::string& name, std::uint32_t k) {
    CSoundexRuleSet r;
    r.name = name;
    const std::uint32_t n = (k - 6) / 3, p = (k - 6) % 3;
    if (p != 0) {
        CSoundexStage fill;
        fill.bits = static_cast<int>(p);
        fill.max = 1;
        fill.rules = {Set(u"", 0)};
        r.stages.push_back(fill);
    }
    CSoundexStage first;
    first.bits = 6;
    first.max = 1;
    first.consume = true;
    const char16_t* letters[] = {u"A", u"\u00C0", u"\u00C2", u"B", u"C", u"\u00C7", u"D", u"E", u"\u00C9",
                                 u"\u00C8", u"\u00CA", u"F", u"G", u"H", u"I", u"\u00CE", u"\u00CF", u"J",
                                 u"K", u"L", u"M", u"N", u"O", u"\u00D4", u"P", u"Q", u"R",
                                 u"S", u"T", u"U", u"\u00DB", u"V", u"W", u"X", u"Y", u"Z"};
    for (int i = 0; i < 36; ++i) first.rules.push_back(Set(letters[i], i + 1));
    first.rules.push_back(Set(u"", 37));
    CSoundexStage codes;
    codes.bits = 3;
    codes.max = n;
    // Only a run of one and the same letter counts once. Different letters with the same code are
    // both emitted, as CK gives 2, 2.
    codes.collapse = codes.consume = true;
    codes.rules = {Skip(u"AEHIOUWY\u00C0"), Skip(u"\u00C2\u00C7\u00C8\u00C9\u00CA\u00CE\u00CF\u00D4\u00DB"),
                   Set(u"RVF", 1), Set(u"CKQ", 2), Set(u"BPDTL", 3), Set(u"XZS", 4), Set(u"MN", 5),
                   Set(u"GJ", 6), Set(u"", 7)};
    r.stages.push_back(first);
    r.stages.push_back(codes);
    return r;
}

// Bits packed most significant first.
class BitWriter {
public:
    // The capacity only reserves memory; Put may go beyond it.
    void Reset(std::uint32_t capacity) {
        m_bytes.clear();
        m_bytes.reserve(capacity);
        m_packer.Reset();
    }
    void Put(std::uint32_t code, int bits) {
        m_packer.Put(code, static_cast<unsigned>(bits), [this](std::uint8_t b) {
            m_bytes.push_back(b);
            return true;
        });
    }
    std::vector<std::uint8_t> Result() const {
        std::vector<std::uint8_t> r = m_bytes;
        if (m_packer.Held() > 0) r.push_back(m_packer.Partial());
        return r;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    decore::bits::MsbPacker m_packer;
};

// Without a fixed width, the width follows from the largest code, with one bit as the minimum: 7
// needs 3 bits, 8 needs 4.
int BitsFor(const CSoundexStage& s) {
    if (s.bits > 0) return s.bits;
    int largest = 0;
    for (const CSoundexRule& r : s.rules) largest = std::max<int>(largest, r.code);
    int n = 1;
    while ((largest >> n) != 0) ++n;
    return n;
}

}  // namespace

char16_t SoundexUpper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // 0xF7 is the division sign, not a letter. 0xFF is left out because its upper case lies
    // outside Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

bool BuiltInRuleSet(const std::string& variant, CSoundexRuleSet* out) {
    if (variant == "CENSUS-16") *out = Census(variant, 3);
    else if (variant == "CENSUS-32") *out = Census(variant, 7);
    else if (variant == "CENSUS-L") *out = Census(variant, 0xFFFFFFFFu);
    else if (variant == "EXT-FR-16") *out = ExtFr(variant, 16);
    else if (variant == "EXT-FR-32") *out = ExtFr(variant, 32);
    else if (variant == "EXT-FR-L") *out = ExtFr(variant, 0xFFFFFFFFu);
    else return false;
    return true;
}

int CSoundexVLCalc::Calculate(const std::u16string& text, std::uint8_t* buffer, std::uint32_t* size) {
    if (m_rules == nullptr) {
        BuiltInRuleSet("CENSUS-32", &m_default);
        m_rules = &m_default;
    }
    BitWriter out;
    out.Reset(*size);
    std::size_t pos = 0;
    for (const CSoundexStage& stage : m_rules->stages) {
        if (pos >= text.size()) break;
        // The skip count, the last code and the number of emitted codes start afresh for each
        // stage; only pos and the bits written carry over.
        int skip = stage.initialSkip;
        int last = -1;
        std::uint32_t emitted = 0;
        bool active = stage.max != 0;
        const int bits = BitsFor(stage);
        while (active && pos < text.size()) {
            std::size_t reached = pos;
            bool matched = false;
            int code = 0;
            for (const CSoundexRule& rule : stage.rules) {
                const char16_t c = SoundexUpper(text[pos]);
                const bool inSet = rule.text.empty() || rule.text.find(c) != std::u16string::npos;
                if (rule.mode == CSoundexRule::kSkip) {
                    if (inSet) reached = pos + 1;
                } else if (rule.mode == CSoundexRule::kSet) {
                    if (inSet) {
                        reached = pos + 1;
                        if (stage.collapse)
                            while (reached < text.size() && SoundexUpper(text[reached]) == c) ++reached;
                        matched = true;
                        code = rule.code;
                    }
                } else if (!rule.text.empty() && text.size() - pos >= rule.text.size()) {
                    bool same = true;
                    for (std::size_t k = 0; k < rule.text.size() && same; ++k)
                        same = SoundexUpper(text[pos + k]) == SoundexUpper(rule.text[k]);
                    if (same) {
                        reached = pos + rule.text.size();
                        matched = true;
                        code = rule.code;
                    }
                }
                // The first rule that moves on decides, skip rules included, so a rule with an
                // empty text must come last or it hides those after it.
                if (reached != pos) break;
            }
            if (reached == pos) break;  // no rule moves on: the stage cannot run
            if (stage.consume) pos = reached;
            if (matched && skip == 0 && !(stage.skipSame && code == last)) {
                out.Put(static_cast<std::uint32_t>(code), bits);
                ++emitted;
            }
            // A skipped character resets the last code, so equal digits on both sides of it are
            // both emitted: after the first letter, BAB still gives a second 1. This relies on no
            // code being 0 in a stage with skipSame.
            last = matched ? code : 0;
            if (skip > 0) --skip;
            if (pos >= text.size() || emitted >= stage.max) active = false;
        }
    }
    const std::vector<std::uint8_t> bytes = out.Result();
    std::memset(buffer, 0, *size);
    // Codes that do not fit the buffer are cut off without an error, and the unused rest of the
    // buffer stays zero. An empty text writes no bytes at all.
    const std::uint32_t n = std::min<std::uint32_t>(*size, static_cast<std::uint32_t>(bytes.size()));
    if (n > 0) std::memcpy(buffer, bytes.data(), n);
    *size = n;
    return 2;
}

int CalcSoundexVL(const std::u16string& text, const std::string& variant, std::uint8_t* buffer,
                  std::uint32_t size) {
    // One calculator per variant and thread: the calculations of different
    // threads never share a writer.
    struct Variant {
        // The calculator keeps a pointer to these rules, so both live in one heap object whose
        // address stays the same when the map takes it over.
        CSoundexRuleSet rules;
        CSoundexVLCalc calc;
    };
    thread_local std::map<std::string, std::unique_ptr<Variant>> calculators;
    auto it = calculators.find(variant);
    if (it == calculators.end()) {
        auto v = std::make_unique<Variant>();
        if (!BuiltInRuleSet(variant, &v->rules)) return -1;
        v->calc.SetRuleSet(&v->rules);
        it = calculators.emplace(variant, std::move(v)).first;
    }
    std::u16string upper = text;
    for (char16_t& c : upper) c = SoundexUpper(c);
    return it->second->calc.Calculate(upper, buffer, &size) == 2 ? 0 : -1;
}

std::uint64_t GetSoundexFixValue(const std::u16string& text, const std::string& variant) {
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    // Reading 8 bytes below needs at least that many even for a short name. The size passed on is
    // the text length, which is enough: n characters give at most 8 + 3 * (n - 1) bits, never more
    // than n bytes.
    std::vector<std::uint8_t> buffer(2 * static_cast<std::size_t>(length) + 8, 0);
    if (CalcSoundexVL(text, variant, buffer.data(), length) != 0) return 9;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | buffer[static_cast<std::size_t>(i)];
    // The codes sit at the top of the 64 bits, so the shift keeps the first ones. MARTIN under
    // EXT-FR-16 gives 0 010101 001 011 101, which is 0x2A5D.
    if (variant.find("16") != std::string::npos) return v >> 48;
    if (variant.find("32") != std::string::npos) return v >> 32;
    return v;
}

}  // namespace St_Soundex
