/*
 * Answers profile-style questions about settings files from a cache of parsed files. A public call
 * takes the lock, resolves the path, and gets a cached or freshly loaded entry from FindFile; it
 * then copies the answer out before the lock is released. Loading reads the whole file, decodes it
 * to UTF-16 and splits it into sections and keys, indexed by upper-cased name, with separate lists
 * for file order. The two profile functions sit on top of the vector and string getters and only
 * format results into the caller's buffer. File errors and exceptions raised during a lookup end
 * as false, which the profile functions turn into the default text or 0.
 */
#include "engine/expr/files/ParamStore.h"

#include <algorithm>
#include <cstring>

#include "engine/core/text/CaseCompare.h"
#include "engine/i18n/CodePages.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"

namespace expr {
namespace {

// The limit also keeps the later casts of the size to DWORD and int lossless.
constexpr std::uint64_t kMaxFileBytes = 16u << 20;  // settings files are small
// Last-write times closer to now than this may hide a rewrite in the same
// tick of the file system's clock; such files are compared by content too.
constexpr std::uint64_t kRacyWindow = 20000000;  // 2 s in 100 ns steps

std::u16string Upper(const WCHAR* text) {
    // Null is treated as the empty name. Storing and looking up must both go through this
    // function, or names differing only in case would stop matching.
    CWideString s(text ? text : u"");
    s.MakeUpper();
    return s.GetString();
}

bool IsAbsolute(const WCHAR* p) {
    if (!p || !*p) return false;
    if (*p == u'\\' || *p == u'/') return true;
    // The tests run left to right and stop at the first mismatch, so a short string is not read
    // past its final zero: for "C:" p[2] is that zero and the result is false.
    return ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) && p[1] == u':' &&
           (p[2] == u'\\' || p[2] == u'/');
}

// The path a file argument names, or empty when it names none.
std::u16string Resolve(const WCHAR* file, const WCHAR* folder) {
    if (!file || !*file) return {};
    if (IsAbsolute(file)) return file;
    if (!folder || !IsAbsolute(folder)) return {};
    // The folder passed IsAbsolute, so it is not empty and back() is valid. "a.ini" with "C:\cfg"
    // gives "C:\cfg\a.ini"; a folder that already ends in a separator gets no second one.
    std::u16string path = folder;
    if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
    return path + file;
}

std::uint64_t Hash(const std::vector<BYTE>& bytes) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (BYTE b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::uint64_t NowFileTime() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Size and last-write time; and, when bytes is given, the content.
bool ReadFileState(const std::u16string& path, std::uint64_t& size, std::uint64_t& writeTime,
                   std::vector<BYTE>* bytes) {
    // Sharing only reads makes the open fail while another handle has the file open for writing,
    // so a file in the middle of being written counts as unreadable.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = false;
    LARGE_INTEGER length{};
    FILETIME written{};
    if (GetFileSizeEx(h, &length) && GetFileTime(h, nullptr, nullptr, &written) && length.QuadPart >= 0 &&
        static_cast<std::uint64_t>(length.QuadPart) <= kMaxFileBytes) {
        size = static_cast<std::uint64_t>(length.QuadPart);
        writeTime = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
        ok = true;
        if (bytes) {
            bytes->resize(static_cast<size_t>(size));
            DWORD got = 0;
            // An empty file succeeds without a read. Otherwise a short read is a failure, so a
            // partly read file is never parsed or hashed.
            ok = size == 0 || (ReadFile(h, bytes->data(), static_cast<DWORD>(size), &got, nullptr) && got == size);
        }
    }
    CloseHandle(h);
    return ok;
}

// The text of a settings file: UTF-8 after a byte-order mark, else
// windows-1252.
std::u16string Decode(const std::vector<BYTE>& bytes) {
    std::uint32_t id = 1252;
    const BYTE* start = bytes.data();
    int n = static_cast<int>(bytes.size());
    // The length is tested first, so files under three bytes are not read past their end. The mark
    // itself is skipped and does not become part of the first line.
    if (n >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF) {
        id = kvodb_utils::kCodePageUtf8;
        start += 3;
        n -= 3;
    }
    if (n == 0) return {};
    const int chars = kvodb_utils::CodePageWideLength(start, id, n);
    // One unit more than the measured length leaves room for the final zero that the conversion is
    // told it may write.
    std::u16string out(static_cast<size_t>(chars) + 1, u'\0');
    const int written = kvodb_utils::CodePageToWide(start, id, out.data(), n, chars + 1);
    // The result is taken as a byte count that includes the final zero: 12 bytes are 6 units, so 5
    // characters remain. A result of 0 or less gives an empty text.
    out.resize(written > 0 ? static_cast<size_t>(written / 2 - 1) : 0);
    return out;
}

CWideString Trimmed(const std::u16string& s) {
    CWideString t(s.c_str());
    t.TrimLeft();
    t.TrimRight();
    return t;
}

// The list output: texts separated by one zero, then two zeros.
DWORD WriteList(const std::vector<CWideString>& texts, WCHAR* buffer, DWORD size) {
    if (texts.empty()) return 0;
    // There is no room for any text beside the two closing zeros, so the buffer is only cleared.
    if (size <= 2) {
        for (DWORD i = 0; i < size; ++i) buffer[i] = 0;
        return 0;
    }
    // Two units are set aside for the closing zeros, so used never exceeds size - 2 and both final
    // writes fit. "ab" and "cd" with size 8: room is 6, the texts and one separator use 5, the
    // zeros go to 5 and 6, and 5 is returned. When room runs out, the text is cut and the
    // remaining ones are dropped.
    DWORD room = size - 2, used = 0;
    for (size_t i = 0; i < texts.size() && room > 0; ++i) {
        if (i > 0) {
            buffer[used++] = 0;
            if (--room == 0) break;
        }
        const WCHAR* t = texts[i].GetString();
        const DWORD n = std::min<DWORD>(room, static_cast<DWORD>(WideStrLen(t)));
        std::memcpy(buffer + used, t, n * sizeof(WCHAR));
        used += n;
        room -= n;
    }
    buffer[used] = 0;
    buffer[used + 1] = 0;
    return used;
}

DWORD CopyTruncated(const WCHAR* text, WCHAR* buffer, DWORD size) {
    // size must be at least 1, since size - 1 would wrap at 0; the callers check this. "hello"
    // with size 4 stores "hel" and a zero and returns 3.
    const DWORD n = std::min<DWORD>(size - 1, static_cast<DWORD>(WideStrLen(text ? text : u"")));
    if (n) std::memcpy(buffer, text, n * sizeof(WCHAR));
    buffer[n] = 0;
    return n;
}

}  // namespace

CParamStore& CParamStore::Instance() {
    // The static local is built on the first call, and the language makes that safe when several
    // threads arrive at once.
    static CParamStore store(100);
    return store;
}

// Builds the result in a local File and moves it to out only at the end, so a failure leaves out
// unchanged. The use count is left at 0 for FindFile to set.
bool CParamStore::Load(const std::u16string& path, File& out) {
    std::vector<BYTE> bytes;
    std::uint64_t size = 0, writeTime = 0;
    if (!ReadFileState(path, size, writeTime, &bytes)) return false;
    const std::u16string text = Decode(bytes);
    File file;
    file.path = path;
    file.state = {true, size, writeTime};
    file.contentHash = Hash(bytes);

    bool open = false;
    CWideString name;
    Section current;
    // Stores the section being collected, if there is one, and resets the collector. It runs at
    // each header line and once after the loop, because the last section has no header following
    // it. A repeated section name replaces the earlier content in the map but appears again in
    // sectionOrder.
    auto commit = [&] {
        if (!open) return;
        file.sectionOrder.push_back(name);
        file.sections[Upper(name.GetString())] = std::move(current);
        current = Section();
        open = false;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u'\n', pos);
        // The line keeps its newline; trimming the value later removes it together with a carriage
        // return.
        end = end == std::u16string::npos ? text.size() : end + 1;
        // A line of any length is one line: cutting it would make the tail of
        // a long value a key line of its own.
        const std::u16string line = text.substr(pos, end - pos);
        pos = end;
        size_t i = 0;
        while (i < line.size() && WideIsSpace(line[i])) ++i;
        if (i >= line.size() || line[i] == u';') continue;
        if (line[i] == u'[') {
            commit();
            const size_t close = line.find(u']', i + 1);
            if (close == std::u16string::npos) continue;  // no section until the next valid header
            name = Trimmed(line.substr(i + 1, close - i - 1));
            open = true;
            continue;
        }
        const size_t equals = line.find(u'=', i);
        // Key lines before the first header, or after a header without "]", belong to no section
        // and are dropped, as are lines without "=". The first "=" splits the line: "a = b=c"
        // gives key "a" and value "b=c".
        if (!open || equals == std::u16string::npos) continue;
        CWideString key(line.substr(i, equals - i).c_str());
        key.TrimRight();
        current.keyOrder.push_back(key);
        // A repeated key overwrites the earlier value while keyOrder lists both spellings: "a=1"
        // then "A=2" leaves one value, 2, under two listed names.
        current.values[Upper(key.GetString())] = Trimmed(line.substr(equals + 1));
    }
    commit();
    out = std::move(file);
    return true;
}

