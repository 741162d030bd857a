// CTextFile: a line-oriented text file over the buffered file stream, in
// UTF-8 with a byte order mark or in code page "cp1252". A file created for
// writing starts with EF BB BF; an existing file is UTF-8 when it starts
// with those bytes, else cp1252. Written line feeds become CR LF.
#pragma once

#include <memory>

#include "engine/core/io/FileStream.h"
#include "engine/core/text/CodePageConverter.h"
#include "engine/core/text/WideString.h"
#include "platform/mfc/exceptions.h"

class CTextFile {
public:
    CTextFile();
    virtual ~CTextFile();
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;

    // The whole text in the file's code page, LF written as CR LF; 0 when
    // it could not be converted or written.
    virtual int Write(const WCHAR* text);
    // One line (CR LF read as LF, which is removed): false at the end.
    virtual bool ReadLine(CWideString& line);
    // At most capacity - 1 characters; null when nothing could be read.
    virtual WCHAR* ReadLine(WCHAR* buffer, int capacity);
    // Class-library open flags; 0 on failure, with the OS error, its cause
    // and the path in the record when one is given.
    virtual int Open(const WCHAR* path, UINT flags, CFileException* error);
    virtual LONG ReadBytes(void* buffer, LONG count);
    virtual void WriteBytes(const void* buffer, LONG count);
    // Positions count after the byte order mark.
    virtual LONGLONG Seek(LONGLONG offset, UINT origin);
    virtual void Abort() noexcept;
    virtual void Flush();
    virtual void Close();

    bool IsUtf8() const { return m_utf8; }

private:
    // One character; 0 at the end of the file (result 0).
    int ReadChar(WCHAR& out);
    int ReadByte(BYTE& out);
    void OpenConverter();

    bool m_utf8 = true;
    CCodePageConverter m_converter;
    bool m_hasLowSurrogate = false;
    WCHAR m_lowSurrogate = 0;
    bool m_hasPushedByte = false;
    BYTE m_pushedByte = 0;
    WCHAR m_pendingChar = 0;
    std::unique_ptr<CBufferedFileStream> m_stream;
};
