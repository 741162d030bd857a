// The default path resolver: a counted object that hands every path back
// unchanged when it fits the caller's buffer.
#pragma once

#include "engine/core/runtime/MyUnknown.h"
#include "platform/win32/types.h"

class CCountedCallback {
public:
    // keep non-zero: the object lives elsewhere and is never deleted by its
    // count.
    explicit CCountedCallback(BOOL keep = 0) : m_member(this, keep) {}
    virtual ~CCountedCallback() = default;

    // Copies the path with its terminator when it is shorter than size
    // characters; false, nothing written, otherwise.
    virtual bool ResolvePath(const WCHAR* path, WCHAR* out, int size);
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CCountedCallback> m_member;
};