// The returned pointer refers to a list element. It survives insertions, but a later call may
// erase the element, so it must not be used once the lock is released.
CParamStore::File* CParamStore::FindFile(const WCHAR* fileName, const WCHAR* folder) {
    const std::u16string path = Resolve(fileName, folder);
    if (path.empty()) return nullptr;
    std::uint32_t uses = 0;
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->path != path) continue;
        std::uint64_t size = 0, writeTime = 0;
        bool fresh = ReadFileState(path, size, writeTime, nullptr) && size == it->state.size &&
                     writeTime == it->state.writeTime;
        // A file written 1 s ago (10000000 steps) is inside the window and is read again in full
        // to compare hashes; one written 3 s ago is accepted on size and time alone.
        if (fresh && NowFileTime() - std::min(writeTime, NowFileTime()) < kRacyWindow) {
            std::vector<BYTE> bytes;
            fresh = ReadFileState(path, size, writeTime, &bytes) && Hash(bytes) == it->contentHash;
        }
        if (fresh) {
            ++it->useCount;
            return &*it;
        }
        // The count outlives the reload, so a popular file that changes does not become the next
        // one evicted: 4 uses become 5 on the new entry. A file not in the cache starts at 0.
        uses = it->useCount + 1;
        m_cache.erase(it);
        // The erase has invalidated the iterator, so the loop must stop here.
        break;
    }
    // Makes room for the new entry by dropping the least used one. The comparison is strict, so
    // among equal counts the one loaded earliest goes. The test for an empty list keeps the victim
    // valid when the capacity is 0 or less.
    if (static_cast<int>(m_cache.size()) >= m_capacity && !m_cache.empty()) {
        auto victim = m_cache.begin();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
            if (it->useCount < victim->useCount) victim = it;
        m_cache.erase(victim);
    }
    File loaded;
    if (!Load(path, loaded)) return nullptr;
    loaded.useCount = uses;
    m_cache.push_back(std::move(loaded));
    return &m_cache.back();
}

