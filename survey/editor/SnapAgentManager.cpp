/*
 * Chooses what an edited point snaps to and keeps the set of agents that take part in snapping.
 * The manager object passes announced agents straight on to its target. SnapAgentSet tells agents
 * apart by COM identity, and activating one clears its sources and offers it the current ones.
 * SnapToFeatures is plain geometry and uses no agent: it picks the feature with the nearest
 * permitted part, then decides between that feature's vertex and its segment point.
 */
#include "survey/editor/SnapAgentManager.h"

#include <cmath>
#include <limits>
#include <new>

#include "platform/com/unknown.h"

namespace survey {

namespace {

class SnapAgentManager final : public com::Object<ISurveySnapAgntMngr, ISurveySnapAgntMngrSetup> {
public:
    // Without a target both calls succeed and keep nothing, so an agent announced before SetTarget
    // is not passed on later.
    HRESULT AddSnapAgent(IUnknown* agent) override { return target_ ? target_->AddSnapAgent(agent) : S_OK; }
    HRESULT RemoveSnapAgent(IUnknown* agent) override { return target_ ? target_->RemoveSnapAgent(agent) : S_OK; }
    HRESULT SetTarget(IBramwickToolHost* target) override {
        target_ = target;
        return S_OK;
    }
    HRESULT ClearTarget() override {
        target_ = nullptr;
        return S_OK;
    }

private:
    IBramwickToolHost* target_ = nullptr;
};

// COM guarantees one IUnknown pointer per object, whichever interface the query starts from. Other
// interface pointers of the same object may differ, so agents are compared by this one. Null gives
// null.
_com_ptr_t<IUnknown> IdentityOf(IUnknown* p) {
    _com_ptr_t<IUnknown> identity;
    if (p) p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}

constexpr double kFar = std::numeric_limits<double>::max();

double Distance(const SnapPoint& a, const SnapPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

SnapPoint NearestOnSegment(const SnapPoint& p, const SnapPoint& a, const SnapPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // Coinciding ends have no direction, and the division below would be by zero.
    if (len2 == 0) return a;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {a.x + t * dx, a.y + t * dy};
}

bool HasSegments(const SnapShape& shape) {
    for (const auto& part : shape)
        if (part.size() > 1) return true;
    return false;
}

// A lower bound for every vertex and segment candidate of the shape, because the vertices of a
// path lie on its segments. Empty parts add nothing; a shape made only of them gives kFar.
double ShapeDistance(const SnapPoint& q, const SnapShape& shape) {
    double d = kFar;
    for (const auto& part : shape) {
        if (part.size() == 1) d = std::min(d, Distance(q, part[0]));
        for (std::size_t i = 1; i < part.size(); ++i)
            d = std::min(d, Distance(q, NearestOnSegment(q, part[i - 1], part[i])));
    }
    return d;
}

}  // namespace

HRESULT CreateSnapAgentManager(IUnknown** out) {
    *out = static_cast<ISurveySnapAgntMngr*>(new (std::nothrow) SnapAgentManager);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Expects a pointer from IdentityOf; another interface pointer of the same agent could miss. Null
// finds nothing, since Add refuses an agent without an identity.
std::vector<SnapAgentSet::Entry>::iterator SnapAgentSet::Find(IUnknown* identity) {
    auto it = agents_.begin();
    while (it != agents_.end() && it->identity.GetInterfacePtr() != identity) ++it;
    return it;
}

bool SnapAgentSet::Contains(IUnknown* agent) const {
    const _com_ptr_t<IUnknown> id = IdentityOf(agent);
    for (const Entry& e : agents_)
        if (e.identity.GetInterfacePtr() == id.GetInterfacePtr()) return true;
    return false;
}

bool SnapAgentSet::IsActive(IUnknown* agent) const {
    const _com_ptr_t<IUnknown> id = IdentityOf(agent);
    for (const Entry& e : agents_)
        if (e.identity.GetInterfacePtr() == id.GetInterfacePtr()) return e.active;
    return false;
}

HRESULT SnapAgentSet::Add(IUnknown* agent) {
    if (!agent) return S_OK;
    _com_ptr_t<IUnknown> id = IdentityOf(agent);
    if (!id) return E_NOINTERFACE;
    if (Find(id) != agents_.end()) return S_OK;
    Entry e;
    e.identity = id;
    // An agent that does not answer ISurveySnapAgent is kept all the same, with a null e.agent. It
    // can be marked active but is given no sources.
    agent->QueryInterface(IID_ISurveySnapAgent, reinterpret_cast<void**>(&e.agent));
    try {
        agents_.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT SnapAgentSet::Remove(IUnknown* agent) {
    if (!agent) return S_OK;
    const auto it = Find(IdentityOf(agent));
    if (it != agents_.end()) agents_.erase(it);
    return S_OK;
}

HRESULT SnapAgentSet::Activate(IUnknown* agent) {
    if (!agent) return S_OK;
    if (!Contains(agent)) {
        if (const HRESULT hr = Add(agent); FAILED(hr)) return hr;
    }
    // Looked up only after Add, whose push_back may move the entries and invalidate earlier
    // iterators.
    const auto it = Find(IdentityOf(agent));
    if (it->active) return S_FALSE;
    it->active = true;
    if (it->agent) {
        // Sources left from earlier would otherwise stay beside the ones offered now.
        it->agent->ClearSources();
        GiveSources(it->agent);
    }
    return S_OK;
}

void SnapAgentSet::GiveSources(ISurveySnapAgent* agent) const {
    if (!sources_) return;
    for (const _com_ptr_t<IUnknown>& source : sources_()) {
        VARIANT_BOOL can = VARIANT_FALSE;
        // A source the agent refuses or fails to take is passed over, and the remaining ones are
        // still offered.
        if (SUCCEEDED(agent->CanHandle(source, &can)) && can == VARIANT_TRUE) (void)agent->AddSource(source);
    }
}

void SnapAgentSet::DeactivateAll() {
    for (Entry& e : agents_) {
        e.active = false;
        if (e.agent) e.agent->ClearSources();
    }
}

// sources_ is called anew for each agent, so every one is offered what holds at its own turn.
void SnapAgentSet::ActivateAll() {
    DeactivateAll();
    for (Entry& e : agents_) {
        e.active = true;
        if (e.agent) {
            e.agent->ClearSources();
            GiveSources(e.agent);
        }
    }
}

// Only the exact values are refused. 40 (8 + 32) passes here, yet SnapToFeatures finds no part bit
// in it and snaps to nothing.
bool SnapsWithHitParts(LONG types) { return types != 0 && types != 8 && types != 32; }

SnapResult SnapToFeatures(const SnapPoint& query, const std::vector<SnapShape>& features, LONG types,
                          double tolerance) {
    SnapResult r;
    if (!SnapsWithHitParts(types)) return r;
    double best = kFar;
    std::size_t bestFeature = 0;
    bool haveFeature = false, haveVertex = false, haveSegment = false;
    SnapPoint bestVertex, segA, segB;
    for (std::size_t f = 0; f < features.size(); ++f) {
        const SnapShape& shape = features[f];
        if (shape.empty()) continue;
        const double dF = ShapeDistance(query, shape);
        // No part of the shape can be nearer than dF, so a feature failing here could not win. The
        // negated form also rejects a tolerance that is not a number.
        if (!(dF < tolerance && dF < best)) continue;
        double h = kFar;
        bool vertex = false, segment = false;
        SnapPoint v, a, b;
        const bool single = shape.size() == 1 && shape[0].size() == 1;
        if (single) {
            // A lone point answers to kHitVertex only; with just kHitEndpoint or kHitSegment it is
            // no candidate.
            if (types & kHitVertex) {
                v = shape[0][0];
                vertex = true;
                h = dF;
            }
        } else {
            if (types & (kHitVertex | kHitEndpoint)) {
                std::vector<SnapPoint> points;
                for (const auto& part : shape) points.insert(points.end(), part.begin(), part.end());
                // kHitEndpoint narrows the walk to the first and last of the joined points, even
                // with kHitVertex set: 5 points give a step of 4 and visit 0 and 4.
                const std::size_t step = (types & kHitEndpoint) && points.size() >= 2 ? points.size() - 1 : 1;
                for (std::size_t i = 0; i < points.size(); i += step) {
                    const double d = Distance(query, points[i]);
                    if (d < tolerance && d < h) {
                        h = d;
                        v = points[i];
                        vertex = true;
                    }
                }
            }
            if (HasSegments(shape) && (types & kHitSegment)) {
                double x = kFar;
                for (const auto& part : shape)
                    for (std::size_t i = 1; i < part.size(); ++i) {
                        const double d = Distance(query, NearestOnSegment(query, part[i - 1], part[i]));
                        if (d < tolerance && d < x) {
                            x = d;
                            a = part[i - 1];
                            b = part[i];
                            segment = true;
                        }
                    }
                // h only ranks this feature against the others. Vertex and segment are both kept,
                // and the choice between them comes after the loop.
                if (x < h) h = x;
            }
        }
        if (h < best) {
            best = h;
            bestFeature = f;
            haveFeature = true;
            haveVertex = vertex;
            haveSegment = segment;
            bestVertex = v;
            segA = a;
            segB = b;
        }
    }
    if (!haveFeature) return r;
    const SnapPoint nearest = haveSegment ? NearestOnSegment(query, segA, segB) : SnapPoint{};
    const double dv = haveVertex ? Distance(query, bestVertex) : kFar;
    const double ds = haveSegment ? Distance(query, nearest) : kFar;
    // Beyond the end of a segment its nearest point is the end vertex itself, so the distances tie
    // and <= lets the vertex win.
    if (haveVertex && dv <= ds) {
        r = {true, bestFeature, true, bestVertex, dv};
    } else if (haveSegment && ds < dv) {
        r = {true, bestFeature, false, nearest, ds};
    }
    return r;
}

}  // namespace survey
