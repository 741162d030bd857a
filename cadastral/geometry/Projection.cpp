/*
 * Answers questions about the current job's projected coordinate system by asking the host through
 * COM. The public calls go through JobSystem, directly or by way of JobHasProjection, which
 * fetches the system anew, so a change of current job takes effect at the next call. Without a
 * projected system the names read "None" and the numeric queries return 1.
 */
#include "cadastral/geometry/Projection.h"

#include <cmath>
#include <string>

#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Text.h"
#include "platform/com/ptr.h"
#include "platform/host/sr/interfaces.h"

namespace cadastral {

namespace {

// The projected system of the current job, or null.
_com_ptr_t<IHostProjectedCoordinateSystem> JobSystem() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr || job->owner() == nullptr) return nullptr;
    IUnknown* raw = nullptr;
    if (job->owner()->GetSpatialReference(&raw) != S_OK || raw == nullptr) return nullptr;
    // Takes over the reference already held, without adding one, so it is released on every way
    // out.
    _com_ptr_t<IUnknown> reference(raw, false);
    IHostProjectedCoordinateSystem* pcs = nullptr;
    // A spatial reference that is not projected fails this query, and the job then counts as an
    // arbitrary grid.
    if (FAILED(reference->QueryInterface(IID_IHostProjectedCoordinateSystem, reinterpret_cast<void**>(&pcs))) ||
        pcs == nullptr)
        return nullptr;
    return _com_ptr_t<IHostProjectedCoordinateSystem>(pcs, false);
}

std::u16string SystemName(IHostProjectedCoordinateSystem* pcs) {
    IHostProjectedSystemInfo* info = nullptr;
    if (FAILED(pcs->QueryInterface(IID_IHostProjectedSystemInfo, reinterpret_cast<void**>(&info))) || !info)
        return {};
    BSTR name = nullptr;
    std::u16string out;
    if (SUCCEEDED(info->GetSystemName(&name)) && name != nullptr) out.assign(name, SysStringLen(name));
    SysFreeString(name);
    info->Release();
    // Leaves room for the terminator in the 200 character name buffers.
    if (out.size() > 199) out.resize(199);
    return out;
}

char16_t g_datum[200];
char16_t g_zone[200];

}  // namespace

int JobHasProjection() { return JobSystem() ? 1 : 0; }
int JobIsArbitraryGrid() { return JobHasProjection() ? 0 : 1; }

// Keeps the part before "_Zone": Grid_A_Zone_55 gives Grid_A, while a name without that mark is
// returned whole.
const char16_t* GetJobDatumName() {
    auto pcs = JobSystem();
    if (!pcs) {
        CopyTextBounded(g_datum, 200, u"None");
        return g_datum;
    }
    std::u16string name = SystemName(pcs);
    std::size_t at = name.find(u"_Zone");
    if (at != std::u16string::npos) name.resize(at);
    CopyTextBounded(g_datum, 200, name.c_str());
    return g_datum;
}

const char16_t* GetJobZoneName() {
    auto pcs = JobSystem();
    if (!pcs) {
        CopyTextBounded(g_zone, 200, u"None");
        return g_zone;
    }
    std::u16string name = SystemName(pcs);
    std::size_t at = name.find(u"_Zone");
    // The offset of 1 skips the underscore, so Grid_A_Zone_55 gives Zone_55. A name without the
    // mark gives an empty zone.
    CopyTextBounded(g_zone, 200, at == std::u16string::npos ? u"" : name.c_str() + at + 1);
    return g_zone;
}

char16_t* GetJobProjectionName(char16_t* buffer, std::size_t room) {
    auto pcs = JobSystem();
    // The temporary string lives until the end of this statement, so its text remains valid during
    // the copy.
    CopyTextBounded(buffer, room, pcs ? SystemName(pcs).c_str() : u"None");
    return buffer;
}

int GetJobEllipsoid(double& e, double& e2prime, double& c, double& e2) {
    auto pcs = JobSystem();
    double a = 0, f = 0;
    if (!pcs || FAILED(pcs->GetSpheroid(&a, &f))) return 1;
    // The semi-minor axis follows from the flattening, and the other values derive from the two
    // axes.
    double b = a * (1.0 - f);
    e2 = (a * a - b * b) / (a * a);
    e = std::sqrt(e2);
    e2prime = (a * a - b * b) / (b * b);
    c = a / std::sqrt(1.0 - e2);
    return 0;
}

int GetJobFalseEasting(double& falseEasting) {
    auto pcs = JobSystem();
    double v = 0;
    if (!pcs || FAILED(pcs->GetFalseEasting(&v))) return 1;
    falseEasting = v;
    return 0;
}

int JobIsTransverseMercator() {
    auto pcs = JobSystem();
    if (!pcs) return 1;
    BSTR name = nullptr;
    // Stays true when the host cannot name the projection; only a successful answer can change it.
    bool tm = true;
    if (SUCCEEDED(pcs->GetProjectionName(&name)))
        tm = name != nullptr && std::u16string_view(name, SysStringLen(name)) == u"Transverse_Mercator";
    SysFreeString(name);
    return tm ? 1 : 0;
}

int GridToGeographic(double easting, double northing, double& latitude, double& longitude) {
    auto pcs = JobSystem();
    double m = 0;
    // The host works in the system's own units, so metres are divided by this factor: at 0.3048,
    // 500000 m become about 1640419.95 units. Zero, negative and NaN factors are refused.
    if (!pcs || FAILED(pcs->GetMetresPerUnit(&m)) || !(m > 0)) return 1;
    double x = easting / m, y = northing / m;
    // Converts in place: x goes in as easting and comes back as longitude in degrees, y as
    // latitude.
    if (pcs->Inverse(&x, &y) != S_OK) return 1;
    latitude = y * 0.017453292519943295;
    longitude = x * 0.017453292519943295;
    return 0;
}

int GeographicToGrid(double latitude, double longitude, double& easting, double& northing) {
    auto pcs = JobSystem();
    // The host expects degrees with longitude first, the reverse of this function's argument
    // order.
    double x = longitude * 57.29577951308232, y = latitude * 57.29577951308232;
    double m = 0;
    if (!pcs || pcs->Forward(&x, &y) != S_OK || FAILED(pcs->GetMetresPerUnit(&m))) return 1;
    easting = m * x;
    northing = m * y;
    return 0;
}

}  // namespace cadastral
