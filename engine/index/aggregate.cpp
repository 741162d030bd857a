/*
 * Turns typed field values into the zero-ended parts of one key text and reads them back, on top
 * of the tree in the base class. The constructor settles the field kinds first, either from the
 * codes given or from the section's name, and the setters and getters check against that list. A
 * setter builds an integer part and splices it into the key through SetPart; a getter finds the
 * part with PartAt and parses its digits. The key text is the sole state passed between these
 * calls, so fields may be set in any order.
 */
#include "engine/index/aggregate.h"

#include <cstdlib>
#include <cstring>

namespace kvodb_index {

// The base class is initialized before the constructor body can reject a bad count, so a count
// outside 0..31 becomes 0 here and the section class stays well formed.
int BTreeEntryAggregate::CheckedCount(int fields) { return fields >= 0 && fields < 32 ? fields : 0; }

BTreeEntryAggregate::BTreeEntryAggregate(const WCHAR* path, const WCHAR* indexName, int fields, const int* codes,
                                         std::size_t poolBytes)
    : BTreeBase(path, indexName, static_cast<std::uint32_t>(CheckedCount(fields)) * 256 + 7, CheckedCount(fields),
                poolBytes) {
    if (indexName == nullptr && !Failed()) {
        // The only user section: its name describes the fields.
        if (!ParseDescriptor(SectionName())) {
            // The descriptor is unusable, so the base is marked failed too: its part count would
            // not match the keys stored in the section.
            m_valid = false;
            MarkFailed();
            return;
        }
        // The base was built with the caller's count; the count read from the name replaces it
        // before any page is loaded, because pages are built with it.
        SetPartCount(static_cast<int>(m_kinds.size()));
        return;
    }
    if (fields < 0 || fields >= 32) {
        m_valid = false;
        return;
    }
    for (int i = 0; i < fields; ++i) {
        // An unknown code stops the loop, so m_kinds then holds just the fields before it and
        // Valid() turns false.
        switch (codes[i]) {
            case 1: case 2: case 3: case 4: case 9: m_kinds.push_back(AggregateKind::Integer); break;
            case 5: case 6: m_kinds.push_back(AggregateKind::Double); break;
            case 7: m_kinds.push_back(AggregateKind::String); break;
            default: m_valid = false; return;
        }
    }
}

bool BTreeEntryAggregate::ParseDescriptor(const std::u16string& name) {
    // "<count>_", then per field: kind letter (d, i, s), one character, a
    // decimal k, '_', k characters, one character.
    std::size_t at = 0;
    // Takes at most nine digits, so the value cannot overflow; a tenth digit is left in place and
    // fails the '_' test that follows. Without a digit it returns false.
    auto number = [&](std::uint64_t* v) {
        const std::size_t from = at;
        *v = 0;
        while (at < name.size() && name[at] >= u'0' && name[at] <= u'9' && at - from < 9) *v = *v * 10 + (name[at++] - u'0');
        return at > from;
    };
    std::uint64_t count = 0;
    // For "2_ix3_abc.sx0_." the count is 2, then 'i' with k = 3 skips "abc.", and 's' with k = 0
    // skips one character.
    if (!number(&count) || count >= 32 || at >= name.size() || name[at++] != u'_') return false;
    m_kinds.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 2 > name.size()) return false;
        const char16_t kind = name[at];
        at += 2;
        if (kind == u'd') m_kinds.push_back(AggregateKind::Double);
        else if (kind == u'i') m_kinds.push_back(AggregateKind::Integer);
        else if (kind == u's') m_kinds.push_back(AggregateKind::String);
        else return false;
        std::uint64_t k = 0;
        // The position is at most name.size() once '_' is consumed, so the subtraction cannot wrap
        // and a k longer than the rest is refused.
        if (!number(&k) || at >= name.size() || name[at++] != u'_' || k + 1 > name.size() - at) return false;
        at += static_cast<std::size_t>(k) + 1;
    }
    return true;
}

bool BTreeEntryAggregate::SetPart(key_string_t* key, int field, const std::uint8_t* part, std::size_t n) const {
    std::vector<std::uint8_t>& text = key->text;
    if (text.empty()) {
        // One zero per field plus the new bytes: the empty fields before this one take a byte
        // each, so the part starts at offset field. With 3 fields, "142" in field 1 gives 0 '1'
        // '4' '2' 0 0.
        text.assign(m_kinds.size() + n, 0);
        std::memcpy(text.data() + field, part, n);
        return true;
    }
    // Parts 0..field-1, the new part, then everything after the old part;
    // edited in place, so a key reused from call to call allocates nothing.
    std::size_t start = 0;
    for (int i = 0; i < field; ++i) {
        while (start < text.size() && text[start] != 0) ++start;
        ++start;
    }
    std::size_t end = start;
    while (end < text.size() && text[end] != 0) ++end;
    // No zero closes the part, so the key has fewer parts than the field needs; it is left
    // unchanged.
    if (end >= text.size()) return false;
    const std::size_t old = end - start;
    // Only the difference in length is inserted or erased at the old part's end, which keeps the
    // closing zero and all later parts intact.
    if (n > old)
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(end), n - old, 0);
    else
        text.erase(text.begin() + static_cast<std::ptrdiff_t>(start + n), text.begin() + static_cast<std::ptrdiff_t>(end));
    if (n > 0) std::memcpy(text.data() + start, part, n);
    return true;
}

