// The flat key/value set through which a routing build receives its
// parameters: keys are the section name followed directly by the key name
// ("Main" + "NumLevels" gives "MainNumLevels").
#pragma once

#include <string>
#include <vector>

#include "engine/network/config/descriptor/DescriptorTree.h"
#include "platform/mfc/strstrmap.h"
#include "platform/win32/types.h"

namespace netcfg {

class CBuildParameterSet {
public:
    CBuildParameterSet();
    virtual ~CBuildParameterSet() = default;
    CBuildParameterSet(const CBuildParameterSet&) = delete;
    CBuildParameterSet& operator=(const CBuildParameterSet&) = delete;

    // Copies the value of section + key with its terminator when it is
    // shorter than `size` characters; otherwise false, buffer unchanged.
    virtual bool GetParam(LPCWSTR section, LPCWSTR key, LPWSTR buffer, int size) const;

    // Sets (or replaces) section + key.
    void SetParam(LPCWSTR section, LPCWSTR key, LPCWSTR value);
    bool Lookup(const std::u16string& fullKey, std::u16string& value) const;
    int GetCount() const { return m_map.GetCount(); }
    // Every {key, value}, sorted by key.
    std::vector<std::pair<std::u16string, std::u16string>> Entries() const;

    // A speed in miles per hour: unchanged for the unit "miles_per_hour"
    // and for a value that reads as 0; otherwise converted through metres
    // per second and written with three decimals. An unknown unit throws
    // CNotSupportedException.
    static std::u16string ConvertSpeed(const std::u16string& unit, const std::u16string& value);
    // False when a name of the list equals shape + "1" or "LENGTH"
    // (canonical comparison ignoring case).
    static bool CheckReservedNames(LPCWSTR shapeField, const std::vector<std::u16string>& names);
    // False when the list holds the name.
    static bool CheckNameNotInList(const std::vector<std::u16string>& names, LPCWSTR name);
    // Appends a non-empty name.
    static void AddFieldName(LPCWSTR name, std::vector<std::u16string>& names);
    // Kind code and width, in decimal, of the table field named `field`
    // (geometry fields of kind 6 passed over): both empty for an empty
    // name, both left as they are when the table cannot be opened. Throws
    // CNotSupportedException for a missing field or one of a kind other
    // than 1 to 4.
    static bool GetFieldTypeAndWidth(const std::u16string& field, const std::u16string& tablePath,
                                     std::u16string& type, std::u16string& width);
    // The named attribute of an element of a parameter document; a missing
    // one throws CArchiveException (cause 5).
    static void ReadAttribute(const CDescriptorTree& tree, int element, LPCWSTR name, std::u16string& out);

private:
    CStrStrMap m_map{10};
};

}  // namespace netcfg
