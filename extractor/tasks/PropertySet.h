// Property sets: string keys with string values, matched case-sensitively.
#pragma once

#include <map>
#include <string>

#include "extractor/dda/DDAObject.h"

namespace dda {

class DDAPropertySet : public IDDAPropertySetEdit, public IDDAClone {
public:
    static DDAPropertySet* Create() { return NewDDA<DDAPropertySet>(); }

    // Null when the key is unset; an entry set to an empty or null value
    // gives an empty text.
    const WCHAR* GetProperty(const WCHAR* key) override;
    void SetProperty(const WCHAR* key, const WCHAR* value) override;
    // Makes this set a copy of the source, which must be a property set.
    void Clone(IDDAClone* source) override;

private:
    std::map<std::u16string, std::u16string> m_entries;
};

// The value of a key as text; empty when unset or when the set is null.
std::u16string PropertyText(IDDAPropertySet* set, const WCHAR* key);
// True when the key's value is "TRUE" ignoring letter case.
bool PropertyIsTrue(IDDAPropertySet* set, const WCHAR* key);
// Leading decimal digits of the value (with an optional sign); 0 when unset
// or not a number.
int PropertyInteger(IDDAPropertySet* set, const WCHAR* key);

}  // namespace dda
