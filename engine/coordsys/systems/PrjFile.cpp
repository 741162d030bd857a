/*
 * Finds the projection file that belongs to a data set, reads and decodes its bytes, and parses
 * the text into a CCoordSys. The parser is a recursive descent over one shared tokenizer: readers
 * consume one bracketed element after another, look ahead by a single token through PushBack, and
 * store values as they go. Elements must therefore come in the order the readers ask for. Text
 * that ends too soon throws -7 and text that does not fit throws -9; the description may then be
 * partly filled.
 */
#include "engine/coordsys/systems/PrjFile.h"

#include <cmath>
#include <vector>

#include <unicode/ucnv.h>

#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/CodePageConverter.h"
#include "engine/core/text/Numbers.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/crt.h"

// ---- Tokenizer ----

CWktTokenizer::CWktTokenizer(const WCHAR* text) : m_text(text ? text : u"") {}

// These characters end a token and are also tokens of their own: UNIT["Metre",1.0] splits into
// UNIT, [, ", Metre, ", a comma, 1.0 and ]. Sign and decimal point are not listed, so a number
// stays whole.
bool CWktTokenizer::IsDelimiter(WCHAR c) {
    switch (c) {
    case u'[': case u']': case u'(': case u')': case u'\'': case u'"': case u',': return true;
    default: return false;
    }
}

bool CWktTokenizer::GetToken(CWideString& token, bool raw) {
    // A pushed-back token comes out as it was first read, whatever raw says now. kHasToken stays
    // set, so the same token can be pushed back a second time, which ParsePrjText relies on.
    if (m_flags & kPushedBack) {
        m_flags &= ~kPushedBack;
        token = m_token;
        return true;
    }
    m_flags &= ~kHasToken;
    m_token.Empty();
    const size_t n = m_text.size();
    // Raw mode keeps white space, so a quoted name with blanks, such as North American 1927, is
    // one token and keeps its leading blanks too.
    if (!raw)
        while (m_position < n && WideIsSpace(m_text[m_position])) ++m_position;
    if (m_position >= n) return false;
    const size_t start = m_position;
    if (IsDelimiter(m_text[m_position])) {
        ++m_position;
    } else {
        while (m_position < n && !IsDelimiter(m_text[m_position]) && (raw || !WideIsSpace(m_text[m_position])))
            ++m_position;
    }
    m_token.AssignTextN(m_text.data() + start, static_cast<int>(m_position - start));
    m_flags |= kHasToken;
    token = m_token;
    return true;
}

void CWktTokenizer::PushBack() {
    // Only one token is held. A second push-back without a read in between, or one after the text
    // has ended, is an error.
    if (!(m_flags & kHasToken) || (m_flags & kPushedBack)) ThrowIMException(-9);
    m_flags |= kPushedBack;
}

// ---- Parser ----

