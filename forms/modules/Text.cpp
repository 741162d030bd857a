#include "forms/modules/Text.h"

#include <optional>
#include <unordered_map>

#include "forms/model/Settings.h"
#include "forms/modules/Common.h"
#include "forms/modules/Locale.h"
#include "platform/ui/responder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/dialog.h"
#include "platform/win32/paths.h"

namespace forms {

namespace {

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Percent-decoding: each run of %XX escapes becomes its bytes read as UTF-8.
std::u16string PercentDecode(std::u16string_view text) {
    std::u16string out;
    std::string bytes;
    auto flush = [&] {
        if (!bytes.empty()) out += win32::Utf16FromUtf8(bytes);
        bytes.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            flush();
            out += text[i];
        }
    }
    flush();
    return out;
}

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::u16string UrlToQuotedPath(std::u16string_view url) {
    std::u16string_view path;
    if (url.find(u"///") != std::u16string_view::npos) {
        // A local file: keep the root of "file:///home/x"; "file:///C:/x"
        // names the drive path "C:/x".
        if (url.size() < 8) return {};
        path = url.substr(7);
        if (path.size() >= 3 && IsDriveLetter(path[1]) && path[2] == u':') path.remove_prefix(1);
    } else {
        if (url.size() < 5) return {};
        path = url.substr(5);
    }
    std::u16string text(path);
    for (char16_t& c : text)
        if (c == u'/') c = u'\\';
    return u"\"" + PercentDecode(text) + u"\"";
}

void ShowMessage(const std::u16string& text, std::uint32_t style, clssGlobals_& settings, std::u16string& title) {
    if (!settings.gbAllowUI) {
        settings.gszMessagesNotShown.push_back(text);
        return;
    }
    if (title.empty()) title = kApplicationTitle;
    MessageBoxW(nullptr, text.c_str(), title.c_str(), style);
}

std::int32_t AskMessage(const std::u16string& text, std::uint32_t style, clssGlobals_& settings,
                        std::u16string& title) {
    if (!settings.gbAllowUI) {
        settings.gszMessagesNotShown.push_back(text);
        static constexpr std::int32_t kButtons[][3] = {
            {IDOK, IDOK, IDOK},     {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
            {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},       {IDRETRY, IDCANCEL, IDCANCEL}};
        const std::uint32_t type = style & 0xF, button = (style >> 8) & 0xF;
        return type < 6 && button < 3 ? kButtons[type][button] : IDOK;
    }
    if (title.empty()) title = kApplicationTitle;
    return MessageBoxW(nullptr, text.c_str(), title.c_str(), style);
}

void SplitAtLineMarks(std::u16string_view text, std::vector<std::u16string>& pieces) {
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'\\' && text[i + 1] == u'n' && (i == 0 || text[i - 1] != u'\\')) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
}

std::size_t FindUnescaped(std::u16string_view text, char16_t separator) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == separator && (i == 0 || text[i - 1] != u'\\')) return i;
    return std::u16string_view::npos;
}

bool SplitAtUnescaped(std::u16string_view text, char16_t separator, std::u16string& left, std::u16string& right) {
    if (text.empty()) return false;
    const std::size_t at = FindUnescaped(text, separator);
    if (at == std::u16string_view::npos) {
        UnescapeText(text, left);
        right = left;
    } else {
        UnescapeText(text.substr(0, at), left);
        UnescapeText(text.substr(at + 1), right);
    }
    return true;
}

bool GetCacheItem(const std::u16string& key, const TextCollection* collection, std::u16string& value) {
    if (collection == nullptr) return false;
    const std::u16string* item = collection->Find(key);
    if (item == nullptr || item->empty()) return false;
    value = *item;
    return true;
}

bool IsEnglishUser() { return UserPrimaryLanguage() == LANG_ENGLISH; }

std::u16string GetLanguageCode() {
    switch (UserPrimaryLanguage()) {
    case 7: return u"DEU";
    case 1: return u"ARA";
    case 12: return u"FRA";
    default: return {};
    }
}

std::u16string LocalizedKey(std::u16string_view name, std::u16string_view suffix) {
    std::u16string key = std::u16string(name) + std::u16string(suffix);
    if (!IsEnglishUser()) {
        const std::u16string code = GetLanguageCode();
        if (!code.empty()) key += code + u"_";
    }
    return key;
}

bool GetLocaleText(std::int16_t type, std::u16string& text) {
    // The system builds the locale's formats on every call; each thread keeps
    // the answers per locale and type (a locale's texts do not change).
    thread_local std::unordered_map<std::uint64_t, std::optional<std::u16string>> answers;
    const LCID locale = UserLocale();
    const LCTYPE what = static_cast<LCTYPE>(static_cast<std::uint16_t>(type));
    const std::uint64_t key = (static_cast<std::uint64_t>(locale) << 32) | what;
    auto it = answers.find(key);
    if (it == answers.end()) {
        WCHAR buffer[128] = {};
        const int n = GetLocaleInfoW(locale, what, buffer, 128);
        std::optional<std::u16string> answer;
        if (n > 0) answer.emplace(buffer, static_cast<std::size_t>(n - 1));
        it = answers.emplace(key, std::move(answer)).first;
    }
    text = it->second.value_or(std::u16string());
    return it->second.has_value();
}

}  // namespace forms
