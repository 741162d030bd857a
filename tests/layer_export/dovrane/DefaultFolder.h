// Outputs proposed in a test's folder: the stored last browse location the
// export's default folder comes from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace testsupport {

inline void ProposeOutputsIn(const std::string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Lentory\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string text = win32::FromHostPath(folder);
    RegSetValueExW(key, u"LastBrowseLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

}  // namespace testsupport
