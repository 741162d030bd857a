/*
 * Exercises the COM server as a host does: its class table, factories and registry keys, then the
 * extension, packet and progress objects. The packet tests write a generated job to a temporary
 * directory, open it, save it through files or streams and compare the bytes. The main, secondary
 * and current job and the server's count of live objects are shared by the whole process, so tests
 * release what they create and reset the job pointers they have set. HostStream plays a caller's
 * own stream, with its limits chosen at construction.
 */
#include "cadastral/com/Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "cadastral/com/Interfaces.h"
#include "cadastral/com/Packet.h"
#include "cadastral/geometry/AngleText.h"
#include "cadastral/store/Job.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/progress/interfaces.h"
#include "platform/win32/registry.h"
#include "tests/cadastral/support/JobGenerator.h"
#include "tests/support/TempDir.h"

namespace cadastral {
namespace {

// The order matters: entries are compared by index with the server's class table, and the factory
// test takes index 3, the packet, from that table.
const char16_t* kClasses[] = {u"TvPoint",        u"EnumTvPoints",   u"CadastralExtension", u"CadastralPacket",
                              u"TvAttributeNames", u"TvPlan",       u"TvParcel",           u"TvLine",
                              u"EnumTvPlans",    u"EnumTvParcels",  u"EnumTvLines",        u"TvControlPoint",
                              u"TvAccuracy",     u"EnumTvControlPoint", u"TvLinePoint",    u"EnumTvLinePointLines",
                              u"TovelFunctions"};

TEST(CadrixServer, EveryClassByIdentifierAndProgrammaticName) {
    com::Server& server = CadrixServer();
    // The lookups by identifier and by name below rely on the classes having been entered first.
    server.AddToClassTable();
    // The loop indexes both tables up to 17, so a different size has to stop the test.
    ASSERT_EQ(server.Classes().size(), 17u);
    for (std::size_t i = 0; i < 17; ++i) {
        const com::ServerClass& c = server.Classes()[i];
        EXPECT_EQ(c.name, kClasses[i]);
        IUnknown* a = nullptr;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&a)),
                  S_OK);
        a->Release();
        CLSID byName{};
        // The name is looked up without a version suffix, for example "VoskTovel.TvPlan", and must
        // lead to the same identifier as the table.
        ASSERT_EQ(CLSIDFromProgID((u"VoskTovel." + c.name).c_str(), &byName), S_OK);
        EXPECT_TRUE(byName == c.clsid);
    }
    // The class whose script lies unused is neither registered nor creatable.
    CLSID lineObservation{};
    EXPECT_NE(CLSIDFromProgID(u"VoskTovel.TvLineObservation", &lineObservation), S_OK);
}

