// The folding of the lookup-index tests' brute-force scans: upper-casing
// and the diacritic pairs, composite texts, and the alternative values of
// fields with one or two source columns.
#pragma once

#include <unicode/uchar.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/geocode/writer/KeyTexts.h"
#include "engine/geocode/writer/LookupIndexWriter.h"

namespace geocode::testing {

// Upper-cases (ICU's simple mapping, per code point), then folds through
// the pairs.
class CFolder {
public:
    CFolder(const std::vector<char16_t>& plain, const std::vector<char16_t>& marked) : m_table(65536) {
        for (std::size_t i = 0; i < 65536; ++i) m_table[i] = static_cast<char16_t>(i);
        for (std::size_t i = 0; i < plain.size(); ++i) m_table[marked[i]] = plain[i];
    }
    std::u16string Upper(const std::u16string& t) const {
        std::u16string out;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const char16_t c = t[i];
            if (U16_IS_LEAD(c) && i + 1 < t.size() && U16_IS_TRAIL(t[i + 1])) {
                const UChar32 upper = u_toupper(U16_GET_SUPPLEMENTARY(c, t[i + 1]));
                out.push_back(U16_LEAD(upper));
                out.push_back(U16_TRAIL(upper));
                ++i;
            } else {
                out.push_back(U16_IS_SURROGATE(c) ? c : static_cast<char16_t>(u_toupper(c)));
            }
        }
        return out;
    }
    std::u16string Fold(const std::u16string& t, bool caseSensitive) const {
        std::u16string out;
        for (char16_t c : caseSensitive ? t : Upper(t)) out.push_back(m_table[c]);
        return out;
    }

private:
    std::vector<char16_t> m_table;
};

inline std::u16string Join(const std::vector<std::u16string>& parts) {
    std::u16string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back(13);
        out += parts[i];
    }
    return out;
}

// Every alternative combination of the fields' values (one or two columns each).
inline std::set<std::vector<std::u16string>> Alternatives(const std::vector<LookupFieldInfo>& fields,
                                                         const std::vector<std::u16string>& texts,
                                                         std::size_t& slot) {
    std::set<std::vector<std::u16string>> out = {{}};
    for (const LookupFieldInfo& f : fields) {
        std::set<std::vector<std::u16string>> next;
        std::vector<std::u16string> values;
        for (std::size_t c = 0; c < f.columns.size(); ++c) values.push_back(TrimSpace(texts[slot++]));
        static const CFolder upper({}, {});  // made once: its table is 64 K entries
        for (std::u16string& v : values) {
            const std::u16string original = upper.Upper(v);
            for (const auto& [from, to] : f.conversions)  // the later pair wins
                if (upper.Upper(from) == original) v = to;
        }
        for (const auto& partial : out)
            for (const std::u16string& v : values) {
                auto p = partial;
                p.push_back(v);
                next.insert(p);
            }
        out = next;
    }
    return out;
}

// Every row's feature values under each of its filter texts (upper-cased
// unless case-sensitive): each(id, filter text, feature values) once per
// filter alternative and feature alternative whose required values are
// there. The feature alternatives go side by side: alternative a of every
// field (empty where a field has fewer).
inline void ForEachFeatureRow(
    CLookupRowsI& rows, const LookupFieldsInfo& info, const CFolder& folder,
    const std::function<void(std::uint32_t, const std::u16string&, const std::vector<std::u16string>&)>& each) {
    const bool cs = info.caseFlag != 0;
    std::vector<int> columns;
    for (const auto* list : {&info.filters, &info.features})
        for (const LookupFieldInfo& f : *list) columns.insert(columns.end(), f.columns.begin(), f.columns.end());
    rows.ForEachRow(columns, [&](std::uint32_t id, const std::vector<std::u16string>& texts) {
        std::size_t slot = 0;
        const auto filters = Alternatives(info.filters, texts, slot);
        std::vector<std::vector<std::u16string>> features(info.features[0].columns.size());
        for (const LookupFieldInfo& f : info.features) {
            for (std::size_t a = 0; a < features.size(); ++a)
                features[a].push_back(a < f.columns.size() ? TrimSpace(texts[slot + a]) : std::u16string());
            slot += f.columns.size();
        }
        for (const auto& filter : filters) {
            bool skip = false;
            for (std::size_t j = 0; j < filter.size(); ++j) skip = skip || (info.filters[j].required && filter[j].empty());
            if (skip) continue;
            const std::u16string filterText = cs ? Join(filter) : folder.Upper(Join(filter));
            for (const auto& feature : features) {
                bool skipFeature = false;
                for (std::size_t f = 0; f < feature.size(); ++f)
                    skipFeature = skipFeature || (info.features[f].required && feature[f].empty());
                if (!skipFeature) each(id, filterText, feature);
            }
        }
    });
}

}  // namespace geocode::testing