const std::uint8_t* BTreeEntryAggregate::PartAt(const key_string_t& key, int field) const {
    if (field < 0 || field >= static_cast<int>(m_kinds.size()) || m_kinds[field] != AggregateKind::Integer ||
        key.text.empty())
        return nullptr;
    std::size_t at = 0;
    for (int i = 0; i < field; ++i) {
        while (at < key.text.size() && key.text[at] != 0) ++at;
        ++at;
    }
    if (at >= key.text.size() || key.text[at] == 0) return nullptr;  // a part never written
    return key.text.data() + at;
}

bool BTreeEntryAggregate::PartText(const key_string_t& key, int field, std::vector<char>* digits) const {
    const std::uint8_t* part = PartAt(key, field);
    if (part == nullptr) return false;
    const std::size_t at = static_cast<std::size_t>(part - key.text.data());
    digits->clear();
    // Starts after the length byte, and the zero added below ends the text for strtoll and
    // strtoull.
    for (std::size_t k = at + 1; k < key.text.size() && key.text[k] != 0 && digits->size() < 24; ++k)
        digits->push_back(static_cast<char>(key.text[k]));
    digits->push_back(0);
    return true;
}

namespace {
// The integer part of a decimal text: '0' + (characters - 1), the characters.
struct IntegerPart {
    // The longest part takes 22 bytes: the length byte, a minus sign and 20 digits.
    std::uint8_t bytes[24];
    std::size_t size = 0;
    IntegerPart(std::uint64_t magnitude, bool negative) {
        char digits[20];
        std::size_t n = 0;
        // Digits come out lowest first and are reversed below. Running at least once gives zero
        // its digit, so 0 becomes "00" and -42 becomes "2-42".
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        const std::size_t chars = n + (negative ? 1 : 0);
        bytes[size++] = static_cast<std::uint8_t>('0' + chars - 1);
        if (negative) bytes[size++] = '-';
        while (n > 0) bytes[size++] = static_cast<std::uint8_t>(digits[--n]);
    }
};
}  // namespace

bool BTreeEntryAggregate::SetInt64(key_string_t* key, int field, std::int64_t value) const {
    if (field < 0 || field >= static_cast<int>(m_kinds.size()) || m_kinds[field] != AggregateKind::Integer)
        return false;
    // Negating in unsigned arithmetic gives the right magnitude for the smallest int64 as well,
    // where signed negation would overflow.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const IntegerPart part(magnitude, value < 0);
    return SetPart(key, field, part.bytes, part.size);
}

bool BTreeEntryAggregate::SetUInt64(key_string_t* key, int field, std::uint64_t value) const {
    if (field < 0 || field >= static_cast<int>(m_kinds.size()) || m_kinds[field] != AggregateKind::Integer)
        return false;
    const IntegerPart part(value, false);
    return SetPart(key, field, part.bytes, part.size);
}

bool BTreeEntryAggregate::GetInt64(const key_string_t& key, int field, std::int64_t* value) const {
    std::vector<char> digits;
    if (!PartText(key, field, &digits)) return false;
    *value = std::strtoll(digits.data(), nullptr, 10);
    return true;
}

bool BTreeEntryAggregate::GetUInt64(const key_string_t& key, int field, std::uint64_t* value) const {
    if (const std::uint8_t* part = PartAt(key, field); part != nullptr) {
        // A part as SetUInt64 writes it (its length byte, up to 19 digits)
        // is read directly; anything else as strtoull reads its text.
        const std::size_t n = static_cast<std::size_t>(part[0] - '0') + 1;
        // Nineteen digits always fit in 64 bits, so the loop needs no overflow test. The size test
        // comes before part[n + 1] is read, and a twenty-digit value takes the strtoull path.
        if (part[0] >= '0' && n <= 19 && static_cast<std::size_t>(key.text.data() + key.text.size() - part) > n + 1 &&
            part[n + 1] == 0) {
            std::uint64_t v = 0;
            std::size_t i = 1;
            while (i <= n && part[i] >= '0' && part[i] <= '9') v = v * 10 + (part[i++] - '0');
            // A character that is no digit, such as a minus sign, stops the loop early and leaves
            // the part to strtoull.
            if (i > n) {
                *value = v;
                return true;
            }
        }
    }
    std::vector<char> digits;
    if (!PartText(key, field, &digits)) return false;
    *value = std::strtoull(digits.data(), nullptr, 10);
    return true;
}

}  // namespace kvodb_index