TEST(CadrixServer, FactoriesLocksAndUnloading) {
    com::Server& server = CadrixServer();
    // The checks below count from nothing, so an object or lock left over from an earlier test
    // would make them meaningless.
    ASSERT_EQ(CadrixCanUnloadNow(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CadrixGetClassObject(server.Classes()[3].clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    // A live factory is enough by itself to keep the server loaded.
    EXPECT_EQ(CadrixCanUnloadNow(), S_FALSE);
    // The outer object merely has to be non-null, since the factory refuses aggregation; the
    // factory itself is at hand.
    IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ICadastralPacket, &object), S_OK);
    // The lock is taken while the factory still exists, and it counts separately from the
    // factory's own reference.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(CadrixCanUnloadNow(), S_FALSE);
    static_cast<IUnknown*>(object)->Release();
    // Factory and object are both gone now, so the lock alone holds the server.
    EXPECT_EQ(CadrixCanUnloadNow(), S_FALSE);
    // The lock outlives the factory.
    IClassFactory* again = nullptr;
    CadrixGetClassObject(server.Classes()[3].clsid, IID_IClassFactory, reinterpret_cast<void**>(&again));
    // The lock belongs to the server and not to one factory, so another factory can undo it. After
    // that and the release nothing is left, and unloading is allowed.
    again->LockServer(FALSE);
    again->Release();
    EXPECT_EQ(CadrixCanUnloadNow(), S_OK);
    CLSID unknown{};
    EXPECT_EQ(CadrixGetClassObject(unknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
}

// Reads a string value below HKEY_CLASSES_ROOT; a null name means the key's default value. A
// missing key and a missing value give different marker texts, so a test can tell them apart.
std::u16string Value(const std::u16string& key, const char16_t* name = nullptr) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<none>";
    char16_t buf[512];
    // The size is in bytes, not characters: 1024 for the 512 two-byte units of the buffer.
    DWORD size = sizeof buf, type = 0;
    LSTATUS rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    // The key is closed before the result is judged, so that both outcomes release it.
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::u16string(buf) : u"<no value>";
}

// The directory is static so that it outlives the test, because the environment variable goes on
// naming it for the rest of the run. It has to be set before the server writes its first key.
TEST(CadrixServer, RegistrationWritesAndRemovesTheKeys) {
    // A registry store of the test's own.
    static testsupport::TempDir store("cadastral-registry");
    ::setenv("WIN32_REGISTRY_DIR", store.Path().c_str(), 1);
    ASSERT_EQ(CadrixRegisterServer(), S_OK);
    EXPECT_EQ(Value(u"VoskTovel.TvPoint.1"), u"TvPoint Class");
    EXPECT_EQ(Value(u"VoskTovel.TvPoint.1\\CLSID"), u"{B372A4C1-DD96-4CBE-98F1-AB6E5A3F4525}");
    // The name without a version leads to the versioned one through CurVer.
    EXPECT_EQ(Value(u"VoskTovel.TvPoint\\CurVer"), u"VoskTovel.TvPoint.1");
    const std::u16string clsid = u"CLSID\\{25939F1B-9375-486B-BBD0-B38B4724AEA3}";
    EXPECT_EQ(Value(clsid), u"CadastralExtension Class");
    // The links run the other way too: the class key names both forms of the programmatic name.
    EXPECT_EQ(Value(clsid + u"\\ProgID"), u"VoskTovel.CadastralExtension.1");
    EXPECT_EQ(Value(clsid + u"\\VersionIndependentProgID"), u"VoskTovel.CadastralExtension");
    EXPECT_EQ(Value(clsid + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
    // This holds as soon as the key exists; the module path in it is not compared.
    EXPECT_NE(Value(clsid + u"\\InprocServer32"), u"<none>");
    EXPECT_EQ(Value(clsid + u"\\TypeLib"), u"{65376B1F-0CC4-4AF1-8A7A-1C2321AA9CAD}");
    EXPECT_EQ(Value(u"VoskTovel.TvLineObservation"), u"<none>");
    // Unregistering has to take away both names and the class key, yet leave the shared parent
    // key, which other servers use as well.
    ASSERT_EQ(CadrixUnregisterServer(), S_OK);
    EXPECT_EQ(Value(u"VoskTovel.TvPoint.1"), u"<none>");
    EXPECT_EQ(Value(u"VoskTovel.TvPoint"), u"<none>");
    EXPECT_EQ(Value(clsid), u"<none>");
    EXPECT_NE(Value(u"CLSID"), u"<none>");  // the CLSID key itself stays
}

TEST(CadastralExtension, SharedAndNewPackets) {
    CadrixServer().AddToClassTable();
    _com_ptr_t<ICadastralExtension> ext;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"VoskTovel.CadastralExtension", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICadastralExtension,
                               reinterpret_cast<void**>(&ext)),
              S_OK);
    ICadastralPacket* edit = nullptr;
    ICadastralPacket* main = nullptr;
    // The extension has two packets of its own, and asking for them also sets up the secondary and
    // the main job, as the checks below show.
    ASSERT_EQ(ext->GetEditPacket(&edit), S_OK);
    ASSERT_EQ(ext->GetMainPacket(&main), S_OK);
    EXPECT_NE(edit, main);
    EXPECT_EQ(MainJob(), JobOfPacket(main));
    EXPECT_EQ(SecondaryJob(), JobOfPacket(edit));
    ICadastralPacket* a = nullptr;
    ICadastralPacket* b = nullptr;
    ext->CreatePacket(&a);
    ext->CreatePacket(&b);
    // CreatePacket makes a new packet on each of these calls, unlike the two shared ones.
    EXPECT_NE(a, b);
    EXPECT_EQ(ext->CreatePacket(nullptr), E_POINTER);
    double version = 0;
    BSTR name = nullptr;
    ASSERT_EQ(ext->GetNameAndVersion(&version, &name), S_OK);
    // Both sides come from the same decimal text, so comparing the doubles exactly is sound.
    EXPECT_EQ(version, 9.3);
    EXPECT_EQ(std::u16string(name), u"Parcelon Extension");
    SysFreeString(name);
    LONG on = 0;
    // The lowest bit decides, not whether the value is zero: 3 reads back as 1, and 2 as 0.
    ext->SetQuadrantBearings(3);
    ext->GetQuadrantBearings(&on);
    EXPECT_EQ(on, 1);
    ext->SetQuadrantBearings(2);
    ext->GetQuadrantBearings(&on);
    EXPECT_EQ(on, 0);
    // The four calls each handed out a reference that the test owns.
    for (ICadastralPacket* p : {edit, main, a, b}) p->Release();
    ext = nullptr;
    // Leaves no current job behind that a later test could pick up.
    SetCurrentJob(nullptr);
}

TEST(CadastralPacket, OpenSaveOptionsAndProgress) {
    IUnknown* made = nullptr;
    ASSERT_EQ(CreatePacketObject(&made), S_OK);
    _com_ptr_t<ICadastralPacket> packet(made, false);
    testsupport::TempDir dir("cadastral-packet");
    test::JobGenerator g(test::JobGeneratorOptions{});
    std::string bytes = g.Generate();
    dir.Write("in.acs", bytes);
    BSTR path = SysAllocString(dir.Win("in.acs").c_str());
    BSTR error = nullptr;
    ASSERT_EQ(packet->OpenFile(path, &error), S_OK);
    // SysFreeString accepts null, so this is right whether or not a message came back.
    SysFreeString(error);
    VARIANT_BOOL modified = VARIANT_TRUE;
    packet->GetModified(&modified);
    // Loading a file does not count as a change. The flag starts out true so that the getter has
    // to write it.
    EXPECT_EQ(modified, VARIANT_FALSE);
    IUnknown* reference = nullptr;
    ASSERT_EQ(packet->GetSpatialReference(&reference), S_OK);
    reference->Release();
    BSTR out = SysAllocString(dir.Win("out.acs").c_str());
    ASSERT_EQ(packet->SaveFile(out), S_OK);
    // Opening and saving a text job must lose nothing and reorder nothing: the file comes out byte
    // for byte as generated.
    EXPECT_EQ(dir.Read("out.acs"), bytes);
    // The path is good, but without a place for the message the call is refused.
    EXPECT_EQ(packet->OpenFile(path, nullptr), E_POINTER);
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    EXPECT_EQ(packet->Reserved(a, b), E_NOTIMPL);
    SysFreeString(path);
    SysFreeString(out);

    // The adjustment, display and edit mode settings are further interfaces of the same packet
    // object, reached by a query.
    _com_ptr_t<ICadastralAdjustment> adjust(packet);
    ASSERT_TRUE(adjust);
    double v = 0;
    adjust->PutAngleTolerance(1234.5);
    adjust->GetAngleTolerance(&v);
    EXPECT_EQ(v, 1234.5);
    VARIANT_BOOL flag = VARIANT_FALSE;
    adjust->PutForceLinePoints(VARIANT_TRUE);
    adjust->GetForceLinePoints(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(adjust->GetListingLevel(nullptr), E_POINTER);

    _com_ptr_t<ICadastralDisplay> display(packet);
    display->PutDisplaySwitch3(VARIANT_FALSE);
    // The flag still holds true from the call before, so false can come only from this getter.
    display->GetDisplaySwitch3(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);

    _com_ptr_t<ICadastralEditMode> edit(packet);
    VARIANT_BOOL goOn = VARIANT_TRUE;
    EXPECT_EQ(edit->QueryContinue(&goOn), S_FALSE);  // no progress object outside a run
    EXPECT_EQ(edit->SetLinkedObjectValue(5), S_FALSE);
    // Entering edit mode makes this packet's job the main one. The packet ends with the test,
    // hence the reset afterwards.
    edit->PutEditMode(1);
    EXPECT_EQ(MainJob(), JobOfPacket(packet));
    SetMainJob(nullptr);
}

// The format goes by the last extension in any case: ".acs" a text job,
// anything else an XML packet.
TEST(CadastralPacket, PacketFilesAndStreams) {
    IUnknown* made = nullptr;
    ASSERT_EQ(CreatePacketObject(&made), S_OK);
    _com_ptr_t<ICadastralPacket> packet(made, false);
    testsupport::TempDir dir("cadastral-packet");
    test::JobGeneratorOptions o;
    o.linePointsLast = true;
    dir.Write("in.acs", test::JobGenerator(o).Generate());
    // Makes a BSTR that the caller owns; the six made with it are freed together near the end.
    auto Path = [&](const char* name) { return SysAllocString(dir.Win(name).c_str()); };
    BSTR error = nullptr;
    BSTR in = Path("in.acs");
    ASSERT_EQ(packet->OpenFile(in, &error), S_OK);
    SysFreeString(error);
    BSTR xml = Path("job.XML"), acs = Path("job.ACS"), again = Path("again.xml");
    ASSERT_EQ(packet->SaveFile(xml), S_OK);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // without scanning the whole file.
    EXPECT_EQ(dir.Read("job.XML").rfind("<?xml version='1.0'?>\n<morv:TovelPacketData", 0), 0u);
    ASSERT_EQ(packet->SaveFile(acs), S_OK);
    EXPECT_EQ(dir.Read("job.ACS").rfind("[JOB PARAMETERS]", 0), 0u);
    // Opened from a packet, saved as a packet again: the same bytes.
    ASSERT_EQ(packet->OpenFile(xml, &error), S_OK);
    SysFreeString(error);
    ASSERT_EQ(packet->SaveFile(again), S_OK);
    // The first XML came from a text job and is not compared. The bytes have to be stable from
    // here on, once the job has itself been read from a packet.
    const std::string first = dir.Read("again.xml");
    ASSERT_EQ(packet->OpenFile(again, &error), S_OK);
    SysFreeString(error);
    // Saving goes over the very file the packet was opened from.
    ASSERT_EQ(packet->SaveFile(again), S_OK);
    EXPECT_EQ(dir.Read("again.xml"), first);
    // Through streams.
    IStream* raw = nullptr;
    ASSERT_EQ(com::CreateMemoryStream(first.data(), first.size(), &raw), S_OK);
    _com_ptr_t<IStream> source(raw, false);
    ASSERT_EQ(packet->OpenFromObject(source, &error), S_OK);
    SysFreeString(error);
    // An empty stream to write into; raw may be reused because source has taken over the first
    // reference.
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &raw), S_OK);
    _com_ptr_t<IStream> target(raw, false);
    ASSERT_EQ(packet->SaveToObject(target), S_OK);
    std::string bytes;
    ASSERT_EQ(com::MemoryStreamBytes(target, bytes), S_OK);
    // Streams and files share one format, so the saved stream equals the saved file.
    EXPECT_EQ(bytes, first);
    EXPECT_EQ(packet->SaveToObject(nullptr), E_POINTER);
    EXPECT_EQ(packet->OpenFromObject(nullptr, &error), E_POINTER);
    // A packet without a spatial reference opens, and cannot be saved as XML:
    // the old file stays.
    dir.Write("bare.xml", "<r><units/></r>");
    BSTR bare = Path("bare.xml");
    ASSERT_EQ(packet->OpenFile(bare, &error), S_OK);
    SysFreeString(error);
    EXPECT_EQ(packet->SaveFile(bare), static_cast<HRESULT>(0x80040105L));
    // The save was aimed at the file just opened, so a writer that cleared its target before
    // checking would have destroyed it.
    EXPECT_EQ(dir.Read("bare.xml"), "<r><units/></r>");
    // A refused packet gives 0x80040104 and the reader's message.
    dir.Write("bad.xml", "<r/>");
    BSTR bad = Path("bad.xml");
    EXPECT_EQ(packet->OpenFile(bad, &error), static_cast<HRESULT>(0x80040104L));
    EXPECT_EQ(std::u16string(error), u"No Units found in xml file");
    SysFreeString(error);
    for (BSTR b : {in, xml, acs, again, bare, bad}) SysFreeString(b);
    // Opening or saving must not leave the main job pointing into a packet that ends here.
    SetMainJob(nullptr);
}

TEST(ProgressObject, StepProgressorAndCancel) {
    LONG lastMin = -1, lastMax = -1, lastPos = -1;
    // The callback writes to locals by reference. They are declared before the track object and so
    // outlive it.
    auto track = host::MakeTrackCancel([&](LONG mn, LONG mx, LONG pos) { lastMin = mn, lastMax = mx, lastPos = pos; });
    IHostStepProgressor* p = nullptr;
    ASSERT_EQ(track->GetProgressor(&p), S_OK);
    p->PutMinRange(0);
    p->PutMaxRange(100);
    p->PutPosition(40);
    // No step size has been set, and a step then moves by one, from 40 to 41.
    p->Step();
    EXPECT_EQ(lastMax, 100);
    EXPECT_EQ(lastPos, 41);
    p->Release();
    // Starts false so that the answer "go on" has to be written; after Cancel the same variable
    // must turn from true to false.
    VARIANT_BOOL goOn = VARIANT_FALSE;
    track->Continue(&goOn);
    EXPECT_EQ(goOn, VARIANT_TRUE);
    track->Cancel();
    track->Continue(&goOn);
    EXPECT_EQ(goOn, VARIANT_FALSE);
    (void)lastMin;
}

}  // namespace
}  // namespace cadastral

