/*
 * Reads one registry value as text and compares or sorts texts without regard to case. A read
 * starts from the default text and replaces it only after a query that succeeds with a supported
 * type, so each failure on the way returns the default.
 */
#include "forms/modules/Registry.h"

#include <algorithm>

#include "platform/win32/codepage.h"

namespace forms {

std::u16string ReadRegistryValue(HKEY root, const std::u16string& keyPath, const std::u16string& valueName,
                                 const std::u16string& defaultText) {
    std::u16string result = defaultText;
    HKEY key = nullptr;
    if (RegOpenKeyW(root, keyPath.c_str(), &key) != ERROR_SUCCESS) return result;
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the type and the size in bytes.
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        if (type == REG_SZ) {
            // Rounds an odd byte count up: 7 bytes get 4 units.
            std::u16string buffer((size + 1) / 2, u' ');
            DWORD got = static_cast<DWORD>(buffer.size() * 2);
            // The type is tested again because the value may change between the two queries.
            if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                                 &got) == ERROR_SUCCESS &&
                type == REG_SZ) {
                buffer.resize(std::min<std::size_t>(buffer.size(), got / 2));
                const std::size_t nul = buffer.find(u'\0');
                result = nul == std::u16string::npos ? buffer : buffer.substr(0, nul);
            }
        } else if (type == REG_DWORD) {
            DWORD value = 0;
            DWORD got = sizeof value;
            if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &got) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD) {
                // The value 0xFFFFFFFF gives "-1".
                const std::string digits = std::to_string(static_cast<std::int32_t>(value));
                result.assign(digits.begin(), digits.end());
            }
        }
    }
    RegCloseKey(key);
    return result;
}

int CompareTextCaseless(const std::u16string& a, const std::u16string& b) {
    // A failed comparison returns 0 and so counts as equal.
    const int r = CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                                 static_cast<int>(b.size()));
    return r == CSTR_LESS_THAN ? -1 : r == CSTR_GREATER_THAN ? 1 : 0;
}

bool SortStringArray(std::vector<std::u16string>& texts, std::int16_t order) {
    if (order == 0 || texts.empty()) return false;
    const int direction = order == 2 ? -1 : 1;
    // A stable sort keeps equal texts in their order, as exchanging only
    // neighbours that compare out of order does.
    std::stable_sort(texts.begin(), texts.end(), [direction](const std::u16string& a, const std::u16string& b) {
        // Ascending puts a first when the comparison gives -1, descending when it gives 1. Orders
        // other than 0 and 2 sort ascending.
        return CompareTextCaseless(a, b) == -direction;
    });
    return true;
}

}  // namespace forms
