// Code pages and locale information: conversion between multi-byte text in a
// Windows code page and UTF-16, the process's ANSI / OEM code pages and the
// locale facts the engine asks for.
//
// The process locale comes from LC_ALL, else LC_CTYPE, else LANG (POSIX names
// such as "ru_RU.UTF-8"; "C", "POSIX" or nothing means en_US). Its LCID is
// ICU's for that locale, and its default ANSI code page that of the LCID
// (1252 when the LCID is unknown). The environment variable WIN32_ACP, a code
// page number that IsValidCodePage accepts, overrides the ANSI code page. Both
// are read once per process. CP_ACP and CP_THREAD_ACP name that ANSI code
// page, CP_OEMCP the OEM code page of the LCID, CP_MACCP its Mac code page.
//
// Conversions run over ICU converters; each thread keeps its own converters
// open (they are not shareable between threads), so all functions here are
// thread-safe.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <span>

#include "platform/win32/types.h"

// ---- Code page numbers ----------------------------------------------------------
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

// ---- MultiByteToWideChar flags ----------------------------------------------
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

// ---- WideCharToMultiByte flags ----------------------------------------------
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

// Multi-byte text -> UTF-16.
// cbMultiByte -1 means "up to and including the terminating 0" (the result
// then counts the terminator); otherwise exactly that many bytes.
// cchWideChar 0 asks for the size needed (nothing is written). MB_COMPOSITE
// gives decomposed (NFD) output; MB_PRECOMPOSED (the default) and
// MB_USEGLYPHCHARS change nothing. Returns the units written (or needed); 0
// on failure with GetLastError():
//   ERROR_INVALID_PARAMETER  unknown code page, null input, cbMultiByte 0 or
//                            < -1, negative cchWideChar, or output buffer
//                            null while cchWideChar > 0;
//   ERROR_INVALID_FLAGS      flags other than MB_PRECOMPOSED / MB_COMPOSITE /
//                            MB_USEGLYPHCHARS / MB_ERR_INVALID_CHARS, both
//                            MB_PRECOMPOSED and MB_COMPOSITE, any flag but
//                            MB_ERR_INVALID_CHARS for UTF-8, any flag for UTF-7;
//   ERROR_INSUFFICIENT_BUFFER the output is longer than cchWideChar (the
//                            buffer then holds a part of it);
//   ERROR_NO_UNICODE_TRANSLATION  an invalid or unmapped byte sequence with
//                            MB_ERR_INVALID_CHARS.
// Without MB_ERR_INVALID_CHARS an invalid or unmapped sequence becomes the
// code page's default Unicode character: U+FFFD for UTF-8 and UTF-7, U+30FB
// for 932, '?' otherwise. U+0000 and the byte 0 convert to each other in every
// code page.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// UTF-16 -> multi-byte text. cchWideChar -1 means up to and including the
// terminator; cbMultiByte 0 asks for the size needed. Characters the code page
// cannot hold (lone surrogates included) become the default character and set
// *lpUsedDefaultChar (cleared otherwise); the default character is
// lpDefaultChar's first byte (two bytes when that is a lead byte of the code
// page), or '?' when lpDefaultChar is null. A character outside the BMP gives
// one default character. By default ICU's best-fit (fallback) mappings are
// used (U+FF21 FULLWIDTH A becomes "A" in 1252); WC_NO_BEST_FIT_CHARS turns
// them off. WC_COMPOSITECHECK composes (NFC) before converting;
// WC_DISCARDNS, WC_SEPCHARS and WC_DEFAULTCHAR are accepted only with it and
// change nothing more. For UTF-8 and UTF-7 lpDefaultChar and
// lpUsedDefaultChar must be null (else ERROR_INVALID_PARAMETER) and the only
// flag allowed is WC_ERR_INVALID_CHARS with UTF-8; a lone surrogate becomes
// U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under
// WC_ERR_INVALID_CHARS. Other errors as for MultiByteToWideChar.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

UINT GetACP();
UINT GetOEMCP();
// True for the code pages this layer can convert (the pseudo code pages
// CP_ACP .. CP_THREAD_ACP are not "valid" code pages).
BOOL IsValidCodePage(UINT CodePage);

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

struct CPINFO {
    UINT MaxCharSize;                  // longest character in bytes
    BYTE DefaultChar[MAX_DEFAULTCHAR]; // substitute for unmappable characters
    BYTE LeadByte[MAX_LEADBYTES];      // DBCS lead-byte ranges, pairs, 0-ended
};
using LPCPINFO = CPINFO*;

// CodePage may also be CP_ACP, CP_OEMCP, CP_MACCP or CP_THREAD_ACP. FALSE with
// ERROR_INVALID_PARAMETER for an unknown code page or null info.
BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);

