/*
 * Codes byte-string values as sequences of Huffman symbols, where a symbol is one atom of atomSize
 * bytes or a whole word of several atoms. WriteColumn counts atoms and words over the entries,
 * lets Select choose the words worth a table entry, weighted by occurrences and, where runs are
 * allowed, also by runs, and takes the cheaper selection. It then fills m_keptIndex, where
 * Tokenize looks words up, so no value may be tokenized before that. EnsureCodes, the size reserve
 * and WriteValues tokenize the same values and must get the same symbols, because the codes and
 * the reserved space rest on them.
 */
#include "engine/Compressor/freqWordCompr.h"

#include <algorithm>
#include <map>

#include "engine/Compressor/classCoder.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr std::size_t kMaxLeaves = 0x7FFF;

// Puts length before bytes because WriteDictionary stores each word's length as an unsigned step
// up from the one before; a shorter word after a longer one would wrap that step.
struct LengthThenBytes {
    bool operator()(const std::string& a, const std::string& b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;  // bytewise, as unsigned char comparison of std::string
    }
};
}  // namespace

void CdfGenFreqWordCompressor::Begin(bool newFormat) {
    m_runs = !newFormat && allowRuns;
    m_rle = false;
    m_separated = false;
}

// Runs are on for both formats here, whereas CdfGenFreqWordCompressor::Begin allows them for V2
// alone and only with allowRuns.
void CdfGenRleFreqWordCompressor::Begin(bool) {
    m_runs = true;
    m_rle = true;
    m_separated = false;
}

// Tries the whole value as a kept word, then the pieces between separators, and spells atom by
// atom what is not kept. With one-byte atoms, a space as separator and "the" kept, "the cat"
// becomes the word, the separator, c, a, t and symbol 0.
void CdfGenFreqWordCompressor::Tokenize(const std::uint8_t* p, std::uint32_t atoms, std::vector<std::uint32_t>& out) const {
    const auto as = static_cast<std::uint32_t>(atomSize);
    auto kept = [&](std::uint32_t from, std::uint32_t n) -> std::int64_t {
        if (n < 2) return -1;
        const auto it = m_keptIndex.find(std::string_view(reinterpret_cast<const char*>(p + from * as), n * as));
        return it == m_keptIndex.end() ? -1 : static_cast<std::int64_t>(it->second);
    };
    const std::int64_t whole = kept(0, atoms);
    if (whole >= 0) {
        out.push_back(static_cast<std::uint32_t>(whole));
    } else {
        const std::uint32_t sep = static_cast<std::uint32_t>(separator) & AtomMask();
        std::uint32_t start = 0;
        // Goes one past the last atom so that the piece after the last separator is handled too.
        for (std::uint32_t k = 0; k <= atoms; ++k) {
            if (k < atoms && AtomAt(p, k) != sep) continue;
            const std::int64_t w = kept(start, k - start);
            if (w >= 0) {
                out.push_back(static_cast<std::uint32_t>(w));
            } else {
                for (std::uint32_t j = start; j < k; ++j) out.push_back(IndexOf(AtomAt(p, j)));
            }
            if (k < atoms) out.push_back(m_sepIndex);
            start = k + 1;
        }
    }
    // Symbol 0 ends the value: CountAtomsAndWords always enters atom 0, and it sorts first. An
    // empty value is this symbol alone.
    out.push_back(0);
}

