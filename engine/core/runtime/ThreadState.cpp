#include "engine/core/runtime/ThreadState.h"

#include "engine/core/text/TextFunctions.h"
#include "platform/win32/codepage.h"
#include "platform/win32/threads.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Raised inside SetLocale for any ICU error and caught there.
struct IcuFailure {};

void CloseRecord(CThreadState& r) {
    if (r.utf8Converter) ucnv_close(r.utf8Converter);
    if (r.codePageConverter) ucnv_close(r.codePageConverter);
    if (r.numberFormat) unum_close(r.numberFormat);
    r.utf8Converter = nullptr;
    r.codePageConverter = nullptr;
    r.numberFormat = nullptr;
}

UConverter* OpenConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        if (c) ucnv_close(c);
        return nullptr;
    }
    return c;
}

UConverter* OpenLocaleDefaultConverter(const char* locale) {
    char name[41];
    ChooseLocaleCodePage(locale, name, sizeof name);
    UConverter* c = OpenConverter(name);
    if (!c) throw IcuFailure{};
    return c;
}

// The map outlives every caller except threads still running while the
// process exits; those find it gone instead of destroyed under them.
std::atomic<bool> g_mapGone{false};

struct MapHolder {
    CThreadStateMap map;
    ~MapHolder() { g_mapGone.store(true); }
};

// Whether the calling thread's end is watched already.
thread_local bool t_watched = false;

void ForgetExitedThread(void* id) {
    // A record made again by a later exit callback is watched again.
    t_watched = false;
    if (CThreadStateMap* map = GetThreadStateMap())
        map->Remove(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(id)));
}

// A record created for the calling thread is removed when the thread ends:
// thread ids are reused, and a new thread must not inherit a stale record.
void WatchCallingThread() {
    if (t_watched) return;
    t_watched = win32::AtThreadExit(&ForgetExitedThread,
                                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(GetCurrentThreadId())));
}

}  // namespace

CThreadStateMap::~CThreadStateMap() { Clear(); }

bool CThreadStateMap::Find(DWORD threadId, CThreadState** record) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (CThreadState& r : records_) {
        if (r.threadId == threadId) {
            if (record) *record = &r;
            return true;
        }
    }
    return false;
}

bool CThreadStateMap::GetCodePageConverter(DWORD threadId, UConverter** converter) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (CThreadState& r : records_) {
        if (r.threadId == threadId) {
            if (!r.codePageConverter) return false;
            if (converter) *converter = r.codePageConverter;
            return true;
        }
    }
    return false;
}

bool CThreadStateMap::SetLocale(DWORD threadId, const char* language, const char* country,
                                const char* variant, const char* codePageName) {
    bool created = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        CThreadState* rec = nullptr;
        for (CThreadState& r : records_) {
            if (r.threadId == threadId) {
                rec = &r;
                break;
            }
        }
        if (!rec) {
            rec = &records_.emplace_back();
            rec->threadId = threadId;
            created = true;
        }
        try {
            icu::Locale loc(language ? language : "", country ? country : "", variant ? variant : "");
            if (loc.isBogus()) throw IcuFailure{};
            const char* full = loc.getName();
            if (rec->localeName[0] == 0 || std::strcmp(full, rec->localeName) != 0) {
                NarrowStrCopyN(rec->localeName, full, sizeof rec->localeName);
                NarrowStrCopyN(rec->language, loc.getLanguage(), sizeof rec->language);
                NarrowStrCopyN(rec->country, loc.getCountry(), sizeof rec->country);
                NarrowStrCopyN(rec->variant, loc.getVariant(), sizeof rec->variant);
                if (rec->numberFormat) unum_close(rec->numberFormat);
                rec->numberFormat = nullptr;
                UErrorCode status = U_ZERO_ERROR;
                rec->numberFormat = unum_open(UNUM_DECIMAL, nullptr, 0, rec->localeName, nullptr, &status);
                if (U_FAILURE(status)) {
                    if (rec->numberFormat) unum_close(rec->numberFormat);
                    rec->numberFormat = nullptr;
                    throw IcuFailure{};
                }
            }
            if (!rec->utf8Converter) {
                rec->utf8Converter = OpenConverter("UTF-8");
                if (!rec->utf8Converter) throw IcuFailure{};
            }
            if (codePageName && *codePageName) {
                if (std::strcmp(codePageName, rec->codePageName) != 0 || !rec->codePageConverter) {
                    if (rec->codePageConverter) ucnv_close(rec->codePageConverter);
                    rec->codePageConverter = nullptr;
                    UConverter* c = OpenConverter(codePageName);
                    if (c) {
                        NarrowStrCopyN(rec->codePageName, codePageName, sizeof rec->codePageName);
                    } else {
                        // Keep the name of the converter really in use.
                        ChooseLocaleCodePage(rec->localeName, rec->codePageName, sizeof rec->codePageName);
                        c = OpenLocaleDefaultConverter(rec->localeName);
                    }
                    rec->codePageConverter = c;
                }
            } else {
                if (rec->codePageConverter) ucnv_close(rec->codePageConverter);
                rec->codePageConverter = nullptr;
                ChooseLocaleCodePage(rec->localeName, rec->codePageName, sizeof rec->codePageName);
                rec->codePageConverter = OpenLocaleDefaultConverter(rec->localeName);
            }
        } catch (const IcuFailure&) {
            if (created) {
                CloseRecord(*rec);
                records_.pop_back();
                generation_.fetch_add(1, std::memory_order_acq_rel);
            }
            return false;
        }
    }
    if (created && threadId == GetCurrentThreadId()) WatchCallingThread();
    return true;
}

