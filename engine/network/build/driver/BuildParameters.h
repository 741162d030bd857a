// The build parameters: a process-wide source, installed by the route
// builder, read by section and key. The network build task's parameter set
// is the usual source.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace netcfg {
class CBuildParameterSet;
}

namespace netbuild {

class IBuildParameterSource {
public:
    // True and the value copied (with its terminator) when section + key
    // has a value shorter than `size` characters.
    virtual bool Get(const WCHAR* section, const WCHAR* key, WCHAR* buffer, int size) = 0;

protected:
    ~IBuildParameterSource() = default;
};

// The parameter set of the build task as a source.
class CParameterSetSource final : public IBuildParameterSource {
public:
    explicit CParameterSetSource(const netcfg::CBuildParameterSet& set) : m_set(set) {}
    bool Get(const WCHAR* section, const WCHAR* key, WCHAR* buffer, int size) override;

private:
    const netcfg::CBuildParameterSet& m_set;
};

// Installs the process-wide source (the caller keeps it alive for the
// build; null: every key is missing).
void SetBuildParameterSource(IBuildParameterSource* source);

// The value, or the default when the key is missing or its value too long,
// cut to n - 1 characters and terminated; the number of characters copied.
int GetBuildParamString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, WCHAR* buffer, int n);
// The value read as a decimal number (blanks before it, a sign, a fraction
// and an exponent accepted) cut toward zero; the default when the key is
// missing or a character follows the number; 0 for the empty value. Values
// beyond the 32-bit range give its nearest end.
int GetBuildParamInt(const WCHAR* section, const WCHAR* key, int defaultValue);
// True and the value (possibly empty, at most 259 characters) when the key
// exists; false and an empty text otherwise.
bool GetBuildParamText(const WCHAR* section, const WCHAR* key, std::u16string& out);

}  // namespace netbuild
