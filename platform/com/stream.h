// Byte streams: ISequentialStream and IStream, in memory and on files.
//
// Only what byte-stream users need is done: Read, Write, Seek, SetSize and
// Stat (size and type); Commit answers S_OK; CopyTo, Revert, the region
// locks and Clone answer E_NOTIMPL.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstdint>
#include <string>

#include "platform/com/unknown.h"

inline constexpr IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STGTY_STREAM 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define STG_E_READFAULT ((HRESULT)0x8003001EL)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001DL)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)

struct STATSTG {
    LPOLESTR pwcsName;  // CoTaskMemFree'd by the caller; always null here
    DWORD type;
    ULARGE_INTEGER cbSize;
    DWORD grfMode;
};

struct ISequentialStream : IUnknown {
    static constexpr const IID& iid = IID_ISequentialStream;
    // Up to cb bytes; *pcbRead (optional) the bytes read, fewer at the end.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
    static constexpr const IID& iid = IID_IStream;
    using base = ISequentialStream;
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;
};

namespace com {

// A stream over a growable buffer, holding a copy of bytes[0..size); the
// position starts at 0. *out with one reference.
HRESULT CreateMemoryStream(const void* bytes, std::size_t size, IStream** out);
// The whole content of a memory stream made above (E_NOINTERFACE for any
// other stream).
HRESULT MemoryStreamBytes(IStream* stream, std::string& bytes);
// A stream on a file: read-only (the file must exist) or writable (the file
// is created or emptied). The Win32 error of the open otherwise.
HRESULT CreateFileStream(const std::u16string& path, bool writable, IStream** out);

// Reads the rest of the stream (any ISequentialStream) into bytes, at most
// limit bytes: E_OUTOFMEMORY beyond it.
HRESULT ReadWholeStream(ISequentialStream* stream, std::string& bytes, std::size_t limit);
// Writes all of bytes: STG_E_MEDIUMFULL when the stream takes fewer.
HRESULT WriteWholeStream(ISequentialStream* stream, const void* bytes, std::size_t size);

}  // namespace com

#pragma GCC visibility pop