void CdfGenFreqWordCompressor::Select(bool runs, Selection& sel) {
    const std::size_t atomCount = m_atoms.size();
    std::vector<std::uint64_t> base(runs ? m_atomRuns : m_atomOcc);
    std::vector<std::uint32_t> cand;
    for (std::uint32_t w = 0; w < m_words.size(); ++w)
        if ((runs ? m_words[w].runs : m_words[w].occurrences) > 1) cand.push_back(w);
    // A reader takes at most 0x7FFF leaves: beyond that only the heaviest
    // candidates compete (the others are spelled).
    if (atomCount + cand.size() > kMaxLeaves) {
        auto weight = [&](std::uint32_t w) { return runs ? m_words[w].runs : m_words[w].occurrences; };
        std::stable_sort(cand.begin(), cand.end(), [&](std::uint32_t a, std::uint32_t b) { return weight(a) > weight(b); });
        cand.resize(kMaxLeaves - atomCount);
        // Back to index order, which is the order by length that the table needs.
        std::sort(cand.begin(), cand.end());
    }
    std::vector<std::uint32_t> weights;
    const auto as = static_cast<std::uint32_t>(atomSize);
    for (;;) {
        weights.assign(atomCount + cand.size(), 0);
        for (std::size_t k = 0; k < atomCount; ++k) weights[k] = static_cast<std::uint32_t>(std::min<std::uint64_t>(base[k], 0xFFFFFFFFu));
        for (std::size_t j = 0; j < cand.size(); ++j) {
            const Word& w = m_words[cand[j]];
            weights[atomCount + j] = static_cast<std::uint32_t>(std::min<std::uint64_t>(runs ? w.runs : w.occurrences, 0xFFFFFFFFu));
        }
        sel.cost = sel.tree.Build(weights.data(), static_cast<int>(weights.size()));
        const std::uint32_t* codes = sel.tree.GetCodeTable();
        std::vector<std::uint32_t> keep;
        sel.tableCost = 0;
        bool dropped = false;
        for (std::size_t j = 0; j < cand.size(); ++j) {
            const Word& w = m_words[cand[j]];
            const std::uint64_t v = runs ? w.runs : w.occurrences;
            const std::uint64_t b = codes[atomCount + j] >> 24;
            const auto* p = reinterpret_cast<const std::uint8_t*>(w.bytes.data());
            const std::uint32_t n = static_cast<std::uint32_t>(w.bytes.size()) / as;
            std::uint64_t c = 0;
            for (std::uint32_t k = 0; k < n; ++k) c += codes[IndexOf(AtomAt(p, k))] >> 24;
            // Spelling the word each time costs v * c bits; keeping it costs v codes of b bits
            // plus one spelling in the table. With c = 20, b = 6 and v = 3 that is 60 against 38,
            // so the word stays; with b = 12 and v = 2 it is 40 against 44, so it goes.
            if (v * c < v * b + c) {
                dropped = true;
                // v - 1, because CountAtomsAndWords has already counted one spelling of each word.
                for (std::uint32_t k = 0; k < n; ++k) base[IndexOf(AtomAt(p, k))] += v - 1;
            } else {
                keep.push_back(cand[j]);
                sel.tableCost += c;
            }
        }
        cand.swap(keep);
        // Dropped words change the weights and with them the code lengths, so the rest are judged
        // again on a new tree. This ends, because another pass needs at least one word dropped.
        if (!dropped) break;
    }
    sel.kept = cand;
}

