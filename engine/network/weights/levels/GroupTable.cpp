/*
 * Loads, resets and copies a table of values with names, and converts text between code pages and
 * wide strings. Read checks the tag and the least size before it allocates, then takes the entries
 * in file order through small readers that throw on a short read. SetName and SetSize turn
 * failures into a false result, which CopyFrom turns back into exceptions.
 */
#include "engine/network/weights/levels/GroupTable.h"

#include <bit>
#include <string>

#include "engine/core/io/Coding.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/codepage.h"

namespace {

[[noreturn]] void ThrowShort(CFile& file) {
    const std::u16string path = file.GetFilePath();
    AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
}

void ReadExactly(CFile& file, void* out, UINT n) {
    if (file.Read(out, n) != n) ThrowShort(file);
}

std::uint32_t ReadWord(CFile& file) {
    BYTE b[4];
    ReadExactly(file, b, 4);
    return decore::LoadUInt32(b);
}

// The word's bits are taken as the float itself, not converted: 0x3F800000 reads as 1.0.
float ReadFloat(CFile& file) { return std::bit_cast<float>(ReadWord(file)); }

// Bytes between the position and the end.
std::uint64_t BytesLeft(CFile& file) {
    const std::uint64_t length = file.GetLength(), at = file.GetPosition();
    // A position past the end counts as nothing left; the unsigned difference would wrap to a huge
    // number.
    return length > at ? length - at : 0;
}

}  // namespace

const WCHAR* CGroupTable::GetName(std::uint32_t i) const {
    const CWideString& n = m_entries[i].name;
    return n.IsEmpty() ? u"" : n.GetString();
}

bool CGroupTable::SetName(std::uint32_t i, const WCHAR* text) {
    try {
        m_entries[i].name = CWideString(text ? text : u"");
    } catch (CException* e) {
        // MFC exceptions are caught by pointer, so the handler has to delete them.
        e->Delete();
        return false;
    }
    return true;
}

void CGroupTable::Reset() {
    for (Entry& e : m_entries) {
        e.value = 1.0f;
        e.name.Empty();
    }
}

bool CGroupTable::SetSize(std::uint32_t n) {
    try {
        m_entries.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Resizing keeps the old entries, so they are reset along with the new ones.
    Reset();
    return true;
}

void CGroupTable::Read(CFile& file) {
    BYTE head[8];
    ReadExactly(file, head, 8);
    const std::uint32_t tag = decore::LoadUInt32(head), n = decore::LoadUInt32(head + 4);
    if (tag != kPlainTag && tag != kNamedTag) AfxThrowNotSupportedException();
    // The smallest entry: 4 bytes plain, 12 named (after the version word).
    const std::uint64_t least = tag == kPlainTag ? 4u * std::uint64_t{n} : 4u + 12u * std::uint64_t{n};
    // Tested before the entries are allocated, so the count is bounded by the file: 1000 named
    // entries need 12004 bytes left. The 64-bit product cannot wrap.
    if (least > BytesLeft(file)) ThrowShort(file);
    // Entries not reached before a failure keep value 0.0 and an empty name, not the 1.0 that
    // Reset gives.
    m_entries.assign(n, Entry{});
    if (tag == kPlainTag) {
        for (Entry& e : m_entries) e.value = ReadFloat(file);
        return;
    }
    if (ReadWord(file) != 0) AfxThrowNotSupportedException();
    for (Entry& e : m_entries) {
        e.value = ReadFloat(file);
        ReadWord(file);
        ReadCountedAnsiString(file, e.name);
    }
}

std::uint32_t CGroupTable::CopyFrom(const CGroupTable& source) {
    const std::uint32_t n = source.GetCount();
    if (!SetSize(n)) AfxThrowNotSupportedException();
    for (std::uint32_t i = 0; i < n; ++i) {
        float v = 0.0f;
        if (!source.GetValue(i, &v) || !SetValue(i, v) || !SetName(i, source.GetName(i))) throw new CException();
    }
    return n;
}

bool ReadCountedAnsiString(CFile& file, CWideString& out) {
    const std::uint32_t length = ReadWord(file);
    if (length > 0x7FFFFFFF) {
        const std::u16string path = file.GetFilePath();
        AfxThrowArchiveException(5, path.c_str());
    }
    out.Empty();
    // MultiByteToWideChar fails on a zero count, so empty text ends here.
    if (length == 0) return true;
    if (length > BytesLeft(file)) ThrowShort(file);
    std::string text(length, '\0');
    ReadExactly(file, text.data(), length);
    const int n = static_cast<int>(length);
    // The first call, without a buffer, only counts the UTF-16 units; the second fills a string of
    // that size. If either fails, the name stays empty and the result is still true: the file
    // already stands past the text, so the next entry reads from its proper place.
    const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), n, nullptr, 0);
    if (units <= 0) return true;
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), n, wide.data(), units) != units) return true;
    out = CWideString(wide.c_str(), units);
    return true;
}

char* WideToMultiByteText(char* buffer, const WCHAR* text, int size, UINT codePage) {
    if (!buffer || !text) return nullptr;
    if (size > 0) buffer[0] = 0;
    // Length -1 converts the terminator too, so it needs room in size; a buffer too small makes
    // the call return 0, hence null.
    if (WideCharToMultiByte(codePage, 0, text, -1, buffer, size, nullptr, nullptr) <= 0) return nullptr;
    return buffer;
}
