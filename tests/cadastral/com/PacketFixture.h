// A packet object with its job, the records a test puts in directly, and the
// packet's interfaces as the host reaches them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cadastral/com/Interfaces.h"
#include "cadastral/com/ObjectInterfaces.h"
#include "cadastral/com/Packet.h"
#include "cadastral/com/PacketAccess.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "platform/com/ptr.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/iids.h"

namespace cadastral::test {

class PacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        IUnknown* made = nullptr;
        ASSERT_EQ(CreatePacketObject(&made), S_OK);
        packet = _com_ptr_t<IUnknown>(made, false);
        job = JobOfPacket(made);
        ASSERT_NE(job, nullptr);
        previous = SetCurrentJob(job);
    }
    void TearDown() override { SetCurrentJob(previous); }

    template <class I>
    _com_ptr_t<I> As() {
        _com_ptr_t<I> p(packet.GetInterfacePtr());
        EXPECT_TRUE(p);
        return p;
    }
    PointRecord* Put(int32_t number, double x, double y) {
        PointRecord r;
        r.number = number;
        r.x = x;
        r.y = y;
        r.flags |= pointflag::kInUse;
        return InsertPointInJob(job, r);
    }
    PlanRecord* AddPlan(const char16_t* name) {
        PlanRecord* p = new PlanRecord;
        p->name = DupText(name);
        p->objectId = NextObjectId();
        AppendPlan(job, p);
        return p;
    }
    // A parcel of the plan whose lines run through the points in order and
    // back to the first, each with the given bearing and distance.
    ParcelRecord* AddParcel(PlanRecord* plan, std::initializer_list<int32_t> corners, bool joined = true) {
        ParcelRecord* p = StoreParcelCopy(ParcelRecord{});
        p->plan = plan;
        if (joined) p->flags |= parcelflag::kJoined;
        const int32_t* c = corners.begin();
        const std::size_t n = corners.size();
        for (std::size_t i = 0; i < n; ++i) {
            LineRecord l;
            l.from = c[i];
            l.to = c[(i + 1) % n];
            l.type = 0;
            const PointRecord* a = GetPoint(job, l.from);
            const PointRecord* b = GetPoint(job, l.to);
            if (a && b) {
                const double dx = b->x - a->x, dy = b->y - a->y;
                l.distance = std::hypot(dx, dy);
                l.bearing = std::atan2(dx, dy);
                if (l.bearing < 0) l.bearing += 2 * 3.14159265358979323846;
            }
            AppendLineCopy(p, l);
        }
        AppendParcel(job, p);
        return p;
    }
    // A host envelope of the corners.
    static _com_ptr_t<IUnknown> Envelope(double xmin, double ymin, double xmax, double ymax) {
        host::RegisterGeometryClasses();
        IHostEnvelope* e = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_Envelope, nullptr, CLSCTX_INPROC_SERVER, IID_IHostEnvelope,
                                   reinterpret_cast<void**>(&e)),
                  S_OK);
        if (e == nullptr) return nullptr;
        e->PutCoords(xmin, ymin, xmax, ymax);
        _com_ptr_t<IUnknown> u(e);
        e->Release();
        return u;
    }

    _com_ptr_t<IUnknown> packet;
    CadastralJob* job = nullptr;
    CadastralJob* previous = nullptr;
};

template <class I>
_com_ptr_t<I> Made(HRESULT (*create)(IUnknown**)) {
    IUnknown* u = nullptr;
    EXPECT_EQ(create(&u), S_OK);
    _com_ptr_t<I> p(u);
    if (u) u->Release();
    return p;
}

// A BSTR for the length of one call.
struct B {
    explicit B(const char16_t* s) : b(SysAllocString(s)) {}
    ~B() { SysFreeString(b); }
    B(const B&) = delete;
    B& operator=(const B&) = delete;
    operator BSTR() const { return b; }
    BSTR b;
};
// The text of a BSTR out value, freed.
inline std::u16string Take(BSTR b) {
    std::u16string s(b ? b : u"", SysStringLen(b));
    SysFreeString(b);
    return s;
}

}  // namespace cadastral::test