void CdfGenFreqWordCompressor::CountAtomsAndWords() {
    // Atom counts and words: one-atom values are atoms; values that occur
    // once (or form one run) are cut at the separator.
    const auto as = static_cast<std::uint32_t>(atomSize);
    const std::uint32_t sep = static_cast<std::uint32_t>(separator) & AtomMask();
    std::unordered_map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> atomW;
    // Atom 0 ends each value, so it counts once per coded row, or once per run.
    atomW[0] = {m_codedRows, m_runs ? m_coded.size() : 0};
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>, LengthThenBytes> words;
    for (const Entry& e : m_entries) {
        const std::uint32_t n = e.size / as;
        const std::uint64_t occ = e.occurrences, runs = e.runs;
        auto addAtom = [&](std::uint32_t a) {
            auto& w = atomW[a];
            w.first += occ;
            w.second += runs;
        };
        if (n == 1) {
            addAtom(AtomAt(e.data, 0));
        } else if (n >= 2 && (occ == 1 || (m_runs && runs == 1))) {
            // With a space as separator, "a big dog" occurring once adds the atom a, the words
            // "big" and "dog" and two separators. Longer values that do repeat are entered whole
            // below.
            std::uint32_t start = 0;
            for (std::uint32_t k = 0; k <= n; ++k) {
                if (k < n && AtomAt(e.data, k) != sep) continue;
                if (k - start == 1) addAtom(AtomAt(e.data, start));
                if (k - start >= 2) {
                    auto& w = words[std::string(reinterpret_cast<const char*>(e.data + start * as), (k - start) * as)];
                    w.first += occ;
                    w.second += runs;
                }
                if (k < n) addAtom(sep);
                start = k + 1;
            }
        } else if (n >= 2) {
            auto& w = words[std::string(reinterpret_cast<const char*>(e.data), e.size)];
            w.first += occ;
            w.second += runs;
        }
    }
    m_words.clear();
    for (auto& kv : words) {
        m_words.push_back(Word{kv.first, kv.second.first, kv.second.second});
        // Every word can be spelled.
        const auto* p = reinterpret_cast<const std::uint8_t*>(kv.first.data());
        // Counts the spelling in the table, and puts the word's atoms into m_atoms, where they are
        // needed whether the word is kept or dropped.
        for (std::uint32_t k = 0; k < kv.first.size() / as; ++k) {
            auto& w = atomW[AtomAt(p, k)];
            w.first += 1;
            w.second += 1;
        }
    }
    m_atoms.clear();
    for (const auto& kv : atomW) m_atoms.push_back(kv.first);
    // The sorted order gives atom 0 index 0, which Tokenize relies on, and allows the binary
    // search for the separator below.
    std::sort(m_atoms.begin(), m_atoms.end());
    BuildIndex();
    m_atomOcc.assign(m_atoms.size(), 0);
    m_atomRuns.assign(m_atoms.size(), 0);
    for (std::size_t k = 0; k < m_atoms.size(); ++k) {
        m_atomOcc[k] = atomW[m_atoms[k]].first;
        m_atomRuns[k] = atomW[m_atoms[k]].second;
    }
    // Words can be left out to fit the limit, but atoms cannot, since they spell whatever is not
    // kept.
    if (m_atoms.size() > kMaxLeaves)
        decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "too many distinct atoms for the FreqWord coding");
    const auto sepIt = std::lower_bound(m_atoms.begin(), m_atoms.end(), sep);
    // If no value contains the separator it has no index. Tokenize does not read the field then,
    // as it pushes it only after meeting a separator atom.
    m_sepIndex = sepIt != m_atoms.end() && *sepIt == sep ? static_cast<std::uint32_t>(sepIt - m_atoms.begin()) : 0xFFFFFFFFu;
}

void CdfGenFreqWordCompressor::EnsureCodes(Selection& sel, bool useRuns) {
    // Every symbol the values use must have a code: the weights above are
    // estimates, so a symbol they left out gets weight 1 and the tree is rebuilt.
    const std::size_t atomCount = m_atoms.size();
    const auto as = static_cast<std::uint32_t>(atomSize);
    std::vector<std::uint32_t> symbols;
    std::vector<std::uint32_t> weights(atomCount + sel.kept.size(), 0);
    const std::uint32_t* codes = sel.tree.GetCodeTable();
    bool missing = false;
    std::vector<std::uint64_t> use(weights.size(), 0);
    for (const Run& r : m_coded) {
        const Entry& e = m_entries[static_cast<std::size_t>(r.entry)];
        symbols.clear();
        Tokenize(e.data, e.size / as, symbols);
        // A run is coded once when its repeat count is stored beside it, otherwise once per row.
        const std::uint64_t times = useRuns ? 1 : std::uint64_t{r.repeats} + 1;
        for (std::uint32_t s : symbols) use[s] += times;
    }
    for (std::uint32_t w : sel.kept) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(m_words[w].bytes.data());
        for (std::uint32_t k = 0; k < m_words[w].bytes.size() / as; ++k) use[IndexOf(AtomAt(p, k))] += 1;
    }
    std::size_t used = 0;
    for (std::size_t k = 0; k < use.size(); ++k) used += use[k] != 0;
    // A code length of 0 is right when just one symbol is in use, hence the test on used.
    for (std::size_t k = 0; k < use.size(); ++k)
        if (use[k] && !(codes[k] >> 24) && used > 1) missing = true;
    if (missing) {
        // The rebuild weighs the symbols by their counted use, so one that is not used enters with
        // 0.
        for (std::size_t k = 0; k < use.size(); ++k) weights[k] = static_cast<std::uint32_t>(std::min<std::uint64_t>(use[k], 0xFFFFFFFFu));
        sel.cost = sel.tree.Build(weights.data(), static_cast<int>(weights.size()));
    }
}

