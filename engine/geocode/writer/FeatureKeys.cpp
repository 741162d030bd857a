#include "engine/geocode/writer/FeatureKeys.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "engine/geocode/combinations/Combinations.h"
#include "engine/geocode/model/ModelRecords.h"

namespace geocode {

std::vector<SFieldOrder> BuildFieldMaps(std::uint32_t featureCount, std::uint32_t keyField) {
    if (featureCount == 0 || keyField >= featureCount) throw std::invalid_argument("key field outside the feature fields");
    FieldList fields;
    for (std::uint32_t f = 0; f < featureCount; ++f) fields.push_back(f);
    std::vector<FieldList> orders;
    std::vector<std::uint32_t> leads;
    BuildFieldRotations(fields, keyField, orders, leads);
    std::vector<SFieldOrder> out;
    for (std::size_t i = 0; i < orders.size(); ++i) out.push_back({orders[i], leads[i]});
    return out;
}

namespace {

// BuildVariantKey over the values tokens[f] (count of them) into key.
template <class Token>
void VariantKeyInto(const Token* tokens, std::size_t count, const SFieldOrder& order, bool withTail, std::u16string& key) {
    key.clear();
    auto token = [&](std::uint32_t f) -> std::u16string_view {
        return f < count ? std::u16string_view(tokens[f]) : std::u16string_view();
    };
    if (order.fields.empty() || token(order.fields[0]).empty()) return;
    bool blank = false;  // a blank is due before the next non-empty value
    for (std::size_t p = 0; p < order.fields.size(); ++p) {
        const std::u16string_view t = token(order.fields[p]);
        if (!t.empty()) {
            if (blank) key.push_back(u' ');
            key += t;
            blank = true;
        }
        if (withTail && p + 1 == order.tail) {
            key.push_back(13);
            blank = false;
        }
    }
}

// Keys often come in order already; a stable sort would move none then.
void SortKeys(std::vector<SFeatureKey>& keys, const CExternalSorter& sorter) {
    auto less = [&](const SFeatureKey& a, const SFeatureKey& b) {
        return sorter.Compare(a.text.c_str(), b.text.c_str()) < 0;
    };
    if (!std::is_sorted(keys.begin(), keys.end(), less)) std::stable_sort(keys.begin(), keys.end(), less);
}

}  // namespace

std::u16string BuildVariantKey(const std::vector<std::u16string>& tokens, const SFieldOrder& order, bool withTail) {
    std::u16string key;
    VariantKeyInto(tokens.data(), tokens.size(), order, withTail, key);
    return key;
}

std::size_t GroupFeatureRecords(CLookupSourceI<CKeyRecord>& sorted, const CExternalSorter& sorter,
                                const std::vector<bool>& required, const std::vector<SFieldOrder>& variants,
                                const std::function<void(std::u16string&&, std::uint32_t)>& addKey,
                                const std::function<void(const std::uint32_t*, std::size_t)>& addRows,
                                const std::function<bool()>& proceed) {
    std::size_t groups = 0;
    if (!sorted.Begin()) throw std::runtime_error("the sorted feature records could not be read");
    const auto g = static_cast<std::uint32_t>(required.size());
    const bool withTail = variants.size() > 1;
    std::u16string previous;
    bool havePrevious = false;
    std::vector<std::uint32_t> rows;
    std::vector<std::u16string> pendingKeys, tokens(g);
    auto close = [&] {
        const auto group = static_cast<std::uint32_t>(groups++);
        for (std::u16string& k : pendingKeys)
            if (!k.empty()) addKey(std::move(k), group);
        std::sort(rows.begin(), rows.end());
        addRows(rows.data(), rows.size());
        rows.clear();
    };
    CKeyRecord record;
    std::u16string text;  // the record's, in a buffer kept from record to record
    while (!sorted.AtEnd()) {
        if (proceed && !proceed()) throw CLookupCancelled();
        if (!sorted.Next(record)) {
            if (sorted.AtEnd()) break;
            throw std::runtime_error("a sorted feature record could not be read");
        }
        text.assign(record.text.GetString());
        bool skip = false;
        for (std::uint32_t f = 0; f < g; ++f) {
            tokens[f].assign(TokenOf(text, f));
            if (required[f] && tokens[f].empty()) skip = true;
        }
        if (skip) continue;
        if (!havePrevious || sorter.Compare(text.c_str(), previous.c_str()) != 0) {
            if (!rows.empty()) close();
            pendingKeys.clear();
            for (const SFieldOrder& v : variants) pendingKeys.push_back(BuildVariantKey(tokens, v, withTail));
        }
        previous.swap(text);
        havePrevious = true;
        rows.push_back(record.value);
    }
    if (!rows.empty()) close();
    return groups;
}

SFeatureGroups GroupFeatureRecords(CLookupSourceI<CKeyRecord>& sorted, const CExternalSorter& sorter,
                                   const std::vector<bool>& required, const std::vector<SFieldOrder>& variants,
                                   const std::function<bool()>& proceed) {
    SFeatureGroups out;
    GroupFeatureRecords(
        sorted, sorter, required, variants,
        [&](std::u16string&& text, std::uint32_t group) { out.keys.push_back({std::move(text), group}); },
        [&](const std::uint32_t* ids, std::size_t n) {
            out.rows.ids.insert(out.rows.ids.end(), ids, ids + n);
            out.rows.Close();
        },
        proceed);
    SortKeys(out.keys, sorter);
    return out;
}

SFeatureGroups GroupFeatureRecords(const SHeldRecords& records, const std::vector<std::uint32_t>& order,
                                   const CExternalSorter& sorter, const std::vector<bool>& required,
                                   const std::vector<SFieldOrder>& variants, const std::function<bool()>& proceed) {
    SFeatureGroups out;
    const auto g = static_cast<std::uint32_t>(required.size());
    const bool withTail = variants.size() > 1;
    std::vector<std::u16string_view> tokens(g);
    out.rows.ids.reserve(order.size());
    out.rows.ends.reserve(order.size());
    out.keys.reserve(order.size() * variants.size());
    const char16_t* previous = nullptr;
    std::size_t groupStart = 0;  // of the open group's ids
    auto close = [&] {
        std::sort(out.rows.ids.begin() + static_cast<std::ptrdiff_t>(groupStart), out.rows.ids.end());
        out.rows.Close();
        groupStart = out.rows.ids.size();
    };
    for (const std::uint32_t r : order) {
        if (proceed && !proceed()) throw CLookupCancelled();
        const char16_t* text = records.Text(r);
        const std::u16string_view view(text);
        bool skip = false;
        for (std::uint32_t f = 0; f < g; ++f) {
            tokens[f] = TokenOf(view, f);
            if (required[f] && tokens[f].empty()) skip = true;
        }
        if (skip) continue;
        if (!previous || sorter.Compare(text, previous) != 0) {
            if (previous) close();
            const auto group = static_cast<std::uint32_t>(out.rows.size());
            for (const SFieldOrder& v : variants) {
                SFeatureKey& key = out.keys.emplace_back();
                VariantKeyInto(tokens.data(), tokens.size(), v, withTail, key.text);
                if (key.text.empty()) {
                    out.keys.pop_back();
                    continue;
                }
                key.group = group;
            }
        }
        previous = text;
        out.rows.ids.push_back(records.values[r]);
    }
    if (previous) close();
    SortKeys(out.keys, sorter);
    return out;
}

std::vector<int> AlternativeColumns(const std::vector<std::vector<int>>& fieldColumns, std::size_t a) {
    std::vector<int> out;
    for (const auto& columns : fieldColumns) out.push_back(a < columns.size() ? columns[a] : -1);
    return out;
}

}  // namespace geocode
