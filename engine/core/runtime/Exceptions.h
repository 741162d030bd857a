// The engine's two exception families and the guarded block.
//
// 1. Class-library exceptions (CException and the engine's CIMExceptionEx),
//    thrown by pointer. Static instances (CMemoryException,
//    CNotSupportedException, the plain CException) are never deleted; heap
//    instances are deleted by the guarded block that catches them.
// 2. decore exceptions (decore::Exception), thrown and caught by value; they
//    carry a message and the source position of the throw.
//
// The families are independent: a guarded block does not catch decore
// exceptions, and decore boundaries do not catch CException pointers.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/core/text/str_t.h"
#include "platform/win32/types.h"

class CException;
class CIMErrorInfo;
class CIMExceptionEx;

namespace decore {

// Where a decore exception was raised: the thrower's source-file text (for
// example "Compressor\\line") and line.
struct SourcePosition {
    str_t file;
    LONG line = 0;

    SourcePosition() = default;
    SourcePosition(const char* fileText, LONG lineNumber) : file(fileText), line(lineNumber) {}
    SourcePosition(const str_t& fileText, LONG lineNumber) : file(fileText), line(lineNumber) {}
};

class RootException {
public:
    // Destroys and frees a heap exception (a Clone result or a cause).
    virtual void Delete();
    virtual ~RootException();
    virtual void GetMessage(str_t& out) const = 0;
    // A heap copy; the caller frees it with Delete.
    virtual RootException* Clone() const = 0;
    // Throws a copy of this object by value.
    [[noreturn]] virtual void Raise() const = 0;

    const SourcePosition& Where() const noexcept { return m_where; }
    const RootException* Cause() const noexcept { return m_cause; }

    // "File: <file>, line: <line>".
    str_t GetPositionText() const;
    // The message, "\n", the position text; with causes, "\n" and the
    // cause's own what(true) follow when there is a cause.
    str_t what(bool withCauses) const;

protected:
    // Takes ownership of cause (may be null).
    RootException(const SourcePosition& where, RootException* cause);
    RootException(const RootException& other);  // clones the cause
    RootException& operator=(const RootException&) = delete;

private:
    SourcePosition m_where;
    RootException* m_cause = nullptr;
};

class Exception : public RootException {
public:
    Exception(const SourcePosition& where, const str_t& message, RootException* cause = nullptr);
    Exception(const Exception& other);
    ~Exception() override;

    void GetMessage(str_t& out) const override;
    RootException* Clone() const override;
    [[noreturn]] void Raise() const override;

    const str_t& Message() const noexcept { return m_message; }

private:
    str_t m_message;
};

// Deletes a heap exception through its Delete; null does nothing.
inline void DeleteException(RootException* e) {
    if (e) e->Delete();
}

// Builds a decore::Exception and throws it by value. Takes ownership of cause.
[[noreturn]] void ThrowException(const SourcePosition& where, const str_t& message, RootException* cause = nullptr);
// Narrow message and position, in either order; never return.
[[noreturn]] void ThrowMessage(const SourcePosition& where, const char* message);
[[noreturn]] void ThrowMessage(const char* message, const SourcePosition& where);
[[noreturn]] void ThrowMessage2(const char* message, const SourcePosition& where);
[[noreturn]] void ThrowMessage2(const SourcePosition& where, const char* message);
// Re-raises a caught narrow text (thrown as const char*) as a decore::Exception.
[[noreturn]] void ThrowTextException(const char* text, const SourcePosition& where);
[[noreturn]] void ThrowTextException(const SourcePosition& where, const char* text);

}  // namespace decore

// Source position of the current line with the given source-file text,
// e.g. DECORE_HERE("Compressor\\line").
#define DECORE_HERE(fileText) (::decore::SourcePosition((fileText), __LINE__))

// Throw-if functions: return a non-zero value unchanged; for 0 throw and do
// not return. Callers wrap the Boolean results of class-library and platform
// calls in them so that a failure reaches the caller's guarded block.
LONG ThrowNotSupportedIfZero(LONG value);     // the static CNotSupportedException
LONG ThrowMemoryExceptionIfZero(LONG value);  // the static CMemoryException
LONG ThrowArchiveExceptionIfZero(LONG value); // a new CArchiveException, cause 5
LONG ThrowIMExceptionIfZero(LONG value);      // ThrowIMException(-16)
LONG ThrowUserExceptionIfZero(LONG value);    // the static plain CException

