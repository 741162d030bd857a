/*
 * Codes a block of texts as Huffman codes of their places in a sorted dictionary. Check vets a
 * block against the current parameters, and Prepare then builds the dictionary, the index of each
 * text and the code table in member state. GetBitSize and WriteBits work from that state, so
 * Prepare has to run first, and WriteBits also looks at the caller's values again to find repeats.
 * The size helpers add up the same fields in the same order as WriteBits emits them, so a layout
 * change has to touch both sides.
 */
#include "engine/codecs/columns/WordColumn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/Compressor/CompressionKinds.h"

namespace kvcodec {

const GUID& CWordColumn::KindId() { return kvodb_utils::CompressionKindOf(kvodb_utils::CdfKind::Word).guid; }

CWordColumn::CWordColumn(std::uint32_t version) : CColumnCoder(version), m_code(version) {
    m_params.version = version;
    m_info.Reset();
}

// Leaves the reason for a refusal in SetMessage and returns false. A text without bytes and an
// empty text share the empty key, so they count as one distinct text.
bool CWordColumn::Check(const SWordValue* values, std::size_t count) {
    const std::size_t cs = m_params.charSize ? m_params.charSize : 1;
    std::map<std::string, int, SKeyLess> distinct;
    for (std::size_t i = 0; i < count; ++i) {
        const SWordValue& v = values[i];
        const std::string key = Key(v);
        // Real texts equal to the null text skip both the length test and the distinct count.
        if (key == m_params.nullValue && v.length != -1) continue;
        if (v.length > 0 && static_cast<std::size_t>(v.length) % cs != 0) {
            char text[96];
            std::snprintf(text, sizeof text, "Incorrect value of ByteLen() for string. Object id = %d.", static_cast<int>(i));
            SetMessage(text);
            return false;
        }
        // Inserting stops once the map holds kMaxEntries + 1 keys. That is enough to prove the
        // limit is broken and bounds the memory used on a large block.
        if (distinct.size() <= kMaxEntries) distinct.emplace(key, 0);
    }
    if (distinct.size() > kMaxEntries) {
        char text[96];
        std::snprintf(text, sizeof text, "More than %d distinct texts in a block.", static_cast<int>(kMaxEntries));
        SetMessage(text);
        return false;
    }
    return true;
}

// Needs i > 0, since it reads the value before. A text without bytes is not a repeat, even after
// another such text, and the length 0 case is settled before memcmp would touch the pointers.
bool CWordColumn::Repeats(std::size_t i) const {
    const SWordValue& a = m_values[i];
    const SWordValue& b = m_values[i - 1];
    return a.length != -1 && b.length != -1 && a.length == b.length &&
           (a.length == 0 || std::memcmp(a.bytes, b.bytes, static_cast<std::size_t>(a.length)) == 0);
}

int CWordColumn::Prepare(const SWordValue* values, std::size_t count) {
    m_values = values;
    m_count = count;
    const std::uint32_t cs = m_params.charSize ? m_params.charSize : 1;
    m_dict.clear();
    m_code.Clear();
    if (m_params.mode != 0) m_params.useRuns = 0;
    // Map iterators stay valid while other keys are inserted, so each text can remember its entry
    // now and pick up the final index once the dictionary is complete.
    std::vector<std::map<std::string, SEntry, SKeyLess>::iterator> at(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_params.useRuns && i > 0 && Repeats(i)) {
            // A repeat takes the previous entry without raising its count, so the counts equal the
            // number of codes WriteBits emits.
            at[i] = at[i - 1];
            continue;
        }
        const std::string key = Key(values[i]);
        if (m_params.hasNullValue && key == m_params.nullValue)
            m_info.nullSeen = true;
        else
            m_info.width = std::max(m_info.width, static_cast<std::uint32_t>(key.size() / cs));
        // The longest length includes the null text, unlike m_info.width above. Both are in
        // characters: 6 bytes at a CharSize of 2 give 3.
        m_params.maxLength = std::max(m_params.maxLength, static_cast<std::uint32_t>(key.size() / cs));
        auto it = m_dict.try_emplace(key).first;
        ++it->second.count;
        at[i] = it;
    }
    std::vector<std::pair<std::int32_t, std::uint32_t>> histogram;
    std::uint64_t bytes = 0;
    std::uint32_t index = 0;
    // Indices follow the map's order, shorter keys first. The texts "b", "aa", "b" without runs
    // give "b" index 0 with count 2 and "aa" index 1 with count 1.
    for (auto& [key, e] : m_dict) {
        e.index = index;
        histogram.push_back({static_cast<std::int32_t>(index), e.count});
        bytes += key.size();
        ++index;
    }
    m_totalChars = bytes / cs;
    m_indexOf.resize(count);
    for (std::size_t i = 0; i < count; ++i) m_indexOf[i] = at[i]->second.index;
    return m_code.Build(histogram, true);
}

