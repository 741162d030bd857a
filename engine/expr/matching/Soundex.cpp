/*
 * Computes phonetic keys by running a text through an ordered list of rules that turn characters
 * into small codes, packed as bits. CSoundexRuleCalc::Calculate resets the rules and applies each
 * until it goes inactive; they share one text position and one bit buffer, so the order of the
 * rules fixes the layout of the key. The Fill functions assemble rule sets from class tables, and
 * the registry builds its sets once. Because progress is stored in the rules themselves, Find
 * hands out a fresh instance, and a set must serve one calculation at a time.
 */
#include "engine/expr/matching/Soundex.h"

#include <climits>
#include <cstring>

#include "engine/core/text/CaseCompare.h"

namespace expr {

// ---- rules -----------------------------------------------------------------

void CSoundexRule::Reset() {
    m_skipCounter = m_params.skipFirst;
    // With a repeat of zero the rule is inactive from the start and Calculate passes it by.
    m_active = m_params.repeat > 0;
    m_codesEmitted = 0;
    // The tables here use codes from zero up, so the first code never counts as a repetition.
    m_lastCode = -1;
}

// Handles one match at the position. False makes the whole calculation fail; a rule that is
// finished returns true and clears m_active instead. The position moves only on success.
bool CSoundexRule::Apply(const WCHAR*& position, CSoundexBitBuffer& bits) {
    if (m_params.size == 0 || m_params.size > 8 || !m_active || !m_codeTrie) return false;
    const WCHAR* newPos = position;
    if (*position) {
        const WCHAR* end = nullptr;
        int length = 0;
        LONG code = 0;
        // A skip match moves on whatever changePos says. It also forgets the last code, so equal
        // codes on both sides of a skipped character are both written.
        if (m_skipTrie && MatchLongest(*m_skipTrie, position, end, length, code)) {
            newPos = end;
            m_lastCode = -1;
        } else {
            // No match is an error, not an end, which is why the code tables below close with a
            // default row.
            if (!MatchLongest(*m_codeTrie, position, end, length, code)) return false;
            // Takes the rest of a run of the same character with it. This has an effect only with
            // changePos, because end is not used otherwise.
            if (m_params.skipSame && length == 1)
                while (*end && *end == *position) end = Utf16NextChar(end);
            if (m_params.changePos) newPos = end;
            // A suppressed code is still remembered below. With skipFirst 1 and skipSameCode, the
            // P of "PFISTER" (code 1) is not written, and F, also 1, is then dropped as its
            // repetition.
            const bool suppressed = (m_params.skipSameCode && code == m_lastCode) || m_skipCounter > 0;
            if (!suppressed) {
                if (!bits.WriteBits(static_cast<ULONG>(code), m_params.size)) return false;
                ++m_codesEmitted;
            }
            m_lastCode = code;
        }
        // Lowered after a skip match too: with skipFirst 1 the leading A of "ASHCRAFT" uses up the
        // counter, and S is written.
        if (m_skipCounter > 0) --m_skipCounter;
        position = newPos;
    }
    // Looks at the position after the move, so the rule ends together with the text even if it
    // wrote fewer codes than repeat.
    if (!*position || m_codesEmitted == m_params.repeat) m_active = false;
    return true;
}

bool CSoundexRuleSet::GetRule(size_t i, CSoundexRulePtr& out) const {
    if (i >= m_rules.size()) return false;
    out = m_rules[i];
    return true;
}

void CSoundexRuleSet::ResetRules() {
    for (const CSoundexRulePtr& rule : m_rules) rule->Reset();
}

// The copy gets new rule objects with counters of their own, built from the parameters and tries
// of the originals. On failure out is not changed.
bool CSoundexRuleSet::Instantiate(CSoundexRuleSetPtr& out) const {
    try {
        CSoundexRuleSetPtr copy;
        CSoundexRuleSet* set = CreateCounted<CSoundexRuleSet>(copy);
        set->keyKind = keyKind;
        set->m_name = m_name;
        for (const CSoundexRulePtr& rule : m_rules) {
            CSoundexRulePtr r;
            CreateCounted<CSoundexRule>(r, rule->Params(), rule->SkipTrie(), rule->CodeTrie());
            set->m_rules.push_back(r);
        }
        out = copy;
        return true;
    } catch (...) {
        return false;
    }
}

// ---- bit buffer ------------------------------------------------------------

bool CSoundexBitBuffer::WriteBits(ULONG code, ULONG n) {
    // The same range that Apply demands of a rule's size.
    if (n < 1 || n > 8) return false;
    // The callback reports a failed push_back as false, so that no exception passes through the
    // packer.
    return m_packer.Put(static_cast<std::uint32_t>(code), static_cast<unsigned>(n), [this](std::uint8_t b) {
        try {
            m_bytes.push_back(b);
        } catch (...) {
            return false;
        }
        return true;
    });
}

// ---- calculators -----------------------------------------------------------

LONG CSoundexRuleCalc::GetKeyKind() const { return m_ruleSet ? m_ruleSet->keyKind : kSoundexKeyVariable; }

// The set is used directly, not copied, so it should not be given to two calculators that run at
// the same time. A null set makes Calculate fall back to its default.
bool CSoundexRuleCalc::SetRuleSet(const CSoundexRuleSetPtr& ruleSet) {
    m_ruleSet = ruleSet;
    return true;
}

// On entry length is the capacity of out, on success the number of bytes written. Success is
// reported as 2 and failure as 0, in which case length stays as it was.
int CSoundexRuleCalc::Calculate(const WCHAR* text, BYTE* out, ULONG& length) {
    try {
        if (!m_ruleSet) {
            CSoundexRuleSetPtr set;
            // Looked up once and then kept for later calls.
            if (!GetSoundexRegistry().Find(u"CENSUS-32", set)) return 0;
            m_ruleSet = set;
        }
        // Rules are left inactive by the previous run and would write nothing without this.
        m_ruleSet->ResetRules();
        m_bits.Reset();
        const WCHAR* cur = text ? text : u"";
        // An empty text, or one used up by an earlier rule, leaves the remaining rules unapplied.
        for (size_t i = 0; i < m_ruleSet->RuleCount() && *cur; ++i) {
            CSoundexRulePtr rule;
            m_ruleSet->GetRule(i, rule);
            while (rule->IsActive() && *cur)
                if (!rule->Apply(cur, m_bits)) return 0;
        }
        const ULONG capacity = length;
        // Clears the whole capacity, so the bytes after a short key are zero.
        if (capacity > 0) std::memset(out, 0, capacity);
        const std::vector<BYTE>& bytes = m_bits.Bytes();
        ULONG n = static_cast<ULONG>(std::min<size_t>(bytes.size(), capacity));
        if (n > 0) std::memcpy(out, bytes.data(), n);
        // Adds the last, partly filled byte if there is room. Under a census set "R" yields 1 + 5
        // = 6 bits, so no full byte exists and the length is 1.
        if (m_bits.PendingBits() > 0 && n < capacity && n == bytes.size()) out[n++] = m_bits.Accumulator();
        length = n;
        return 2;
    } catch (...) {
        return 0;
    }
}

int CSoundexUpperCalc::Calculate(const WCHAR* text, BYTE* out, ULONG& length) {
    WCHAR upper[1024];
    const WCHAR* source = text ? text : u"";
    // A text that is too long fails; it is not cut, since a cut text could share its key with a
    // different one.
    if (WideStrToUpperLength(source) > 1023) return 0;
    if (WideStrToUpper(upper, 1024, source) < 0) return 0;
    upper[1023] = 0;
    return CSoundexRuleCalc::Calculate(upper, out, length);
}

// ---- built-in rule sets ----------------------------------------------------

namespace {

// One class row of a rule table: a set (each character), a string (one
// sequence) or the default.
struct ClassRow {
    enum Kind { kSet, kString, kDefault } kind;
    // Null in default rows, which are entered as the empty string.
    const WCHAR* text;
    LONG code;
};

struct BuildFailure {};

// The exception leaves the nested table building at once, and BuildSet turns it into false.
void Check(bool ok) {
    if (!ok) throw BuildFailure();
}

// Clears the set first, so one class set can serve as scratch space for several tries in turn.
CSoundexTriePtr Trie(CSoundexClassSet& set, const std::vector<ClassRow>& rows) {
    set.Clear();
    for (const ClassRow& row : rows) {
        switch (row.kind) {
        case ClassRow::kSet: Check(AddCharSet(set, row.text, row.code)); break;
        case ClassRow::kString: Check(set.AddString(row.text, row.code)); break;
        case ClassRow::kDefault: Check(set.AddString(u"", row.code)); break;
        }
    }
    CSoundexTriePtr trie;
    Check(set.GetTrie(trie));
    return trie;
}

void AddRule(CSoundexRuleSet& ruleSet, CSoundexClassSet& classes, const SoundexRuleParams& params,
             const std::vector<ClassRow>& skip, const std::vector<ClassRow>& codes) {
    CSoundexTriePtr skipTrie;
    // Without skip rows the pointer stays null and Apply goes straight to the code trie.
    if (!skip.empty()) skipTrie = Trie(classes, skip);
    CSoundexTriePtr codeTrie = Trie(classes, codes);
    CSoundexRulePtr rule;
    CreateCounted<CSoundexRule>(rule, params, skipTrie, codeTrie);
    ruleSet.AddRule(rule);
}

// Letter groups of the Western European census rules, as Unicode code points.
const WCHAR* const kAacc = u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6";
const WCHAR* const kEacc = u"\u00C8\u00C9\u00CA\u00CB\u00E8\u00E9\u00EA\u00EB";
const WCHAR* const kIacc = u"\u00CC\u00CD\u00CE\u00CF\u00EC\u00ED\u00EE\u00EF";
const WCHAR* const kUacc = u"\u00D9\u00DA\u00DB\u00DC\u00F9\u00FA\u00FB\u00FC";
const WCHAR* const kYacc = u"\u00DD\u00FD\u00FF\u0178";
const WCHAR* const kOacc =
    u"\u0152\u0153\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8";
const WCHAR* const kSacc = u"\u0160\u0161\u00DF";
const WCHAR* const kZacc = u"\u017E\u017D";
const WCHAR* const kCacc = u"\u00C7\u00E7";
const WCHAR* const kDacc = u"\u00D0\u00F0";
const WCHAR* const kNacc = u"\u00D1\u00F1";
const WCHAR* const kTacc = u"\u00DE\u00FE";

const WCHAR* const kLetters = u"QWERTYUIOPASDFGHJKLZXCVBNM";

// Gives the codes 0 to 25 without a default, so that callers can add rows before they close the
// table with 26. All of them fit into 5 bits.
std::vector<ClassRow> CensusFirstLetter() {
    std::vector<ClassRow> rows = {
        {ClassRow::kSet, u"0A", 0}, {ClassRow::kSet, u"1E", 1}, {ClassRow::kSet, u"2I", 2},
        {ClassRow::kSet, u"3U", 3}, {ClassRow::kSet, u"4Y", 4}, {ClassRow::kSet, u"5O", 5},
        {ClassRow::kSet, u"6H", 6}, {ClassRow::kSet, u"7W", 7}, {ClassRow::kSet, u"8B", 8},
        {ClassRow::kSet, u"9P", 9},
    };
    static const WCHAR* const kStrings[] = {u"V", u"F", u"D", u"T", u"M", u"N", u"C", u"S",
                                            u"Z", u"K", u"G", u"J", u"Q", u"X", u"L", u"R"};
    // Numbered by position, from V = 10 to R = 25. The accented rows of FillCensusEur repeat these
    // numbers, so a change of order here must be made there as well.
    LONG code = 10;
    for (const WCHAR* s : kStrings) rows.push_back({ClassRow::kString, s, code++});
    return rows;
}

// The 6 stands for the 1 + 5 bits of the first two rules, the 3 for the bits of one code. Size 32
// gets 7 codes, where the formula would give 8.
ULONG CensusRepeat(ULONG keySize) {
    if (keySize == 16) return 3;
    if (keySize == 32) return 7;
    return (keySize - 6) / 3;
}

// Hands out the set only when fill has completed, so a half-built one is never seen.
bool BuildSet(CSoundexRuleSetPtr& out, ULONG keySize, const WCHAR* name,
              void (*fill)(CSoundexRuleSet&, CSoundexClassSet&, ULONG)) {
    // Nine bits are the least that hold one code after the first six; below six the unsigned
    // subtraction in the repeat formulas would wrap.
    if (keySize < 9) return false;
    try {
        CSoundexRuleSetPtr set;
        CreateCounted<CSoundexRuleSet>(set);
        set->SetName(name);
        CSoundexClassSet classes;
        fill(*set, classes, keySize);
        out = set;
        return true;
    } catch (...) {
        return false;
    }
}

void FillCensus(CSoundexRuleSet& set, CSoundexClassSet& classes, ULONG keySize) {
    // One bit: 0 if the text begins with a letter from the table, otherwise 1.
    AddRule(set, classes, {1, false, false, false, 1, 0}, {},
            {{ClassRow::kSet, kLetters, 0}, {ClassRow::kDefault, nullptr, 1}});
    std::vector<ClassRow> first = CensusFirstLetter();
    first.push_back({ClassRow::kDefault, nullptr, 26});
    AddRule(set, classes, {5, false, false, false, 1, 0}, {}, first);
    // The first two rules do not move, so this one starts at the first letter again and skipFirst
    // drops its code. "ROBERT" gives 0, then 25, then 1, 6 and 3 for B, R and T, in all 1 + 5 + 9
    // = 15 bits. H and W are skipped like vowels, so the S and C in "ASHCRAFT" both write a 2.
    AddRule(set, classes, {3, false, true, true, CensusRepeat(keySize), 1}, {{ClassRow::kSet, u"AEHIOUWY01", 0}},
            {{ClassRow::kSet, u"BFPV8", 1},
             {ClassRow::kSet, u"CGJKQSXZ56", 2},
             {ClassRow::kSet, u"DT3", 3},
             {ClassRow::kSet, u"L4", 4},
             {ClassRow::kSet, u"MN2", 5},
             {ClassRow::kSet, u"R7", 6},
             {ClassRow::kDefault, nullptr, 7}});
}

void FillCensusEur(CSoundexRuleSet& set, CSoundexClassSet& classes, ULONG keySize) {
    std::vector<ClassRow> letters = {{ClassRow::kSet, kLetters, 0}};
    for (const WCHAR* g : {kSacc, kOacc, kZacc, kAacc, kCacc, kEacc, kIacc, kDacc, kNacc, kUacc, kYacc, kTacc})
        letters.push_back({ClassRow::kSet, g, 0});
    letters.push_back({ClassRow::kDefault, nullptr, 1});
    AddRule(set, classes, {1, false, false, false, 1, 0}, {}, letters);

    std::vector<ClassRow> first = CensusFirstLetter();
    // Each group takes the code of its base letter, for instance 16 for the C group and 15 for the
    // N group.
    const std::vector<ClassRow> accented = {
        {ClassRow::kSet, kAacc, 0},  {ClassRow::kSet, kEacc, 1},  {ClassRow::kSet, kIacc, 2},
        {ClassRow::kSet, kUacc, 3},  {ClassRow::kSet, kYacc, 4},  {ClassRow::kSet, kOacc, 5},
        {ClassRow::kSet, kDacc, 12}, {ClassRow::kSet, kTacc, 13}, {ClassRow::kSet, kNacc, 15},
        {ClassRow::kSet, kCacc, 16}, {ClassRow::kSet, kSacc, 17}, {ClassRow::kSet, kZacc, 18},
    };
    first.insert(first.end(), accented.begin(), accented.end());
    first.push_back({ClassRow::kDefault, nullptr, 26});
    AddRule(set, classes, {5, false, false, false, 1, 0}, {}, first);

    // Accented vowels must be in the skip table; otherwise they would reach the default row and be
    // written as 7.
    AddRule(set, classes, {3, false, true, true, CensusRepeat(keySize), 1},
            {{ClassRow::kSet, u"AEHIOUWY01", 0},
             {ClassRow::kSet, kAacc, 0},
             {ClassRow::kSet, kEacc, 0},
             {ClassRow::kSet, kIacc, 0},
             {ClassRow::kSet, kOacc, 0},
             {ClassRow::kSet, kUacc, 0},
             {ClassRow::kSet, kYacc, 0}},
            {{ClassRow::kSet, u"BFPV8", 1},
             {ClassRow::kSet, u"CGJKQSXZ56", 2},
             {ClassRow::kSet, kCacc, 2},
             {ClassRow::kSet, kSacc, 2},
             {ClassRow::kSet, kZacc, 2},
             {ClassRow::kSet, u"DT3", 3},
             {ClassRow::kSet, kDacc, 3},
             {ClassRow::kSet, kTacc, 3},
             {ClassRow::kSet, u"L4", 4},
             {ClassRow::kSet, u"MN2", 5},
             {ClassRow::kSet, kNacc, 5},
             {ClassRow::kSet, u"R7", 6},
             {ClassRow::kDefault, nullptr, 7}});
}

void FillExtFr(CSoundexRuleSet& set, CSoundexClassSet& classes, ULONG keySize) {
    const ULONG n = (keySize - 6) / 3;
    // Leading zero bits that fill up the key. Size 16 has n = 3 and fill = 9 % 8 = 1, so 1 + 6 + 9
    // = 16; size 32 has n = 8 and fill = 2, so 2 + 6 + 24 = 32. For 0xFFFFFFFF the result is 0 and
    // the rule is left out, as a size of 0 would make Apply fail.
    const ULONG fill = (keySize - 3 * n + 2) % 8;
    if (fill > 0) AddRule(set, classes, {fill, false, false, false, 1, 0}, {}, {{ClassRow::kDefault, nullptr, 0}});
    static const WCHAR* const kFirst[] = {
        u"A", u"\u00C0", u"\u00C2", u"B", u"C", u"\u00C7", u"D", u"E", u"\u00C9", u"\u00C8", u"\u00CA", u"F",
        u"G", u"H", u"I", u"\u00CE", u"\u00CF", u"J", u"K", u"L", u"M", u"N", u"O", u"\u00D4",
        u"P", u"Q", u"R", u"S", u"T", u"U", u"\u00DB", u"V", u"W", u"X", u"Y", u"Z"};
    std::vector<ClassRow> first;
    // The 36 strings take 1 to 36 and the default 37, within 6 bits; 0 is not used for a first
    // letter.
    LONG code = 1;
    for (const WCHAR* s : kFirst) first.push_back({ClassRow::kString, s, code++});
    first.push_back({ClassRow::kDefault, nullptr, 37});
    // This rule consumes its letter, so the next one begins at the second and needs no skipFirst.
    AddRule(set, classes, {6, false, false, true, 1, 0}, {}, first);
    AddRule(set, classes, {3, true, false, true, n, 0},
            {{ClassRow::kSet, u"AEHIOUWY\u00C0", 0}, {ClassRow::kSet, u"\u00C2\u00C7\u00C8\u00C9\u00CA\u00CE\u00CF\u00D4\u00DB", 0}},
            {{ClassRow::kSet, u"RVF", 1},
             {ClassRow::kSet, u"CKQ", 2},
             {ClassRow::kSet, u"BPDTL", 3},
             {ClassRow::kSet, u"XZS", 4},
             {ClassRow::kSet, u"MN", 5},
             {ClassRow::kSet, u"GJ", 6},
             {ClassRow::kDefault, nullptr, 7}});
}

// Any size other than 16 and 32 gets the third name.
const WCHAR* SizeName(ULONG keySize, const WCHAR* n16, const WCHAR* n32, const WCHAR* nL) {
    return keySize == 16 ? n16 : (keySize == 32 ? n32 : nL);
}

}  // namespace

bool BuildCensusRuleSet(CSoundexRuleSetPtr& out, ULONG keySize) {
    return BuildSet(out, keySize, SizeName(keySize, u"CENSUS-16", u"CENSUS-32", u"CENSUS-L"), FillCensus);
}

bool BuildCensusEurRuleSet(CSoundexRuleSetPtr& out, ULONG keySize) {
    return BuildSet(out, keySize, SizeName(keySize, u"CENSUS-EUR-16", u"CENSUS-EUR-32", u"CENSUS-EUR-L"),
                    FillCensusEur);
}

bool BuildExtFrRuleSet(CSoundexRuleSetPtr& out, ULONG keySize) {
    return BuildSet(out, keySize, SizeName(keySize, u"EXT-FR-16", u"EXT-FR-32", u"EXT-FR-L"), FillExtFr);
}

// ---- registry --------------------------------------------------------------

void CSoundexRegistry::Build() {
    using Builder = bool (*)(CSoundexRuleSetPtr&, ULONG);
    const Builder families[] = {BuildExtFrRuleSet, BuildCensusRuleSet, BuildCensusEurRuleSet};
    // The last size stands for a key without a fixed length: its repeat count is so large that the
    // text ends first.
    const struct {
        ULONG size;
        LONG kind;
    } sizes[] = {{16, kSoundexKey16}, {32, kSoundexKey32}, {0xFFFFFFFFu, kSoundexKeyVariable}};
    try {
        for (Builder build : families) {
            for (const auto& s : sizes) {
                CSoundexRuleSetPtr set;
                // A set that cannot be built is left out, and the others remain available.
                if (!build(set, s.size)) continue;
                set->keyKind = s.kind;
                m_sets.push_back(set);
            }
        }
    } catch (...) {
        // the sets appended so far stay
    }
}

bool CSoundexRegistry::Find(const WCHAR* name, CSoundexRuleSetPtr& out) {
    // Build catches its own exceptions, so the call counts as done even after a partial build. If
    // one escaped, call_once would run Build again and append the same sets twice.
    std::call_once(m_once, [this] { Build(); });
    // Names must match exactly, including case. The stored sets serve only as templates and are
    // not changed after Build, so lookups need no lock.
    for (const CSoundexRuleSetPtr& set : m_sets)
        if (set->GetName() == name) return set->Instantiate(out);
    return false;
}

CSoundexRegistry& GetSoundexRegistry() {
    // Constructed on the first call, which the language makes safe across threads; the sets
    // themselves wait for the first Find.
    static CSoundexRegistry registry;
    return registry;
}

}  // namespace expr
