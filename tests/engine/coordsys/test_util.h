// Helpers of the coordinate-system tests.
#pragma once

#include <filesystem>
#include <string>

#include "engine/core/CIMError.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace coordsys_test {

// What a call threw: the engine code of a CIMExceptionEx, kNothing when it
// returned, kOther for another class-library exception.
inline constexpr long kNothing = 1;
inline constexpr long kOther = 2;

template <class F>
long ThrownCode(F&& f) {
    try {
        f();
    } catch (CException* e) {
        auto* im = dynamic_cast<CIMExceptionEx*>(e);
        const long code = im ? im->Code() : kOther;
        e->Delete();
        return code;
    }
    return kNothing;
}

// True when the call threw a class-library exception of type E (and, for an
// archive exception, cause 5 when asked).
template <class E, class F>
bool Throws(F&& f) {
    try {
        f();
    } catch (CException* e) {
        const bool ok = dynamic_cast<E*>(e) != nullptr;
        e->Delete();
        return ok;
    }
    return false;
}

template <class F>
int ArchiveCause(F&& f) {
    try {
        f();
    } catch (CException* e) {
        auto* a = dynamic_cast<CArchiveException*>(e);
        const int cause = a ? a->m_cause : -1;
        e->Delete();
        return cause;
    }
    return -2;
}

inline std::u16string DataPath(const std::string& relative) {
    return win32::FromHostPath(std::string(QUILLON_TEST_DATA_DIR) + "/" + relative);
}

}  // namespace coordsys_test