// ---- Locales ----------------------------------------------------------------------
using LCTYPE = DWORD;

#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)
#define MAKELCID(lgid, srtid) \
    (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | static_cast<DWORD>(static_cast<WORD>(lgid))))
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SORT_DEFAULT 0x0

#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007F
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

// LCTYPE modifiers.
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
#define LOCALE_RETURN_NUMBER 0x20000000

// LCTYPE values answered by GetLocaleInfoA / GetLocaleInfoW.
#define LOCALE_ILANGUAGE 0x00000001        // LANGID, 4 hex digits ("0409")
#define LOCALE_SLANGUAGE 0x00000002        // language name (English here)
#define LOCALE_SCOUNTRY 0x00000006         // country name (English here)
#define LOCALE_IDEFAULTLANGUAGE 0x00000009 // as LOCALE_ILANGUAGE
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B // OEM code page ("437")
#define LOCALE_SLIST 0x0000000C            // list separator
#define LOCALE_IMEASURE 0x0000000D         // "0" metric, "1" U.S.
#define LOCALE_SDECIMAL 0x0000000E         // decimal separator
#define LOCALE_STHOUSAND 0x0000000F        // thousands separator
#define LOCALE_SDATE 0x0000001D            // date separator
#define LOCALE_STIME 0x0000001E            // time separator
#define LOCALE_SSHORTDATE 0x0000001F       // short date picture ("M/d/yyyy")
#define LOCALE_SLONGDATE 0x00000020        // long date picture
#define LOCALE_SISO639LANGNAME 0x00000059  // "en"
#define LOCALE_SISO3166CTRYNAME 0x0000005A // "US"
#define LOCALE_SNAME 0x0000005C            // "en-US"
#define LOCALE_SENGLANGUAGE 0x00001001     // "English"
#define LOCALE_SENGCOUNTRY 0x00001002      // "United States"
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004 // ANSI code page ("1252")
#define LOCALE_IDEFAULTMACCODEPAGE 0x00001011  // Mac code page ("10000")

// Writes the value with its terminator into lpLCData (cchData units or bytes)
// and returns the count including the terminator; cchData 0 returns the count
// needed. With LOCALE_RETURN_NUMBER (numeric types only) the value is written
// as a DWORD and the result is 2 (units) for W, 4 (bytes) for A. 0 on
// failure: ERROR_INVALID_PARAMETER for an unknown LCID or null buffer,
// ERROR_INVALID_FLAGS for an unknown LCTYPE, ERROR_INSUFFICIENT_BUFFER when
// the value does not fit. LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and
// LOCALE_NEUTRAL mean the process locale; LOCALE_INVARIANT is en_US with code
// pages 1252 / 437. Code page values come from the LCID's own table (the
// WIN32_ACP override does not change them); texts come from ICU's data for the
// locale (names in English); the A form writes them in the locale's own ANSI
// code page, or in CP_ACP with LOCALE_USE_CP_ACP or for a locale without one.
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);

// The process locale's LCID (see the top of this file).
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
// The calling thread's locale: the process locale unless SetThreadLocale
// changed it for this thread. CP_THREAD_ACP keeps following the process ANSI
// code page.
LCID GetThreadLocale();
// FALSE with ERROR_INVALID_PARAMETER for an LCID without data.
BOOL SetThreadLocale(LCID Locale);

// ---- Comparing texts ------------------------------------------------------------
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3
#ifndef NORM_IGNORECASE
#define NORM_IGNORECASE 0x00000001
#endif

// Compares two texts (a count of -1: up to the terminator) in code point
// order; with NORM_IGNORECASE after full Unicode case folding (ICU's
// caseless order, the same under every locale: no Turkish dotted and
// dotless i). CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 with
// ERROR_INVALID_FLAGS for any other flag, ERROR_INVALID_PARAMETER for a null
// text or a count below -1, or an LCID without data.
int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                   int cchCount2);

// ---- The code-page table ----------------------------------------------------
namespace win32 {

// One code-page number: its Win32 code page (the ICU converter, bytes per
// character, lead bytes, ASCII safety; no converter when the number is not
// one) and the converter name the engine's stored code-page ids use (null
// when they have none).
struct CodePageRow {
    UINT cp;
    const char* icuName;
    BYTE maxCharSize;
    const char* leadBytes;  // DBCS lead-byte ranges as byte pairs, or null
    bool asciiSafe;         // bytes 0x00-0x7F are U+0000-U+007F both ways
    const char* tableName;
};

// The rows, sorted by number.
std::span<const CodePageRow> CodePageTable();

}  // namespace win32

#pragma GCC visibility pop
