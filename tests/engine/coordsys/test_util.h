// Helpers of the coordinate-system tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/io/StreamReader.h"
#include "engine/core/runtime/CIMError.h"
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

// A byte stream in memory, read from `position`.
class CMemoryStream : public IByteSource, public IByteSink {
public:
    bool Read(void* buffer, ULONG count, ULONG* read, CIMErrorInfo*) override {
        const size_t n = std::min<size_t>(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        *read = static_cast<ULONG>(n);
        return true;
    }
    bool Write(const void* buffer, ULONG count, CIMErrorInfo*) override {
        const size_t old = bytes.size();
        bytes.resize(old + count);
        if (count) std::memcpy(bytes.data() + old, buffer, count);
        return true;
    }
    bool Seek(LONGLONG, UINT, ULONGLONG*, CIMErrorInfo*) override { return false; }
    bool Flush(CIMErrorInfo*) override { return true; }

    // Little-endian host: the values' bytes as they are.
    void PutDouble(double v) { Write(&v, 8, nullptr); }
    void PutInt(LONG v) { Write(&v, 4, nullptr); }
    // A stored class name: byte count, then the bytes.
    void PutName(const std::string& name) {
        PutInt(static_cast<LONG>(name.size()));
        Write(name.data(), static_cast<ULONG>(name.size()), nullptr);
    }

    std::vector<BYTE> bytes;
    size_t position = 0;
};

}  // namespace coordsys_test
