// Locale-sensitive text operations over ICU: case mapping and normalisation,
// case-insensitive comparison, collation, character classes, text-element
// stepping and tokenising with a per-thread position.
//
// Every operation takes the locale, the code-page converter and the tokenizer
// positions from the calling thread's text state (ThreadState.h). Nothing here
// throws; failures are result codes:
//   0 success, 1 output did not fit, 2 no thread text state, 3 other ICU
//   error, 4 unknown kind.
#pragma once

#include "platform/win32/types.h"

#include <unicode/ucnv.h>

// Kinds of WideStrCaseMap.
enum : int {
    kCaseMapNfd = 1,
    kCaseMapNfkd = 2,
    kCaseMapNfc = 4,
    kCaseMapFcd = 8,
    kCaseMapLower = 256,
    kCaseMapUpper = 512,
    kCaseMapTitle = 1024,
};

// Lower-cases the zero-terminated source into destination (capacity units);
// source and destination may be the same buffer. 1 when the mapped text needs
// capacity units or more.
int WideStrToLower(WCHAR* destination, int32_t capacity, const WCHAR* source);
// Units the lower-cased text needs, terminator included; 2 without a thread
// state.
int32_t WideStrToLowerLength(const WCHAR* source);
int WideStrToUpper(WCHAR* destination, int32_t capacity, const WCHAR* source);
// As WideStrToLowerLength; 0 without a thread state.
int32_t WideStrToUpperLength(const WCHAR* source);
// Upper-cases in place, cut to the text's length; null returns null.
WCHAR* WideStrUpperInPlace(WCHAR* text);

// Normalisation or case mapping by kind; sourceLength -1 = zero-terminated.
int WideStrCaseMap(int kind, WCHAR* destination, int32_t capacity, const WCHAR* source, int32_t sourceLength);
// 0 with the needed units (+1 for the terminator when sourceLength is -1);
// -1 on an ICU error; 2 without a thread state; 4 for another kind.
int WideStrCaseMapLength(int kind, const WCHAR* source, int32_t sourceLength, int32_t* length);
// When length >= capacity > 0, terminates at capacity - 1, or capacity - 2
// when that would split a surrogate pair.
void WideStrCutWhole(WCHAR* text, int32_t capacity, int32_t length);

// Full default case folding, code-unit order.
int WideStrCompareNoCase(const WCHAR* a, const WCHAR* b);
// Over n code units, default folding.
int WideStrNCompareNoCase(const WCHAR* a, const WCHAR* b, int32_t n);
// -1, 0, 1 under an ICU collator of the locale at the strength (ICU values:
// 0 primary .. 15 identical); 2147483647 when no collator can be opened.
int CollateCompare(const WCHAR* a, int32_t lengthA, const WCHAR* b, int32_t lengthB, int strength,
                   const char* locale);
// CollateCompare with the thread's locale over n units (n < 0: all).
int WideStrCollate(const WCHAR* a, const WCHAR* b, int32_t n, int strength);

// White space as ICU sees it, except the separators U+001C-U+001F.
bool WideIsSpace(WCHAR c);
bool IsAlnumNarrow(char c);
bool IsAlphaNarrow(char c);
bool IsDigitNarrow(char c);
// One byte through the converter; the byte value on a conversion error.
WCHAR NarrowCharToWide(char c, UConverter* converter);

// Steps over one text element (see the .cpp); status 0, or 7 at a lone
// surrogate.
const WCHAR* WideNextLineChar(const WCHAR* position, int* status);

char* NarrowStrTokSet(char* text, const char* delimiters, char** next);
// Tokenizer keeping its continuation in the thread's text state; a null text
// continues. Null without a thread state.
char* ThreadStrTok(char* text, const char* delimiters);
WCHAR* WideStrTokSet(WCHAR* text, const WCHAR* delimiters, WCHAR** next);
WCHAR* ThreadWcsTok(WCHAR* text, const WCHAR* delimiters);
// The character of set whose units equal those of the character at position.
const WCHAR* WideStrFindCharInSet(const WCHAR* set, const WCHAR* position);