// Pointer forms: a null result counts as 0.
template <class T>
T* ThrowNotSupportedIfZero(T* p) {
    ThrowNotSupportedIfZero(static_cast<LONG>(p != nullptr));
    return p;
}
template <class T>
T* ThrowMemoryExceptionIfZero(T* p) {
    ThrowMemoryExceptionIfZero(static_cast<LONG>(p != nullptr));
    return p;
}

// Throws a new CIMExceptionEx with the code and texts (null counts as empty;
// an empty text takes the standard message of the code). When the exception
// cannot be allocated the static CMemoryException is thrown instead.
[[noreturn]] void ThrowIMException(LONG code, LPCWSTR text1 = nullptr, LPCWSTR text2 = nullptr);
// Throws a new CIMExceptionEx copying code and texts of e (which stays with
// the caller); for null, code -1 with empty texts.
[[noreturn]] void RethrowIMException(const CIMExceptionEx* e);
// Fills the record with the code and the code's standard message in both
// texts; null record: nothing. Never throws.
void ReportErrorCode(CIMErrorInfo* record, LONG code);

// One guarded block's exception link on the calling thread's chain.
//
// While the block runs, a class-library exception that escapes its body is
// caught as a CException pointer: the floating-point environment is reset
// (_fpreset), and the exception is recorded as pending. When the link ends
// the pending exception is deleted if its auto-delete flag is set; static
// instances survive. std::bad_alloc (allocation failure in this port) is
// treated as the static CMemoryException.
//
// A handler that passes the exception on must use Rethrow, which detaches it
// first; throwing the pending pointer directly would leave it to be deleted.
class CExceptionLink {
public:
    CExceptionLink() noexcept;
    ~CExceptionLink();
    CExceptionLink(const CExceptionLink&) = delete;
    CExceptionLink& operator=(const CExceptionLink&) = delete;

    CException* Pending() const noexcept { return m_pending; }
    // The pending exception, which this link no longer deletes.
    CException* Detach() noexcept {
        CException* e = m_pending;
        m_pending = nullptr;
        return e;
    }
    // Detaches the pending exception and throws the same pointer.
    [[noreturn]] void Rethrow();

    // Innermost link of the calling thread, or null.
    static CExceptionLink* Current() noexcept;

    // Runs fn(context). True when it returned; false when a class-library
    // exception escaped (it is then pending here). Any other exception
    // passes through.
    bool Run(void (*fn)(void*), void* context);

private:
    CExceptionLink* m_outer;
    CException* m_pending = nullptr;
};

namespace guarded_detail {
template <class Handler>
decltype(auto) CallGuardHandler(Handler& handler, CExceptionLink& link) {
    if constexpr (std::is_invocable_v<Handler&, CException*>)
        return handler(link.Pending());
    else if constexpr (std::is_invocable_v<Handler&, CExceptionLink&>)
        return handler(link);
    else
        return handler();
}
}  // namespace guarded_detail

// Runs body() as a guarded block. When a class-library exception escapes the
// body, onError runs (with the CException*, with the CExceptionLink&, or
// without argument, as it accepts) and its result is the result of the
// block; the exception is deleted when Guarded returns, unless the handler
// detached it (CExceptionLink::Rethrow).
//
//   BOOL ok = Guarded([&] { ...; return TRUE; },
//                     [&](CException* e) { CIMExceptionEx::ReportTo(e, record); return FALSE; });
template <class Body, class OnError>
auto Guarded(Body&& body, OnError&& onError) -> std::invoke_result_t<Body&> {
    using R = std::invoke_result_t<Body&>;
    CExceptionLink link;
    if constexpr (std::is_void_v<R>) {
        struct Frame {
            std::remove_reference_t<Body>* body;
        } frame{std::addressof(body)};
        auto run = [](void* f) { (*static_cast<Frame*>(f)->body)(); };
        if (link.Run(run, &frame)) return;
        guarded_detail::CallGuardHandler(onError, link);
    } else {
        struct Frame {
            std::remove_reference_t<Body>* body;
            std::optional<R> result;
        } frame{std::addressof(body), std::nullopt};
        auto run = [](void* f) {
            Frame& fr = *static_cast<Frame*>(f);
            fr.result.emplace((*fr.body)());
        };
        if (link.Run(run, &frame)) return std::move(*frame.result);
        return static_cast<R>(guarded_detail::CallGuardHandler(onError, link));
    }
}
