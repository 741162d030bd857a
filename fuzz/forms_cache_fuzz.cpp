// The bytes as the file of recent spatial references and folders: both
// lists read, written back and read again give the lists first read (their
// first 20 entries); a file that cannot be read is set aside.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "forms/engine/RecentCache.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/modules/Common.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

// Checks that the cache survives a round trip, with each broken rule ending in abort so that the
// fuzzer records it. Reading, writing and reading again each use a settings object of their own,
// so the lists pass between the stages through the file and the local strings. A file that was set
// aside ends the run early, after a check that it was really moved.
void Require(bool ok) {
    if (!ok) std::abort();
}

constexpr const char16_t* kKeys[] = {u"SRS", u"DIR_CACHE"};

// The first `limit` lines of a CR LF list.
std::u16string FirstLines(const std::u16string& list, std::size_t limit) {
    // With limit 2, the lines a, an empty one, b and c give a and b: empty lines are dropped
    // without being counted, and the separator goes only between kept lines.
    std::u16string out;
    std::size_t n = 0;
    for (const std::u16string& line : forms::SplitAll(list, u"\r\n")) {
        if (line.empty() || n == limit) continue;
        out += (n++ ? u"\r\n" : u"") + line;
    }
    return out;
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_cache) {
    using namespace forms;
    const std::string host = fuzz::PutFile("recent.xml", data, size);
    const std::u16string path = win32::FromHostPath(host);
    // A .bad file left by an earlier input would otherwise satisfy the check below.
    std::filesystem::remove(host + ".bad");
    clssGlobals_ first;
    std::u16string lists[2];
    for (int k = 0; k < 2; ++k) ReadCacheList(first, path, kKeys[k], u"", lists[k]);
    if (first.gnStatusCode == kStatusCacheSetAside) {
        Require(!std::filesystem::exists(host) && std::filesystem::exists(host + ".bad"));
        Require(lists[0].empty() && lists[1].empty());
        return 0;
    }
    clssGlobals_ written;
    for (int k = 0; k < 2; ++k) {
        // An empty list is not written; the last loop then expects it to read back empty.
        if (lists[k].empty()) continue;
        Require(SetProperty(written, nullptr, kKeys[k], lists[k]));
        Require(WriteOutSRS(kKeys[k], path, written));
    }
    clssGlobals_ again;
    for (int k = 0; k < 2; ++k) {
        std::u16string list;
        ReadCacheList(again, path, kKeys[k], u"", list);
        Require(again.gnStatusCode == 0);
        // The limit applies to the expected side, as an input may list more entries than are kept.
        Require(list == FirstLines(lists[k], kCacheListLimit));
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_cache) {
    w.PutText("forms_cache", "<Ptq><CSRS><SRS>PROJCS[\"A\",1]</SRS><SRS>x</SRS></CSRS><CFLD><FLD>C:\\a</FLD>"
                             "<FLD>c:\\A</FLD><FLD>C:\\a</FLD></CFLD></Ptq>");
    w.PutText("forms_cache", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><q><CFLD><FLD> D:\\&amp;x </FLD></CFLD>"
                             "</q><CSRS><SRS>\"B\"[1]</SRS><SRS>N[\"&#x263A;\"]</SRS></CSRS></r>");
    w.PutText("forms_cache", "<Ptq><CSRS><SRS>x[\"a\"]</SRS>");
    // Thirty folders, ten over the limit, so the cut is exercised.
    std::string many = "<Ptq><CSRS/><CFLD>";
    for (int i = 0; i < 30; ++i) many += "<FLD>F:\\" + std::to_string(i) + "</FLD>";
    w.PutText("forms_cache", many + "</CFLD></Ptq>");
}