std::vector<std::pair<std::string, std::uint32_t>> CWordColumn::Dictionary() const {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const auto& [key, e] : m_dict) out.push_back({key, e.count});
    return out;
}

namespace {

// The first byte lands in the lowest 8 bits, so "AB" becomes 0x4241. More than 8 bytes cannot fit
// the integer and throw.
std::uint64_t LittleEndianValue(const std::string& s) {
    if (s.size() > 8) WKVO::ThrowKvo(WKVO::kNoRealization);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < s.size(); ++i) v |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
    return v;
}

}  // namespace

std::uint64_t CWordColumn::HeaderBits() const {
    if (Major() >= 2) {
        std::uint64_t bits = 1 + CBitWriter::GroupCodeBits(m_params.charSize, 5) +
                             CBitWriter::GroupCodeBits(m_params.maxLength, 5) + 1;
        if (m_params.hasNullValue) bits += CBitWriter::GroupCodeBits(LittleEndianValue(m_params.nullValue), 5);
        return bits;
    }
    return 1 + CBitWriter::GroupCodeBits(m_params.maxLength, 5);
}

std::uint64_t CWordColumn::DictionaryBits() const {
    const std::uint32_t cs = m_params.charSize ? m_params.charSize : 1;
    std::uint64_t bits = CBitWriter::GroupCodeBits(m_dict.size(), 5) +
                         (Major() >= 2 ? CBitWriter::GroupCodeBits(m_params.charSize, 5) : 1) +
                         CBitWriter::GroupCodeBits(m_totalChars, 5);
    std::size_t prev = 0;
    for (const auto& [key, e] : m_dict) {
        // The sizes are unsigned, so the larger one has to come first in the subtraction.
        const std::size_t diff = key.size() > prev ? key.size() - prev : prev - key.size();
        bits += 1 + CBitWriter::GroupCodeBits(Major() >= 2 ? diff / cs : diff * 8, 5) + 8 * key.size();
        prev = key.size();
    }
    return bits;
}

std::int64_t CWordColumn::GetBitSize() {
    std::uint64_t bits = HeaderBits() + DictionaryBits() + static_cast<std::uint64_t>(m_code.GetBitSize());
    // Each entry costs its code length times its count. With runs on, repeats are absent from the
    // counts and cost no code bits here.
    for (const auto& [key, e] : m_dict) bits += std::uint64_t{m_code.Lookup(static_cast<std::int32_t>(e.index)).length} * e.count;
    if (m_params.useRuns) bits += m_count;
    return RoundTo32(bits);
}

std::uint64_t CWordColumn::WriteBits(CBitWriter& out) {
    const std::uint64_t start = out.Position();
    const std::uint32_t cs = m_params.charSize ? m_params.charSize : 1;
    out.WriteBit(m_params.useRuns != 0);
    if (Major() >= 2) {
        out.WriteGroupCode(m_params.charSize, 5);
        out.WriteGroupCode(m_params.maxLength, 5);
        out.WriteBit(m_params.hasNullValue != 0);
        if (m_params.hasNullValue) out.WriteGroupCode(LittleEndianValue(m_params.nullValue), 5);
    } else {
        out.WriteGroupCode(m_params.maxLength, 5);
    }
    m_code.WriteBits(out);
    out.WriteGroupCode(m_dict.size(), 5);
    if (Major() >= 2)
        out.WriteGroupCode(m_params.charSize, 5);
    else
        out.WriteBit(false);
    out.WriteGroupCode(m_totalChars, 5);
    std::size_t prev = 0;
    for (const auto& [key, e] : m_dict) {
        // Keys arrive in ascending size, so this bit comes out as 0 for every entry. With a
        // CharSize of 1, sizes 1, 3, 3 give changes of 1, 2, 0 in the current layout and 8, 16, 0
        // in the first one.
        const bool shorter = key.size() < prev;
        const std::size_t diff = shorter ? prev - key.size() : key.size() - prev;
        out.WriteBit(shorter);
        out.WriteGroupCode(Major() >= 2 ? diff / cs : diff * 8, 5);
        out.WriteBytes(reinterpret_cast<const BYTE*>(key.data()), key.size());
        prev = key.size();
    }
    for (std::size_t i = 0; i < m_count; ++i) {
        // The first text has no predecessor, so it gets no repeat bit and its code follows
        // directly.
        if (m_params.useRuns && i > 0) {
            const bool rep = Repeats(i);
            out.WriteBit(rep);
            if (rep) continue;
        }
        // With a single dictionary entry the code has length 0, and the entry count alone tells
        // which text is meant.
        const SHuffmanCode c = m_code.Lookup(static_cast<std::int32_t>(m_indexOf[i]));
        out.WriteBits(c.length, c.word);
    }
    return out.Position() - start;
}

}  // namespace kvcodec
