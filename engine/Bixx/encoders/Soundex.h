// Variable-length soundex: a name becomes a bit string of phonetic codes
// under a rule set of stages. Variants: "CENSUS-16", "CENSUS-32",
// "CENSUS-L", "EXT-FR-16", "EXT-FR-32", "EXT-FR-L" (16-bit, 32-bit and
// unlimited keys).
//
// A stage emits codes of a fixed bit width, most significant bit first,
// until it has emitted its maximum or the text ends; each step tries the
// stage's rules in order at the current position:
//   set    (mode 0): the character (upper case) is in the text, or the text
//                    is empty; consumes it (its whole run under collapse)
//   prefix (mode 1): the text starts here, ignoring case; consumes it
//   skip   (mode 2): as a set, but moves on one character without a match
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace St_Soundex {

struct CSoundexRule {
    enum Mode { kSet = 0, kPrefix = 1, kSkip = 2 };
    std::u16string text;
    Mode mode = kSet;
    std::uint8_t code = 0;
};

struct CSoundexStage {
    int bits = 0;         // 0: the bits of the largest code
    std::uint32_t max = 0;  // codes emitted at most; 0: the stage never runs
    int initialSkip = 0;
    bool collapse = false, skipSame = false, consume = false;
    std::vector<CSoundexRule> rules;
};

struct CSoundexRuleSet {
    int kind = 1;
    std::string name;
    std::vector<CSoundexStage> stages;
};

// The built-in rule set of a variant name; false for an unknown name.
bool BuiltInRuleSet(const std::string& variant, CSoundexRuleSet* out);

class CSoundexVLCalc {
public:
    int GetRuleSetKind() const { return m_rules != nullptr ? m_rules->kind : 10; }
    // Codes of the (upper-case) text into buffer, at most *size bytes; *size
    // becomes the bytes written. 2 on success, 0 on failure.
    int Calculate(const std::u16string& text, std::uint8_t* buffer, std::uint32_t* size);
    bool SetRuleSet(const CSoundexRuleSet* rules) {
        m_rules = rules;
        return true;
    }

private:
    const CSoundexRuleSet* m_rules = nullptr;
    CSoundexRuleSet m_default;
};

// Upper case as the calculator compares (Latin-1 letters included).
char16_t SoundexUpper(char16_t c);

// 0 on success, -1 for an unknown variant (names are case-sensitive).
int CalcSoundexVL(const std::u16string& text, const std::string& variant, std::uint8_t* buffer,
                  std::uint32_t size);
// The first 8 code bytes as a big-endian number, cut to the top 16 or 32
// bits when the variant name says "16" or "32"; 9 on failure.
std::uint64_t GetSoundexFixValue(const std::u16string& text, const std::string& variant);

}  // namespace St_Soundex
