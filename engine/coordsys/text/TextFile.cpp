/*
 * Translates between wide text and the bytes of a file in one of two encodings. Open comes first:
 * it settles the encoding and opens both the stream and the converter. Write converts a whole text
 * at once, while reading climbs from ReadByte through ReadChar to the two ReadLine forms. Those
 * lower steps may hold back a byte, a low surrogate or a character for the next call, and Open
 * clears all three.
 */
#include "engine/coordsys/text/TextFile.h"

#include <vector>

#include "platform/mfc/file.h"
#include "platform/win32/error.h"

namespace {
// Open strips both bits, because line ends are translated in Write and ReadLine and not by the
// stream.
constexpr UINT kTypeText = 0x4000;
constexpr UINT kTypeBinary = 0x8000;
const BYTE kBom[3] = {0xEF, 0xBB, 0xBF};
}  // namespace

CTextFile::CTextFile() : m_stream(std::make_unique<CBufferedFileStream>()) {}

CTextFile::~CTextFile() {
    if (!m_stream->IsOpen()) return;
    // Close may throw, and an exception must not leave a destructor. The handler owns the caught
    // exception object and has to delete it.
    try {
        m_stream->Close();
    } catch (CException* e) {
        e->Delete();
        m_stream->Abort();
    }
}

void CTextFile::OpenConverter() { m_converter.Open(m_utf8 ? "utf-8" : "cp1252"); }

int CTextFile::Open(const WCHAR* path, UINT flags, CFileException* error) {
    flags &= ~(kTypeText | kTypeBinary);
    // Write-only access is widened to read-write because the first bytes of an existing file are
    // read below.
    if ((flags & 3) == CFile::modeWrite) flags = (flags & ~3u) | CFile::modeReadWrite;
    m_utf8 = true;
    m_hasLowSurrogate = m_hasPushedByte = false;
    m_pendingChar = 0;
    try {
        if (m_stream->IsOpen()) m_stream->Abort();
        m_stream->Open(path, flags, 0);
        // Only a file that is certainly new or truncated gets the mark. With modeNoTruncate there
        // may be content, so the file is examined instead; an empty one yields no three bytes and
        // becomes cp1252.
        const bool created = (flags & CFile::modeCreate) && !(flags & CFile::modeNoTruncate) && (flags & 3) != 0;
        if (created) {
            m_stream->Write(kBom, 3);
        } else {
            BYTE head[3] = {0, 0, 0};
            const LONG n = m_stream->Read(head, 3);
            if (n == 3 && head[0] == kBom[0] && head[1] == kBom[1] && head[2] == kBom[2]) {
                m_stream->Seek(3, CFile::begin);
            } else {
                m_utf8 = false;
                m_stream->Seek(0, CFile::begin);
            }
        }
        // Must wait until m_utf8 is settled, since that picks the converter's code page.
        OpenConverter();
        return 1;
    } catch (CFileException* e) {
        if (error) {
            error->m_cause = e->m_cause;
            error->m_lOsError = e->m_lOsError;
            error->m_strFileName = path ? path : u"";
        }
        e->Delete();
    } catch (CException* e) {
        if (error) {
            error->m_cause = CFileException::generic;
            error->m_lOsError = -1;
            error->m_strFileName = path ? path : u"";
        }
        e->Delete();
    }
    m_stream->Abort();
    return 0;
}