namespace {

constexpr LONG kEndedEarly = -7;
constexpr LONG kInvalid = -9;

CWideString NextToken(CWktTokenizer& t, bool raw = false) {
    CWideString token;
    if (!t.GetToken(token, raw)) ThrowIMException(kEndedEarly);
    return token;
}

bool IsOneOf(const CWideString& token, WCHAR a, WCHAR b) {
    return token.GetLength() == 1 && (token[0] == a || token[0] == b);
}

void Expect(CWktTokenizer& t, WCHAR a, WCHAR b) {
    if (!IsOneOf(NextToken(t), a, b)) ThrowIMException(kInvalid);
}

void ExpectOpen(CWktTokenizer& t) { Expect(t, u'[', u'('); }
void ExpectClose(CWktTokenizer& t) { Expect(t, u']', u')'); }
void ExpectComma(CWktTokenizer& t) { Expect(t, u',', u','); }
void ExpectQuote(CWktTokenizer& t) { Expect(t, u'\'', u'"'); }

CWideString ReadQuotedName(CWktTokenizer& t) {
    ExpectQuote(t);
    CWideString token = NextToken(t, true);
    // An empty name has no token between its quotes, so the raw read already returned the closing
    // quote and none is left to expect. The two quotes need not be of the same kind.
    if (IsOneOf(token, u'\'', u'"')) return CWideString();
    ExpectQuote(t);
    return token;
}

double ReadNumber(CWktTokenizer& t) {
    double value = 0;
    if (!WideStrToDoubleBuf(NextToken(t).GetString(), &value) || !std::isfinite(value)) ThrowIMException(kInvalid);
    return value;
}

void ExpectKeyword(CWktTokenizer& t, const WCHAR* keyword) {
    if (NextToken(t) != keyword) ThrowIMException(kInvalid);
}

// keyword [ name , number ]
struct SNamedNumber {
    CWideString name;
    double value;
};

SNamedNumber ReadNamedNumber(CWktTokenizer& t, const WCHAR* keyword) {
    ExpectKeyword(t, keyword);
    ExpectOpen(t);
    SNamedNumber r{ReadQuotedName(t), 0};
    ExpectComma(t);
    r.value = ReadNumber(t);
    ExpectClose(t);
    return r;
}

void ReadSpheroid(CWktTokenizer& t, CCoordSys& cs) {
    ExpectKeyword(t, u"SPHEROID");
    ExpectOpen(t);
    const CWideString name = ReadQuotedName(t);
    ExpectComma(t);
    const double axis = ReadNumber(t);
    if (!(axis > 0)) ThrowIMException(kInvalid);
    ExpectComma(t);
    const double inverseFlattening = ReadNumber(t);
    // The file holds the inverse, so 300 is stored as a flattening of 1/300, about 0.00333. Zero
    // is refused here, which also keeps the division below defined.
    if (!(inverseFlattening > 0)) ThrowIMException(kInvalid);
    ExpectClose(t);
    cs.SetSpheroidName(name.GetString());
    if (!cs.SetSemiMajorAxis(axis) || !cs.SetFlattening(1.0 / inverseFlattening)) ThrowIMException(kInvalid);
}

void ReadDatum(CWktTokenizer& t, CCoordSys& cs) {
    ExpectKeyword(t, u"DATUM");
    ExpectOpen(t);
    const CWideString name = ReadQuotedName(t);
    ExpectComma(t);
    ReadSpheroid(t, cs);
    // The bracket must close right after the spheroid; a DATUM with a further element, such as
    // AUTHORITY, ends in -9.
    ExpectClose(t);
    cs.SetDatumName(name.GetString());
}

void ReadPrimem(CWktTokenizer& t, CCoordSys& cs) {
    const SNamedNumber pm = ReadNamedNumber(t, u"PRIMEM");
    cs.SetPrimeMeridian(pm.name.GetString(), pm.value);
}

// False with the token pushed back when it is not "GEOGCS"; false when the
// text has ended.
bool ReadGeogcs(CWktTokenizer& t, CCoordSys& cs) {
    CWideString token;
    if (!t.GetToken(token, false)) return false;
    if (token != u"GEOGCS") {
        t.PushBack();
        return false;
    }
    ExpectOpen(t);
    const CWideString name = ReadQuotedName(t);
    ExpectComma(t);
    ReadDatum(t, cs);
    ExpectComma(t);
    ReadPrimem(t, cs);
    ExpectComma(t);
    const SNamedNumber unit = ReadNamedNumber(t, u"UNIT");
    cs.SetAngularUnitName(unit.name.GetString());
    cs.SetAngularUnitFactor(unit.value);
    ExpectClose(t);
    cs.SetGeographicName(name.GetString());
    return true;
}

// False when the text has ended, false with the token pushed back when it
// is not "PARAMETER".
bool ReadParameter(CWktTokenizer& t, CCoordSys& cs) {
    CWideString token;
    if (!t.GetToken(token, false)) return false;
    // Pushed back in both cases: ReadNamedNumber reads the keyword itself, and after the last
    // parameter ReadProjcs still needs the UNIT token.
    t.PushBack();
    if (token != u"PARAMETER") return false;
    const SNamedNumber p = ReadNamedNumber(t, u"PARAMETER");
    cs.SetParameter(p.name.GetString(), p.value);
    return true;
}

void ReadProjcs(CWktTokenizer& t, CCoordSys& cs) {
    ExpectKeyword(t, u"PROJCS");
    ExpectOpen(t);
    const CWideString name = ReadQuotedName(t);
    ExpectComma(t);
    if (!ReadGeogcs(t, cs)) ThrowIMException(kInvalid);
    ExpectComma(t);
    ExpectKeyword(t, u"PROJECTION");
    ExpectOpen(t);
    const CWideString method = ReadQuotedName(t);
    ExpectClose(t);
    cs.SetProjectionName(method.GetString());
    ExpectComma(t);
    while (ReadParameter(t, cs)) ExpectComma(t);
    // The loop takes the comma after each parameter, so the next token here is UNIT, also when
    // there are no parameters. If the text has ended instead, this call throws -7.
    const SNamedNumber unit = ReadNamedNumber(t, u"UNIT");
    cs.SetLinearUnitName(unit.name.GetString());
    cs.SetLinearUnitFactor(unit.value);
    ExpectClose(t);
    cs.SetProjectedName(name.GetString());
}

// Bytes of the thread's code page to text in one conversion, so that a
// multibyte character is never split; what cannot be converted becomes '?'.
CWideString DecodeAnsiBytes(const char* bytes, int32_t count) {
    CWideString out;
    if (count == 0) return out;
    CCodePageConverter threadConverter;
    const char* name = threadConverter.GetCodePageName();
    UErrorCode status = U_ZERO_ERROR;
    // A null name makes ICU open its default converter.
    UConverter* cnv = ucnv_open(name && *name ? name : nullptr, &status);
    if (U_FAILURE(status)) ThrowIMException(-16);
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    // Every byte gives at most two units.
    std::vector<UChar> wide(static_cast<size_t>(count) * 2 + 1);
    // Reset because ICU functions do nothing when they are passed a failed status.
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cnv, wide.data(), static_cast<int32_t>(wide.size()), bytes, count, &status);
    // Closed before the status is tested, so that the converter is also released when the
    // conversion failed.
    ucnv_close(cnv);
    if (U_FAILURE(status)) ThrowIMException(-16);
    // ICU's substitution marks are U+FFFD and, for some code pages, 0x1A. A 0x1A that was in the
    // file itself turns into '?' as well.
    for (int32_t i = 0; i < n; ++i)
        if (wide[i] == 0xFFFD || wide[i] == 0x1A) wide[i] = u'?';
    out.AssignTextN(reinterpret_cast<const WCHAR*>(wide.data()), n);
    return out;
}

}  // namespace

