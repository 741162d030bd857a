#include "engine/index/aggregate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvodb_index {

int BTreeEntryAggregate::CheckedCount(int fields) { return fields >= 0 && fields < 32 ? fields : 0; }

BTreeEntryAggregate::BTreeEntryAggregate(const WCHAR* path, const WCHAR* indexName, int fields, const int* codes,
                                         std::size_t poolBytes)
    : BTreeBase(path, indexName, static_cast<std::uint32_t>(CheckedCount(fields)) * 256 + 7, CheckedCount(fields),
                poolBytes) {
    if (indexName == nullptr && !Failed()) {
        // The only user section: its name describes the fields.
        if (!ParseDescriptor(SectionName())) {
            m_valid = false;
            MarkFailed();
            return;
        }
        SetPartCount(static_cast<int>(m_kinds.size()));
        return;
    }
    if (fields < 0 || fields >= 32) {
        m_valid = false;
        return;
    }
    for (int i = 0; i < fields; ++i) {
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
    auto number = [&](std::uint64_t* v) {
        const std::size_t from = at;
        *v = 0;
        while (at < name.size() && name[at] >= u'0' && name[at] <= u'9' && at - from < 9) *v = *v * 10 + (name[at++] - u'0');
        return at > from;
    };
    std::uint64_t count = 0;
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
        if (!number(&k) || at >= name.size() || name[at++] != u'_' || k + 1 > name.size() - at) return false;
        at += static_cast<std::size_t>(k) + 1;
    }
    return true;
}

bool BTreeEntryAggregate::SetPart(key_string_t* key, int field, const std::vector<std::uint8_t>& part) const {
    const int n = static_cast<int>(m_kinds.size());
    std::vector<std::uint8_t> out;
    if (key->text.empty()) {
        out.assign(static_cast<std::size_t>(n) + part.size(), 0);
        for (std::size_t i = 0; i < part.size(); ++i) out[static_cast<std::size_t>(field) + i] = part[i];
    } else {
        // Parts 0..field-1, the new part, then everything after the old part.
        std::size_t start = 0;
        for (int i = 0; i < field; ++i) {
            while (start < key->text.size() && key->text[start] != 0) ++start;
            ++start;
        }
        std::size_t end = start;
        while (end < key->text.size() && key->text[end] != 0) ++end;
        if (end >= key->text.size()) return false;
        out.reserve(start + part.size() + (key->text.size() - end));
        for (std::size_t i = 0; i < start; ++i) out.push_back(key->text[i]);
        for (std::uint8_t b : part) out.push_back(b);
        for (std::size_t i = end; i < key->text.size(); ++i) out.push_back(key->text[i]);
    }
    key->text = std::move(out);
    return true;
}

bool BTreeEntryAggregate::PartText(const key_string_t& key, int field, std::vector<char>* digits) const {
    if (field < 0 || field >= static_cast<int>(m_kinds.size()) || m_kinds[field] != AggregateKind::Integer ||
        key.text.empty())
        return false;
    std::size_t at = 0;
    for (int i = 0; i < field; ++i) {
        while (at < key.text.size() && key.text[at] != 0) ++at;
        ++at;
    }
    if (at >= key.text.size() || key.text[at] == 0) return false;  // a part never written
    digits->clear();
    for (std::size_t k = at + 1; k < key.text.size() && key.text[k] != 0 && digits->size() < 24; ++k)
        digits->push_back(static_cast<char>(key.text[k]));
    digits->push_back(0);
    return true;
}

namespace {
std::vector<std::uint8_t> IntegerPart(const char* text) {
    const std::size_t n = std::strlen(text);
    std::vector<std::uint8_t> part(n + 1);
    part[0] = static_cast<std::uint8_t>('0' + n - 1);
    for (std::size_t i = 0; i < n; ++i) part[i + 1] = static_cast<std::uint8_t>(text[i]);
    return part;
}
}  // namespace

bool BTreeEntryAggregate::SetInt64(key_string_t* key, int field, std::int64_t value) const {
    if (field < 0 || field >= static_cast<int>(m_kinds.size()) || m_kinds[field] != AggregateKind::Integer)
        return false;
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return SetPart(key, field, IntegerPart(text));
}

bool BTreeEntryAggregate::SetUInt64(key_string_t* key, int field, std::uint64_t value) const {
    if (field < 0 || field >= static_cast<int>(m_kinds.size()) || m_kinds[field] != AggregateKind::Integer)
        return false;
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return SetPart(key, field, IntegerPart(text));
}

bool BTreeEntryAggregate::GetInt64(const key_string_t& key, int field, std::int64_t* value) const {
    std::vector<char> digits;
    if (!PartText(key, field, &digits)) return false;
    *value = std::strtoll(digits.data(), nullptr, 10);
    return true;
}

bool BTreeEntryAggregate::GetUInt64(const key_string_t& key, int field, std::uint64_t* value) const {
    std::vector<char> digits;
    if (!PartText(key, field, &digits)) return false;
    *value = std::strtoull(digits.data(), nullptr, 10);
    return true;
}

}  // namespace kvodb_index
