/*
 * Orders key texts and turns composite keys into rows of part numbers. A converter is given one
 * map per part by Init; AddRow then cuts each key at the separators and looks every part up in the
 * map of its position.
 */
#include "engine/geocode/writer/KeyRows.h"

#include <stdexcept>

#include "platform/mfc/exceptions.h"

#include "engine/geocode/collation/CharMap.h"

namespace geocode {

int CKeyTextOrder::operator()(const std::u16string& a, const std::u16string& b) const {
    return caseSensitive ? CompareCodeUnits(a.c_str(), b.c_str()) : CompareUpper(a.c_str(), b.c_str());
}

bool CPartTextMap::Find(const std::u16string& text, std::uint32_t& id) const {
    auto it = m_map.Find(text);
    if (it == m_map.End()) return false;
    id = it->second;
    return true;
}

void CKeyRowConverter::Init(std::vector<const CPartTextMap*> partMaps, char16_t separator) {
    m_maps = std::move(partMaps);
    m_separator = separator;
    m_rows.clear();
}

void CKeyRowConverter::AddRow(const std::u16string& key) {
    const std::size_t k = m_maps.size();
    // Starting from zeros leaves an empty part at 0 without a lookup.
    std::vector<std::uint32_t> row(k, 0);
    std::size_t start = 0;
    for (std::size_t i = 0; i < k; ++i) {
        // The last part takes the rest of the key, further separators included. With three maps, a
        // key holding one separator throws at the second part.
        std::size_t end = key.size();
        if (i + 1 < k) {
            end = key.find(m_separator, start);
            if (end == std::u16string::npos) AfxThrowNotSupportedException();
        }
        const std::u16string part = key.substr(start, end - start);
        if (!part.empty() && !m_maps[i]->Find(part, row[i]))
            throw std::invalid_argument("part " + std::to_string(i) + " of a composite key has no number");
        start = end + 1;
    }
    // Appended only when complete, so a key that throws leaves the rows untouched.
    m_rows.push_back(std::move(row));
}

}  // namespace geocode
