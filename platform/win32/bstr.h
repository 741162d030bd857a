// OLE Automation strings.
//
// Layout of one allocation:
//   [uint32 byte length n][n bytes of text][two zero bytes]
//                         ^ the BSTR points here
// The length counts bytes, not characters, and excludes the terminator, so a
// BSTR may hold embedded zeros and (from SysAllocStringByteLen) an odd number
// of bytes. A null BSTR is a valid empty string everywhere.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/win32/types.h"

// Copy of a terminated text; null for a null argument or when out of memory.
BSTR SysAllocString(const OLECHAR* psz);
// A string of `ui` characters copied from strIn, or left zero-filled when
// strIn is null; null when out of memory or ui is too large.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// A string of `len` bytes copied from psz (zero-filled when psz is null),
// followed by the two-byte terminator.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replaces *pbstr by a new copy of psz (null psz gives an empty string) and
// frees the old one; psz may point into *pbstr. FALSE (and *pbstr unchanged)
// when out of memory or pbstr is null.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
// The same with `len` characters of psz (zero-filled when psz is null).
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
// Frees the string; nullptr is a no-op.
void SysFreeString(BSTR bstrString);
// Characters (byte length / 2); 0 for null.
UINT SysStringLen(BSTR pbstr);
// Bytes; 0 for null.
UINT SysStringByteLen(BSTR bstr);

#pragma GCC visibility pop
