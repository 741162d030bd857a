// The form engine's text routines: the bytes as a file URL, an escaped
// multi-line text and a date text. No piece may hold an unescaped
// separator and no routine may read past its text.
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/modules/Common.h"
#include "forms/modules/Text.h"
#include "fuzz/FuzzTarget.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool HasLineMark(const std::u16string& piece) {
    for (std::size_t i = 0; i + 1 < piece.size(); ++i)
        if (piece[i] == u'\\' && piece[i + 1] == u'n' && (i == 0 || piece[i - 1] != u'\\')) return true;
    return false;
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_routines) {
    // The text, one unit per byte pair, held exactly (no terminator to lean on).
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const std::u16string bytes(data, data + size);  // every byte as a character

    for (const std::u16string& t : {text, bytes}) {
        const std::u16string quoted = forms::UrlToQuotedPath(t);
        Check(quoted.empty() || (quoted.size() >= 2 && quoted.front() == u'"' && quoted.back() == u'"'));

        std::vector<std::u16string> pieces;
        forms::SplitAtLineMarks(t, pieces);
        std::size_t total = 0;
        for (const std::u16string& p : pieces) {
            Check(!HasLineMark(p));
            total += p.size();
        }
        Check(total <= t.size());

        const char16_t separator = t.empty() ? u';' : t.front();
        std::u16string left, right;
        const bool split = forms::SplitAtUnescaped(t, separator, left, right);
        Check(split == !t.empty());
        const std::size_t at = forms::FindUnescaped(t, separator);
        if (split && at != std::u16string::npos) {
            const std::u16string before = t.substr(0, at);
            Check(forms::FindUnescaped(before, separator) == std::u16string::npos);
            std::u16string unescaped;
            forms::UnescapeText(before, unescaped);
            Check(unescaped == left);
        }

        std::u16string expanded;
        forms::ExpandNewlines(t, expanded);
        Check(expanded.size() >= t.size());

        std::u16string format;
        if (forms::IsValidDateText(t, format)) Check(t.size() == 10);
        std::u16string item;
        forms::GetSplitItem(t, static_cast<std::int16_t>(size % 7), u";", item);
        forms::IsTrueString(t);
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_routines) {
    for (const char* s : {"file:///C:/My%20Data/a.xml", "file://srv/share/a.xml", "file:///home/a%23b/x%E2%82%AC",
                          "a\\nb\\\\nc\\n", "x\\;y;z", "2007-05-31", "2007.02.30", "%", "\\", "file:///%C3"})
        w.PutText("forms_routines", s);
}
