/*
 * Stores build parameters as text in one hash map and holds the static helpers that prepare values
 * and field names for it. SetParam writes an entry; GetParam reads it into a caller's buffer,
 * while Lookup and Entries hand out strings. Section and key are joined without a separator, so
 * two different splits of the same text name the same entry. The helpers keep no state, and an
 * unknown unit, a missing field or a missing attribute ends in an exception rather than a false
 * result.
 */
#include "engine/network/config/parameters/BuildParameterSet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/network/config/parameters/StreetTableFields.h"

namespace netcfg {

namespace {

struct SSpeedUnit {
    const char16_t* name;
    double metresPerSecond;
};
// Each factor turns one unit into metres per second: 1 km/h is 1000 / 3600 = 0.2778. ConvertSpeed
// matches the names exactly, including case.
constexpr SSpeedUnit kSpeedUnits[] = {{u"feet_per_second", 0.3048},
                                      {u"kilometers_per_hour", 0.2777777777777778},
                                      {u"meters_per_second", 1.0},
                                      {u"miles_per_hour", 0.44704},
                                      {u"nautical_miles_per_hour", 0.5144444444444445}};

bool SameName(LPCWSTR a, LPCWSTR b) { return WideStrNormCompare(a, b, 0) == 0; }

}  // namespace

CBuildParameterSet::CBuildParameterSet() { m_map.InitHashTable(17); }

bool CBuildParameterSet::GetParam(LPCWSTR section, LPCWSTR key, LPWSTR buffer, int size) const {
    std::u16string full = section ? section : u"";
    full += key ? key : u"";
    std::u16string value;
    if (!buffer || !m_map.Lookup(full, value)) return false;
    // The >= keeps room for the terminator: a value of 4 characters needs a size of at least 5.
    // The signed comparison also makes a zero or negative size fail.
    if (static_cast<long long>(value.size()) >= size) return false;
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = 0;
    return true;
}

void CBuildParameterSet::SetParam(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
    std::u16string full = section ? section : u"";
    full += key ? key : u"";
    m_map.SetAt(full, std::u16string(value ? value : u""));
}

bool CBuildParameterSet::Lookup(const std::u16string& fullKey, std::u16string& value) const {
    return m_map.Lookup(fullKey, value) != FALSE;
}

std::vector<std::pair<std::u16string, std::u16string>> CBuildParameterSet::Entries() const {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    POSITION p = m_map.GetStartPosition();
    while (p) {
        std::u16string key, value;
        m_map.GetNextAssoc(p, key, value);
        out.emplace_back(std::move(key), std::move(value));
    }
    // The map yields its entries in hash order; sorting makes the result independent of the order
    // of insertion.
    std::sort(out.begin(), out.end());
    return out;
}

std::u16string CBuildParameterSet::ConvertSpeed(const std::u16string& unit, const std::u16string& value) {
    if (unit == u"miles_per_hour") return value;
    std::string narrow;
    // atof needs narrow text. A non-ASCII character becomes '?', which ends the number at that
    // point.
    for (char16_t c : value) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    const double number = std::atof(narrow.c_str());
    // Text that is no number also reads as 0 and is returned as it is, so an unknown unit beside
    // such a value does not reach the throw below.
    if (number == 0) return value;
    const SSpeedUnit* found = nullptr;
    for (const SSpeedUnit& u : kSpeedUnits)
        if (unit == u.name) found = &u;
    if (!found) ThrowNotSupportedIfZero(0);
    char text[64];
    // 60 km/h gives 60 * 0.27778 / 0.44704, written as "37.282".
    std::snprintf(text, sizeof text, "%.3f", number * found->metresPerSecond / 0.44704);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

bool CBuildParameterSet::CheckReservedNames(LPCWSTR shapeField, const std::vector<std::u16string>& names) {
    // With the shape field "Shape", the list may contain neither "SHAPE1" nor "Length".
    const std::u16string shape1 = std::u16string(shapeField ? shapeField : u"") + u"1";
    for (const std::u16string& name : names)
        if (SameName(name.c_str(), shape1.c_str()) || SameName(name.c_str(), u"LENGTH")) return false;
    return true;
}

bool CBuildParameterSet::CheckNameNotInList(const std::vector<std::u16string>& names, LPCWSTR name) {
    for (const std::u16string& n : names)
        if (SameName(n.c_str(), name ? name : u"")) return false;
    return true;
}

void CBuildParameterSet::AddFieldName(LPCWSTR name, std::vector<std::u16string>& names) {
    if (name && *name) names.emplace_back(name);
}

bool CBuildParameterSet::GetFieldTypeAndWidth(const std::u16string& field, const std::u16string& tablePath,
                                              std::u16string& type, std::u16string& width) {
    if (field.empty()) {
        type.clear();
        width.clear();
        return true;
    }
    CStreetTableFields table;
    // The result is true here as well, so a caller must give type and width a sensible value
    // before the call.
    if (!table.Open(tablePath)) return true;
    for (const SStreetTableField& f : table.Fields()) {
        // Geometry is skipped before its name counts, so a name that belongs to a kind 6 field
        // alone ends in the throw after the loop.
        if (f.kind == 6 || !SameName(f.name.c_str(), field.c_str())) continue;
        if (f.kind < 1 || f.kind > 4) ThrowNotSupportedIfZero(0);
        const std::string k = std::to_string(f.kind), w = std::to_string(f.width);
        type.assign(k.begin(), k.end());
        width.assign(w.begin(), w.end());
        return true;
    }
    ThrowNotSupportedIfZero(0);
    return false;
}

// An element index outside the tree counts as a missing attribute. `out` is assigned after the
// check, so it keeps its old text when this throws.
void CBuildParameterSet::ReadAttribute(const CDescriptorTree& tree, int element, LPCWSTR name, std::u16string& out) {
    const std::u16string* value = element >= 0 && element < tree.Count() ? tree.Attribute(element, name) : nullptr;
    if (!value) ThrowArchiveExceptionIfZero(0);
    out = *value;
}

}  // namespace netcfg