void ParsePrjText(const WCHAR* text, CCoordSys& description) {
    description.Reset();
    CWktTokenizer t(text);
    if (!ReadGeogcs(t, description)) {
        // ReadGeogcs answers false both at the end of the text and for another keyword. Reading
        // once more tells them apart: no token means -7, otherwise the token goes back for
        // ReadProjcs, which insists on PROJCS.
        CWideString token;
        if (!t.GetToken(token, false)) ThrowIMException(kEndedEarly);
        t.PushBack();
        ReadProjcs(t, description);
    }
}

void ReadPrjText(CWideString& out, const WCHAR* path) {
    out.Empty();
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    // One byte more than the limit tells a file at the limit from a longer one.
    std::vector<char> bytes(kMaxPrjFileBytes + 1);
    UINT total = 0;
    // Read may deliver less than was asked for, so reading goes on until it returns 0 or the
    // buffer is full.
    while (total < bytes.size()) {
        const UINT n = file.Read(bytes.data() + total, static_cast<UINT>(bytes.size() - total));
        if (n == 0) break;
        total += n;
    }
    file.Close();
    if (total > kMaxPrjFileBytes) AfxThrowArchiveException(CArchiveException::badIndex, path);
    // The text is later handed on as a null-terminated string, which a zero byte would cut short;
    // as a blank it is mere white space between tokens.
    for (UINT i = 0; i < total; ++i)
        if (bytes[i] == 0) bytes[i] = ' ';
    out = DecodeAnsiBytes(bytes.data(), static_cast<int32_t>(total));
}

void LoadPrjFile(const WCHAR* path, CCoordSys& description) {
    CWideString text;
    ReadPrjText(text, path);
    ParsePrjText(text.GetString(), description);
}

bool FindPrjFile(WCHAR* out, size_t size, const WCHAR* dataSetPath) {
    WCHAR candidate[kMaxPathUnits + 1];
    // The order sets the preference: for roads.dat, roads.kvo.prj is tried first and roads.prj
    // only if that does not exist.
    for (const WCHAR* extension : {u".kvo.prj", u".prj"}) {
        if (!PathChangeExtension(candidate, kMaxPathUnits + 1, dataSetPath, extension)) AfxThrowMemoryException();
        if (_waccess(candidate, 0) != 0) continue;
        // The size counts the terminator, so a path of 20 units needs a size of at least 21. The
        // buffer is written only after this test, and stays untouched when no file is found.
        if (WideStrLen(candidate) >= size) AfxThrowPlainException();
        WideStrCopy(out, candidate);
        return true;
    }
    return false;
}
