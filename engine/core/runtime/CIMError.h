// Error records and the translation of class-library exceptions into them.
//
// An engine operation reports a failure through a fixed-size record: a
// negative message code (-1: none) and two texts (a short message or the name
// of the object concerned, and the full message). Standard message texts come
// from the message library u"Mirrowen": the message of a negative code is its
// string 151 - code.
#pragma once

#include "platform/mfc/exceptions.h"
#include "platform/win32/types.h"

class CIMErrorInfo {
public:
    // Units of each text, terminator included.
    static constexpr int kTextUnits = 257;

    // Empty texts, code -1.
    CIMErrorInfo() noexcept;
    CIMErrorInfo(const CIMErrorInfo&) = default;
    CIMErrorInfo& operator=(const CIMErrorInfo&) = default;
    virtual ~CIMErrorInfo() = default;

    // Each setter keeps at most 256 units without splitting a surrogate pair
    // (null is the empty text). Derived records may override them to receive
    // the calls.
    virtual void SetText1(LPCWSTR text);
    virtual void SetText2(LPCWSTR text);
    virtual void SetCode(LONG code);

    LPCWSTR Text1() const noexcept { return m_text1; }
    LPCWSTR Text2() const noexcept { return m_text2; }
    LONG Code() const noexcept { return m_code; }

private:
    WCHAR m_text1[kTextUnits];
    WCHAR m_text2[kTextUnits];
    LONG m_code;
};

// Sets the record's code, then text 1 and text 2; an empty (or null) text is
// replaced by the standard message of the code (empty for a code >= 0 or a
// missing string). A null record is ignored. Never throws.
void FillErrorRecord(CIMErrorInfo* record, LONG code, LPCWSTR text1, LPCWSTR text2);
// Code -1 and two empty texts (both become the message of -1).
void FillErrorRecord(CIMErrorInfo* record);

// The engine's class-library exception: a heap object (auto-delete on)
// carrying an error record; thrown by pointer by ThrowIMException and
// relatives (core/Exceptions.h).
class CIMExceptionEx : public CException {
    DECLARE_DYNAMIC(CIMExceptionEx, CException)

    // Record filled as FillErrorRecord does.
    CIMExceptionEx(LPCWSTR text1, LPCWSTR text2, LONG code);

    // Text 2 into the buffer (at most size - 1 units and a terminator;
    // nothing for a null buffer or size 0); always TRUE.
    BOOL GetErrorMessage(LPWSTR buffer, UINT size, UINT* helpContext = nullptr) const override;

    const CIMErrorInfo& Info() const noexcept { return m_info; }
    LONG Code() const noexcept { return m_info.Code(); }
    LPCWSTR Text1() const noexcept { return m_info.Text1(); }
    LPCWSTR Text2() const noexcept { return m_info.Text2(); }

    // Reports a caught exception to a record (null: nothing). A CIMExceptionEx
    // passes its code and texts (SetCode, SetText1, SetText2, in that order);
    // any other exception is translated by ReportClassLibraryException.
    static void ReportTo(const CException* e, CIMErrorInfo* record);

private:
    CIMErrorInfo m_info;
};

// Translates a class-library exception into texts and a code; the code is set
// last. Never throws.
//   CMemoryException                 both texts: out-of-memory message   -3
//   CNotSupportedException           texts from its message              -5
//   CFileException not found/bad path text 1 file name, text 2 empty     -14
//   CFileException disk full         text 2 empty                        -15
//   CFileException end of file       text 2 empty                        -7
//   CFileException other             text 2 empty                        -11
//   CArchiveException                both texts empty; end of file -7, else -10
//   CResourceException / CUserException  texts from its message       -12 / -13
//   CInternetException               its message, else the internet-failure text  -17
//   anything else                    texts from its message              -1
void ReportClassLibraryException(const CException* e, CIMErrorInfo* record);
