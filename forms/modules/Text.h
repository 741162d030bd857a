// Text, language and message routines of the form engine: file URLs as
// quoted paths, message boxes the host allows, splitting at escaped line
// marks or an unescaped separator, the text cache, the user's locale and
// the language-specific keys of localised definition texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace forms {

struct clssGlobals_;
class TextCollection;

// The local path of a file URL between double quotes: "file:///C:/a%20b/x"
// gives "C:\a b\x", "file:///home/a%23b/x" the rooted "\home\a#b\x",
// "file://srv/share/x" "\\srv\share\x". Every %XX is decoded (the bytes read
// as UTF-8, a byte outside a sequence kept as the platform path rules
// keep it); a malformed escape stays as written. Empty (no quotes) for a
// text shorter than its scheme.
std::u16string UrlToQuotedPath(std::u16string_view url);

// The application title an empty message title becomes.
inline constexpr std::u16string_view kApplicationTitle = u"Ptq";

// A modal message box with the style's buttons and icon, when the host
// allows message boxes (gbAllowUI); otherwise the text is only recorded
// in the settings' list of messages not shown and nothing blocks. An empty
// title becomes the application title when the box is shown.
void ShowMessage(const std::u16string& text, std::uint32_t style, clssGlobals_& settings, std::u16string& title);
// The same for a question: the answer of the box (IDYES, IDNO, ...); while
// the host allows no message box the text is recorded and the box's
// default button answers (the first, or the one MB_DEFBUTTON2/3 names).
std::int32_t AskMessage(const std::u16string& text, std::uint32_t style, clssGlobals_& settings,
                        std::u16string& title);

// Appends to `pieces` the text's pieces between line marks (a backslash and
// "n", the backslash first in the text or not after another backslash);
// empty pieces between marks are kept, an empty last piece is not; nothing
// is unescaped.
void SplitAtLineMarks(std::u16string_view text, std::vector<std::u16string>& pieces);

// The position of the first separator that is first in the text or does not
// follow a backslash; npos when there is none.
std::size_t FindUnescaped(std::u16string_view text, char16_t separator);

// Splits at the first unescaped separator, both parts unescaped; without one
// both parts are the whole text unescaped. False, writing nothing, for an
// empty text.
bool SplitAtUnescaped(std::u16string_view text, char16_t separator, std::u16string& left, std::u16string& right);

// The collection's non-empty item under the key; false, leaving `value`,
// when the key is missing or its item empty.
bool GetCacheItem(const std::u16string& key, const TextCollection* collection, std::u16string& value);

// name + suffix, followed by the user's language code and "_" when the user
// is not English and the language has a code.
std::u16string LocalizedKey(std::u16string_view name, std::u16string_view suffix);
bool IsEnglishUser();
// "DEU" (German), "ARA" (Arabic), "FRA" (French), else empty.
std::u16string GetLanguageCode();

// The user locale's text of the information type (at most 127 characters);
// false, with `text` empty, when the system gives none.
bool GetLocaleText(std::int16_t type, std::u16string& text);

}  // namespace forms
