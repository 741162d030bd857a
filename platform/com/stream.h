// Byte streams: ISequentialStream and IStream, in memory and on files.
//
// Read, Write, Seek, SetSize, CopyTo, Stat (size and type) and Clone (the
// same bytes or file with a position of its own); Commit answers S_OK;
// Revert and the region locks answer E_NOTIMPL.
//
// The persisted forms of strings, VARIANTs and objects (little-endian):
//   string  u32 N (code units; 0 for a null or empty string), then, when
//           N > 0, the N units and a 0 unit: "abc" is
//           03 00 00 00 61 00 62 00 63 00 00 00.
//   VARIANT u16 VARTYPE, then the value: nothing (EMPTY, NULL), 1 byte
//           (I1, UI1), 2 (I2, BOOL, UI2), 4 (I4, R4, ERROR, UI4, INT, UINT),
//           8 (R8, CY, DATE), a string (BSTR), an object (DISPATCH,
//           UNKNOWN); any other type is E_FAIL.
//   object  the 16-byte CLSID (16 zero bytes for a null object), then what
//           the object's IPersistStream(Init)::Save writes.
//   record  (SaveObject / LoadObject) the 16-byte CLSID, u32 N the bytes of
//           the object's data, then those N bytes; a null object is 20 zero
//           bytes. The count lets a reader bound and skip the object.
// Every counted read is bounded by the bytes the stream has left: a count
// beyond them, or a stream that ends early, is STG_E_READFAULT, and nothing
// beyond the stream's size is allocated. Objects are made only of the
// classes the caller allows, through the class table: any other CLSID is
// refused (REGDB_E_CLASSNOTREG, with error info naming the class and the
// source).
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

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

inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};

struct IPersist : IUnknown {
    static constexpr const IID& iid = IID_IPersist;
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

struct IPersistStream : IPersist {
    static constexpr const IID& iid = IID_IPersistStream;
    using base = IPersist;
    // S_OK when changed since the last save, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
};

struct IPersistStreamInit : IPersist {
    static constexpr const IID& iid = IID_IPersistStreamInit;
    using base = IPersist;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
    virtual HRESULT InitNew() = 0;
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

// ---- Persisted forms (above)

// The classes a reader of persisted objects may create.
using AllowedClasses = std::vector<CLSID>;

// Sizes of the forms: 2N + 6 for a string (6 for a null one, although 4
// bytes are written); 2 + the value's for a VARIANT (E_FAIL for a type
// without a form); 16 + the object's GetSizeMax for an object (16 for null;
// E_FAIL without stream persistence).
HRESULT StringPersistSize(BSTR text, ULARGE_INTEGER* size);
HRESULT VariantPersistSize(const VARIANT* value, ULARGE_INTEGER* size);
HRESULT ObjectPersistSize(IUnknown* object, ULARGE_INTEGER* size);

HRESULT WriteStringToStream(IStream* stream, BSTR text);
// *out a new BSTR, null for N = 0. On failure *out is null.
HRESULT ReadStringFromStream(IStream* stream, BSTR* out);

// An unsupported type: E_FAIL after its 2-byte type is written.
HRESULT WriteVariantToStream(IStream* stream, const VARIANT* value);
// Clears *out first; an object value is made as by ReadObjectFromStream.
// On failure *out holds no string or object.
HRESULT ReadVariantFromStream(IStream* stream, VARIANT* out, const AllowedClasses& allowed,
                              const std::u16string& source);

// A null object writes 16 zero bytes; an object without IPersistStream or
// IPersistStreamInit is E_FAIL with nothing written.
HRESULT WriteObjectToStream(IStream* stream, BOOL clearDirty, IUnknown* object);
// Reads the CLSID; all zero: S_OK with *out null. Otherwise a class of
// `allowed` is created through the class table and asked for riid; any
// other is refused as above, source naming where the stream came from.
HRESULT CreateObjectFromStream(IStream* stream, REFIID riid, void** out, const AllowedClasses& allowed,
                               const std::u16string& source);
// The object's IPersistStream, else IPersistStreamInit, Load; E_FAIL with
// neither, E_INVALIDARG for null.
HRESULT LoadObjectFromStream(IUnknown* object, IStream* stream);
// CreateObjectFromStream, then LoadObjectFromStream. On failure *out is null (the
// object made is released). Objects read while loading another count as
// nested: beyond 32 levels the read is refused (STG_E_READFAULT).

// Writes an object record; the stream must seek (its count is written
// after the data). E_FAIL without stream persistence, nothing written.
HRESULT SaveObject(IStream* stream, IUnknown* object, BOOL clearDirty);
// Reads an object record as ReadObjectFromStream reads the object form,
// the count bounded by the bytes left. The object's Load sees only its N
// bytes (reading past them fails it); the stream is left after the record.
HRESULT LoadObject(IStream* stream, REFIID riid, void** out, const AllowedClasses& allowed,
                   const std::u16string& source);
HRESULT ReadObjectFromStream(IStream* stream, REFIID riid, void** out, const AllowedClasses& allowed,
                             const std::u16string& source);

}  // namespace com

#pragma GCC visibility pop