void CdfGenFreqWordCompressor::WriteDictionary(const Selection& sel, bool newFormat, std::uint64_t tableAtoms) {
    CdfBitStream* out = m_out;
    const CHuffTree& tree = sel.tree;
    const std::uint32_t* codes = tree.GetCodeTable();
    const auto as = static_cast<std::uint32_t>(atomSize);
    const std::size_t atomCount = m_atoms.size();
    tree.WriteTree(out, newFormat);
    out->WriteVar5(static_cast<std::uint32_t>(atomCount + sel.kept.size()));
    out->WriteVar5(as);
    out->WriteVar5(static_cast<std::uint32_t>(tableAtoms));
    for (std::size_t k = 0; k < atomCount; ++k) {
        if (k == 0)
            out->WriteBits(1, 2);
        else
            out->WriteBit(0);
        out->WriteBits(m_atoms[k], 8 * as);
    }
    // The atoms before have length 1. Words of 2, 2 and 5 atoms go out as steps of 1, 0 and 3,
    // that is 10, 0 and 1110.
    std::uint32_t prev = 1;
    for (std::uint32_t w : sel.kept) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(m_words[w].bytes.data());
        const auto n = static_cast<std::uint32_t>(m_words[w].bytes.size()) / as;
        out->WriteOnes(n - prev);
        out->WriteBit(0);
        prev = n;
        for (std::uint32_t k = 0; k < n; ++k) {
            // Words are spelled in codes of the tree written above, so a reader needs the tree and
            // the atoms first.
            const std::uint32_t c = codes[IndexOf(AtomAt(p, k))];
            out->WriteBits(c & 0xFFFFFFu, c >> 24);
        }
    }
}

void CdfGenFreqWordCompressor::WriteValues(const std::uint32_t* codes, bool useRuns) {
    CdfBitStream* out = m_out;
    const auto as = static_cast<std::uint32_t>(atomSize);
    std::vector<std::uint32_t> symbols;
    std::size_t ci = 0;
    for (const Run& r : m_coded) {
        const Entry& e = m_entries[static_cast<std::size_t>(r.entry)];
        symbols.clear();
        Tokenize(e.data, e.size / as, symbols);
        const std::uint32_t times = useRuns ? 1 : r.repeats + 1;
        for (std::uint32_t t = 0; t < times; ++t)
            for (std::uint32_t s : symbols) out->WriteBits(codes[s] & 0xFFFFFFu, codes[s] >> 24);
        // A run that starts in the last coded row cannot repeat, so no count is written for it.
        if (useRuns && r.first + 1 < m_codedRows) WriteRepeatCount(r, ci);
    }
}