bool CThreadStateMap::Remove(DWORD threadId) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (it->threadId == threadId) {
            CloseRecord(*it);
            records_.erase(it);
            generation_.fetch_add(1, std::memory_order_acq_rel);
            return true;
        }
    }
    return false;
}

void CThreadStateMap::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (CThreadState& r : records_) CloseRecord(r);
    records_.clear();
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

CThreadStateMap* GetThreadStateMap() {
    if (g_mapGone.load()) return nullptr;
    static MapHolder holder;  // initialised once, under the run time's guard
    return &holder.map;
}

bool FillDefaultLocaleRecord(CThreadState* record) {
    if (!record) return false;
    UErrorCode status = U_ZERO_ERROR;
    auto get = [&](int32_t (*fn)(const char*, char*, int32_t, UErrorCode*), char* out, int32_t cap) {
        if (U_FAILURE(status)) return;
        fn(nullptr, out, cap, &status);
        // A value that exactly fills the field is cut by one character.
        if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_BUFFER_OVERFLOW_ERROR;
    };
    get(&uloc_getName, record->localeName, sizeof record->localeName);
    get(&uloc_getLanguage, record->language, sizeof record->language);
    get(&uloc_getCountry, record->country, sizeof record->country);
    get(&uloc_getVariant, record->variant, sizeof record->variant);
    if (U_FAILURE(status)) return false;
    return ChooseLocaleCodePage(record->localeName, record->codePageName, sizeof record->codePageName);
}

bool ChooseLocaleCodePage(const char* locale, char* out, size_t size) {
    if (!out || size == 0) return true;
    const LCID lcid = uloc_getLCID(locale);
    char acp[7] = {};
    if (lcid != 0 && GetLocaleInfoA(lcid, LOCALE_IDEFAULTANSICODEPAGE, acp, sizeof acp) > 0 && acp[0] != 0) {
        char name[24];
        std::snprintf(name, sizeof name, "windows-%s", acp);
        if (UConverter* c = OpenConverter(name)) {
            ucnv_close(c);
            NarrowStrCopyN(out, name, size);
            return true;
        }
    }
    // Current ICU has no per-locale default code page; the Western page is
    // the documented last resort.
    NarrowStrCopyN(out, "windows-1252", size);
    return true;
}

namespace {
// The calling thread's record as last found, so that the text operations do
// not take the map's lock on every call. Valid while the map's generation is
// unchanged: records never move, and only a removal frees one.
struct CachedRecord {
    CThreadStateMap* map = nullptr;
    unsigned long long generation = 0;
    CThreadState* record = nullptr;
};
thread_local CachedRecord t_cachedRecord;
}  // namespace

bool GetThreadTextState(CThreadState** record) {
    CThreadStateMap* map = GetThreadStateMap();
    if (!map) return false;
    const unsigned long long generation = map->Generation();
    CachedRecord& cache = t_cachedRecord;
    if (cache.record && cache.map == map && cache.generation == generation) {
        if (record) *record = cache.record;
        return true;
    }
    const DWORD id = GetCurrentThreadId();
    CThreadState* found = nullptr;
    if (!map->Find(id, &found)) {
        CThreadState fresh;
        if (!FillDefaultLocaleRecord(&fresh)) return false;
        if (!map->SetLocale(id, fresh.language, fresh.country, fresh.variant, fresh.codePageName)) return false;
        if (!map->Find(id, &found)) return false;
    }
    cache = CachedRecord{map, generation, found};
    if (record) *record = found;
    return true;
}

bool GetThreadConverter(UConverter** converter) {
    CThreadState* record = nullptr;
    if (!GetThreadTextState(&record) || !record->codePageConverter) return false;
    if (converter) *converter = record->codePageConverter;
    return true;
}

namespace {
bool LengthResult(UErrorCode status) { return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR; }
}  // namespace

bool Utf8ToWideLength(const char* source, int32_t* length, int32_t sourceLength) {
    if (!source) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(nullptr, 0, &n, source, sourceLength, &status);
    if (length) *length = n;
    return LengthResult(status);
}

bool WideToUtf8Length(const WCHAR* source, int32_t* length, int32_t sourceLength) {
    if (!source) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8(nullptr, 0, &n, source, sourceLength, &status);
    if (length) *length = n;
    return LengthResult(status);
}

bool WideToUtf32Length(const WCHAR* source, int32_t* length, int32_t sourceLength) {
    if (!source) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF32(nullptr, 0, &n, source, sourceLength, &status);
    if (length) *length = n;
    return LengthResult(status);
}

bool Utf32ToWideLength(const UChar32* source, int32_t* length, int32_t sourceLength) {
    if (!source) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF32(nullptr, 0, &n, source, sourceLength, &status);
    if (length) *length = n;
    return LengthResult(status);
}
