// The registrar: registry scripts that say which keys and values a server
// writes, run to register and, the same script, to unregister.
//
// A script is a list of root keys (HKCR, HKCU, HKLM, HKU, HKCC or their
// long names), each with a block of keys:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove %CLSID% = s 'Thing Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// A key is a name (bare, or quoted in '...' with '' for a quote) with an
// optional default value "= <type> <data>" and an optional block of keys
// and "val <name> = <type> <data>" values. Types: s (REG_SZ text), d
// (REG_DWORD, decimal or 0x hexadecimal, quoted or not), b (REG_BINARY, hex
// digit pairs in quotes). %NAME% in a name or datum stands for a
// replacement's text (%% for one %); the text is put in after the script is
// read, so it never changes the script's structure.
//
// Registering creates each key and sets its values. Unregistering removes
// what registering wrote: each value the script names, then each key that
// holds nothing else afterwards; keys of another writer and their values
// stay. Flags before a key name:
//   NoRemove    the key is never removed (its script children still are);
//   ForceRemove registering first deletes the key with everything below it,
//               unregistering deletes it whole;
//   Delete      registering deletes the key with everything below it;
//               unregistering leaves it alone.
#pragma once

#pragma GCC visibility push(default)

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/idispatch.h"
#include "platform/win32/types.h"

namespace atl {

using Replacements = std::vector<std::pair<std::u16string, std::u16string>>;

class CRegObject {
public:
    // %key% stands for item; a later item for the same key replaces it.
    HRESULT AddReplacement(std::u16string_view key, std::u16string_view item);
    HRESULT ClearReplacements();

    HRESULT StringRegister(std::u16string_view script) { return Run(script, true); }
    HRESULT StringUnregister(std::u16string_view script) { return Run(script, false); }
    // The script in the module's resource of that type (ordinal id): UTF-16
    // (little-endian, with or without a byte-order mark) or UTF-8 text.
    // HRESULT_FROM_WIN32 of the lookup when there is none.
    HRESULT ResourceRegister(HMODULE module, UINT id, const char16_t* type = u"REGISTRY");
    HRESULT ResourceUnregister(HMODULE module, UINT id, const char16_t* type = u"REGISTRY");

    // What went wrong in the last failed call: "line <n>: <cause>" for a
    // script that cannot be read (DISP_E_EXCEPTION, nothing written), or
    // the key a registry call failed on (HRESULT_FROM_WIN32 of its code).
    const std::u16string& LastError() const { return error_; }

private:
    HRESULT Run(std::u16string_view script, bool doRegister);
    HRESULT RunResource(HMODULE module, UINT id, const char16_t* type, bool doRegister);

    Replacements replacements_;
    std::u16string error_;
};

// A class's registry script: the module's "REGISTRY" resource `id`, run with
// the replacements given (the shape of com::RegistryScript).
std::function<HRESULT(bool doRegister, const Replacements& replacements)> ResourceScript(HMODULE module, UINT id);

}  // namespace atl

#pragma GCC visibility pop