void CdfGenFreqWordCompressor::WriteColumn(bool newFormat) {
    CdfBitStream* out = m_out;
    const bool v9Nulls = newFormat && m_nullValues > 0;
    if (!newFormat && m_nullValues && nullAtom == 0)
        decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "nullAtom 0 cannot mark nulls");
    const std::uint64_t nullCost = CollectCodedRuns(newFormat);
    CountAtomsAndWords();
    // The two selections and the choice (a tie uses runs).
    Selection occSel, runSel;
    Select(false, occSel);
    const std::uint64_t costA = occSel.cost + occSel.tree.EstimateSize(newFormat);
    bool useRuns = false;
    m_counts.clear();
    if (m_runs) {
        Select(true, runSel);
        const std::uint64_t costB =
            runSel.cost + runSel.tree.EstimateSize(newFormat) + CollectRepeatCounts(m_coded, m_codedRows, newFormat);
        useRuns = costB <= costA;
    }
    Selection& sel = useRuns ? runSel : occSel;
    const std::size_t atomCount = m_atoms.size();
    // Word j gets symbol atomCount + j, the numbering Select used for the weights of its tree.
    m_keptIndex.clear();
    for (std::size_t j = 0; j < sel.kept.size(); ++j)
        m_keptIndex.emplace(m_words[sel.kept[j]].bytes, static_cast<std::uint32_t>(atomCount + j));
    // Every symbol the values use must have a code.
    EnsureCodes(sel, useRuns);
    const auto as = static_cast<std::uint32_t>(atomSize);
    std::vector<std::uint32_t> symbols;
    const CHuffTree& tree = sel.tree;
    // Fetched after EnsureCodes, which may have rebuilt the tree with other codes.
    const std::uint32_t* codes = tree.GetCodeTable();
    std::uint64_t tableAtoms = atomCount, wordBits = 0;
    for (std::uint32_t w : sel.kept) {
        tableAtoms += m_words[w].bytes.size() / as;
        wordBits += m_words[w].bytes.size() / as * 32 + 64;
    }
    const bool singleLeafV2 = !newFormat && tree.Count() == 1;
    // The reserve counts the value bits exactly (the costs above are estimates).
    std::uint64_t bits = nullCost + wordBits + atomCount * (8ull * as + 2) + 192 + 2ull * m_rows;
    for (const Run& r : m_coded) {
        const Entry& e = m_entries[static_cast<std::size_t>(r.entry)];
        symbols.clear();
        Tokenize(e.data, e.size / as, symbols);
        std::uint64_t v = 0;
        for (std::uint32_t sym : symbols) v += codes[sym] >> 24;
        // For a 20-bit value with 4 repeats, runs take 20 + 5 bits and the plain form takes 5 * 20
        // = 100.
        bits += useRuns ? v + r.repeats + 1 : v * (std::uint64_t{r.repeats} + 1);
    }
    if (useRuns && m_rle) bits += m_repeatCoder.EstimatedBits(newFormat) + 64ull * m_counts.size();
    out->Reserve(ReserveFor(bits, 1024 + 8ull * atomCount));
    // Counts collected for the run selection may still be there when it lost, so an empty m_counts
    // is not the only case without them.
    WriteRepeatHeader(newFormat, !useRuns || m_counts.empty());
    if (newFormat) {
        WriteV9Head(v9Nulls);
    } else {
        WriteV2Head(useRuns && !m_rle);
        out->WriteBit(0);  // separator mode
    }
    if (singleLeafV2) {
        out->WriteVar5(1);  // every value is empty: nothing more is read
    } else {
        WriteDictionary(sel, newFormat, tableAtoms);
    }
    std::uint16_t first = 0;
    if (newFormat) first = out->AlignAndSum();
    // Comes after the first sum is taken and before the values, so it falls under the second sum.
    if (v9Nulls) m_nullCoder.WriteBody(out);
    WriteValues(codes, useRuns);
    if (newFormat) out->WriteHeader(first, out->AlignAndSum());
    out->Finish();
}

void CdfGenFreqWordCompressor::WriteAllNull(bool newFormat) {
    if (newFormat) {
        CdfGenSymbolCompressor::WriteAllNull(true);
        return;
    }
    const std::uint32_t rows = m_rows;
    // An empty column has no null to mark, so it passes even with nullAtom 0.
    if (rows && nullAtom == 0) decore::ThrowMessage(decore::SourcePosition(m_sourceFile, __LINE__), "nullAtom 0 cannot mark nulls");
    // Unary repeats: a bit per row.
    m_out->Reserve(ReserveFor(rows, 96 + 4ull * atomSize));
    WriteV2AllNull(true);
    m_out->Finish();
}

}  // namespace kvodb_utils
