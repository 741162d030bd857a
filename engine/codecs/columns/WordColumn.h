// Word column coder (compression kind Word): each text of a block is the
// Huffman code of its index in the block's sorted dictionary of distinct
// texts. Dictionary order: shorter first, then the first differing byte.
//
// Layout (current):
//   use runs 1 | CharSize v5 | longest text in characters v5
//   | HasNullValue 1 [NullValue v5: its bytes as a little-endian integer]
//   | Huffman table (leaves: dictionary indices)
//   | entries v5 | CharSize v5 | total characters v5
//   | per entry: 1 when shorter than the previous entry (the first compares
//     with 0), |length change| / CharSize v5, the entry's bytes
//   | per text: [with runs: 1 repeat, or 0 and] the index's code
// First layout: use runs 1 | longest v5 | table | entries v5 | 0 bit | total
// characters v5 | entries with |length change| x 8.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/codecs/columns/ColumnCoder.h"

namespace kvcodec {

// One text's bytes in its field's encoding; length -1 for a text without
// bytes.
struct SWordValue {
    const BYTE* bytes = nullptr;
    std::int32_t length = -1;
};

struct SWordParams {
    std::uint32_t version = 0;
    std::uint8_t mode = 1;
    std::string nullValue = std::string(1, '\1');
    std::uint8_t hasNullValue = 0;
    std::uint32_t maxLength = 0;  // characters
    std::uint32_t charSize = 1;
    std::uint32_t second = 2;
    std::string pad = std::string(1, ' ');
    std::uint32_t maxChars = 0;
    std::uint8_t useRuns = 0;
};

class CWordColumn : public CColumnCoder {
public:
    // Distinct texts a block may hold: the table reader's limit.
    static constexpr std::size_t kMaxEntries = 32767;

    explicit CWordColumn(std::uint32_t version);
    static const GUID& KindId();
    const GUID* GetId() const override { return &KindId(); }

    SWordParams& Params() { return m_params; }
    SValueInfo& Info() override { return m_info; }

    bool Check(const SWordValue* values, std::size_t count);
    // The values must outlive WriteBits.
    int Prepare(const SWordValue* values, std::size_t count);
    std::int64_t GetBitSize() override;
    std::uint64_t WriteBits(CBitWriter& out) override;

    // The dictionary in key order: {bytes, count}.
    std::vector<std::pair<std::string, std::uint32_t>> Dictionary() const;

private:
    struct SKeyLess {
        bool operator()(const std::string& a, const std::string& b) const {
            if (a.size() != b.size()) return a.size() < b.size();
            return a < b;  // std::string compares as unsigned char
        }
    };
    struct SEntry {
        std::uint32_t count = 0;
        std::uint32_t index = 0;
    };
    static std::string Key(const SWordValue& v) {
        return v.length > 0 ? std::string(reinterpret_cast<const char*>(v.bytes), static_cast<std::size_t>(v.length))
                            : std::string();
    }
    bool Repeats(std::size_t i) const;
    std::uint64_t HeaderBits() const;
    std::uint64_t DictionaryBits() const;

    SWordParams m_params;
    SValueInfo m_info;
    const SWordValue* m_values = nullptr;
    std::size_t m_count = 0;
    std::map<std::string, SEntry, SKeyLess> m_dict;
    std::vector<std::uint32_t> m_indexOf;  // per value (repeats keep the previous)
    std::uint64_t m_totalChars = 0;
    CHuffmanCoder m_code;
};

}  // namespace kvcodec
