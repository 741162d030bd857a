#include "engine/expr/matching/Wildcard.h"

#include "engine/core/text/WideString.h"

namespace expr {

bool HasWildcards(const WCHAR* text) {
    for (const WCHAR* p = text; p && *p; ++p)
        if (*p == u'*' || *p == u'?') return true;
    return false;
}

// Greedy matching with one resume point after the latest "*": a mismatch
// moves the start of the piece after that "*" one unit further. A later
// "*" replaces the resume point, since a match of the rest can always start
// where the previous piece first matched.
bool WildcardMatch(const WCHAR* text, const WCHAR* pattern) {
    const WCHAR* t = text ? text : u"";
    const WCHAR* p = pattern ? pattern : u"";
    const WCHAR* resumePattern = nullptr;
    const WCHAR* resumeText = nullptr;
    while (*t) {
        if (*p == u'*') {
            while (*p == u'*') ++p;
            if (!*p) return true;
            resumePattern = p;
            resumeText = t;
        } else if (*p && (*p == u'?' || *p == *t)) {
            ++p;
            ++t;
        } else if (resumePattern) {
            p = resumePattern;
            t = ++resumeText;
        } else {
            return false;
        }
    }
    while (*p == u'*') ++p;
    return *p == 0;
}

bool WildcardMatchEscaped(const WCHAR* text, const WCHAR* pattern) {
    CWideString t(text ? text : u"");
    if (t.FindFromStart(u"**") < 0) return WildcardMatch(text, pattern);
    CWideString p(pattern ? pattern : u"");
    t.ReplaceChar(u'*', u'_');
    p.Replace(u"**", u"_");
    return WildcardMatch(t.GetString(), p.GetString());
}

}  // namespace expr