const CParamStore::Section* CParamStore::FindSection(File& file, const WCHAR* section) {
    const auto it = file.sections.find(Upper(section));
    return it == file.sections.end() ? nullptr : &it->second;
}

bool CParamStore::GetSectionNames(const WCHAR* file, const WCHAR* folder, std::vector<CWideString>& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    try {
        File* f = FindFile(file, folder);
        if (!f) return false;
        // A file without sections still counts as success, but out keeps whatever it held before.
        if (!f->sectionOrder.empty()) out = f->sectionOrder;
        return true;
    } catch (...) {
        return false;
    }
}

template <class F>
bool CParamStore::WithSection(const WCHAR* file, const WCHAR* folder, const WCHAR* section, F&& answer) {
    // The mutex is not recursive and stays held while answer runs, so answer must not call the
    // store's public methods. It must also copy what it needs, because the section may be erased
    // after the lock is released.
    std::lock_guard<std::mutex> guard(m_lock);
    try {
        File* f = FindFile(file, folder);
        const Section* s = f ? FindSection(*f, section) : nullptr;
        return s && answer(*s);
    } catch (...) {
        return false;
    }
}

bool CParamStore::GetKeyNames(const WCHAR* file, const WCHAR* folder, const WCHAR* section,
                              std::vector<CWideString>& out) {
    return WithSection(file, folder, section, [&](const Section& s) {
        out = s.keyOrder;
        return true;
    });
}

bool CParamStore::GetSectionLines(const WCHAR* file, const WCHAR* folder, const WCHAR* section,
                                  std::vector<CWideString>& out) {
    return WithSection(file, folder, section, [&](const Section& s) {
        std::vector<CWideString> lines;
        for (const CWideString& key : s.keyOrder) {
            const auto v = s.values.find(Upper(key.GetString()));
            lines.push_back(key + u"=" + (v == s.values.end() ? CWideString(u"") : v->second));
        }
        // The list is built aside and moved at the end, so an exception halfway leaves out
        // unchanged.
        out = std::move(lines);
        return true;
    });
}

bool CParamStore::GetValue(const WCHAR* file, const WCHAR* folder, const WCHAR* section, const WCHAR* key,
                           CWideString& out) {
    return WithSection(file, folder, section, [&](const Section& s) {
        const auto v = s.values.find(Upper(key));
        if (v == s.values.end()) return false;
        out = v->second;
        return true;
    });
}

int CParamStore::CachedCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_cache.size());
}

DWORD CParamStore::GetProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText,
                                    WCHAR* buffer, DWORD size, const WCHAR* file, const WCHAR* folder) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    std::vector<CWideString> list;
    if (!section) {
        // A file that loads but has no sections returns an empty list here, not the default text.
        // The default below is reached only when the lookup itself fails.
        if (GetSectionNames(file, folder, list)) return WriteList(list, buffer, size);
    } else if (!key) {
        if (GetKeyNames(file, folder, section, list)) return WriteList(list, buffer, size);
    } else {
        CWideString value;
        if (GetValue(file, folder, section, key, value)) return CopyTruncated(value.GetString(), buffer, size);
    }
    return CopyTruncated(defaultText, buffer, size);
}

DWORD CParamStore::GetProfileSection(const WCHAR* section, WCHAR* buffer, DWORD size, const WCHAR* file,
                                     const WCHAR* folder) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    std::vector<CWideString> lines;
    if (!GetSectionLines(file, folder, section, lines)) return 0;
    return WriteList(lines, buffer, size);
}

}  // namespace expr
