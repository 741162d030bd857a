// Snapping of edited points: the agent set of the snapping engine, the
// process-wide agent manager that forwards announced agents to the running
// extension, and the choice of the nearest vertex or segment of features.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/com/ptr.h"
#include "survey/editor/BramwickEditing.h"

inline constexpr IID IID_ISurveySnapAgent = TessalyGuid(0x398D0DA1, 0x14A5, 0x11D5, 0xBAED50A205000000ull);
inline constexpr IID IID_ISurveySnapAgntMngr = TessalyGuid(0xF1B3C264, 0x2371, 0x11D5, 0xBAFD00D05910D896ull);
inline constexpr IID IID_ISurveySnapAgntMngrSetup = TessalyGuid(0xFC2834B1, 0x2377, 0x11D5, 0xBAFD00D05910D896ull);
inline constexpr CLSID CLSID_SurveySnapAgntMngr = TessalyGuid(0xF1B3C265, 0x2371, 0x11D5, 0xBAFD00D05910D896ull);

// Implemented by survey components that snap to survey objects themselves.
// The engine relies on the source slots only.
struct ISurveySnapAgent : IUnknown {
    static constexpr const IID& iid = IID_ISurveySnapAgent;
    virtual HRESULT Reserved3() = 0;                                               // 3
    virtual HRESULT Snap(IUnknown* query, IUnknown* result, double tolerance,
                         VARIANT_BOOL* snapped) = 0;                               // 4
    virtual HRESULT CanHandle(IUnknown* source, VARIANT_BOOL* can) = 0;            // 5
    virtual HRESULT AddSource(IUnknown* source) = 0;                               // 6
    virtual HRESULT ClearSources() = 0;                                            // 7
    virtual HRESULT GetSnappedObject(IUnknown** object) = 0;                       // 8
};

struct ISurveySnapAgntMngr : IUnknown {
    static constexpr const IID& iid = IID_ISurveySnapAgntMngr;
    virtual HRESULT AddSnapAgent(IUnknown* agent) = 0;     // 3
    virtual HRESULT RemoveSnapAgent(IUnknown* agent) = 0;  // 4
};

struct ISurveySnapAgntMngrSetup : IUnknown {
    static constexpr const IID& iid = IID_ISurveySnapAgntMngrSetup;
    // The target is held without a reference: the extension clears it
    // before it goes away.
    virtual HRESULT SetTarget(IBramwickToolHost* target) = 0;  // 3
    virtual HRESULT ClearTarget() = 0;                         // 4
};

namespace survey {

// The manager object (one per process through its singleton factory).
HRESULT CreateSnapAgentManager(IUnknown** out);

// The survey snap agents known to the engine, in the order they came, each
// with its active mark. Every agent is held with a reference, so one that
// leaves the host's snap environment stays valid until it is removed here.
class SnapAgentSet {
public:
    // A null agent is accepted and ignored; a present agent keeps its mark.
    HRESULT Add(IUnknown* agent);
    HRESULT Remove(IUnknown* agent);
    // Marks the agent active (adding it when new); S_FALSE when it was.
    HRESULT Activate(IUnknown* agent);
    // Clears every mark and every agent's sources.
    void DeactivateAll();
    // Gives every agent a fresh start: cleared, then activated in order.
    void ActivateAll();
    void Clear() { agents_.clear(); }
    // What an agent is offered when it is activated: each source it can
    // handle is added to it.
    using Sources = std::function<std::vector<_com_ptr_t<IUnknown>>()>;
    void SetSources(Sources sources) { sources_ = std::move(sources); }
    std::size_t size() const { return agents_.size(); }
    bool IsActive(IUnknown* agent) const;
    bool Contains(IUnknown* agent) const;

private:
    struct Entry {
        _com_ptr_t<IUnknown> identity;
        _com_ptr_t<ISurveySnapAgent> agent;
        bool active = false;
    };
    std::vector<Entry>::iterator Find(IUnknown* identity);
    void GiveSources(ISurveySnapAgent* agent) const;
    std::vector<Entry> agents_;
    Sources sources_;
};

// Hit part types of a feature snap agent.
enum SnapHitParts : LONG { kHitVertex = 1, kHitSegment = 4, kHitEndpoint = 16 };

// Agents whose types are exactly 0, 8 or 32 never snap.
bool SnapsWithHitParts(LONG types);

struct SnapPoint {
    double x = 0, y = 0;
};

// A feature's shape: its parts, each a path of points (a single point is a
// part of one point).
using SnapShape = std::vector<std::vector<SnapPoint>>;

struct SnapResult {
    bool snapped = false;
    std::size_t feature = 0;  // index of the feature snapped to
    bool vertex = false;      // a vertex, else a point on a segment
    SnapPoint point;
    double distance = 0;
};

// The nearest vertex or segment point of the features to query, strictly
// within tolerance: features are taken in order and a later one must be
// strictly nearer; within the chosen feature a vertex wins over a segment
// at equal distance.
SnapResult SnapToFeatures(const SnapPoint& query, const std::vector<SnapShape>& features, LONG types,
                          double tolerance);

}  // namespace survey