namespace cadastral {
namespace {

// Parcels of the job: (all, loose, with a database identifier).
std::tuple<int, int, int> ParcelKinds(CadastralJob* job) {
    int all = 0, loose = 0, identified = 0;
    for (const ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        ++all;
        // The comparison counts as 0 or 1. A parcel is loose when its joined flag is clear.
        loose += (p->flags & parcelflag::kJoined) == 0;
        // -1 means no database identifier; any other value counts as one.
        identified += p->sourceId != -1;
    }
    return {all, loose, identified};
}

// The source file is made in two steps, because the generated job is first changed in memory and
// then saved, so that the append reads the marks from a file.
TEST(CadastralPacket, AppendIntoAnEmptyJobKeepsLooseParcelsOnlyWhenAsked) {
    testsupport::TempDir dir("cadastral-append");
    test::JobGenerator g(test::JobGeneratorOptions{});
    dir.Write("in.acs", g.Generate());
    BSTR path = SysAllocString(dir.Win("in.acs").c_str());
    IUnknown* made = nullptr;
    ASSERT_EQ(CreatePacketObject(&made), S_OK);
    _com_ptr_t<ICadastralPacket> opened(made, false);
    BSTR error = nullptr;
    ASSERT_EQ(opened->OpenFile(path, &error), S_OK);
    SysFreeString(error);
    // One parcel made loose, and one given a database identifier.
    CadastralJob* source = JobOfPacket(opened);
    ASSERT_NE(source->parcels(), nullptr);
    // The first parcel gets both marks. The second gets an identifier but stays joined, so that an
    // identified parcel remains when loose ones are dropped.
    source->parcels()->flags &= ~parcelflag::kJoined;
    source->parcels()->sourceId = 41;
    ASSERT_NE(source->parcels()->next, nullptr);
    source->parcels()->next->sourceId = 42;
    SysFreeString(path);
    path = SysAllocString(dir.Win("loose.acs").c_str());
    ASSERT_EQ(opened->SaveFile(path), S_OK);
    // Reopened before counting, so the expected figures are those that the file really yields.
    ASSERT_EQ(opened->OpenFile(path, &error), S_OK);
    SysFreeString(error);
    const auto [all, loose, identified] = ParcelKinds(JobOfPacket(opened));
    // Without a loose parcel both settings would give the same counts, and the loop below would
    // prove nothing.
    ASSERT_GT(loose, 0);
    ASSERT_GT(identified, 0);
    for (VARIANT_BOOL keep : {VARIANT_FALSE, VARIANT_TRUE}) {
        // A new packet for each setting, so that the append starts from an empty job both times.
        ASSERT_EQ(CreatePacketObject(&made), S_OK);
        _com_ptr_t<ICadastralPacket> packet(made, false);
        ASSERT_EQ(packet->AppendFile(path, keep, VARIANT_TRUE, VARIANT_TRUE, &error), S_OK);
        SysFreeString(error);
        const auto [n, l, id] = ParcelKinds(JobOfPacket(packet));
        // With 12 parcels in the file, 1 of them loose, this expects 11 when loose ones are not
        // kept and 12 when they are.
        EXPECT_EQ(n, keep ? all : all - loose);
        EXPECT_EQ(l, keep ? loose : 0);
        EXPECT_EQ(id, 0);  // appended records keep no database identity
        VARIANT_BOOL modified = VARIANT_TRUE;
        packet->GetModified(&modified);
        // Filling an empty job by appending leaves it unmodified, just as opening a file does.
        EXPECT_EQ(modified, VARIANT_FALSE);
    }
    SysFreeString(path);
}

}  // namespace
}  // namespace cadastral

