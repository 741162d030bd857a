#include "forms/modules/Common.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <cstring>

#include "forms/model/Settings.h"
#include "forms/modules/Locale.h"
#include "forms/modules/Resources.h"
#include "forms/modules/Text.h"
#include "platform/ui/metrics.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "platform/win32/codepage.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/resource.h"

namespace forms {

namespace {

bool IsHostFolder(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The text split at every occurrence of the delimiter (an empty delimiter
// gives the whole text); an empty text has no items.
std::vector<std::u16string_view> Split(std::u16string_view text, std::u16string_view delimiter) {
    std::vector<std::u16string_view> items;
    if (text.empty()) return items;
    if (delimiter.empty()) {
        items.push_back(text);
        return items;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(delimiter, start);
        if (at == std::u16string_view::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
}

// A whole number of exactly `digits` digits.
bool ReadDigits(std::u16string_view s, std::size_t digits, int& value) {
    if (s.size() != digits) return false;
    value = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

std::u16string LocaleText(LCTYPE type) {
    std::u16string text;
    GetLocaleText(static_cast<std::int16_t>(type), text);
    return text;
}

}  // namespace

bool IsCalendarDay(int y, int m, int d) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::u16string_view TrimBlanks(std::u16string_view s) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool MakeFolderPath(const std::u16string& path, std::u16string* error) {
    const std::string host = win32::HostPath(path);
    if (host.empty()) {
        if (error) *error = u"Cannot create the folder '" + path + u"': the path is empty or unusable";
        return false;
    }
    if (IsHostFolder(host)) return true;
    std::string partial;
    std::size_t start = 0;
    if (host.front() == '/') {
        partial = "/";
        start = 1;
    }
    while (start <= host.size()) {
        std::size_t end = host.find('/', start);
        if (end == std::string::npos) end = host.size();
        if (end > start) {
            if (!partial.empty() && partial.back() != '/') partial += '/';
            partial.append(host, start, end - start);
            if (!IsHostFolder(partial) && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
                const int cause = errno;
                if (error)
                    *error = u"Cannot create the folder '" + win32::Utf16FromUtf8(partial) + u"': " +
                             win32::Utf16FromUtf8(std::strerror(cause));
                return false;
            }
            if (!IsHostFolder(partial)) {
                if (error)
                    *error = u"Cannot create the folder '" + win32::Utf16FromUtf8(partial) +
                             u"': a file of that name is in the way";
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

std::int32_t TwipsToPixels(std::int32_t twips, bool /*vertical*/) { return twips / ui::kTwipsPerPixel; }

std::int32_t PixelsToTwips(std::int32_t pixels, bool /*vertical*/) {
    const std::int64_t t = static_cast<std::int64_t>(pixels) * ui::kTwipsPerPixel;
    return t > INT32_MAX ? INT32_MAX : t < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(t);
}

bool CenterFormOnScreen(std::int32_t scaleMode, std::int32_t width, std::int32_t height, std::int32_t& left,
                        std::int32_t& top) {
    if (scaleMode != kScaleTwips && scaleMode != kScalePixels) return false;
    const std::int32_t halfWidth = GetSystemMetrics(SM_CXSCREEN) / 2, halfHeight = GetSystemMetrics(SM_CYSCREEN) / 2;
    if (scaleMode == kScaleTwips) {
        left = PixelsToTwips(halfWidth, false) - width / 2;
        top = PixelsToTwips(halfHeight, true) - height / 2;
    } else {
        const std::int32_t perPixel = ui::kTwipsPerPixel;
        left = (halfWidth - width / perPixel / 2) * perPixel;
        top = (halfHeight - height / perPixel / 2) * perPixel;
    }
    return true;
}

bool CenterFormOnScreen(HWND form, std::int32_t scaleMode) {
    RECT r{};
    if (form == nullptr || !GetWindowRect(form, &r)) return false;
    const std::int32_t width = PixelsToTwips(r.right - r.left, false), height = PixelsToTwips(r.bottom - r.top, true);
    std::int32_t left = 0, top = 0;
    if (!CenterFormOnScreen(scaleMode, width, height, left, top)) return false;
    return MoveWindow(form, TwipsToPixels(left, false), TwipsToPixels(top, true), r.right - r.left, r.bottom - r.top,
                      TRUE) != FALSE;
}

void ReplaceNonDigits(std::u16string& text, std::u16string_view replacement) {
    if (replacement.empty()) return;
    for (char16_t& c : text)
        if (c < u'0' || c > u'9') c = replacement.front();
}

bool IsValidDateText(const std::u16string& text, std::u16string& shortDateFormat) {
    shortDateFormat = LocaleText(LOCALE_SSHORTDATE);
    std::u16string separator = LocaleText(LOCALE_SDATE);
    // The separator is one character; a locale's marks around it do not count.
    std::size_t keep = 0;
    while (keep < separator.size() && (separator[keep] == u'\u200f' || separator[keep] == u'\u200e')) ++keep;
    separator = keep < separator.size() ? separator.substr(keep, 1) : std::u16string(u"/");
    if (separator.front() >= u'0' && separator.front() <= u'9') separator = u"/";

    std::u16string normal = text;
    ReplaceNonDigits(normal, separator);
    const std::vector<std::u16string_view> pieces = Split(normal, separator);
    if (pieces.size() < 3) return false;

    std::u16string format = shortDateFormat;
    if (format.find(separator) == std::u16string::npos)
        for (char16_t& c : format)
            if (c == u'-') c = separator.front();
    // The date written in the locale's order, then read back in that order.
    int year = 0, month = 0, day = 0;
    bool gotYear = false, gotMonth = false, gotDay = false;
    for (std::u16string_view piece : Split(format, separator)) {
        auto has = [&](char16_t upper) {
            for (char16_t c : piece)
                if (c == upper || c == upper + 32) return true;
            return false;
        };
        if (has(u'Y')) gotYear = ReadDigits(pieces[0], 4, year);
        if (has(u'M')) gotMonth = ReadDigits(pieces[1], 2, month);
        if (has(u'D')) gotDay = ReadDigits(pieces[2], 2, day);
    }
    if (!gotYear || !gotMonth || !gotDay || !IsCalendarDay(year, month, day)) return false;
    // The formatted date "YYYY" sep "MM" sep "DD" must be the normalised text.
    return normal.size() == 10 && pieces.size() == 3;
}

bool FolderExists(const std::u16string& path, bool showMessage, clssGlobals_* settings) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    if (showMessage && settings) {
        std::u16string title;
        ShowMessage(u"Invalid directory!\r\n" + path, MB_ICONINFORMATION | MB_OK, *settings, title);
    }
    return false;
}

bool CreateMatGridRecordset(void** recordset) {
    if (recordset) *recordset = nullptr;
    return false;
}

std::vector<std::u16string> SplitAll(std::u16string_view text, std::u16string_view delimiter) {
    std::vector<std::u16string> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(delimiter, from);
        pieces.emplace_back(text.substr(from, at == std::u16string_view::npos ? at : at - from));
        if (at == std::u16string_view::npos) return pieces;
        from = at + delimiter.size();
    }
}

bool LeadingNumber(std::u16string_view s, double& value) {
    value = 0;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    std::string number;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) number += static_cast<char>(s[i++]);
    bool digits = false;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        number += static_cast<char>(s[i++]);
        digits = true;
    }
    if (i < s.size() && s[i] == u'.') {
        number += '.';
        for (++i; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
            number += static_cast<char>(s[i]);
            digits = true;
        }
    }
    if (!digits) return false;
    if (i + 1 < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (s[j] == u'-' || s[j] == u'+') exponent += static_cast<char>(s[j++]);
        const std::size_t first = j;
        for (; j < s.size() && s[j] >= u'0' && s[j] <= u'9'; ++j) exponent += static_cast<char>(s[j]);
        if (j > first) number += exponent;
    }
    value = std::strtod(number.c_str(), nullptr);
    return true;
}

bool IsTrueString(std::u16string_view text) {
    const std::u16string_view t = TrimBlanks(text);
    static constexpr std::u16string_view kTrue[] = {u"TRUE", u"YES", u"1", u"ON"};
    for (std::u16string_view word : kTrue) {
        if (word.size() != t.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < t.size() && same; ++i) {
            // ASCII upper-casing only: no locale turns "on" into something else.
            const char16_t c = (t[i] >= u'a' && t[i] <= u'z') ? static_cast<char16_t>(t[i] - 32) : t[i];
            same = c == word[i];
        }
        if (same) return true;
    }
    return false;
}

void UnescapeText(std::u16string_view text, std::u16string& out) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            if (i + 1 < text.size()) result += text[++i];
        } else {
            result += text[i];
        }
    }
    out = std::move(result);
}

bool GetSplitItem(std::u16string_view text, std::int16_t index, std::u16string_view delimiter,
                  std::u16string& item) {
    const std::vector<std::u16string_view> items = Split(text, delimiter);
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return false;
    item = std::u16string(items[static_cast<std::size_t>(index)]);
    return true;
}

void ExpandNewlines(std::u16string_view text, std::u16string& out) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            result += u"\r\n";
            ++i;
        } else {
            result += text[i];
        }
    }
    out = std::move(result);
}

std::u16string LoadResText(std::int32_t id) {
    if (id < 0 || id > 0xFFFF) return {};
    HMODULE module = ResourceModule();
    const WORD language = UserPrimaryLanguage() == 7 ? 0x407 : 0x409;
    std::u16string text;
    // The string block of the id in the user's language, else the module's
    // best match.
    if (HRSRC block = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language)) {
        const auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, block)));
        const std::size_t size = SizeofResource(module, block);
        std::size_t at = 0;
        for (int i = 0; p && i <= id % 16 && at + 2 <= size; ++i) {
            const std::size_t n = p[at] | (p[at + 1] << 8);
            at += 2;
            if (at + 2 * n > size) break;
            if (i == id % 16) {
                text.resize(n);
                for (std::size_t k = 0; k < n; ++k)
                    text[k] = static_cast<char16_t>(p[at + 2 * k] | (p[at + 2 * k + 1] << 8));
            }
            at += 2 * n;
        }
    } else {
        const WCHAR* s = nullptr;
        const int n = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&s), 0);
        if (n > 0 && s) text.assign(s, static_cast<std::size_t>(n));
    }
    std::u16string out;
    ExpandNewlines(text, out);
    return out;
}

}  // namespace forms
