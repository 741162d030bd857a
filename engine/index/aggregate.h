// B-tree whose keys are records of up to 31 typed fields, one zero-ended
// part of the key text per field, so that byte order sorts field by field.
//
// Integer part: a length byte '0' + (characters of the decimal text - 1),
// then the decimal text. SetInt64 writes the signed text (a minus sign is a
// character, so negative values sort by text length, then as text);
// SetUInt64 writes the unsigned text, which sorts every 64-bit key in
// ascending unsigned order, as the attribute-index builder needs.
//
// Section class argument: fields * 256 + 7 (class bytes n, 7, 1, 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/index/b_tree.h"

namespace kvodb_index {

enum class AggregateKind : std::uint8_t { Integer = 3, Double = 6, String = 7 };

class BTreeEntryAggregate : public BTreeBase {
public:
    // codes: 1, 2, 3, 4 and 9 integer; 5 and 6 double; 7 string. A count
    // outside 0..31 or an unknown code makes the descriptor invalid. With no
    // index name the fields come from the name of the storage's only user
    // section instead: "<count>_" and per field a kind letter (d, i, s), one
    // character, a decimal k, '_', k characters and one more character.
    BTreeEntryAggregate(const WCHAR* path, const WCHAR* indexName, int fields, const int* codes,
                        std::size_t poolBytes = kDefaultPoolBytes);

    int GetPartCount() const override { return static_cast<int>(m_kinds.size()); }

    bool SetInt64(key_string_t* key, int field, std::int64_t value) const;
    bool GetInt64(const key_string_t& key, int field, std::int64_t* value) const;
    bool SetUInt64(key_string_t* key, int field, std::uint64_t value) const;
    bool GetUInt64(const key_string_t& key, int field, std::uint64_t* value) const;

    bool Valid() const noexcept { return m_valid; }

private:
    bool ParseDescriptor(const std::u16string& name);
    bool SetPart(key_string_t* key, int field, const std::uint8_t* part, std::size_t n) const;
    // The integer part of that field (its length byte on), null when the
    // field is not an integer or was never written.
    const std::uint8_t* PartAt(const key_string_t& key, int field) const;
    bool PartText(const key_string_t& key, int field, std::vector<char>* digits) const;
    static int CheckedCount(int fields);
    std::vector<AggregateKind> m_kinds;
    bool m_valid = true;
};

}  // namespace kvodb_index