namespace cadastral {
namespace {

// A byte stream of the host's making: it answers the interfaces it is told
// to, reads and writes in small pieces, and may refuse to write past a limit.
class HostStream final : public IStream {
public:
    // kStreamOnly denies ISequentialStream although IStream derives from it. kBrokenQuery answers
    // IUnknown alone and fails the other queries with an error other than "no such interface".
    enum Answers { kBoth, kStreamOnly, kBrokenQuery };
    // The piece limits the bytes moved by one call and the room limits the total written; the
    // largest size_t value switches a limit off.
    HostStream(Answers answers, std::string bytes, std::size_t piece, std::size_t room)
        : answers_(answers), bytes_(std::move(bytes)), piece_(piece), room_(room) {}

    // The result is cleared before the decision, so a refused query leaves null, and an answered
    // one adds the reference that the caller must give back.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        const bool unknown = iid == IID_IUnknown;
        if (answers_ == kBrokenQuery && !unknown) return E_UNEXPECTED;
        if (unknown || iid == IID_IStream || (iid == IID_ISequentialStream && answers_ == kBoth)) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    // Nothing is deleted at zero, because the tests keep these streams on the stack. The count is
    // there to be inspected.
    ULONG Release() override { return --references_; }
    HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
        // The smallest of what is asked for, the piece and what is left: asked for 4096 with a
        // piece of 7 and 100 bytes left, it gives 7. As at_ never passes the end, the subtraction
        // cannot wrap.
        const std::size_t n = std::min<std::size_t>({cb, piece_, bytes_.size() - at_});
        std::memcpy(pv, bytes_.data() + at_, n);
        at_ += n;
        if (read) *read = static_cast<ULONG>(n);
        // A short read answers S_FALSE even in the middle of the data, so a reader must not take
        // that for the end; the end shows as a count of 0.
        return n < cb ? S_FALSE : S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* written) override {
        // Set first, so that a refused write reports 0 bytes.
        if (written) *written = 0;
        // A write fails only once there is no room at all, and this check also keeps the
        // subtraction below from wrapping. With a room of 3000 and pieces of 1000, three writes
        // pass and a fourth is refused.
        if (bytes_.size() >= room_) return STG_E_MEDIUMFULL;
        const std::size_t n = std::min<std::size_t>({cb, piece_, room_ - bytes_.size()});
        bytes_.append(static_cast<const char*>(pv), n);
        if (written) *written = static_cast<ULONG>(n);
        // A partial write still succeeds, so the caller has to go by the count and send the rest
        // again.
        return S_OK;
    }
    // Positioning and the other extras are refused, so whoever uses this stream has to get by with
    // reading and writing in order.
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    const std::string& Bytes() const { return bytes_; }
    ULONG References() const { return references_; }

private:
    Answers answers_;
    std::string bytes_;
    std::size_t piece_, room_, at_ = 0;
    // Starts at 1 for the test itself, so a count of 1 after a call means that the packet gave
    // back what it took.
    ULONG references_ = 1;
};

// Packets go to and come from streams that are not ours, through whichever
// stream interface they answer; what cannot take the packet fails the call
// with the save or load result, and no reference is left behind.
TEST(CadastralPacket, SavesToAndOpensFromTheHostsStreams) {
    testsupport::TempDir dir("cadastral-host-stream");
    dir.Write("in.acs", test::JobGenerator(test::JobGeneratorOptions{}).Generate());
    IUnknown* made = nullptr;
    ASSERT_EQ(CreatePacketObject(&made), S_OK);
    _com_ptr_t<ICadastralPacket> packet(made, false);
    BSTR path = SysAllocString(dir.Win("in.acs").c_str());
    BSTR error = nullptr;
    ASSERT_EQ(packet->OpenFile(path, &error), S_OK);
    SysFreeString(error);
    SysFreeString(path);
    // Saved once and opened again: the packet's own form.
    path = SysAllocString(dir.Win("job.xml").c_str());
    ASSERT_EQ(packet->SaveFile(path), S_OK);
    ASSERT_EQ(packet->OpenFile(path, &error), S_OK);
    SysFreeString(error);
    // The job came from a text file at first; this second save gives the bytes that later saves
    // must reproduce.
    ASSERT_EQ(packet->SaveFile(path), S_OK);
    SysFreeString(path);
    const std::string packetBytes = dir.Read("job.xml");

    constexpr HRESULT kSaveFailed = static_cast<HRESULT>(0x80040105L), kLoadFailed = static_cast<HRESULT>(0x80040104L);
    const std::size_t all = std::string::npos;
    struct Case {
        const char* what;
        HostStream::Answers answers;
        std::size_t piece, room;
        // Saving and opening are judged apart, because a full medium stops the save while Read
        // takes no notice of the room.
        HRESULT saved, opened;
    } cases[] = {
        {"both interfaces, whole pieces", HostStream::kBoth, all, all, S_OK, S_OK},
        {"both interfaces, seven bytes a call", HostStream::kBoth, 7, all, S_OK, S_OK},
        {"IStream only", HostStream::kStreamOnly, 4096, all, S_OK, S_OK},
        {"a query that fails", HostStream::kBrokenQuery, all, all, kSaveFailed, kLoadFailed},
        {"a medium that fills", HostStream::kBoth, 1000, 3000, kSaveFailed, S_OK},
    };
    for (const Case& c : cases) {
        // Names the row in failure messages, which would otherwise all point to the same lines.
        SCOPED_TRACE(c.what);
        HostStream target(c.answers, std::string(), c.piece, c.room);
        EXPECT_EQ(packet->SaveToObject(&target), c.saved);
        // A stream that filled up holds just the beginning of a packet, so the bytes are compared
        // after a successful save alone.
        if (c.saved == S_OK) {
            EXPECT_EQ(target.Bytes(), packetBytes);
        }
        EXPECT_EQ(target.References(), 1u);

        HostStream source(c.answers, packetBytes, c.piece, all);
        EXPECT_EQ(packet->OpenFromObject(&source, &error), c.opened);
        SysFreeString(error);
        // Cleared after it is freed, so that a call which leaves it alone cannot lead to a second
        // free in the next round.
        error = nullptr;
        EXPECT_EQ(source.References(), 1u);
        // After a refused load there is no opened packet to compare.
        if (c.opened != S_OK) continue;
        // Saving once more into an unlimited stream shows that the job was read whole, even when
        // it arrived in pieces of seven bytes.
        HostStream again(HostStream::kBoth, std::string(), all, all);
        ASSERT_EQ(packet->SaveToObject(&again), S_OK);
        EXPECT_EQ(again.Bytes(), packetBytes);
    }
    // The packet and its job end with this test, so the main job must not go on pointing to it.
    SetMainJob(nullptr);
}

}  // namespace
}  // namespace cadastral
