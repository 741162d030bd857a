#include "engine/expr/matching/LikeMatch.h"

#include "engine/core/text/WideString.h"

namespace expr {

// Greedy matching with one resume point: after a "%" a mismatch restarts the
// piece that follows it one character further into the text. A later "%"
// replaces the resume point, which is sound because any match of the rest
// may start the rest at the earliest place the previous piece matched.
bool LikeMatch(const WCHAR* pattern, const WCHAR* text) {
    const WCHAR* p = pattern ? pattern : u"";
    const WCHAR* t = text ? text : u"";
    const WCHAR* resumePattern = nullptr;
    const WCHAR* resumeText = nullptr;
    while (*t) {
        if (*p == u'%') {
            while (*p == u'%') ++p;
            if (!*p) return true;
            resumePattern = p;
            resumeText = t;
        } else if (*p && (*p == u'_' || *p == *t)) {
            p = Utf16NextChar(p);
            t = Utf16NextChar(t);
        } else if (resumePattern) {
            resumeText = Utf16NextChar(resumeText);
            p = resumePattern;
            t = resumeText;
        } else {
            return false;
        }
    }
    while (*p == u'%') ++p;
    return *p == 0;
}

}  // namespace expr
