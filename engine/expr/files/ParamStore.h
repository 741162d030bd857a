// The settings-file store: parses settings files ([section] headers,
// name = value lines, ";" comment lines) once into memory, keeps up to a
// capacity of parsed files, and reads a file again when it changed on disk.
// Section and key names match without regard to case; values are kept as
// written, trimmed.
//
// A file is named by a path; a relative path is taken against the folder
// the caller names (never against the process's current folder; with no
// folder a relative path names no file). Cache entries are per resolved
// path, compared exactly. A file is stale when its size or its last-write
// time (100 ns steps) changed, and, while that time is recent enough for a
// rewrite within one tick to go unseen, when its content changed.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/text/WideString.h"

namespace expr {

class CParamStore {
public:
    explicit CParamStore(int capacity = 100) : m_capacity(capacity) {}
    CParamStore(const CParamStore&) = delete;
    CParamStore& operator=(const CParamStore&) = delete;

    // The process-wide store.
    static CParamStore& Instance();

    // The profile questions: section null lists the section names, key null
    // the key names of the section (each list: texts separated by one zero,
    // ended by two); otherwise the value. On any failure the default,
    // truncated, is copied instead. The result is the number of characters
    // written before the final zero(s).
    DWORD GetProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* defaultText, WCHAR* buffer,
                           DWORD size, const WCHAR* file, const WCHAR* folder);
    // The section's lines "name=value" in file order, as a list; 0 on
    // failure.
    DWORD GetProfileSection(const WCHAR* section, WCHAR* buffer, DWORD size, const WCHAR* file, const WCHAR* folder);

    bool GetSectionNames(const WCHAR* file, const WCHAR* folder, std::vector<CWideString>& out);
    bool GetSectionLines(const WCHAR* file, const WCHAR* folder, const WCHAR* section, std::vector<CWideString>& out);
    bool GetKeyNames(const WCHAR* file, const WCHAR* folder, const WCHAR* section, std::vector<CWideString>& out);
    bool GetValue(const WCHAR* file, const WCHAR* folder, const WCHAR* section, const WCHAR* key, CWideString& out);

    // Number of cached files.
    int CachedCount();

private:
    struct Section {
        std::map<std::u16string, CWideString> values;  // by upper-cased name
        std::vector<CWideString> keyOrder;             // names as written
    };
    struct FileState {
        bool ok = false;
        std::uint64_t size = 0;
        std::uint64_t writeTime = 0;  // 100 ns steps
    };
    struct File {
        std::map<std::u16string, Section> sections;  // by upper-cased name
        std::vector<CWideString> sectionOrder;
        std::u16string path;  // resolved
        FileState state;
        std::uint64_t contentHash = 0;
        std::uint32_t useCount = 0;
    };

    // With the lock held: the entry of the file, loaded or reloaded as
    // needed; null when there is none.
    File* FindFile(const WCHAR* file, const WCHAR* folder);
    bool Load(const std::u16string& path, File& out);
    const Section* FindSection(File& file, const WCHAR* section);
    // Under the lock: answer(section) for the file's section; false when
    // either is missing or answering fails.
    template <class F>
    bool WithSection(const WCHAR* file, const WCHAR* folder, const WCHAR* section, F&& answer);

    std::mutex m_lock;
    std::list<File> m_cache;  // in loading order
    int m_capacity;
};

}  // namespace expr
