/*
 * Rearranges the parts of composite key texts and expands records into their keys. The reorderer
 * pulls one text at a time from its source, splits it and joins the parts in the new order. The
 * expander works out in Setup which field feeds each component of each key variant, then reads
 * records, builds their keys and hands them out one by one from a pending set. Exceptions raised
 * while setting up or stepping become a false result.
 */
#include "engine/geocode/writer/KeyTexts.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>

namespace geocode {

bool CKeyReorderer::Setup(CMyUnkPtr<CTextEnumI> source, const std::vector<std::uint32_t>& order, char16_t separator) {
    try {
        m_parts.assign(order.size(), std::u16string());
        m_order = order;
        m_source = std::move(source);
        m_separator = separator;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CKeyReorderer::Reorder(const std::u16string& in, std::u16string& out) {
    const std::size_t n = m_order.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // With two parts and the text "A" no separator is found, so part 0 is empty and part 1 is
        // "A".
        const std::size_t cut = in.find(m_separator, start);
        if (cut == std::u16string::npos) {
            // Fewer separators than parts: an empty part, the next from the start.
            m_parts[i].clear();
            start = 0;
            continue;
        }
        m_parts[i] = in.substr(start, cut - start);
        start = cut + 1;
    }
    if (n > 0) m_parts[n - 1] = in.substr(start);
    // All parts have been copied into m_parts by now, so in and out may be the same string.
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out.push_back(m_separator);
        // The checked access throws for an order entry beyond the last part, and Next turns that
        // into false.
        out += m_parts.at(m_order[i]);
    }
}

bool CKeyReorderer::Next(std::u16string& text) {
    try {
        // False stands for the end of the source as well as a failure; IsDone asks the source
        // whether it has ended.
        if (!m_source->Next(m_text)) return false;
        Reorder(m_text, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::u16string_view TrimSpaceView(std::u16string_view text) {
    auto space = [](char16_t c) {
        return c == u' ' || (c >= 9 && c <= 13) || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000;
    };
    std::size_t b = 0, e = text.size();
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    // Text of nothing but white space gives an empty view. The view points into the caller's text
    // and must not outlive it.
    return text.substr(b, e - b);
}

std::u16string TrimSpace(std::u16string_view text) { return std::u16string(TrimSpaceView(text)); }

bool CRecordKeyExpander::Setup(CMyUnkPtr<CKeyRowSourceI> rows, const std::vector<std::uint32_t>& fieldsPerComponent,
                               bool emptyValueMark, char16_t separator, std::vector<CValueConvertor> convertors) {
    // Stays false until the last step, so after a refused Setup both Next and Reset return false.
    m_ready = false;
    m_error.clear();
    m_pending.clear();
    try {
        if (rows.IsEmpty()) throw std::invalid_argument("no records to read");
        if (!convertors.empty() && convertors.size() != fieldsPerComponent.size())
            throw std::invalid_argument("one convertor per component is needed");
        // V = 2 x the product of floor(v / 2) over components of two fields.
        std::size_t variants = 2, offset = 0;
        for (std::size_t i = 0; i < fieldsPerComponent.size(); ++i) {
            const std::uint32_t v = fieldsPerComponent[i];
            // Refusing 0 here also protects the division by v below.
            if (v == 0 || v > 2)
                throw std::invalid_argument("component " + std::to_string(i) + " has " + std::to_string(v) +
                                            " source fields (one or two are supported)");
        }
        // Each row is one variant and lists the field index used for each component. Fields per
        // component {1, 2} give {0, 1} and {0, 2}; {2, 2} gives {0, 2} and {1, 3}, so alternatives
        // are paired by position and not crossed. With one-field components only, both rows are
        // equal and KeysInto drops the duplicate.
        m_combinations.assign(variants, std::vector<std::uint32_t>(fieldsPerComponent.size(), 0));
        for (std::size_t i = 0; i < fieldsPerComponent.size(); ++i) {
            const std::uint32_t v = fieldsPerComponent[i];
            const std::size_t b = variants / v;
            for (std::uint32_t j = 0; j < v; ++j)
                for (std::size_t k = 0; k < b; ++k)
                    m_combinations[j * b + k][i] = static_cast<std::uint32_t>(offset + j);
            offset += v;
        }
        m_fieldCount = offset;
        m_rows = std::move(rows);
        m_convertors = std::move(convertors);
        m_emptyValueMark = emptyValueMark;
        m_separator = separator;
        m_ready = true;
    } catch (const std::exception& e) {
        m_error = e.what();
    }
    return m_ready;
}

bool CRecordKeyExpander::Reset() {
    m_pending.clear();
    return m_ready && m_rows->Reset();
}

std::set<std::u16string> CRecordKeyExpander::KeysOf(const std::vector<std::u16string>& fieldTexts) {
    std::vector<std::u16string> keys;
    const std::size_t n = KeysInto(fieldTexts, keys);
    return std::set<std::u16string>(std::make_move_iterator(keys.begin()),
                                    std::make_move_iterator(keys.begin() + static_cast<std::ptrdiff_t>(n)));
}

std::size_t CRecordKeyExpander::KeysInto(const std::vector<std::u16string>& fieldTexts, std::vector<std::u16string>& keys) {
    // Guards the indexing below, as the combinations refer to fields up to m_fieldCount - 1; extra
    // texts are ignored.
    if (fieldTexts.size() < m_fieldCount)
        throw std::invalid_argument("a record has " + std::to_string(fieldTexts.size()) + " of " +
                                    std::to_string(m_fieldCount) + " key fields");
    const std::size_t n = m_combinations.size();
    // The vector only grows, which keeps the string buffers for the next record; entries past the
    // returned count are stale.
    if (keys.size() < n) keys.resize(n);
    for (std::size_t c = 0; c < n; ++c) {
        const std::vector<std::uint32_t>& combination = m_combinations[c];
        std::u16string& key = keys[c];
        key.clear();
        for (std::size_t i = 0; i < combination.size(); ++i) {
            std::u16string_view part = TrimSpaceView(fieldTexts[combination[i]]);
            if (!m_convertors.empty() && m_convertors[i]) {
                // Conversion needs a string it can change. m_part is reused for each component, so
                // the part must be appended to the key before the next one is converted.
                m_part.assign(part);
                m_convertors[i](m_part);
                part = m_part;
            }
            // Emptiness is judged after conversion, so a value converted to nothing also gets the
            // '?' when the mark is on.
            if (!part.empty())
                key += part;
            else if (m_emptyValueMark)
                key += u'?';
            if (i + 1 < combination.size()) key.push_back(m_separator);
        }
    }
    if (n < 2) return n;
    // Ascending and distinct, as a set of them.
    if (n == 2) {
        // Two variants need only one comparison: {"B", "A"} is swapped, and equal keys count as
        // one.
        const int order = keys[0].compare(keys[1]);
        if (order > 0) keys[0].swap(keys[1]);
        return order == 0 ? 1 : 2;
    }
    std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<std::size_t>(std::unique(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n)) - keys.begin());
}

bool CRecordKeyExpander::Next(CKeyRecord& out) {
    if (!m_ready) return false;
    try {
        while (m_pending.empty()) {
            if (m_rows->IsEnd()) return false;
            if (!m_rows->Next(m_recordId, m_texts)) {
                // A false result from the source is a normal end only if the source says so;
                // otherwise it is raised as an error and kept in m_error.
                if (m_rows->IsEnd()) return false;
                throw std::runtime_error("a record could not be read");
            }
            m_pending = KeysOf(m_texts);
        }
        auto first = m_pending.begin();
        out.text = first->c_str();
        out.value = m_recordId;
        // Erased last, because this frees the string that first refers to.
        m_pending.erase(first);
        return true;
    } catch (const std::exception& e) {
        m_error = e.what();
        return false;
    }
}

}  // namespace geocode