int CTextFile::Write(const WCHAR* text) {
    if (!text) return 0;
    try {
        int32_t length = 0;
        if (!m_converter.GetByteLength(text, &length)) return 0;
        std::vector<char> bytes(static_cast<size_t>(length) + 1);
        if (m_converter.ConvertToBytes(bytes.data(), length + 1, text) != kConvertComplete) return 0;
        std::vector<char> out;
        out.reserve(static_cast<size_t>(length) + 16);
        for (int32_t i = 0; i < length; ++i) {
            // Working on converted bytes is sound because 0x0A never occurs inside a multi-byte
            // UTF-8 sequence. Callers pass bare line feeds; a CR LF in the text would come out as
            // CR CR LF.
            if (bytes[i] == '\n') out.push_back('\r');
            out.push_back(bytes[i]);
        }
        if (!out.empty()) m_stream->Write(out.data(), static_cast<LONG>(out.size()));
        return 1;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

int CTextFile::ReadByte(BYTE& out) {
    if (m_hasPushedByte) {
        m_hasPushedByte = false;
        out = m_pushedByte;
        return 1;
    }
    return m_stream->Read(&out, 1) == 1 ? 1 : 0;
}

int CTextFile::ReadChar(WCHAR& out) {
    out = 0;
    BYTE b = 0;
    if (!m_utf8) {
        if (!ReadByte(b)) return 0;
        char in[2] = {static_cast<char>(b), 0};
        WCHAR w[2] = {0, 0};
        m_converter.ConvertToWide(w, 2, in, 1);
        // A zero result would end the line early in a terminated buffer, so it is replaced.
        out = w[0] ? w[0] : u'?';
        return 1;
    }
    if (m_hasLowSurrogate) {
        m_hasLowSurrogate = false;
        out = m_lowSurrogate;
        return 1;
    }
    if (!ReadByte(b)) return 0;
    // Bytes 0x80 to 0xBF cannot start a sequence, so a stray one reads as a question mark.
    if (b <= 0xBF) {
        out = b < 0x80 ? b : u'?';
        return 1;
    }
    // The lead byte gives the number of following bytes and the top bits. E2 82 AC: two more
    // bytes, 2, then 0x82, then 0x20AC.
    const int extra = b <= 0xDF ? 1 : b <= 0xEF ? 2 : 3;
    char32_t cp = b <= 0xDF ? (b & 0x1F) : b <= 0xEF ? (b & 0x0F) : (b & 0x07);
    for (int i = 0; i < extra; ++i) {
        BYTE c = 0;
        if (!ReadByte(c)) return 0;
        if (c < 0x80 || c > 0xBF) {
            // The byte that broke the sequence may start the next character, so it is kept for the
            // next ReadByte.
            m_hasPushedByte = true;
            m_pushedByte = c;
            out = u'?';
            return 1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D now and DE00 on the
        // next call.
        cp -= 0x10000;
        out = static_cast<WCHAR>(0xD800 + (cp >> 10));
        m_lowSurrogate = static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
        m_hasLowSurrogate = true;
    } else {
        out = cp > 0x10FFFF ? u'?' : static_cast<WCHAR>(cp);
    }
    return 1;
}

WCHAR* CTextFile::ReadLine(WCHAR* buffer, int capacity) {
    if (!buffer || capacity < 1) return nullptr;
    int n = 0;
    bool any = false;
    if (m_pendingChar && n < capacity - 1) {
        buffer[n++] = m_pendingChar;
        m_pendingChar = 0;
        any = true;
        if (buffer[n - 1] == u'\n') {
            buffer[n] = 0;
            return buffer;
        }
    }
    while (n < capacity - 1) {
        WCHAR c = 0;
        if (!ReadChar(c)) break;
        any = true;
        if (c == u'\r') {
            WCHAR next = 0;
            if (!ReadChar(next)) {
                buffer[n++] = c;
                break;
            }
            if (next == u'\n') {
                buffer[n++] = u'\n';
                break;
            }
            buffer[n++] = c;
            if (n < capacity - 1) {
                buffer[n++] = next;
            } else {
                // The lone CR took the last place, so the character read after it waits for the
                // next call.
                m_pendingChar = next;
                break;
            }
            continue;
        }
        buffer[n++] = c;
    }
    buffer[n] = 0;
    return any ? buffer : nullptr;
}

bool CTextFile::ReadLine(CWideString& line) {
    line.Empty();
    bool any = false;
    WCHAR chunk[65];
    for (;;) {
        if (!ReadLine(chunk, 65)) break;
        any = true;
        line += chunk;
        int len = 0;
        while (chunk[len]) ++len;
        // A full chunk of 64 without a line feed means the line goes on. 100 characters and a line
        // feed arrive as 64 and 37.
        if (len < 64 || chunk[len - 1] == u'\n') break;
    }
    const int n = line.GetLength();
    if (n > 0 && line[n - 1] == u'\n') line = line.Left(n - 1);
    return any;
}

LONGLONG CTextFile::Seek(LONGLONG offset, UINT origin) {
    // Shifts by the three mark bytes both ways, so offset 0 is the first text byte and is returned
    // as 0.
    if (origin == CFile::begin && m_utf8) return m_stream->Seek(offset + 3, CFile::begin) - 3;
    return m_stream->Seek(offset, origin);
}

// Raw bytes, without conversion or line-end handling.
LONG CTextFile::ReadBytes(void* buffer, LONG count) { return m_stream->Read(buffer, count); }
void CTextFile::WriteBytes(const void* buffer, LONG count) { m_stream->Write(buffer, count); }
void CTextFile::Abort() noexcept { m_stream->Abort(); }
void CTextFile::Flush() { m_stream->Flush(); }
void CTextFile::Close() { m_stream->Close(); }
