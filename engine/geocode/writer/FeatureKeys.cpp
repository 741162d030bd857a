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

namespace {

// The groups of sorted feature records: atEnd() and next(text, value)
// give the records in order, each text terminated and valid until the next
// record is read; hold(text) keeps a group's last text for the comparison
// with the records after it (valid until the next hold). Records whose texts compare equal form a
// group; a record without a required token is left out. Each group gives
// its keys (one per variant, empty ones left out) to addKey, then its
// rows, sorted, to addRows. The keys are built from the text of the
// group's lowest row id, so texts equal under the comparison but spelled
// apart give the same keys whatever order the sort left them in. Answers
// the number of groups.
template <class AtEnd, class Next, class Hold, class AddKey, class AddRows>
std::size_t GroupSorted(AtEnd&& atEnd, Next&& next, Hold&& hold, const CExternalSorter& sorter, const std::vector<bool>& required,
                        const std::vector<SFieldOrder>& variants, AddKey&& addKey, AddRows&& addRows,
                        const std::function<bool()>& proceed, std::vector<std::uint32_t>& rows) {
    std::size_t groups = 0;
    const auto g = static_cast<std::uint32_t>(required.size());
    const bool withTail = variants.size() > 1;
    std::vector<std::u16string_view> tokens(g);
    std::u16string key;
    std::u16string_view text, previous;
    bool havePrevious = false;
    std::uint32_t value = 0;
    // The open group: its number, lowest row id and that row's text.
    std::uint32_t group = 0, lowest = 0;
    std::u16string spelling;
    rows.clear();
    auto close = [&] {
        for (std::uint32_t f = 0; f < g; ++f) tokens[f] = TokenOf(spelling, f);
        for (const SFieldOrder& v : variants) {
            VariantKeyInto(tokens.data(), tokens.size(), v, withTail, key);
            if (!key.empty()) addKey(key, group);
        }
        std::sort(rows.begin(), rows.end());
        addRows(rows.data(), rows.size());
        rows.clear();
    };
    while (!atEnd()) {
        if (proceed && !proceed()) throw CLookupCancelled();
        if (!next(text, value)) break;
        bool skip = false;
        for (std::uint32_t f = 0; f < g; ++f) {
            tokens[f] = TokenOf(text, f);
            if (required[f] && tokens[f].empty()) skip = true;
        }
        if (skip) continue;
        if (!havePrevious || sorter.Compare(text.data(), previous.data()) != 0) {
            if (!rows.empty()) close();
            group = static_cast<std::uint32_t>(groups++);
            lowest = value;
            spelling.assign(text);
        } else if (value < lowest) {
            lowest = value;
            if (text != spelling) spelling.assign(text);
        }
        previous = hold(text);
        havePrevious = true;
        rows.push_back(value);
    }
    if (!rows.empty()) close();
    return groups;
}

}  // namespace

std::size_t GroupFeatureRecords(CLookupSourceI<CKeyRecord>& sorted, const CExternalSorter& sorter,
                                const std::vector<bool>& required, const std::vector<SFieldOrder>& variants,
                                const std::function<void(std::u16string&&, std::uint32_t)>& addKey,
                                const std::function<void(const std::uint32_t*, std::size_t)>& addRows,
                                const std::function<bool()>& proceed) {
    if (!sorted.Begin()) throw std::runtime_error("the sorted feature records could not be read");
    CKeyRecord record;
    // The record's text and the held one, in buffers kept from record to
    // record.
    std::u16string text, held;
    std::vector<std::uint32_t> rows;
    return GroupSorted(
        [&] { return sorted.AtEnd(); },
        [&](std::u16string_view& view, std::uint32_t& value) {
            if (!sorted.Next(record)) {
                if (sorted.AtEnd()) return false;
                throw std::runtime_error("a sorted feature record could not be read");
            }
            text.assign(record.text.GetString());
            view = text;
            value = record.value;
            return true;
        },
        [&](std::u16string_view) {
            held.swap(text);
            return std::u16string_view(held);
        },
        sorter, required, variants, [&](std::u16string& key, std::uint32_t group) { addKey(std::move(key), group); },
        addRows, proceed, rows);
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
    out.rows.ids.reserve(order.size());
    out.rows.ends.reserve(order.size());
    out.keys.reserve(order.size() * variants.size());
    std::size_t k = 0;
    std::vector<std::uint32_t> rows;
    GroupSorted(
        [&] { return k == order.size(); },
        [&](std::u16string_view& text, std::uint32_t& value) {
            const std::uint32_t r = order[k++];
            text = records.Text(r);
            value = records.values[r];
            return true;
        },
        [](std::u16string_view text) { return text; },
        sorter, required, variants,
        [&](const std::u16string& key, std::uint32_t group) { out.keys.push_back({key, group}); },
        [&](const std::uint32_t* ids, std::size_t n) {
            out.rows.ids.insert(out.rows.ids.end(), ids, ids + n);
            out.rows.Close();
        },
        proceed, rows);
    SortKeys(out.keys, sorter);
    return out;
}

std::vector<int> AlternativeColumns(const std::vector<std::vector<int>>& fieldColumns, std::size_t a) {
    std::vector<int> out;
    for (const auto& columns : fieldColumns) out.push_back(a < columns.size() ? columns[a] : -1);
    return out;
}

}  // namespace geocode
