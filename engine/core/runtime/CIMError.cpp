/*
 * Fills fixed-size error records and turns caught class-library exceptions into a code and two
 * texts. FillErrorRecord completes missing texts from the code's standard message, and the
 * CIMExceptionEx constructor uses it to build the record the exception carries. On the way back,
 * ReportTo copies that record out, or passes other exceptions to ReportClassLibraryException,
 * which picks a code by runtime class. Records are written through their virtual setters, so a
 * derived record sees each call and its order.
 */
#include "engine/core/runtime/CIMError.h"

#include <new>

#include "engine/core/text/TextFunctions.h"
#include "engine/core/text/WideString.h"
#include "platform/mirrowen/mirrowen.h"

namespace {

void LoadMessageString(UINT id, WCHAR (&out)[CIMErrorInfo::kTextUnits]) {
    GetMessageLibraryText(id, out, CIMErrorInfo::kTextUnits);
}

// At most 256 units of whole characters and a terminator; null is empty.
void CopyText(WCHAR (&dst)[CIMErrorInfo::kTextUnits], LPCWSTR text) {
    // A record may be handed its own text, which is already in place and needs no copy onto
    // itself.
    if (text == dst) return;
    if (text)
        WideStrCopyN(dst, text, CIMErrorInfo::kTextUnits);
    else
        dst[0] = 0;
    // The last unit is set whatever the copy left there, so a full-length text still ends inside
    // the array.
    dst[CIMErrorInfo::kTextUnits - 1] = 0;
}

bool IsEmptyText(LPCWSTR text) { return text == nullptr || text[0] == 0; }

void SetBothTexts(CIMErrorInfo* record, LPCWSTR text) {
    record->SetText1(text);
    record->SetText2(text);
}

}  // namespace

// ---- CIMErrorInfo --------------------------------------------------------------

CIMErrorInfo::CIMErrorInfo() noexcept : m_code(-1) {
    m_text1[0] = 0;
    m_text2[0] = 0;
}

void CIMErrorInfo::SetText1(LPCWSTR text) { CopyText(m_text1, text); }
void CIMErrorInfo::SetText2(LPCWSTR text) { CopyText(m_text2, text); }
void CIMErrorInfo::SetCode(LONG code) { m_code = code; }

void FillErrorRecord(CIMErrorInfo* record, LONG code, LPCWSTR text1, LPCWSTR text2) {
    if (!record) return;
    record->SetCode(code);
    WCHAR standard[CIMErrorInfo::kTextUnits];
    // The buffer starts empty, so it is a valid text even when the lookup is skipped.
    standard[0] = 0;
    // One lookup serves both texts. With code -16, a null text1 and text2 "x", text 1 gets the
    // standard message and text 2 stays "x".
    if (IsEmptyText(text1) || IsEmptyText(text2)) GetEngineMessageText(code, standard, CIMErrorInfo::kTextUnits);
    record->SetText1(IsEmptyText(text1) ? standard : text1);
    record->SetText2(IsEmptyText(text2) ? standard : text2);
}

void FillErrorRecord(CIMErrorInfo* record) { FillErrorRecord(record, -1, nullptr, nullptr); }

// ---- CIMExceptionEx -------------------------------------------------------------

CIMExceptionEx::CIMExceptionEx(LPCWSTR text1, LPCWSTR text2, LONG code) {
    CIMErrorInfo record;
    // The texts are copied into the record, so the caller's buffers need not outlive the
    // exception.
    FillErrorRecord(&record, code, text1, text2);
    m_info = record;
}

BOOL CIMExceptionEx::GetErrorMessage(LPWSTR buffer, UINT size, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (buffer && size > 0) {
        UINT i = 0;
        // Testing i + 1 against size reserves the terminator's place. With size 4 and the text
        // "abcdef", "abc" is copied and the 0 goes to index 3.
        for (LPCWSTR text = m_info.Text2(); i + 1 < size && text[i] != 0; ++i) buffer[i] = text[i];
        buffer[i] = 0;
    }
    return TRUE;
}

void CIMExceptionEx::ReportTo(const CException* e, CIMErrorInfo* record) {
    if (!record) return;
    // IsKindOf also accepts derived classes and makes the cast below valid; a null e falls through
    // to the translation, which handles it.
    if (e && e->IsKindOf(RUNTIME_CLASS(CIMExceptionEx))) {
        const auto* im = static_cast<const CIMExceptionEx*>(e);
        record->SetCode(im->Code());
        record->SetText1(im->Text1());
        record->SetText2(im->Text2());
        return;
    }
    ReportClassLibraryException(e, record);
}

// ---- Translation -----------------------------------------------------------------

void ReportClassLibraryException(const CException* e, CIMErrorInfo* record) {
    if (!record) return;
    if (!e) {
        // Nothing to translate: a failure without further information.
        SetBothTexts(record, u"");
        record->SetCode(-1);
        return;
    }

    WCHAR message[256];
    message[0] = 0;
    // A FALSE result and an empty message count the same, and both leave the texts empty here.
    const bool hasMessage = e->GetErrorMessage(message, 256, nullptr) && message[0] != 0;
    SetBothTexts(record, hasMessage ? message : u"");

    // The file- and archive-exception messages are the empty text in this
    // engine.
    static constexpr const WCHAR* kNoMessage = u"";

    // Stays -1 for a class that no branch below matches; its message texts are then kept as set
    // above.
    LONG code = -1;
    if (e->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
        WCHAR text[CIMErrorInfo::kTextUnits];
        LoadMessageString(mirrowen::kOutOfMemory, text);
        // Overrides whatever message the exception itself supplied.
        SetBothTexts(record, text);
        code = -3;
    } else if (e->IsKindOf(RUNTIME_CLASS(CNotSupportedException))) {
        code = -5;
    } else if (e->IsKindOf(RUNTIME_CLASS(CFileException))) {
        const auto* fe = static_cast<const CFileException*>(e);
        switch (fe->m_cause) {
        case CFileException::fileNotFound:
        case CFileException::badPath:
            // The file name replaces the message in text 1 for these two causes only; for the
            // others text 1 keeps the message set above.
            record->SetText1(fe->m_strFileName.c_str());
            code = -14;
            break;
        case CFileException::diskFull: code = -15; break;
        case CFileException::endOfFile: code = -7; break;
        default: code = -11; break;
        }
        // Runs after the switch for every cause, so the full message never remains in text 2 of a
        // file error.
        record->SetText2(kNoMessage);
    } else if (e->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
        const auto* ae = static_cast<const CArchiveException*>(e);
        SetBothTexts(record, kNoMessage);
        code = ae->m_cause == CArchiveException::endOfFile ? -7 : -10;
    } else if (e->IsKindOf(RUNTIME_CLASS(CResourceException))) {
        code = -12;
    } else if (e->IsKindOf(RUNTIME_CLASS(CUserException))) {
        code = -13;
    } else if (e->IsKindOf(RUNTIME_CLASS(CInternetException))) {
        // The library text is only a fallback; a message supplied by the exception stays in both
        // texts.
        if (!hasMessage) {
            WCHAR text[CIMErrorInfo::kTextUnits];
            LoadMessageString(mirrowen::kInternetFailure, text);
            SetBothTexts(record, text);
        }
        code = -17;
    }
    // Set after the texts, so an overriding SetCode can treat the call as the end of the report.
    // ReportTo sends the code first for a CIMExceptionEx.
    record->SetCode(code);
}
