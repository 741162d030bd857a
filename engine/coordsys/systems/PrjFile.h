// Projection files: one coordinate system in well-known text beside a data
// set (".kvo.prj" before ".prj"), parsed into a CCoordSys.
//
// Accepted grammar (keywords exact, capitals as written; "[" and "(" are
// interchangeable, as are "]" and ")"; a quote is ' or "):
//   top      GEOGCS | PROJCS                 (anything after it is ignored)
//   GEOGCS   "GEOGCS" [ name , DATUM , PRIMEM , UNIT ]        angular unit
//   PROJCS   "PROJCS" [ name , GEOGCS , PROJECTION , {PARAMETER ,} UNIT ]
//                                                             linear unit
//   DATUM    "DATUM" [ name , SPHEROID ]
//   SPHEROID "SPHEROID" [ name , axis , inverse flattening ]  both > 0
//   PRIMEM   "PRIMEM" [ name , longitude ]                    -180..180
//   UNIT     "UNIT" [ name , factor ]                         name, factor > 0
//   PROJECTION "PROJECTION" [ name ]
//   PARAMETER  "PARAMETER" [ name , number ]
// A name is quote, text without delimiters (spaces kept), quote. Numbers
// take '.' (else the first ',') as decimal point and must be finite.
// Authority, axis, datum-shift and extension elements are refused.
//
// Errors (all thrown): CIMExceptionEx -7 where the text ends too early,
// -9 for anything else the grammar or the description refuses; a file that
// cannot be opened: the file exception; a file of 11264 bytes or more: the
// archive exception, cause 5.
#pragma once

#include <string>

#include "engine/coordsys/systems/CoordSys.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

// Largest projection file read, in bytes.
inline constexpr ULONG kMaxPrjFileBytes = 11263;

// Lexer over one text: the seven delimiters [ ] ( ) ' " , are tokens of
// their own; other tokens run to a delimiter and, unless raw, to white space
// (WideIsSpace).
class CWktTokenizer {
public:
    explicit CWktTokenizer(const WCHAR* text);

    // The next token; false at the end of the text. Raw: white space is
    // neither skipped nor ends the token. A pushed-back token comes again
    // whatever raw is.
    bool GetToken(CWideString& token, bool raw);
    // Throws -9 when no token has been read or it is already pushed back.
    void PushBack();

private:
    enum : ULONG { kHasToken = 1, kPushedBack = 2 };
    static bool IsDelimiter(WCHAR c);

    std::u16string m_text;
    size_t m_position = 0;
    CWideString m_token;
    ULONG m_flags = 0;
};

// The data set's ".kvo.prj", else its ".prj": true with the path copied to
// out (size units). False when neither exists. The memory exception when the
// changed path does not fit 261 units; the plain exception when the found
// path does not fit out.
bool FindPrjFile(WCHAR* out, size_t size, const WCHAR* dataSetPath);
// The whole file as text: zero bytes read as spaces, the bytes converted at
// once from the thread's code page (unmappable bytes become '?').
void ReadPrjText(CWideString& out, const WCHAR* path);
// Resets the description and parses the text into it, element by element.
void ParsePrjText(const WCHAR* text, CCoordSys& description);
// ReadPrjText, then ParsePrjText.
void LoadPrjFile(const WCHAR* path, CCoordSys& description);
