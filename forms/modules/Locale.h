// The user's locale as the form routines read it: the calling thread's
// locale, which is the process's unless the host (or a test) set another
// for its user-interface thread.
#pragma once

#include "platform/win32/codepage.h"

namespace forms {

inline LCID UserLocale() { return GetThreadLocale(); }
inline WORD UserPrimaryLanguage() { return PRIMARYLANGID(LANGIDFROMLCID(UserLocale())); }

}  // namespace forms
