/*
 * Implements the value-thrown decore exceptions with their chain of causes, the helpers that throw
 * class-library exceptions by pointer, and the link that catches those pointers. The throw-if
 * functions turn a zero result into an exception, which unwinds to the nearest CExceptionLink::Run
 * and becomes pending there. The link then owns it until it is detached, rethrown or deleted with
 * the link. Links form a per-thread stack through t_innermostLink and must end in reverse order of
 * creation.
 */
#include "engine/core/runtime/Exceptions.h"

#include <new>

#include "engine/core/runtime/CIMError.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/crt.h"

namespace decore {

// ---- RootException / Exception ---------------------------------------------

RootException::RootException(const SourcePosition& where, RootException* cause) : m_where(where), m_cause(cause) {}

// Each exception deletes its own cause, so a copy needs a clone; sharing the pointer would delete
// the cause twice. Cloning repeats down the chain.
RootException::RootException(const RootException& other)
    : m_where(other.m_where), m_cause(other.m_cause ? other.m_cause->Clone() : nullptr) {}

RootException::~RootException() {
    // Deleting the cause runs its destructor, which in turn frees the cause below it.
    if (m_cause) m_cause->Delete();
}

// Valid only for objects made with new, never for an exception caught by value.
void RootException::Delete() { delete this; }

str_t RootException::GetPositionText() const {
    str_t text(u"File: ");
    text += m_where.file;
    str_t line;
    line.format(u", line: %d", static_cast<int>(m_where.line));
    text += line;
    return text;
}

str_t RootException::what(bool withCauses) const {
    str_t text;
    GetMessage(text);
    text += u'\n';
    text += GetPositionText();
    if (withCauses && m_cause) {
        text += u'\n';
        text += m_cause->what(true);
    }
    return text;
}

Exception::Exception(const SourcePosition& where, const str_t& message, RootException* cause)
    : RootException(where, cause), m_message(message) {}

// The text is read through the virtual GetMessage, so copying a derived exception stores what its
// override returns.
Exception::Exception(const Exception& other) : RootException(other) { other.GetMessage(m_message); }

Exception::~Exception() = default;

void Exception::GetMessage(str_t& out) const { out = m_message; }

RootException* Exception::Clone() const { return new Exception(*this); }

// Throws the type Exception itself, so a derived class must override this to keep its own type.
void Exception::Raise() const { throw Exception(*this); }

// ---- Throwers --------------------------------------------------------------

void ThrowException(const SourcePosition& where, const str_t& message, RootException* cause) {
    throw Exception(where, message, cause);
}

void ThrowMessage(const SourcePosition& where, const char* message) { ThrowException(where, str_t(message)); }
void ThrowMessage(const char* message, const SourcePosition& where) { ThrowException(where, str_t(message)); }
void ThrowMessage2(const char* message, const SourcePosition& where) { ThrowException(where, str_t(message)); }
void ThrowMessage2(const SourcePosition& where, const char* message) { ThrowException(where, str_t(message)); }
void ThrowTextException(const char* text, const SourcePosition& where) { ThrowException(where, str_t(text)); }
void ThrowTextException(const SourcePosition& where, const char* text) { ThrowException(where, str_t(text)); }

}  // namespace decore

// ---- Throw-if functions ----------------------------------------------------

LONG ThrowNotSupportedIfZero(LONG value) {
    if (value == 0) AfxThrowNotSupportedException();
    return value;
}

LONG ThrowMemoryExceptionIfZero(LONG value) {
    if (value == 0) AfxThrowMemoryException();
    return value;
}

LONG ThrowArchiveExceptionIfZero(LONG value) {
    if (value == 0) AfxThrowArchiveException(CArchiveException::badIndex);
    return value;
}

LONG ThrowIMExceptionIfZero(LONG value) {
    // No texts are passed, so both become the standard message of -16.
    if (value == 0) ThrowIMException(-16);
    return value;
}

LONG ThrowUserExceptionIfZero(LONG value) {
    if (value == 0) AfxThrowPlainException();
    return value;
}

void ThrowIMException(LONG code, LPCWSTR text1, LPCWSTR text2) {
    CIMExceptionEx* e = nullptr;
    try {
        e = new CIMExceptionEx(text1, text2, code);
    } catch (const std::bad_alloc&) {
        // Building the exception needs heap memory; when that fails, the static memory exception
        // takes its place.
        AfxThrowMemoryException();
    }
    throw e;
}

void RethrowIMException(const CIMExceptionEx* e) {
    // ThrowIMException does not return, so the next line is reached only for null. The texts are
    // copied, so e can be deleted afterwards.
    if (e) ThrowIMException(e->Code(), e->Text1(), e->Text2());
    ThrowIMException(-1);
}

void ReportErrorCode(CIMErrorInfo* record, LONG code) {
    if (record) FillErrorRecord(record, code, nullptr, nullptr);
}

// ---- Guarded blocks --------------------------------------------------------

namespace {
thread_local CExceptionLink* t_innermostLink = nullptr;
}

CExceptionLink::CExceptionLink() noexcept : m_outer(t_innermostLink) { t_innermostLink = this; }

CExceptionLink::~CExceptionLink() {
    // Restores the outer link, which is right only while this link is the innermost one on the
    // same thread.
    t_innermostLink = m_outer;
    if (m_pending) m_pending->Delete();  // static instances keep auto-delete off
}

CExceptionLink* CExceptionLink::Current() noexcept { return t_innermostLink; }

void CExceptionLink::Rethrow() {
    // Detaching comes first because the throw unwinds through this link, whose destructor would
    // otherwise delete the exception in flight.
    CException* e = Detach();
    if (!e) AfxThrowPlainException();  // no exception is pending: still fail
    throw e;
}

bool CExceptionLink::Run(void (*fn)(void*), void* context) {
    // A link can run several blocks in turn; an exception left from an earlier run is released
    // first.
    if (m_pending) Detach()->Delete();
    try {
        fn(context);
        return true;
    } catch (CException* e) {
        _fpreset();
        m_pending = e;
    } catch (const std::bad_alloc&) {
        _fpreset();
        // Handlers thus deal with CException pointers only. A decore exception matches neither
        // catch and leaves Run with nothing pending.
        m_pending = AfxGetMemoryException();
    }
    return false;
}
