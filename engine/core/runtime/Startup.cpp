#include "engine/core/runtime/Startup.h"

#include <cfloat>
#include <mutex>

#include "engine/core/runtime/ThreadSlots.h"
#include "platform/mfc/exceptions.h"
#include "platform/xmlload/XmlModule.h"

namespace {

// ---- The list of start-up steps ----

constinit CStartupStep* g_firstStep = nullptr;
constinit bool g_started = false;

bool RunStart(CStartupStep& step) noexcept {
    if (!step.start) return true;
    try {
        return step.start();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return false;
}

void RunStop(CStartupStep& step) noexcept {
    if (!step.stop) return;
    try {
        step.stop();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

// Started steps in reverse list order are stopped by walking the list
// backwards; the list is short, so the walk recomputes the predecessor.
CStartupStep* LastStartedBefore(CStartupStep* end) noexcept {
    CStartupStep* last = nullptr;
    for (CStartupStep* s = g_firstStep; s && s != end; s = s->next)
        if (s->started) last = s;
    return last;
}

// Starts the list while the library loads and stops it at unload.
struct CLibraryStartup {
    CLibraryStartup() noexcept { StartLibrary(); }
    ~CLibraryStartup() { StopLibrary(); }
};

[[gnu::init_priority(startup_detail::kStartPriority)]] CLibraryStartup g_libraryStartup;

// ---- XML platform ----

constinit std::mutex g_xmlMutex;
constinit long g_xmlUsers = 0;
// The parser library was started for the current holders (on their first
// parse).
constinit bool g_xmlStarted = false;

// ---- Thread slot table: created with its TLS index while the library loads ----

bool StartThreadSlots() {
    CThreadSlotTable* table = nullptr;
    return GetThreadSlotTable(&table);
}

QUILLON_STARTUP_STEP(threadSlots, StartupStage::ThreadSlots, "thread slot table", &StartThreadSlots, nullptr);

}  // namespace

// ---- The list of start-up steps ---------------------------------------------------------

CStartupRegistrar::CStartupRegistrar(CStartupStep& step) noexcept {
    for (const CStartupStep* s = g_firstStep; s; s = s->next)
        if (s == &step) return;  // registered before
    // After every step of an earlier or the same stage.
    CStartupStep** link = &g_firstStep;
    while (*link && (*link)->stage <= step.stage) link = &(*link)->next;
    step.next = *link;
    *link = &step;
    if (g_started) step.started = RunStart(step);
}

void StartLibrary() noexcept {
    for (CStartupStep* s = g_firstStep; s; s = s->next)
        if (!s->started) s->started = RunStart(*s);
    g_started = true;
}

void StopLibrary() noexcept {
    for (CStartupStep* s = LastStartedBefore(nullptr); s; s = LastStartedBefore(s)) {
        s->started = false;
        RunStop(*s);
    }
    g_started = false;
}

bool IsLibraryStarted() noexcept { return g_started; }

// ---- XML platform ---------------------------------------------------------------------

bool AcquireXmlPlatform() noexcept {
    std::lock_guard<std::mutex> lock(g_xmlMutex);
    ++g_xmlUsers;
    return true;
}

void ReleaseXmlPlatform() noexcept {
    std::lock_guard<std::mutex> lock(g_xmlMutex);
    if (g_xmlUsers == 0) return;
    if (--g_xmlUsers == 0 && g_xmlStarted) {
        g_xmlStarted = false;
        platformxml::Module().Stop();
    }
}

bool IsXmlPlatformReady() noexcept {
    std::lock_guard<std::mutex> lock(g_xmlMutex);
    return g_xmlUsers > 0;
}

bool StartXmlParsing() noexcept {
    std::lock_guard<std::mutex> lock(g_xmlMutex);
    if (g_xmlUsers == 0) return false;
    if (!g_xmlStarted) g_xmlStarted = platformxml::Module().Start();
    return g_xmlStarted;
}

bool CXMLPlatformGuard::Start() noexcept {
    if (!m_ready) m_ready = AcquireXmlPlatform();
    return m_ready;
}

void CXMLPlatformGuard::Stop() noexcept {
    if (!m_ready) return;
    m_ready = false;
    ReleaseXmlPlatform();
}

// ---- Module-wide constants ------------------------------------------------------------

const SExtent kEmptyExtent = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
const SExtent kWholePlaneExtent = {-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX};

const char* const kRoutingFieldNames[kRoutingFieldCount] = {
    "FromX",       "FromY",      "ToX",           "ToY",
    "Time",        "Time2",      "Length",        "Length2",
    "RoadGroup",   "Direction",  "BlockID",       "FromSector",
    "ToSector",    "FromAzimuth", "ToAzimuth",    "TurnParticipationType",
    "SignpostFlag", "TurnRestriction", "OneWay",  "FromStaticValency",
    "ToStaticValency",
};

const SRoutingFieldPair kRoutingFieldPairs[kRoutingFieldPairCount] = {
    {"FromX", "ToX", true},
    {"FromY", "ToY", true},
    {"ToX", "FromX", true},
    {"ToY", "FromY", true},
    {"FromAzimuth", "ToAzimuth", false},
    {"ToAzimuth", "FromAzimuth", false},
    {"FromSector", "ToSector", false},
    {"ToSector", "FromSector", false},
    {"FromStaticValency", "ToStaticValency", false},
    {"ToStaticValency", "FromStaticValency", false},
};
