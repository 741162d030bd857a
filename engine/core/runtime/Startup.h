// Library start-up and unload.
//
// What the library sets up when it is loaded is a list of start-up steps.
// Each step is registered by the translation unit that owns it, with
// QUILLON_STARTUP_STEP at namespace scope; while the library loads, after
// every registration and before any other global object of the library is
// constructed, the steps start in stage order (registration order within a
// stage). At unload the steps that started stop in the reverse order, after
// the library's other global objects are gone. Nothing here reads
// configuration, files or the registry, and nothing starts a thread.
//
// Subsystems add their steps at the stage the load order gives them:
//   XmlPlatform        the XML platform guard of the XML storage
//   ThreadSlots        the thread slot table and its TLS index
//   CoordinateSystems  XML guards of the descriptor readers, unit name index
//   StorageEngine      attribute-index storage engine: its 101-bucket string
//                      hash table and its engine object; code-page reverse
//                      tables
//   FormulaLanguage    soundex calculators of the attribute-index formulas,
//                      the global objects of the routing build steps
//   Projections        further unit objects of the coordinate-system code
#pragma once

#include "platform/win32/types.h"

// Load order; unload stops in reverse. Values order the list only.
enum class StartupStage : int {
    XmlPlatform = 2,
    ThreadSlots = 6,
    CoordinateSystems = 7,
    StorageEngine = 8,
    FormulaLanguage = 9,
    Projections = 10,
};

// One step of the list. `start` answers false when the step could not be
// set up (the library still loads; `stop` is then not called). Either
// function may be null. Steps must not throw; one that does counts as
// failed.
struct CStartupStep {
    StartupStage stage;
    const char* name;
    bool (*start)();
    void (*stop)();
    // Owned by the list.
    CStartupStep* next = nullptr;
    bool started = false;
};

// Puts a step into the list (once; registering it again does nothing). A
// step registered after the library started is started at once.
class CStartupRegistrar {
public:
    explicit CStartupRegistrar(CStartupStep& step) noexcept;
};

namespace startup_detail {
// Registrations run before the list starts, both ahead of the library's
// ordinary global objects.
inline constexpr int kRegisterPriority = 1000;
inline constexpr int kStartPriority = 1001;
}  // namespace startup_detail

#define QUILLON_STARTUP_STEP(id, stage, name, start, stop)                                              \
    CStartupStep id##_startupStep{(stage), (name), (start), (stop)};                                   \
    [[gnu::init_priority(::startup_detail::kRegisterPriority)]] const CStartupRegistrar id##_startupRegistrar{ \
        id##_startupStep}

// Runs the start of every registered step that has not started, in list
// order. Called while the library loads; tests call it again after
// StopLibrary.
void StartLibrary() noexcept;
// Stops every started step, last started first.
void StopLibrary() noexcept;
bool IsLibraryStarted() noexcept;

// ---- XML platform ---------------------------------------------------------------------
// The holders of the XML platform are counted. The parser library is loaded
// and started by the first parse while someone holds the platform
// (StartXmlParsing), not before, and stopped by the last release, so that
// every library of the process that parses XML keeps the parser library's
// starts and stops balanced, and a process that never parses never maps it.
// Thread-safe.
bool AcquireXmlPlatform() noexcept;  // false: nothing to release
void ReleaseXmlPlatform() noexcept;
// Someone holds the platform.
bool IsXmlPlatformReady() noexcept;
// Called before a parse: starts the parser library when this is the first
// parse of the current holders. False when nobody holds the platform or the
// library cannot start.
bool StartXmlParsing() noexcept;

// One translation unit's hold on the XML platform. Start acquires it and
// records whether that worked; Stop (and the destructor) release it when
// held. Parsing through a guard that is not ready must fail.
class CXMLPlatformGuard {
public:
    constexpr CXMLPlatformGuard() noexcept = default;
    ~CXMLPlatformGuard() { Stop(); }
    CXMLPlatformGuard(const CXMLPlatformGuard&) = delete;
    CXMLPlatformGuard& operator=(const CXMLPlatformGuard&) = delete;

    bool Start() noexcept;
    void Stop() noexcept;
    bool IsReady() const noexcept { return m_ready; }

private:
    bool m_ready = false;
};

// ---- Module-wide constants ------------------------------------------------------------

inline constexpr double kDegreesToRadians = 0.017453292519943295;  // pi / 180

// Extents {xmin, ymin, xmax, ymax}.
struct SExtent {
    double xmin, ymin, xmax, ymax;
};
// Grown by any point into that point.
extern const SExtent kEmptyExtent;
// Contains every finite point.
extern const SExtent kWholePlaneExtent;

// Field names of the routing network, in this order.
inline constexpr int kRoutingFieldCount = 21;
extern const char* const kRoutingFieldNames[kRoutingFieldCount];

// A routing field, its counterpart at the other end of the edge, and whether
// the two are coordinates.
struct SRoutingFieldPair {
    const char* field;
    const char* counterpart;
    bool coordinate;
};
inline constexpr int kRoutingFieldPairCount = 10;
extern const SRoutingFieldPair kRoutingFieldPairs[kRoutingFieldPairCount];
