/*
 * Fills a packet's job with a few records, walks them through the COM enumerators and compares
 * what comes out and in which order. An enumerator is made by the collection interface, which
 * fixes its filter and envelope; Next then hands out one referenced object per call until it
 * returns S_FALSE, and Reset begins again. The fixture's helpers drain a walk into plain numbers
 * so that a test can compare whole lists. Every object handed out is released by its receiver.
 * Some tests also change the records directly, to see how filters or a walk already under way
 * respond.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cadastral/com/ObjectInterfaces.h"
#include "cadastral/store/ControlPoints.h"
#include "tests/cadastral/com/PacketFixture.h"

namespace cadastral::test {
namespace {

class Enumerators : public PacketTest {
protected:
    // The name is freed as soon as the record is added, so the list has to keep a copy of its own;
    // the walks read it back later.
    void AddControl(const char16_t* name) {
        ControlPointRecord c;
        InitControlPoint(c);
        c.x = c.y = 1.0;
        c.name = DupText(name);
        AddControlPoint(job, &c);
        FreeText(c.name);
    }
    // Drains the walk but leaves the enumerator to the caller, who may Reset and walk it again.
    // Parcels below makes its own enumerator and releases it.
    std::vector<LONG> Points(IEnumTvPoints* e) {
        std::vector<LONG> out;
        ITvPoint* p = nullptr;
        while (e->Next(&p) == S_OK) {
            LONG n = 0;
            p->GetPointNo(&n);
            out.push_back(n);
            p->Release();
        }
        // The Next that ends the walk must also clear the pointer, which still held the last
        // released object.
        EXPECT_EQ(p, nullptr);
        return out;
    }
    std::vector<LONG> Parcels(IUnknown* envelope, LONG joined) {
        IEnumTvParcels* e = nullptr;
        EXPECT_EQ(As<ICadastralParcels>()->EnumParcels(envelope, joined, VARIANT_FALSE, &e), S_OK);
        std::vector<LONG> out;
        ITvParcel* p = nullptr;
        while (e->Next(&p) == S_OK) {
            LONG n = 0;
            p->GetNumber(&n);
            out.push_back(n);
            p->Release();
        }
        e->Release();
        return out;
    }
    // (from, to) of each line, and the parcel numbers beside them.
    std::vector<std::pair<LONG, LONG>> Lines(IEnumTvLines* e, std::vector<LONG>* owners = nullptr) {
        std::vector<std::pair<LONG, LONG>> out;
        ITvLine* l = nullptr;
        ITvParcel* p = nullptr;
        // Without owners, Next gets a null parcel pointer and p stays null, so the block below
        // never touches a missing owners list.
        while (e->Next(owners ? &p : nullptr, &l) == S_OK) {
            LONG a = 0, b = 0;
            l->GetFromPoint(&a);
            l->GetToPoint(&b);
            out.emplace_back(a, b);
            l->Release();
            if (p) {
                LONG n = 0;
                p->GetNumber(&n);
                owners->push_back(n);
                p->Release();
            }
        }
        return out;
    }
};

// The points are added as 12, 3, 7 so that number order cannot be mistaken for the order of
// insertion.
TEST_F(Enumerators, PointsInNumberOrderWithRecyclingAndAStrictEnvelope) {
    Put(12, 5.0, 5.0);
    Put(3, 1.0, 1.0);
    Put(7, 2.0, 2.0);
    IEnumTvPoints* e = nullptr;
    ASSERT_EQ(As<ICadastralPoints>()->EnumPoints(nullptr, VARIANT_FALSE, &e), S_OK);
    EXPECT_EQ(Points(e), (std::vector<LONG>{3, 7, 12}));
    // A non-null value that is no object, so the null expected after the call must have been
    // written by Next. It also shows that a finished walk stays finished until Reset.
    ITvPoint* p = reinterpret_cast<ITvPoint*>(1);
    EXPECT_EQ(e->Next(&p), S_FALSE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(e->Next(nullptr), E_POINTER);
    e->Reset();
    EXPECT_EQ(Points(e), (std::vector<LONG>{3, 7, 12}));
    e->Release();

    // Recycling hands out one object, which then shows the next point.
    ASSERT_EQ(As<ICadastralPoints>()->EnumPoints(nullptr, VARIANT_TRUE, &e), S_OK);
    ITvPoint* first = nullptr;
    ITvPoint* second = nullptr;
    ASSERT_EQ(e->Next(&first), S_OK);
    ASSERT_EQ(e->Next(&second), S_OK);
    // Both pointers name the same object but each Next gave a reference of its own, so both are
    // released below. The first pointer now reads 7 and no longer 3; a caller that recycles must
    // be done with a point before asking for the next.
    EXPECT_EQ(first, second);
    LONG n = 0;
    first->GetPointNo(&n);
    EXPECT_EQ(n, 7);
    first->Release();
    second->Release();
    e->Release();

    // Point 7 lies on the envelope's edge and is left out.
    _com_ptr_t<IUnknown> box = Envelope(0.5, 0.5, 2.0, 6.0);
    // Point 3 at (1, 1) is inside, point 12 at (5, 5) is outside, and point 7 has x = 2, exactly
    // the box's limit.
    ASSERT_EQ(As<ICadastralPoints>()->EnumPoints(box, VARIANT_FALSE, &e), S_OK);
    EXPECT_EQ(Points(e), (std::vector<LONG>{3}));
    e->Release();
}

TEST_F(Enumerators, PlanAndParcelFilters) {
    Put(1, 0.0, 0.0);
    Put(2, 0.0, 10.0);
    Put(3, 10.0, 10.0);
    Put(4, 100.0, 100.0);
    Put(5, 100.0, 110.0);
    Put(6, 110.0, 110.0);
    PlanRecord* used = AddPlan(u"A");
    AddPlan(u"B");
    ParcelRecord* joined = AddParcel(used, {1, 2, 3});
    // The last argument leaves this parcel unjoined, which gives the parcel filter one of each
    // kind.
    ParcelRecord* loose = AddParcel(used, {4, 5, 6}, false);
    struct PlanCase {
        LONG filter;
        std::vector<std::u16string> names;
    } planCases[] = {{0, {u"A", u"B"}}, {1, {u"A"}}, {2, {u"B"}}, {3, {}}};
    // Plan A has parcels and plan B has none. Filters 1 and 2 each demand one of these conditions,
    // so 3 matches no plan.
    for (const PlanCase& c : planCases) {
        IEnumTvPlans* e = nullptr;
        ASSERT_EQ(As<ICadastralPlans>()->EnumPlans(c.filter, &e), S_OK);
        std::vector<std::u16string> names;
        ITvPlan* p = nullptr;
        while (e->Next(&p) == S_OK) {
            BSTR b = nullptr;
            p->GetName(&b);
            names.push_back(Take(b));
            p->Release();
        }
        e->Release();
        EXPECT_EQ(names, c.names) << c.filter;
    }
    const LONG j = joined->objectId, l = loose->objectId;
    struct ParcelCase {
        LONG bits;
        std::vector<LONG> ids;
    } parcelCases[] = {{0, {j, l}}, {1, {j}}, {2, {l}}, {3, {j, l}}};
    // Here the bits add up instead: 1 admits joined parcels, 2 loose ones, 3 both, and 0 does not
    // filter.
    for (const ParcelCase& c : parcelCases) EXPECT_EQ(Parcels(nullptr, c.bits), c.ids) << c.bits;
    // With no bits set the box alone decides; the joined triangle ends at (10, 10), well short of
    // it.
    EXPECT_EQ(Parcels(Envelope(50.0, 50.0, 200.0, 200.0), 0), (std::vector<LONG>{l}));
}

TEST_F(Enumerators, LinesOfTheJobOrOfOneParcel) {
    Put(1, 0.0, 0.0);
    Put(2, 0.0, 10.0);
    Put(3, 10.0, 10.0);
    Put(4, 0.0, 5.0);
    Put(5, 50.0, 50.0);
    Put(6, 50.0, 60.0);
    PlanRecord* plan = AddPlan(u"A");
    ParcelRecord* first = AddParcel(plan, {1, 2, 3});
    ParcelRecord* second = AddParcel(plan, {5, 6});
    LineRecord entry;
    entry.from = 1;
    entry.to = 2;
    entry.linePoint = 4;
    entry.flags = lineflag::kLinePoint;
    // The entry for line point 4 goes into the same list as the parcel's sides. The walks over
    // lines have to pass it over, or (1, 2) would come out twice.
    AppendLineCopy(first, entry);
    IEnumTvLines* e = nullptr;
    ASSERT_EQ(As<ICadastralLines>()->EnumLines(nullptr, 0, VARIANT_FALSE, &e), S_OK);
    std::vector<LONG> owners;
    // The corners {1, 2, 3} give a closed ring of three sides, and {5, 6} gives the line there and
    // back.
    EXPECT_EQ(Lines(e, &owners), (std::vector<std::pair<LONG, LONG>>{{1, 2}, {2, 3}, {3, 1}, {5, 6}, {6, 5}}));
    const LONG a = first->objectId, b = second->objectId;
    EXPECT_EQ(owners, (std::vector<LONG>{a, a, a, b, b}));
    e->Release();
    // The second parcel is not joined: mode 1 passes it over.
    second->flags &= ~parcelflag::kJoined;
    ASSERT_EQ(As<ICadastralLines>()->EnumLines(nullptr, 1, VARIANT_FALSE, &e), S_OK);
    EXPECT_EQ(Lines(e).size(), 3u);
    e->Release();
    ASSERT_EQ(As<ICadastralLines>()->EnumLines(nullptr, 2, VARIANT_FALSE, &e), S_OK);
    EXPECT_EQ(Lines(e), (std::vector<std::pair<LONG, LONG>>{{5, 6}, {6, 5}}));
    e->Release();
    // A box about point 5 takes the lines that reach into it.
    ASSERT_EQ(As<ICadastralLines>()->EnumLines(Envelope(40.0, 40.0, 55.0, 55.0), 0, VARIANT_FALSE, &e), S_OK);
    // Point 6 at (50, 60) is outside the box, so one end inside is enough. The temporary box was
    // let go with the statement above, so the walk runs on what the enumerator itself kept.
    EXPECT_EQ(Lines(e), (std::vector<std::pair<LONG, LONG>>{{5, 6}, {6, 5}}));
    e->Release();

    // Through the parcel: its lines only, and its line points.
    ITvParcel* parcel = nullptr;
    ASSERT_EQ(As<ICadastralParcels>()->GetParcel(a, &parcel), S_OK);
    ASSERT_EQ(parcel->GetLines(&e), S_OK);
    EXPECT_EQ(Lines(e).size(), 3u);
    e->Release();
    IEnumTvLinePointLines* points = nullptr;
    ASSERT_EQ(parcel->GetLinePoints(&points), S_OK);
    ITvLinePoint* lp = nullptr;
    ASSERT_EQ(points->Next(&lp), S_OK);
    LONG n = 0;
    lp->GetLinePoint(&n);
    EXPECT_EQ(n, 4);
    double x = 0.0, y = 0.0;
    EXPECT_EQ(lp->GetLinePointCoordinates(&x, &y), S_OK);
    // Point 4 is at (0, 5), half-way along the line from 1 to 2.
    EXPECT_EQ(y, 5.0);
    lp->Release();
    EXPECT_EQ(points->Next(&lp), S_FALSE);
    points->Release();
    parcel->Release();
}

TEST_F(Enumerators, LinePointsNeedAParcelAndControlPointsRestart) {
    // Made on its own and not through a parcel: Reset reports the missing parcel, while Next
    // simply has nothing to give.
    auto walk = Made<IEnumTvLinePointLines>(CreateEnumTvLinePointLines);
    EXPECT_EQ(walk->Reset(), kNoParcelToWalk);
    ITvLinePoint* lp = nullptr;
    EXPECT_EQ(walk->Next(&lp), S_FALSE);

    for (const char16_t* name : {u"A", u"B"}) AddControl(name);
    IEnumTvControlPoint* e = nullptr;
    ASSERT_EQ(As<ICadastralControlPoints>()->EnumControlPoints(&e), S_OK);
    std::vector<std::u16string> names;
    // The second round checks that Reset goes back to the head after a walk that ran to its end.
    for (int round = 0; round < 2; ++round) {
        ITvControlPoint* c = nullptr;
        while (e->Next(&c) == S_OK) {
            BSTR b = nullptr;
            c->GetName(&b);
            names.push_back(Take(b));
            c->Release();
        }
        e->Reset();
    }
    e->Release();
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B", u"A", u"B"}));
}

// The walk goes on from the record it handed out last while the list stays
// as it was; a list changed under it is counted off from its head again, as
// a walk that always counts would see it.
TEST_F(Enumerators, ControlPointsChangedUnderTheWalk) {
    auto add = [&](const char16_t* name) { AddControl(name); };
    auto remove = [&](const char16_t* name) {
        RemoveControlPoint(job, FindControlPointByName(name));
    };
    // The expected names follow from the count handed out. With A and B out and B removed, the
    // list is A, C, D; two are counted off from the head and D comes next, so C is never shown.
    // With X, Y, Z in place of the old records, two are counted off and Z follows.
    struct Case {
        const char* what;
        int before;  // names handed out before the change
        std::function<void()> change;
        std::u16string expected;
    } cases[] = {
        {"unchanged", 2, [] {}, u"ABCD"},
        {"the last one handed out removed", 2, [&] { remove(u"B"); }, u"ABD"},
        {"an earlier one removed", 2, [&] { remove(u"A"); }, u"ABD"},
        {"the next one removed", 2, [&] { remove(u"C"); }, u"ABD"},
        {"one appended", 2, [&] { add(u"E"); }, u"ABCDE"},
        {"all removed", 2, [&] { FreeAllControlPoints(job); }, u"AB"},
        {"replaced by others", 2, [&] { FreeAllControlPoints(job); add(u"X"); add(u"Y"); add(u"Z"); }, u"ABZ"},
        {"appended after the end", 5, [&] { add(u"E"); }, u"ABCDE"},
        {"the job cleared", 1, [&] { ClearJob(job); }, u"A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind, such as X, Y and Z, so that each case starts
        // from the same four names and a fresh enumerator.
        FreeAllControlPoints(job);
        for (const char16_t* name : {u"A", u"B", u"C", u"D"}) add(name);
        IEnumTvControlPoint* e = nullptr;
        ASSERT_EQ(As<ICadastralControlPoints>()->EnumControlPoints(&e), S_OK);
        std::u16string names;
        // Takes one step, appends the name to the result and returns false once the walk has
        // nothing more.
        auto next = [&] {
            ITvControlPoint* p = nullptr;
            const HRESULT hr = e->Next(&p);
            if (hr != S_OK) {
                EXPECT_EQ(p, nullptr);
                return false;
            }
            BSTR b = nullptr;
            p->GetName(&b);
            names += Take(b);
            p->Release();
            return true;
        };
        // The result is ignored on purpose: five steps over four names include one that fails.
        // That step must not count as a name handed out, or the E appended afterwards would be
        // missed.
        for (int i = 0; i < c.before; ++i) next();
        c.change();
        while (next()) {
        }
        e->Release();
        EXPECT_EQ(names, c.expected);
    }
}

}  // namespace
}  // namespace cadastral::test
