/*
 * Translates engine message codes into host message identifiers and delivers texts or posts
 * through the host's interfaces. A lookup by code tries the build's own catalogue first and then
 * the fixed table with the host's message map. The messenger translates each code through a shared
 * code map and forwards to the host's messenger, on which it holds one reference until it is
 * destroyed.
 */
#include "engine/extensions/Messages.h"

#include <new>

#include "engine/network/build/messages/BuildMessages.h"
#include "platform/mfc/exceptions.h"

namespace ext {

namespace {
struct CodePair {
    std::uint32_t code;
    std::uint32_t id;
};
constexpr CodePair kTable[] = {
#include "engine/extensions/MessageCodeTable.inc"
};
constexpr int kCount = static_cast<int>(sizeof(kTable) / sizeof(kTable[0]));
// Pins the row count, so a row added to or lost from the included table stops the build until this
// number is changed too.
static_assert(kCount == 179);
}  // namespace

int CMessageCodeMap::TableSize() { return kCount; }

// Binary search, which needs the table sorted by ascending code. Entries up to lo are below code
// and entries from hi on are not; -1 and kCount stand for the ends and are never read. With 179
// rows the first probe is row 89, and a code above the last row leaves hi at 179, giving 0.
std::uint32_t CMessageCodeMap::MapCode(std::uint32_t code) {
    int lo = -1, hi = kCount;
    while (hi != lo + 1) {
        const int mid = (lo + hi) / 2;
        if (kTable[mid].code < code) lo = mid;
        else hi = mid;
    }
    return hi < kCount && kTable[hi].code == code ? kTable[hi].id : 0;
}

CMessageMap::CMessageMap(dda::IDDAMessageMap* map) : m_map(map) {
    if (m_map) m_map->AddRef();
}
CMessageMap::~CMessageMap() {
    if (m_map) m_map->Release();
}

// The wrapper is created even for a null map and then answers null for each identifier, so GetText
// needs no test of its own.
CGetCodeRtImpl::CGetCodeRtImpl(dda::IDDAMessageMap* map)
    : m_map(new CMessageMap(map)), m_codes(new CMessageCodeMap) {}

bool CGetCodeRtImpl::GetText(std::uint32_t code, int maximum, WCHAR* buffer) {
    if (!buffer) return false;
    buffer[0] = 0;
    try {
        // The build's own codes have the texts of its catalogue.
        const WCHAR* text = nullptr;
        // Codes above 0x7FFFFFFF would turn negative in the signed catalogue lookup, so they go
        // straight to the table.
        const netbuild::SBuildMessage* build =
            code <= 0x7FFFFFFFu ? netbuild::FindBuildMessage(static_cast<std::int32_t>(code)) : nullptr;
        if (build) {
            text = build->text;
        } else {
            const std::uint32_t id = m_codes->MapCode(code);
            if (id == 0) return false;
            text = m_map->GetMessage(static_cast<int>(id));
        }
        if (!text || (build && !text[0])) return false;  // a build code without a text
        int n = 0;
        // The buffer needs room for maximum + 1 characters: with maximum 3, "abcd" is stored as
        // "abc" and the zero lands at index 3.
        while (n < maximum && text[n]) {
            buffer[n] = text[n];
            ++n;
        }
        buffer[n] = 0;
        return true;
    } catch (CException* e) {
        e->Delete();
        buffer[0] = 0;
        return false;
    }
}

CIBMessanger::CIBMessanger(dda::IDDAMessanger* messenger, const CMyUnkPtr<CMessageCodeMap>& codes)
    : m_messenger(messenger), m_codes(codes) {
    if (m_messenger) m_messenger->AddRef();
}
CIBMessanger::~CIBMessanger() {
    if (m_messenger) m_messenger->Release();
}

const WCHAR* CIBMessanger::GetMessage(int code) { return m_messenger->GetMessage(Id(code)); }

void CIBMessanger::Post(int level, int code) {
    // A code without an identifier is dropped silently; Post1 to Post3 do the same.
    if (const int id = Id(code)) m_messenger->Post(level, id);
}
void CIBMessanger::PostText(int level, int code, const WCHAR* text) {
    // Here the text carries the message, so an unmapped code still posts, with identifier 0; only
    // a null or empty text is dropped.
    const int id = code != 0 ? Id(code) : 0;
    if (text && *text) m_messenger->PostText(level, id, text);
}
void CIBMessanger::Post1(int level, int code, const WCHAR* a1) {
    if (const int id = Id(code)) m_messenger->Post1(level, id, a1);
}
void CIBMessanger::Post2(int level, int code, const WCHAR* a1, const WCHAR* a2) {
    if (const int id = Id(code)) m_messenger->Post2(level, id, a1, a2);
}
void CIBMessanger::Post3(int level, int code, const WCHAR* a1, const WCHAR* a2, const WCHAR* a3) {
    if (const int id = Id(code)) m_messenger->Post3(level, id, a1, a2, a3);
}

bool CreateIBMessanger(dda::IDDATrackCancel* tracker, CMyUnkPtr<CIBMessanger>& out) {
    // The cast also gives null for a null tracker, and out is assigned only on success.
    auto* messenger = dynamic_cast<dda::IDDAMessanger*>(tracker);
    if (!messenger) return false;
    try {
        CMyUnkPtr<CMessageCodeMap> codes(new CMessageCodeMap);
        out = CMyUnkPtr<CIBMessanger>(new CIBMessanger(messenger, codes));
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return false;
}

}  // namespace ext
