// Soundex codes: a rule set is an ordered list of rules; each rule matches
// the text against character-class tries, emits fixed-size codes into a bit
// buffer (most significant bit first, no gaps) and moves along the text.
// The calculator binds one rule-set copy (the rules carry run state) and
// turns a name into its code bytes. The registry builds the nine built-in
// rule sets at the first lookup and hands out independent copies that
// share the read-only tries.
#pragma once

#include <mutex>
#include <vector>

#include "engine/core/io/Bits.h"
#include "engine/expr/matching/SoundexTrie.h"

namespace expr {

// Key kinds of a rule set.
enum SoundexKeyKind : LONG { kSoundexKey16 = 0, kSoundexKey32 = 1, kSoundexKeyVariable = 10 };

struct SoundexRuleParams {
    ULONG size;  // code size in bits, 1-8
    bool skipSame;
    bool skipSameCode;
    bool changePos;
    ULONG repeat;     // most codes emitted per calculation; 0: inactive
    ULONG skipFirst;  // leading matches whose codes are not emitted
};

class CSoundexBitBuffer;

class CSoundexRule {
public:
    CSoundexRule(const SoundexRuleParams& params, const CSoundexTriePtr& skipTrie, const CSoundexTriePtr& codeTrie)
        : m_params(params), m_skipTrie(skipTrie), m_codeTrie(codeTrie) {}
    virtual ~CSoundexRule() = default;

    void Reset();
    bool IsActive() const { return m_active; }
    // One step at position; moves it. False when the rule cannot run, no
    // class matches, or the buffer cannot grow.
    bool Apply(const WCHAR*& position, CSoundexBitBuffer& bits);
    const SoundexRuleParams& Params() const { return m_params; }
    const CSoundexTriePtr& SkipTrie() const { return m_skipTrie; }
    const CSoundexTriePtr& CodeTrie() const { return m_codeTrie; }

    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    SoundexRuleParams m_params;
    CSoundexTriePtr m_skipTrie;
    CSoundexTriePtr m_codeTrie;
    ULONG m_skipCounter = 0;
    bool m_active = false;
    ULONG m_codesEmitted = 0;
    LONG m_lastCode = -1;
    CLockedUnkMember<CSoundexRule> m_member{this};
};
using CSoundexRulePtr = CMyUnkPtr<CSoundexRule>;

class CSoundexRuleSet {
public:
    CSoundexRuleSet() = default;
    virtual ~CSoundexRuleSet() = default;

    LONG keyKind = kSoundexKeyVariable;
    void SetName(const WCHAR* name) { m_name = name; }
    const CWideString& GetName() const { return m_name; }
    void AddRule(const CSoundexRulePtr& rule) { m_rules.push_back(rule); }
    bool GetRule(size_t i, CSoundexRulePtr& out) const;
    size_t RuleCount() const { return m_rules.size(); }
    void ResetRules();
    // A new rule set with a copy of every rule (tries shared, state fresh).
    bool Instantiate(CMyUnkPtr<CSoundexRuleSet>& out) const;

    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    std::vector<CSoundexRulePtr> m_rules;
    CWideString m_name;
    CLockedUnkMember<CSoundexRuleSet> m_member{this};
};
using CSoundexRuleSetPtr = CMyUnkPtr<CSoundexRuleSet>;

// Packs codes most significant bit first across byte boundaries.
class CSoundexBitBuffer {
public:
    void Reset() {
        m_bytes.clear();
        m_packer.Reset();
    }
    // The low n bits of code, 1 <= n <= 8; false when out of memory.
    bool WriteBits(ULONG code, ULONG n);
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    ULONG PendingBits() const { return m_packer.Held(); }
    BYTE Accumulator() const { return m_packer.Partial(); }

private:
    std::vector<BYTE> m_bytes;
    decore::bits::MsbPacker m_packer;
};

class CSoundexRuleCalc {
public:
    CSoundexRuleCalc() = default;
    virtual ~CSoundexRuleCalc() = default;

    // The bound rule set's key kind; kSoundexKeyVariable when none.
    LONG GetKeyKind() const;
    // Binds a rule-set copy this calculator owns.
    bool SetRuleSet(const CSoundexRuleSetPtr& ruleSet);
    // 2 on success with length = bytes produced (at most the capacity given
    // in length; the rest of the buffer zeroed); 0 on failure, buffer and
    // length untouched. Binds "CENSUS-32" when no rule set is bound.
    virtual int Calculate(const WCHAR* text, BYTE* out, ULONG& length);

    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

protected:
    CSoundexRuleSetPtr m_ruleSet;
    CSoundexBitBuffer m_bits;
    CMyUnkMember<CSoundexRuleCalc> m_member{this, FALSE};
};

// Upper-cases the text (thread locale) first; texts whose upper-cased form
// exceeds 1023 units fail with 0.
class CSoundexUpperCalc : public CSoundexRuleCalc {
public:
    int Calculate(const WCHAR* text, BYTE* out, ULONG& length) override;
};

class CSoundexRegistry {
public:
    // A fresh copy of the rule set of that exact name; false when none.
    bool Find(const WCHAR* name, CSoundexRuleSetPtr& out);

private:
    void Build();
    std::once_flag m_once;
    std::vector<CSoundexRuleSetPtr> m_sets;
};

CSoundexRegistry& GetSoundexRegistry();

// The three families; key sizes 16, 32, or anything else for the
// variable-length set; below 9 is refused.
bool BuildCensusRuleSet(CSoundexRuleSetPtr& out, ULONG keySize);
bool BuildCensusEurRuleSet(CSoundexRuleSetPtr& out, ULONG keySize);
bool BuildExtFrRuleSet(CSoundexRuleSetPtr& out, ULONG keySize);

}  // namespace expr
