/*
 * Checks reference counting from single handles up to containers, and the ownership rules of two
 * buffer types. A handle holds two words, an object pointer and a counter reached through
 * GetCountedMember; handles add and release references on the counter, which deletes its owner at
 * zero unless told to keep it. The tests read the count after each step and let destructors add to
 * an int in the test, so that early, missing and double deletions show up. CThing is the usual
 * object, while CWhole and CPart show how a part inside an object keeps the whole alive.
 */
#include "engine/core/runtime/MyUnknown.h"

#include <gtest/gtest.h>

#include <memory>

#include <stdexcept>

#include "engine/core/io/RawBuffer.h"

namespace {

// Two interfaces at different addresses inside one object, so that a handle's
// object word is visibly the interface pointer, not the object pointer.
struct IValue {
    // Both interfaces declare this method, and the single override in CThing serves both, so
    // handles of either type end up at the same counter.
    virtual CMyUnknownI* GetCountedMember() = 0;
    virtual int Value() const = 0;
    virtual ~IValue() = default;
};
struct IName {
    virtual CMyUnknownI* GetCountedMember() = 0;
    virtual const char* Name() const = 0;
    virtual ~IName() = default;
};

class CThing : public IName, public IValue {
public:
    explicit CThing(int value, int* destroyed = nullptr, bool keepOwner = false)
        : m_member(this, keepOwner ? TRUE : FALSE), m_value(value), m_destroyed(destroyed) {
        // Throwing from the constructor means the destructor never runs, so the destroyed count
        // stays as it was. The factory test uses this to make a creation fail.
        if (value < 0) throw std::invalid_argument("negative");
    }
    ~CThing() override {
        if (m_destroyed) ++*m_destroyed;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    int Value() const override { return m_value; }
    const char* Name() const override { return "thing"; }
    LONG Count() const { return m_member.GetCount(); }

private:
    CMyUnkMember<CThing> m_member;
    int m_value;
    int* m_destroyed;
};

using ThingPtr = CMyUnkPtr<CThing>;

TEST(HandleTest, CopyAssignAndSelfAssignKeepOneReferencePerHandle) {
    int destroyed = 0;
    ThingPtr a;
    // Extra arguments go to the constructor. The handle holds the only reference, and the returned
    // raw pointer does not count, so it is valid only while some handle is left.
    CThing* t = CreateCounted<CThing>(a, 7, &destroyed);
    EXPECT_EQ(t->Count(), 1);
    {
        ThingPtr b(a);
        EXPECT_EQ(t->Count(), 2);
        b = b;  // self-assignment
        EXPECT_EQ(t->Count(), 2);
        // The same check through a reference, where the assignment does not name one handle twice.
        ThingPtr& alias = a;
        a = alias;
        EXPECT_EQ(t->Count(), 2);
        EXPECT_EQ(b.Object(), t);
        EXPECT_EQ(b.Get(), t->GetCountedMember());
    }
    EXPECT_EQ(t->Count(), 1);
    EXPECT_EQ(destroyed, 0);
    a.Reset();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(destroyed, 1);
    a.Reset();  // empty handle: nothing to release
    EXPECT_EQ(destroyed, 1);
}

TEST(HandleTest, LastReleaseOfAssignedHandleDeletesOnlyTheOldObject) {
    int destroyedA = 0, destroyedB = 0;
    ThingPtr a, b;
    CreateCounted<CThing>(a, 1, &destroyedA);
    CreateCounted<CThing>(b, 2, &destroyedB);
    // Object 1 loses its only reference and is deleted, while object 2 now has two handles and a
    // count of 2.
    a = b;
    EXPECT_EQ(destroyedA, 1);
    EXPECT_EQ(destroyedB, 0);
    EXPECT_EQ(a->Value(), 2);
    EXPECT_EQ(b.Object()->Count(), 2);
}

TEST(HandleTest, FactoryReplacesOutHandleAndLeavesItOnFailure) {
    int destroyedOld = 0, destroyedNew = 0;
    CMyUnkPtr<IValue> out;
    CreateCounted<CThing>(out, 1, &destroyedOld);
    CThing* fresh = CreateCounted<CThing>(out, 2, &destroyedNew);
    EXPECT_EQ(destroyedOld, 1);
    EXPECT_EQ(fresh->Count(), 1);
    EXPECT_EQ(out->Value(), 2);
    EXPECT_EQ(out.Object(), static_cast<IValue*>(fresh));

    // The value -1 makes the constructor throw. The factory must therefore build the new object
    // before it gives up the old one, so that the handle still holds object 2 with a count of 1.
    EXPECT_THROW(CreateCounted<CThing>(out, -1), std::invalid_argument);
    EXPECT_EQ(out->Value(), 2);
    EXPECT_EQ(fresh->Count(), 1);
    out.Reset();
    EXPECT_EQ(destroyedNew, 1);
}

TEST(HandleTest, AssignFromConvertsInterfaceAndEmptySourceResets) {
    int destroyed = 0;
    ThingPtr thing;
    CThing* t = CreateCounted<CThing>(thing, 5, &destroyed);
    CMyUnkPtr<IValue> value;
    value.AssignFrom(thing);
    EXPECT_EQ(t->Count(), 2);
    EXPECT_EQ(value.Object(), static_cast<IValue*>(t));
    // IValue is the second base of CThing, so converting the pointer moves its address. The
    // counter stays the same object, as the next line checks.
    EXPECT_NE(static_cast<void*>(value.Object()), static_cast<void*>(t));
    EXPECT_EQ(value.Get(), thing.Get());

    CMyUnkPtr<void> untyped;  // a handle that only keeps the object alive
    untyped.AssignFrom(thing);
    EXPECT_EQ(untyped.Object(), static_cast<void*>(t));
    // One reference each from thing, value and untyped.
    EXPECT_EQ(t->Count(), 3);
    untyped.Reset();

    thing.Reset();
    EXPECT_EQ(t->Count(), 1);
    // An empty source clears the object word as well as the counter, and because this was the last
    // reference the object is deleted.
    value.AssignFrom(ThingPtr());
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(value.Object(), nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(HandleTest, OwnerConstructionAttachAndCounterAssignment) {
    int destroyed = 0;
    // Created without the factory, so the count is still 0. The handle built from the raw pointer
    // below takes the first reference and with it the duty to delete.
    CThing* t = new CThing(3, &destroyed);
    {
        CMyUnkPtr<IName> name(t);
        EXPECT_EQ(t->Count(), 1);
        EXPECT_EQ(name.Object(), static_cast<IName*>(t));
        EXPECT_STREQ(name->Name(), "thing");

        CMyUnkPtr<IValue> attached;
        attached.Attach(t, t->GetCountedMember());
        EXPECT_EQ(t->Count(), 2);
        attached.Attach(t, t->GetCountedMember());  // refilling releases the old reference
        EXPECT_EQ(t->Count(), 2);

        attached.SetCounter(t->GetCountedMember());  // same counter: no change
        EXPECT_EQ(t->Count(), 2);
        CMyUnknownSmpl other;
        // Swaps only the counter: the thing drops back to the one reference held by name, and
        // other gets its first.
        attached.SetCounter(&other);
        EXPECT_EQ(t->Count(), 1);
        EXPECT_EQ(other.GetCount(), 1);
        EXPECT_EQ(attached.Object(), static_cast<IValue*>(t));  // object word untouched
        // Has to happen before the scope ends. The variable other was declared after attached and
        // is destroyed first, so the handle would otherwise release through a counter that is
        // gone.
        attached.SetCounter(nullptr);
        EXPECT_EQ(other.GetCount(), 0);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(CMyUnkPtr<CThing>(static_cast<CThing*>(nullptr)).IsEmpty());
}

TEST(MyUnkMemberTest, KeepOwnerLeavesObjectAliveAtCountZero) {
    int destroyed = 0;
    // A stack object must not be deleted by its counter, so it has to be created with keepOwner
    // set before a handle may refer to it.
    CThing local(9, &destroyed, /*keepOwner=*/true);
    {
        ThingPtr h(&local);
        EXPECT_EQ(local.Count(), 1);
    }
    EXPECT_EQ(local.Count(), 0);
    EXPECT_EQ(destroyed, 0);
    // The counter can be used again after it has reached zero: it goes to 1 and back to 0, and the
    // object stays alive.
    EXPECT_EQ(local.GetCountedMember()->AddRef(), 1);
    EXPECT_EQ(local.GetCountedMember()->Release(), 0);
    EXPECT_EQ(destroyed, 0);
}

TEST(MyUnkMemberTest, KeepOwnerFromModeWord) {
    EXPECT_EQ(KeepOwnerFromMode(2), TRUE);
    EXPECT_EQ(KeepOwnerFromMode(3), FALSE);
}

TEST(MyUnkMemberTest, SimpleCounterNeverDeletes) {
    CMyUnknownSmpl smpl;
    EXPECT_EQ(smpl.AddRef(), 1);
    EXPECT_EQ(smpl.Release(), 0);
    // The count is not held at zero; one Release too many simply gives -1.
    EXPECT_EQ(smpl.Release(), -1);
    EXPECT_EQ(smpl.GetCount(), -1);
}

// An object with an aggregated part: the part's member forwards its first
// reference and its last release to the whole through a CMyUnkOuter.
class CWhole;
class CPart {
public:
    // The part is a member of CWhole and not a heap object of its own, so its counter must not
    // delete it.
    explicit CPart(CMyUnknownI* outer) : m_member(this, outer, TRUE) {}
    CMyUnknownI* GetCountedMember() { return &m_member; }
    CMyUnkMember<CPart> m_member;
};
class CWhole {
public:
    // The addresses form a chain: the part's counter forwards to m_outer, and m_outer to the
    // counter of the whole. The members are initialised in the order they are declared, so each
    // one exists before the next takes its address.
    explicit CWhole(int* destroyed) : m_member(this, FALSE), m_outer(&m_member), m_part(&m_outer), m_destroyed(destroyed) {}
    ~CWhole() { ++*m_destroyed; }
    CMyUnknownI* GetCountedMember() { return &m_member; }
    CMyUnkMember<CWhole> m_member;
    CMyUnkOuter m_outer;
    CPart m_part;
    int* m_destroyed;
};

TEST(MyUnkOuterTest, PartHoldsOneReferenceOnWholeWhileReferenced) {
    int destroyed = 0;
    CMyUnkPtr<CWhole> whole;
    CWhole* w = CreateCounted<CWhole>(whole, &destroyed);
    EXPECT_EQ(w->m_member.GetCount(), 1);

    CMyUnkPtr<CPart> p1(&w->m_part);
    // One reference comes from the handle whole and one from the part, whose own count has just
    // left zero. The handles p2 and p3 below raise only the part's count, to 3.
    EXPECT_EQ(w->m_member.GetCount(), 2);
    {
        CMyUnkPtr<CPart> p2(p1);
        CMyUnkPtr<CPart> p3(p1);
        EXPECT_EQ(w->m_part.m_member.GetCount(), 3);
        EXPECT_EQ(w->m_member.GetCount(), 2);
    }
    EXPECT_EQ(w->m_member.GetCount(), 2);

    whole.Reset();  // the part's reference keeps the whole alive
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(w->m_member.GetCount(), 1);
    // The part's count falls from 1 to 0, which releases the whole from 1 to 0 and deletes it with
    // the part inside. The pointer w must not be used after this.
    p1.Reset();  // last part reference releases the whole, which is deleted
    EXPECT_EQ(destroyed, 1);
}

TEST(MyUnkOuterTest, UnboundAdapterForwardsNothing) {
    CMyUnkOuter outer;
    EXPECT_EQ(outer.AddRef(), 0);
    EXPECT_EQ(outer.Release(), 0);
    CMyUnknownSmpl target;
    outer.SetTarget(&target);
    EXPECT_EQ(outer.AddRef(), 1);
    EXPECT_EQ(target.GetCount(), 1);
    // The adapter has no count of its own here but reports that of its target.
    EXPECT_EQ(outer.GetCount(), 1);
}

TEST(MyUnkPtrArrayTest, GrowthShrinkAndRemovalRelease) {
    int destroyed = 0;
    ThingPtr things[5];
    for (int i = 0; i < 5; ++i) CreateCounted<CThing>(things[i], i, &destroyed);

    CMyUnkPtrArray<CThing> arr;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(arr.Add(things[i]), i);
    for (auto& t : things) EXPECT_EQ(t->Count(), 2);

    arr.SetSize(8);  // grows with empty handles
    EXPECT_TRUE(arr[7].IsEmpty());

    ThingPtr out;
    arr.GetAt(1, out);
    EXPECT_EQ(out->Value(), 1);
    EXPECT_EQ(things[1]->Count(), 3);
    out.Reset();

    // The array had 8 elements and keeps 6. The object with value 3 moves from index 3 to index 1,
    // and its count must stay at 2 because its handle is moved along.
    arr.RemoveAt(1, 2);  // releases elements 1 and 2, moves the rest down
    EXPECT_EQ(things[1]->Count(), 1);
    EXPECT_EQ(things[2]->Count(), 1);
    EXPECT_EQ(arr.GetSize(), 6);
    EXPECT_EQ(arr[1]->Value(), 3);
    EXPECT_EQ(things[3]->Count(), 2);  // moved, not copied

    arr.SetAt(0, things[4]);
    EXPECT_EQ(things[0]->Count(), 1);
    EXPECT_EQ(things[4]->Count(), 3);

    // The argument refers to storage that growing the array replaces, so the new element must get
    // its reference before the old storage is gone.
    arr.Add(arr[0]);  // an element of the array itself, across a reallocation
    EXPECT_EQ(arr[arr.GetSize() - 1]->Value(), 4);
    EXPECT_EQ(things[4]->Count(), 4);

    CMyUnkPtrArray<CThing> copy;
    copy.Copy(arr);
    // The array now holds object 4 at indexes 0, 2 and 6, so the copy adds three references to the
    // four that exist.
    EXPECT_EQ(things[4]->Count(), 7);

    arr.SetSize(1);  // shrinking releases
    EXPECT_EQ(things[3]->Count(), 2);
    copy.RemoveAll();
    arr.RemoveAll();
    for (auto& t : things) EXPECT_EQ(t->Count(), 1);
    for (auto& t : things) t.Reset();
    EXPECT_EQ(destroyed, 5);
}

TEST(MyUnkPtrArrayTest, GrowthRuleOfTheArray) {
    struct Case {
        int size;
        int expectedCapacity;  // after adding one handle to a full array
    };
    // A full array grows by an eighth of its size, but by at least 4 and at most 1024. For 10 the
    // eighth is 1, so 4 is used and gives 14; 64 grows by 8 to 72; 16000 would grow by 2000 and is
    // held to 1024, giving 17024. An array without storage gets exactly the one element.
    for (const Case& c : {Case{0, 1}, Case{10, 14}, Case{64, 72}, Case{16000, 17024}}) {
        CMyUnkPtrArray<CThing> arr;
        if (c.size) arr.SetSize(c.size);
        // SetSize on an empty array allocates exactly the size asked for, so the array is full and
        // the next Add has to grow it.
        EXPECT_EQ(arr.GetCapacity(), c.size);
        arr.Add(ThingPtr());
        EXPECT_EQ(arr.GetCapacity(), c.expectedCapacity) << "size " << c.size;
    }
}

TEST(MyUnkPtrListTest, NodesComeInBlocksFreedWhenEmpty) {
    int destroyed = 0;
    ThingPtr a, b;
    CreateCounted<CThing>(a, 1, &destroyed);
    CreateCounted<CThing>(b, 2, &destroyed);

    CMyUnkPtrList<CThing> list;
    list.AddHead(a);
    EXPECT_EQ(list.GetBlockCount(), 1);
    EXPECT_EQ(a->Count(), 2);
    {
        ThingPtr head = list.RemoveHead();
        EXPECT_EQ(head->Value(), 1);
        EXPECT_EQ(a->Count(), 2);  // the node's reference went to the caller
    }
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetBlockCount(), 0);

    // Eleven nodes do not fit into one block. The last round has i = 10, which adds b, so the head
    // has the value 2.
    for (int i = 0; i < 11; ++i) list.AddHead(i % 2 ? a : b);
    EXPECT_EQ(list.GetBlockCount(), 2);
    EXPECT_EQ(list.GetHead()->Value(), 2);
    list.RemoveAll();
    EXPECT_EQ(list.GetBlockCount(), 0);
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(b->Count(), 1);
    a.Reset();
    b.Reset();
    EXPECT_EQ(destroyed, 2);
}

struct Counted {
    static inline int destroyed = 0;
    ~Counted() { ++destroyed; }
};

TEST(MyUnkOwnedBufferTest, AssignmentMovesOwnership) {
    // The counter is static and outlives a test run, so it has to start from zero here.
    Counted::destroyed = 0;
    {
        COwnedBuffer<Counted> a;
        Counted* pa = a.Allocate(3);
        a = a;  // self: nothing
        EXPECT_TRUE(a.Owns());

        COwnedBuffer<Counted> b(pa, false);  // same pointer, not owned
        // Both buffers already hold pa, so only the ownership moves. Freeing the target's pointer
        // first would destroy the array being handed over.
        b = a;
        EXPECT_TRUE(b.Owns());
        EXPECT_FALSE(a.Owns());
        EXPECT_EQ(a.Get(), pa);  // keeps the pointer, not the ownership

        a = b;  // same pointer back again
        EXPECT_TRUE(a.Owns());
        EXPECT_FALSE(b.Owns());

        COwnedBuffer<Counted> c;
        Counted* pc = c.Allocate(2);
        c = a;  // different pointers: c's own array is freed first
        EXPECT_EQ(Counted::destroyed, 2);
        EXPECT_EQ(c.Get(), pa);
        EXPECT_TRUE(c.Owns());
        EXPECT_FALSE(a.Owns());
        EXPECT_NE(pc, pa);

        // One element that the unique_ptr owns. Neither d nor c may free it, although both hold
        // its pointer, so it is destroyed once at the end of the scope as the sixth element after
        // the 2 of pc and the 3 of pa.
        std::unique_ptr<Counted[]> unowned(new Counted[1]);
        COwnedBuffer<Counted> d(unowned.get(), false);
        c = d;  // frees pa; takes a pointer it does not own
        EXPECT_EQ(Counted::destroyed, 5);
        EXPECT_FALSE(c.Owns());
        c.Free();  // not owned: nothing
        EXPECT_EQ(Counted::destroyed, 5);
    }
    EXPECT_EQ(Counted::destroyed, 6);  // only the stack element at scope end
}

TEST(MyUnkRawBufferTest, ReserveKeepsLargestBlock) {
    CRawBuffer buf;
    EXPECT_EQ(buf.Capacity(), 0);
    EXPECT_EQ(buf.Reserve(0), nullptr);
    auto* p = static_cast<unsigned char*>(buf.Reserve(13));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(buf.Capacity(), 13);
    for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i);  // (13 + 8) / 8 * 8 = 16 bytes
    EXPECT_EQ(buf.Reserve(13), p);
    // A smaller request returns the same block and leaves the capacity at 13, so the block never
    // shrinks before Free.
    EXPECT_EQ(buf.Reserve(5), p);
    EXPECT_EQ(buf.Capacity(), 13);
    EXPECT_EQ(static_cast<unsigned char*>(buf.Data())[12], 12);
    // The capacity records the size asked for and not the rounded one, so 14 exceeds 13 and counts
    // as growth. Rounding gives (14 + 8) / 8 * 8 = 16 bytes, which makes index 15 the last one
    // usable. From here on q replaces p.
    auto* q = static_cast<unsigned char*>(buf.Reserve(14));
    EXPECT_EQ(buf.Capacity(), 14);
    q[15] = 1;
    buf.Free();
    EXPECT_EQ(buf.Capacity(), 0);
    EXPECT_EQ(buf.Data(), nullptr);
}

}  // namespace
