// Byte sources and sinks that report failures into an error record, and the
// little-endian readers and writers over them.
//
// Values are read and written byte by byte in little-endian order. A read
// that fails, or brings fewer bytes than asked, throws CIMExceptionEx made
// from the source's error record; a failed write likewise.
#pragma once

#include "engine/core/runtime/CIMError.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

class IByteSource {
public:
    // Up to count bytes into buffer; *read gets the bytes read. False with
    // the record filled on failure.
    virtual bool Read(void* buffer, ULONG count, ULONG* read, CIMErrorInfo* error) = 0;
    // origin 0 begin, 1 current, 2 end; *position gets the new position.
    virtual bool Seek(LONGLONG offset, UINT origin, ULONGLONG* position, CIMErrorInfo* error) = 0;

protected:
    ~IByteSource() = default;
};

class IByteSink {
public:
    virtual bool Write(const void* buffer, ULONG count, CIMErrorInfo* error) = 0;
    virtual bool Seek(LONGLONG offset, UINT origin, ULONGLONG* position, CIMErrorInfo* error) = 0;
    virtual bool Flush(CIMErrorInfo* error) = 0;

protected:
    ~IByteSink() = default;
};

class CStreamReader {
public:
    static void ReadInt32(IByteSource& source, LONG* value);
    static void ReadDouble(IByteSource& source, double* value);
    // A 32-bit byte count n, then n bytes of text: UTF-8 after the byte-order
    // mark EF BB BF, else windows-1252. A negative n throws CArchiveException
    // (badIndex); a short read CIMExceptionEx. Bytes that cannot be
    // converted give a run of '?'.
    static void ReadString(IByteSource& source, CWideString& out);
};

class CStreamWriter {
public:
    static void WriteDouble(IByteSink& sink, double value);
};
