/*
 * Turns raw bytes from a source into integers, doubles and text, and doubles back into bytes for a
 * sink. Each fixed-size value passes through a small local buffer that is filled completely before
 * it is decoded, so a failed read leaves the caller's value untouched. Text builds on the same
 * path: its length is read as an integer first, then its bytes.
 */
#include "engine/core/io/StreamReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CodePageConverter.h"
#include "platform/mfc/exceptions.h"

namespace {

[[noreturn]] void ThrowRecord(const CIMErrorInfo& error) { ThrowIMException(error.Code(), error.Text1(), error.Text2()); }

// Exactly count bytes, or throws.
void ReadExactly(IByteSource& source, BYTE* buffer, ULONG count) {
    CIMErrorInfo error;
    ULONG read = 0;
    if (!source.Read(buffer, count, &read, &error) || read < count) ThrowRecord(error);
}

}  // namespace

void CStreamReader::ReadInt32(IByteSource& source, LONG* value) {
    BYTE b[4];
    ReadExactly(source, b, 4);
    *value = decore::LoadInt32(b);
}

void CStreamReader::ReadDouble(IByteSource& source, double* value) {
    BYTE b[8];
    ReadExactly(source, b, 8);
    *value = decore::LoadDouble(b);
}

// The text is built in a local string and assigned last, so an exception on the way leaves out as
// it was.
void CStreamReader::ReadString(IByteSource& source, CWideString& out) {
    LONG n = 0;
    ReadInt32(source, &n);
    if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    if (n == 0) {
        out.Empty();
        return;
    }
    // The count is not trusted to size memory up front: the bytes arrive in
    // bounded chunks, so a bogus count ends in a short read.
    constexpr ULONG kChunk = 1u << 16;
    std::vector<BYTE> bytes;
    // With n = 70000 the passes read 65536 and then 4464 bytes; memory grows only after the
    // previous chunk has arrived.
    for (ULONG have = 0; have < static_cast<ULONG>(n);) {
        const ULONG chunk = std::min(kChunk, static_cast<ULONG>(n) - have);
        bytes.resize(have + chunk);
        ReadExactly(source, bytes.data() + have, chunk);
        have += chunk;
    }
    // The mark selects the code page and is not part of the text: EF BB BF 41 gives n = 4, length
    // 1 and "A".
    const bool bom = n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    const char* text = reinterpret_cast<const char*>(bytes.data()) + (bom ? 3 : 0);
    const int32_t length = n - (bom ? 3 : 0);
    CCodePageConverter converter;
    converter.SetCodePage(bom ? "utf-8" : "windows-1252");
    // Neither code page gives more than one UTF-16 unit per byte.
    CWideString result;
    WCHAR* buffer = result.GetBuffer(length + 1);
    converter.ToWide(buffer, length + 1, text, length);
    result.ReleaseBuffer();
    out = result;
}

void CStreamWriter::WriteDouble(IByteSink& sink, double value) {
    BYTE b[8];
    decore::StoreDouble(b, value);
    CIMErrorInfo error;
    if (!sink.Write(b, 8, &error)) ThrowRecord(error);
}
