// The snapping engine of the editing extension: a point is moved to the
// nearest candidate within the editor's snap tolerance that the agents of
// its snap environment offer, feature agents searched here over their
// feature caches, survey agents snapping by themselves.
#pragma once

#include <functional>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/HostApplication.h"
#include "platform/host/edit/snapping.h"
#include "survey/editor/SnapAgentManager.h"

inline constexpr IID IID_IBramwickSnap = TessalyGuid(0xA331DC81, 0x14AC, 0x11D5, 0xBAED50A205000000ull);

struct IBramwickSnap : IUnknown {
    static constexpr const IID& iid = IID_IBramwickSnap;
    // The point moves to the best candidate; object and location (either
    // may be null) give what it snapped to.
    virtual HRESULT Snap(IUnknown* point, IUnknown** object, IUnknown** location, VARIANT_BOOL* snapped) = 0;  // 3
};

namespace survey {

// The coordinates of a host geometry: the paths of a polyline or polygon,
// each point of a multipoint on its own, a point alone. False when the
// geometry gives no coordinates.
bool ShapeCoordinates(IUnknown* geometry, SnapShape& shape);

class SurveySnapEngine {
public:
    // The focus map, asked at each use.
    explicit SurveySnapEngine(std::function<IUnknown*()> focusMap) : focusMap_(std::move(focusMap)) {}

    void Init(IHostEditor* editor);
    void Shutdown();
    // The feature classes are collected again at the next snap.
    void InvalidateCache() {
        featureClasses_.clear();
        cacheValid_ = false;
    }
    // The sources of the focus map's visible survey object layers: what a
    // survey agent is given when it is activated.
    std::vector<_com_ptr_t<IUnknown>> SurveySources() const;

    // Snaps the point while active; not active, or without a snap
    // environment, it stays and snapped is VARIANT_FALSE.
    HRESULT Snap(IUnknown* point, IUnknown** object, IUnknown** location, VARIANT_BOOL* snapped, bool active,
                 SnapAgentSet& agents);

    // The tolerance in map units of the last snap.
    double Tolerance() const { return tolerance_; }
    std::size_t FeatureClassCount() const { return featureClasses_.size(); }

private:
    HRESULT UpdateTolerance();
    HRESULT BuildFeatureClassCache();
    bool IsEligible(IHostFeatureSnapAgent* agent);
    // The distance of the feature agent's best candidate (largest double
    // when none); w moves to it.
    double SnapFeatureAgent(IHostFeatureSnapAgent* agent, IHostPoint* w, _com_ptr_t<IUnknown>& feature,
                            _com_ptr_t<IUnknown>& location);
    double SnapSurveyAgent(ISurveySnapAgent* agent, IHostPoint* w, _com_ptr_t<IUnknown>& object);
    // Each visible layer of the focus map answering iid.
    template <class F>
    void ForEachVisibleLayer(const IID& iid, F&& f) const;

    std::function<IUnknown*()> focusMap_;
    _com_ptr_t<IHostEditor> editor_;
    _com_ptr_t<IHostSnapEnvironment> environment_;
    std::vector<_com_ptr_t<IUnknown>> featureClasses_;  // identities
    bool cacheValid_ = false;
    double tolerance_ = 0;
};

}  // namespace survey
