// The check-out log: its file layout, entries, damage and crashes, and the
// files read by independent readers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "handheld/log/VzTransLog.h"
#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/com/storage.h"
#include "platform/win32/bytes.h"
#include "platform/win32/paths.h"
#include "tests/support/Command.h"
#include "tests/support/DatasetNameStandIn.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::DatasetName;

// Registers the data set name class first, because loading a log has to create such names from
// their class ids. The new log arrives with one reference, which the smart pointer takes over
// without adding another (the false argument).
_com_ptr_t<IUnknown> NewLog(const std::u16string& path) {
    testsupport::RegisterDatasetNameStandIn();
    IUnknown* log = nullptr;
    EXPECT_EQ(handheld::CreateCheckoutLog(path, &log), S_OK);
    return _com_ptr_t<IUnknown>(log, false);
}

// Builds a VT_ARRAY | VT_I4 variant with lower bound 0, which the caller has to clear. An empty
// list gives an array of length 0, not a missing one; the copy is skipped then because data() of
// an empty vector may be null.
VARIANT Ids(const std::vector<std::int32_t>& ids) {
    VARIANT v;
    VariantInit(&v);
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(ids.size()));
    void* data = nullptr;
    SafeArrayAccessData(sa, &data);
    if (!ids.empty()) std::memcpy(data, ids.data(), ids.size() * 4);
    SafeArrayUnaccessData(sa);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = sa;
    return v;
}

VARIANT Date(double d) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DATE;
    v.date = d;
    return v;
}

// Frees its string at the end of the scope. A null argument stays a null BSTR and is not turned
// into an empty one, so tests can pass both and check how the log treats each.
struct Bstr {
    explicit Bstr(const char16_t* s) : b(s ? SysAllocString(s) : nullptr) {}
    ~Bstr() { SysFreeString(b); }
    BSTR b;
};

// Adds an entry whose trip name, source, field map and code fields are fixed, so tests vary only
// the output, version, ids and date. The output folder is always C:\out, and RemoveEntry has to be
// given that same path to find the entry.
HRESULT Add(IUnknown* log, const std::u16string& output, const char16_t* version, const std::vector<std::int32_t>& ids,
            double date = 45000.5) {
    _com_ptr_t<IVzTransLog> l(log);
    VARIANT v = Ids(ids);
    const Bstr name(u"trip1"), ver(version), map(u"NAME,NAME;ID,ID"), oid(u"__OrigID"), chg(u"__ChgCode");
    const HRESULT hr = l->AddEntry(name.b, DatasetName(u"roads", u"C:\\data\\db.kvo"), ver.b,
                                   DatasetName(output, u"C:\\out"), v, map.b, oid.b, chg.b, Date(date));
    // The ids are released as soon as AddEntry returns, so later reads show that the log has kept
    // its own.
    VariantClear(&v);
    return hr;
}

// The streams of a compound file, with their bytes.
std::vector<std::pair<std::u16string, std::string>> Streams(const std::u16string& path) {
    std::vector<std::pair<std::u16string, std::string>> out;
    _com_ptr_t<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
    // EXPECT_EQ does not leave the function, so a file that could not be opened has to be caught
    // here before root is used.
    if (!root) return out;
    std::vector<com::StorageElement> elements;
    EXPECT_EQ(com::ListStorage(root, elements), S_OK);
    for (const auto& e : elements) {
        _com_ptr_t<IStream> s;
        EXPECT_EQ(root->OpenStream(e.name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
        std::string bytes;
        EXPECT_EQ(com::ReadWholeStream(s, bytes, 1u << 30), S_OK);
        out.emplace_back(e.name, bytes);
    }
    return out;
}

// The stream names in alphabetical order.
std::string StreamNames(const std::u16string& path) {
    // Sorting makes the result independent of the order in which the storage lists its elements.
    // The order is by character, so FIDs10 would come before FIDs2.
    std::vector<std::string> sorted;
    for (const auto& [name, bytes] : Streams(path)) {
        std::string n;
        win32::Utf8FromUtf16(name, n);
        sorted.push_back(n);
    }
    std::sort(sorted.begin(), sorted.end());
    std::string names;
    for (const auto& n : sorted) names += (names.empty() ? "" : " ") + n;
    return names;
}

std::string DetailsOf(const std::u16string& path) {
    for (const auto& [name, bytes] : Streams(path))
        if (name == u"Details") return bytes;
    ADD_FAILURE() << "no Details stream";
    return {};
}

// ---- An independent decoder of the layout, for the files that gsf hands over.

struct Decoded {
    // Stays -1 until a header has been read, which no stored version can equal since the field is
    // an unsigned 16-bit number.
    int version = -1;
    std::int32_t next = 0;
    std::vector<std::string> entries;  // one line each
};

std::string U8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// A string is a 32-bit count of UTF-16 units followed by the units, two bytes each, with no
// terminator. Testing Ok() in the loop stops a damaged, huge count from running on past the end of
// the data.
std::u16string ReadString(win32::ByteReader& r) {
    const std::uint32_t n = r.U32();
    std::u16string s;
    for (std::uint32_t i = 0; i < n && r.Ok(); ++i) s.push_back(static_cast<char16_t>(r.U16()));
    return s;
}

// A data set name is stored as the 16 bytes of its class id, a 32-bit number that has to be 1,
// then name and path. Any other number marks the reader as failed, which Decode reports at its
// end.
std::string ReadRecord(win32::ByteReader& r) {
    r.Bytes(16);
    if (r.U32() != 1) r.Fail();
    // Both variables sit in one declaration on purpose or not, but the order counts: declarators
    // are evaluated from left to right, so the name is read before the path.
    const std::u16string name = ReadString(r), path = ReadString(r);
    return U8(name) + "@" + U8(path);
}

// Reads the 10-byte header (16-bit version, 32-bit next identifier, 32-bit entry count) and then
// the entries one after another. There are no offsets or entry lengths, so one field read wrongly
// shifts everything behind it. Errors collect in the reader and are checked once after the loop.
Decoded Decode(const std::string& details) {
    Decoded d;
    win32::ByteReader r(reinterpret_cast<const std::uint8_t*>(details.data()), details.size());
    d.version = r.U16();
    d.next = static_cast<std::int32_t>(r.U32());
    const std::uint32_t n = r.U32();
    for (std::uint32_t i = 0; i < n && r.Ok(); ++i) {
        std::ostringstream line;
        line << static_cast<std::int32_t>(r.U32());
        line << " " << U8(ReadString(r));
        line << " " << ReadRecord(r);
        line << " " << ReadRecord(r);
        // The field map, the object id field and the change code field, in this order.
        for (int k = 0; k < 3; ++k) line << " " << U8(ReadString(r));
        // Version 0 files have no version name here, so nothing may be read for them. The blank is
        // written all the same, which keeps the lines of both versions alike in shape.
        line << " " << (d.version > 0 ? U8(ReadString(r)) : std::string());
        // The date is a double stored as two 32-bit halves, the low one first.
        const std::uint32_t lo = r.U32(), hi = r.U32();
        std::uint64_t bits = lo | static_cast<std::uint64_t>(hi) << 32;
        double date;
        std::memcpy(&date, &bits, 8);
        // A stream prints six significant digits by default, so 45000.5 appears whole while
        // 40000.25 is shortened to 40000.2. OurEntries prints dates the same way, so the lines can
        // be compared.
        line << " " << date;
        d.entries.push_back(line.str());
    }
    EXPECT_TRUE(r.Ok());
    return d;
}

// The same lines from our reader.
std::vector<std::string> OurEntries(IUnknown* log) {
    _com_ptr_t<IVzTransLogEntries> e(log);
    LONG n = 0;
    EXPECT_EQ(e->GetEntryCount(&n), S_OK);
    std::vector<std::string> lines;
    for (LONG i = 0; i < n; ++i) {
        BSTR name = nullptr, version = nullptr, map = nullptr, oid = nullptr, chg = nullptr;
        _com_ptr_t<IUnknown> source, output;
        VARIANT date;
        VariantInit(&date);
        EXPECT_EQ(e->GetEntry(i, &name, &source, &version, &output, &map, &oid, &chg, &date), S_OK);
        auto record = [](IUnknown* o) {
            // The cast holds only because the names in these tests are DatasetNameStandIn objects.
            // The temporary smart pointer ends with this statement; d stays valid because source
            // and output hold the object.
            auto* d = static_cast<testsupport::DatasetNameStandIn*>(_com_ptr_t<IHostDatasetName>(o).GetInterfacePtr());
            return U8(d->Name()) + "@" + U8(d->Path());
        };
        std::ostringstream line;
        line << "? " << U8(name) << " " << record(source) << " " << record(output) << " " << U8(map) << " "
             << U8(oid) << " " << U8(chg) << " " << U8(version) << " " << date.date;
        lines.push_back(line.str());
        // GetEntry hands over ownership of its strings, so each one is freed for every entry.
        for (BSTR b : {name, version, map, oid, chg}) SysFreeString(b);
    }
    return lines;
}

// Counts the ids as the upper bound plus one, which is right only for arrays with lower bound 0.
// An empty array has the upper bound -1 and gives an empty list. Any other variant type is
// reported as a failure.
std::vector<std::int32_t> OurIds(IUnknown* log, LONG index) {
    _com_ptr_t<IVzTransLogEntries> e(log);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(e->GetEntryObjectIds(index, &v), S_OK);
    std::vector<std::int32_t> ids;
    if (v.vt == (VT_ARRAY | VT_I4)) {
        LONG hi = -1;
        SafeArrayGetUBound(v.parray, 1, &hi);
        void* data = nullptr;
        SafeArrayAccessData(v.parray, &data);
        ids.assign(static_cast<std::int32_t*>(data), static_cast<std::int32_t*>(data) + hi + 1);
        SafeArrayUnaccessData(v.parray);
    } else {
        ADD_FAILURE() << "not an array of VT_I4";
    }
    VariantClear(&v);
    return ids;
}

LONG Count(IUnknown* log) {
    // Starts at -1 so that a failed call cannot pass for an empty log.
    LONG n = -1;
    EXPECT_EQ(_com_ptr_t<IVzTransLogEntries>(log)->GetEntryCount(&n), S_OK);
    return n;
}

HRESULT SaveLog(IUnknown* log) { return _com_ptr_t<IVzTransLogFile>(log)->SaveToFile(); }
HRESULT LoadLog(IUnknown* log) { return _com_ptr_t<IVzTransLogFile>(log)->LoadFromFile(); }

// A compound file holding only the given "Details" bytes.
void WriteLogFile(const std::u16string& path, const std::string& details) {
    _com_ptr_t<IStorage> root;
    // STGM_CREATE replaces a file that is already there; FailedAssignLeavesTheLog relies on this
    // to strip the id streams from a saved log.
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
    _com_ptr_t<IStream> s;
    ASSERT_EQ(root->CreateStream(u"Details", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
    ASSERT_EQ(com::WriteWholeStream(s, details.data(), details.size()), S_OK);
    s = nullptr;
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// ---- The worked examples

TEST(CheckoutLog, NewLogSavedEmptyWritesOnlyDetails) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("VzTrans.log");
    {
        auto log = NewLog(path);
        // A missing file is the normal first use. Unlike the other load failures it must not block
        // saving, as the next line shows.
        EXPECT_EQ(LoadLog(log), STG_E_FILENOTFOUND);  // first use
        ASSERT_EQ(SaveLog(log), S_OK);
    }
    const auto streams = Streams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].first, u"Details");
    // Version 1 in two bytes, next identifier 0 and count 0 in four bytes each. The length 10 has
    // to be given, since the literal contains zero bytes.
    EXPECT_EQ(streams[0].second, std::string("\x01\0\0\0\0\0\0\0\0\0", 10));
}

TEST(CheckoutLog, TwoEntriesFirstRemoved) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("VzTrans.log");
    {
        auto log = NewLog(path);
        // The entries get identifiers 0 and 1, and the ids of each are kept in a stream named
        // after its identifier: FIDs0 and FIDs1.
        ASSERT_EQ(Add(log, u"roads_a", u"SDE.DEFAULT", {1, 2, 3}), S_OK);
        ASSERT_EQ(Add(log, u"roads_b", u"SDE.DEFAULT", {7}), S_OK);
        ASSERT_EQ(SaveLog(log), S_OK);
        EXPECT_EQ(StreamNames(path), "Details FIDs0 FIDs1");
        const Bstr version(u"sde.default");  // versions compare ignoring case
        // The output's name and path are matched without regard to case too: ROADS_A in c:\OUT
        // finds roads_a in C:\out.
        EXPECT_EQ(_com_ptr_t<IVzTransLog>(log)->RemoveEntry(DatasetName(u"ROADS_A", u"c:\\OUT"), version.b), S_OK);
        ASSERT_EQ(SaveLog(log), S_OK);
    }
    EXPECT_EQ(StreamNames(path), "Details FIDs1");
    const auto d = Decode(DetailsOf(path));
    EXPECT_EQ(d.version, 1);
    // The counter stays at 2 with one entry left. Identifiers are not handed out again after a
    // removal, so the remaining entry still belongs to FIDs1.
    EXPECT_EQ(d.next, 2);
    ASSERT_EQ(d.entries.size(), 1u);
    EXPECT_EQ(d.entries[0].substr(0, 2), "1 ");

    auto back = NewLog(path);
    ASSERT_EQ(LoadLog(back), S_OK);
    ASSERT_EQ(Count(back), 1);
    EXPECT_EQ(OurIds(back, 0), std::vector<std::int32_t>{7});
    EXPECT_EQ(OurEntries(back)[0],
              "? trip1 roads@C:\\data\\db.kvo roads_b@C:\\out NAME,NAME;ID,ID __OrigID __ChgCode SDE.DEFAULT 45000.5");
    // The next entry continues the identifiers.
    ASSERT_EQ(Add(back, u"roads_c", u"", {}), S_OK);
    ASSERT_EQ(SaveLog(back), S_OK);
    // The new entry took identifier 2 and has a stream although its id list is empty.
    EXPECT_EQ(StreamNames(path), "Details FIDs1 FIDs2");
    EXPECT_TRUE(OurIds(back, 1).empty());
}

// Ids longer than one coded run, given by reference with a lower bound of
// 5: the stream holds the count and each id little-endian, and reads back.
TEST(CheckoutLog, LongIdArraysByReferenceStoredWhole) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("VzTrans.log");
    std::vector<std::int32_t> ids(10001);
    // The multiplier spreads the ids over the whole 32-bit range, so all four bytes and the sign
    // are exercised. For i = 1 the value 2654435761 wraps to -1640531535.
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int32_t>(i * 2654435761u);
    SAFEARRAYBOUND bound{static_cast<ULONG>(ids.size()), 5};
    SAFEARRAY* sa = SafeArrayCreate(VT_I4, 1, &bound);
    ASSERT_NE(sa, nullptr);
    void* data = nullptr;
    SafeArrayAccessData(sa, &data);
    std::memcpy(data, ids.data(), ids.size() * 4);
    SafeArrayUnaccessData(sa);
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_ARRAY | VT_I4;
    // With VT_BYREF the variant holds the address of the array pointer, not the array pointer
    // itself. That address is copied into the union's slot, so sa has to stay alive until AddEntry
    // has returned.
    SAFEARRAY** slot = &sa;
    std::memcpy(&byRef.parray, &slot, sizeof slot);
    {
        auto log = NewLog(path);
        const Bstr name(u"trip1"), empty(u"");
        ASSERT_EQ(_com_ptr_t<IVzTransLog>(log)->AddEntry(name.b, DatasetName(u"roads", u"C:\\data"), empty.b,
                                                         DatasetName(u"roads", u"C:\\out"), byRef, empty.b, empty.b,
                                                         empty.b, Date(45000)),
                  S_OK);
        ASSERT_EQ(SaveLog(log), S_OK);
    }
    // A by-reference variant does not own its array, so the test destroys it.
    SafeArrayDestroy(sa);
    std::string stored;
    for (const auto& [n, bytes] : Streams(path))
        if (n == u"FIDs0") stored = bytes;
    // Four bytes of count and four per id: 4 + 4 * 10001 = 40008.
    ASSERT_EQ(stored.size(), 4 + 4 * ids.size());
    win32::ByteReader r(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
    EXPECT_EQ(r.U32(), ids.size());
    bool same = true;
    for (std::size_t i = 0; i < ids.size(); ++i) same = same && static_cast<std::int32_t>(r.U32()) == ids[i];
    EXPECT_TRUE(same);
    auto back = NewLog(path);
    ASSERT_EQ(LoadLog(back), S_OK);
    // The lower bound of 5 is not kept. Had it been, the upper bound would be 10005 and OurIds
    // would not return 10001 values.
    EXPECT_EQ(OurIds(back, 0), ids);
}

// The output has to match in name and path and the version has to match as well; a near miss
// returns S_FALSE and leaves the entry. V1 finds v1, but an empty version is not a wildcard for
// it.
TEST(CheckoutLog, RemoveEntryMatchesVersionsExactly) {
    testsupport::TempDir dir;
    auto log = NewLog(dir.Win("VzTrans.log"));
    ASSERT_EQ(Add(log, u"a", u"v1", {1}), S_OK);
    // Added with a null version, this entry is found below with an empty one.
    ASSERT_EQ(Add(log, u"b", nullptr, {2}), S_OK);
    _com_ptr_t<IVzTransLog> l(log);
    const Bstr other(u"v2"), empty(u""), v1(u"V1");
    EXPECT_EQ(l->RemoveEntry(DatasetName(u"a", u"C:\\out"), other.b), S_FALSE);
    EXPECT_EQ(l->RemoveEntry(DatasetName(u"a", u"C:\\out"), empty.b), S_FALSE);  // the entry has a version
    EXPECT_EQ(l->RemoveEntry(DatasetName(u"a", u"C:\\elsewhere"), v1.b), S_FALSE);
    EXPECT_EQ(l->RemoveEntry(DatasetName(u"b", u"C:\\out"), empty.b), S_OK);  // missing = empty
    EXPECT_EQ(l->RemoveEntry(DatasetName(u"a", u"C:\\out"), v1.b), S_OK);
    EXPECT_EQ(Count(log), 0);
    // A null name is an error of the caller and not a mere miss, even though the log is empty by
    // now.
    EXPECT_EQ(l->RemoveEntry(nullptr, v1.b), E_POINTER);
}

TEST(CheckoutLog, EntriesInterface) {
    testsupport::TempDir dir;
    auto log = NewLog(dir.Win("VzTrans.log"));
    _com_ptr_t<IVzTransLog> l(log);
    VARIANT none;
    VariantInit(&none);
    VARIANT notDate;
    VariantInit(&notDate);
    notDate.vt = VT_I4;
    const Bstr name(u"n");
    auto output = DatasetName(u"o", u"C:\\out");
    // Only the output is given here: a missing source, version, field map and field names are all
    // accepted.
    ASSERT_EQ(l->AddEntry(name.b, nullptr, nullptr, output, none, nullptr, nullptr, nullptr, notDate), S_OK);
    _com_ptr_t<IVzTransLogEntries> e(log);
    BSTR v = nullptr, m = nullptr, o = nullptr, c = nullptr;
    _com_ptr_t<IUnknown> src, out;
    VARIANT date;
    VariantInit(&date);
    // An index past the end or below zero gives S_FALSE, so callers must not take every success
    // code for a found entry.
    EXPECT_EQ(e->GetEntry(1, nullptr, &src, &v, &out, &m, &o, &c, &date), S_FALSE);
    EXPECT_EQ(e->GetEntry(-1, nullptr, &src, &v, &out, &m, &o, &c, &date), S_FALSE);
    // The trip name may be left out by passing null, but the version pointer may not, even with a
    // valid index.
    EXPECT_EQ(e->GetEntry(0, nullptr, &src, nullptr, &out, &m, &o, &c, &date), E_POINTER);
    ASSERT_EQ(e->GetEntry(0, nullptr, &src, &v, &out, &m, &o, &c, &date), S_OK);
    EXPECT_EQ(date.vt, VT_DATE);
    EXPECT_GT(date.date, 40000.0);  // not a VT_DATE: the current time
    // An entry that has not gone through a file gives back the very object it was given.
    EXPECT_TRUE(out == output);
    for (BSTR b : {v, m, o, c}) SysFreeString(b);
    EXPECT_TRUE(OurIds(log, 0).empty());  // no array: an empty one
    VARIANT ids;
    VariantInit(&ids);
    EXPECT_EQ(e->GetEntryObjectIds(3, &ids), S_FALSE);
    EXPECT_EQ(e->GetEntryObjectIds(0, nullptr), E_POINTER);
    EXPECT_EQ(e->GetEntryCount(nullptr), E_POINTER);
    _com_ptr_t<IVzTransLogEntries> entries(log);
    const Bstr empty(u"");
    // FindLogEntry goes by the identity of the object, while RemoveEntry compares name and path.
    // An equal name in a new object is therefore not found here. A null list gives -1 as well.
    EXPECT_EQ(handheld::FindLogEntry(entries, output, empty.b), 0);
    EXPECT_EQ(handheld::FindLogEntry(entries, DatasetName(u"o", u"C:\\out"), empty.b), -1);  // another object
    EXPECT_EQ(handheld::FindLogEntry(nullptr, output, empty.b), -1);
}

// A log of version 0 (no version names), its file written by hand.
TEST(CheckoutLog, VersionZeroFileRead) {
    win32::ByteWriter w;
    auto str = [&](std::u16string_view s) {
        w.U32(static_cast<std::uint32_t>(s.size()));
        for (char16_t c : s) w.U16(c);
    };
    // Writes the layout that ReadRecord reads: the class id field by field, the number 1, name and
    // path. The name's class has to be one the log accepts, or the load would fail.
    auto record = [&](std::u16string_view name, std::u16string_view path) {
        w.U32(CLSID_FeatureClassName.Data1);
        w.U16(CLSID_FeatureClassName.Data2);
        w.U16(CLSID_FeatureClassName.Data3);
        w.Bytes(CLSID_FeatureClassName.Data4, 8);
        w.U32(1);
        str(name);
        str(path);
    };
    // The header says version 0, next identifier 5 and one entry; the entry then starts with its
    // own identifier, 4. After "CHG" the date follows at once, as this version has no version
    // name.
    w.U16(0);
    w.U32(5);
    w.U32(1);
    w.U32(4);
    str(u"old trip");
    record(u"src", u"C:\\db");
    record(u"out", u"C:\\o");
    str(u"A,A");
    str(u"OID");
    str(u"CHG");
    const double date = 40000.25;
    std::uint64_t bits;
    std::memcpy(&bits, &date, 8);
    w.U32(static_cast<std::uint32_t>(bits));
    w.U32(static_cast<std::uint32_t>(bits >> 32));
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("VzTrans.log");
    WriteLogFile(path, std::string(w.Data().begin(), w.Data().end()));
    auto log = NewLog(path);
    // The file has no FIDs4 stream and still loads, so loading does not depend on the id streams.
    ASSERT_EQ(LoadLog(log), S_OK);
    ASSERT_EQ(Count(log), 1);
    // The two blanks before the date surround the empty version name.
    EXPECT_EQ(OurEntries(log)[0], "? old trip src@C:\\db out@C:\\o A,A OID CHG  40000.2");
    // Saved again, it is version 1 with an empty version name.
    ASSERT_EQ(SaveLog(log), S_OK);
    const auto d = Decode(DetailsOf(path));
    EXPECT_EQ(d.version, 1);
    // The next identifier comes from the file and is not worked out anew from the entries.
    EXPECT_EQ(d.next, 5);
}

// ---- Faults: a damaged log stays as it is; the ids of an entry are its own.

// The files of a log that cannot be read whole.
std::vector<std::pair<std::string, std::string>> DamagedLogs() {
    // The damaged files are returned as bytes, so each test can put them in a folder of its own
    // and compare them with what is there afterwards.
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("good.log");
    {
        auto log = NewLog(path);
        EXPECT_EQ(Add(log, u"a", u"v", {1, 2}), S_OK);
        EXPECT_EQ(Add(log, u"b", u"v", {3}), S_OK);
        EXPECT_EQ(SaveLog(log), S_OK);
    }
    const std::string good = dir.Read("good.log");
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("truncated file", good.substr(0, good.size() / 2));
    out.emplace_back("not a compound file", std::string(4096, 'x'));
    // Details of a later version; Details cut short; a foreign class.
    auto rewritten = [&](const std::string& what, auto change) {
        const std::u16string p = dir.Win(what);
        std::string details = DetailsOf(path);
        change(details);
        WriteLogFile(p, details);
        out.emplace_back(what, dir.Read(what));
    };
    rewritten("later version", [](std::string& d) { d[0] = 2; });
    // The last entry ends with its 8-byte date, so three bytes less cut into that date.
    rewritten("short details", [](std::string& d) { d.resize(d.size() - 3); });
    // The offset skips the 10-byte header, the 4-byte identifier and "trip1", which takes 4 + 5 *
    // 2 = 14 bytes. Byte 28 is thus the first byte of the class id. A change to the header or to
    // the trip name in Add moves it.
    rewritten("foreign class", [](std::string& d) { d[10 + 4 + 14] ^= 0x55; });  // the first record's CLSID
    rewritten("no details", [](std::string& d) { d.clear(); });
    return out;
}

TEST(CheckoutLog, DamagedLogsRefusedAndLeftUntouched) {
    for (const auto& [what, bytes] : DamagedLogs()) {
        SCOPED_TRACE(what);
        testsupport::TempDir dir;
        dir.Write("VzTrans.log", bytes);
        const std::u16string path = dir.Win("VzTrans.log");
        auto log = NewLog(path);
        EXPECT_TRUE(FAILED(LoadLog(log)));
        // A save after the failed load is refused, naming the file.
        EXPECT_EQ(SaveLog(log), STG_E_ACCESSDENIED);
        IErrorInfo* info = nullptr;
        // The error object belongs to the thread and a later call may replace it, so it is fetched
        // right after the refused save. GetErrorInfo hands over the reference, hence the Release
        // below.
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        BSTR description = nullptr;
        info->GetDescription(&description);
        EXPECT_NE(std::u16string(description).find(path), std::u16string::npos);
        SysFreeString(description);
        info->Release();
        EXPECT_TRUE(FAILED(Add(log, u"c", u"v", {9})));
        EXPECT_EQ(_com_ptr_t<IVzTransLog>(log)->Save(), STG_E_ACCESSDENIED);
        // Released before the comparison, so that anything written while the log is destroyed
        // would show up too.
        log = nullptr;
        EXPECT_TRUE(dir.Read("VzTrans.log") == bytes);
    }
}

// A log naming a class that is not a data set name: nothing of it is made.
TEST(CheckoutLog, ForeignClassInALogNotCreated) {
    // Static, so that the lambda can count without capturing anything.
    static int made = 0;
    // The same change as in the "foreign class" log: the lowest byte of Data1 comes first in the
    // file, and 0xD0 ^ 0x55 = 0x85. If the two differ, the class in the log is simply unknown and
    // the test proves nothing.
    constexpr CLSID kForeign = {0x198846D0 ^ 0x55, 0xCA42, 0x11D1, {0xAA, 0x7C, 0x00, 0xC0, 0x4F, 0xA3, 0x3A, 0x15}};
    com::RegisterClass(kForeign, u"", [](IUnknown** out) {
        ++made;
        *out = static_cast<IHostDatasetName*>(new testsupport::DatasetNameStandIn);
        return S_OK;
    });
    for (const auto& [what, bytes] : DamagedLogs()) {
        if (what != "foreign class") continue;
        testsupport::TempDir dir;
        dir.Write("VzTrans.log", bytes);
        auto log = NewLog(dir.Win("VzTrans.log"));
        // The class is registered, so this code comes from the log's own check of the class and
        // not from a failed lookup. The counter below confirms that the factory never ran.
        EXPECT_EQ(LoadLog(log), REGDB_E_CLASSNOTREG);
        EXPECT_EQ(Count(log), 0);
    }
    EXPECT_EQ(made, 0);
}

TEST(CheckoutLog, AddEntryFailsWithoutItsIds) {
    testsupport::TempDir dir;
    {
        // Ids that are not 32-bit values.
        auto log = NewLog(dir.Win("VzTrans.log"));
        _com_ptr_t<IVzTransLog> l(log);
        VARIANT v;
        VariantInit(&v);
        // An array of strings, which cannot be taken as ids. The whole entry is refused instead of
        // being added with an empty list.
        v.vt = VT_ARRAY | VT_BSTR;
        v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
        const Bstr name(u"n");
        EXPECT_EQ(l->AddEntry(name.b, nullptr, nullptr, DatasetName(u"o", u"C:\\o"), v, nullptr, nullptr, nullptr,
                              Date(1)),
                  DISP_E_TYPEMISMATCH);
        VariantClear(&v);
        EXPECT_EQ(Count(log), 0);
        ASSERT_EQ(Add(log, u"o", u"", {4}), S_OK);  // the identifier was not used up
        ASSERT_EQ(SaveLog(log), S_OK);
        // FIDs0 shows that the refused entry did not move the counter.
        EXPECT_EQ(StreamNames(dir.Win("VzTrans.log")), "Details FIDs0");
    }
    // No file can be made where the log lives.
    auto log = NewLog(dir.Win("no-such-folder\\VzTrans.log"));
    // The failure comes from Add itself and not only from a later save, and no entry is left in
    // memory.
    EXPECT_TRUE(FAILED(Add(log, u"o", u"", {1})));
    EXPECT_EQ(Count(log), 0);
}

// A save killed at any moment leaves the older log whole, or the new one.
TEST(CheckoutLog, KilledSavesLeaveAWholeLog) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("VzTrans.log");
    // Each entry brings 4 + 4 * 200000 = 800004 bytes of ids, which makes the saves long enough
    // for a kill to land inside one.
    std::vector<std::int32_t> many(200000);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::int32_t>(i);
    {
        auto log = NewLog(path);
        ASSERT_EQ(Add(log, u"first", u"", many), S_OK);
        ASSERT_EQ(SaveLog(log), S_OK);
    }
    // The delays spread the kill over loading, adding and saving. The file is not reset between
    // rounds, so each child starts from what the last one left.
    for (int delay_us : {200, 1000, 3000, 7000, 15000, 30000}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child adds and saves until it is killed. It leaves only through _exit, which skips
        // the exit handlers and buffers inherited from the test program; codes 3 and 4 tell a
        // failed load from a failed add or save.
        if (child == 0) {
            auto log = NewLog(path);
            if (FAILED(LoadLog(log))) _exit(3);
            for (int i = 0;; ++i) {
                if (FAILED(Add(log, u"more", u"", many)) || FAILED(SaveLog(log))) _exit(4);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Only a death by signal counts: a child that ended by itself had an error, and the round
        // would not have tested a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own: " << WEXITSTATUS(status);
        auto log = NewLog(path);
        ASSERT_EQ(LoadLog(log), S_OK) << delay_us;
        const LONG n = Count(log);
        ASSERT_GE(n, 1);
        // The newest entry is the one a broken save would leave without its ids, so its list is
        // read back in full.
        EXPECT_EQ(OurIds(log, n - 1).size(), many.size());
    }
}

// A clonable object of another class.
class ForeignClone final : public com::Object<IHostClone, IPersist> {
public:
    HRESULT Clone(IHostClone**) override { return E_NOTIMPL; }
    HRESULT Assign(IHostClone*) override { return E_NOTIMPL; }
    HRESULT IsEqual(IHostClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsIdentical(IHostClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // Reports the class of a data set name, so Assign meets an object that has the right interface
    // but is not a log. It has to answer E_FAIL, not the E_NOTIMPL of the methods above.
    HRESULT GetClassID(CLSID* c) override {
        *c = CLSID_FeatureClassName;
        return S_OK;
    }
};

// A copy holds the entries in memory; the log file is never written by it.
TEST(CheckoutLog, CopyAndAssign) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("VzTrans.log");
    auto log = NewLog(path);
    ASSERT_EQ(Add(log, u"a", u"v", {1, 2}), S_OK);
    ASSERT_EQ(Add(log, u"b", u"", {3}), S_OK);
    ASSERT_EQ(SaveLog(log), S_OK);
    const std::string file = dir.Read("VzTrans.log");
    _com_ptr_t<IHostClone> clone(log);
    IHostClone* copy = nullptr;
    ASSERT_EQ(clone->Clone(&copy), S_OK);
    // Clone hands over a reference, which is taken without adding one; copy stays usable as long
    // as held lives.
    _com_ptr_t<IUnknown> held(copy, false);
    EXPECT_EQ(OurEntries(held), OurEntries(log));
    EXPECT_EQ(OurIds(held, 0), (std::vector<std::int32_t>{1, 2}));
    VARIANT_BOOL same = VARIANT_FALSE;
    // IsEqual compares the contents and answers through the flag, while IsIdentical asks for the
    // same object and gives S_FALSE for a copy.
    EXPECT_EQ(clone->IsEqual(copy, &same), S_OK);
    EXPECT_EQ(same, VARIANT_TRUE);
    EXPECT_EQ(clone->IsIdentical(copy, &same), S_FALSE);
    ASSERT_EQ(Add(held, u"c", u"", {4}), S_OK);
    // Saving a copy succeeds without touching the file, so the return value alone does not tell
    // whether anything was stored.
    EXPECT_EQ(SaveLog(held), S_OK);
    EXPECT_TRUE(dir.Read("VzTrans.log") == file);
    EXPECT_EQ(clone->IsEqual(copy, &same), S_OK);
    EXPECT_EQ(same, VARIANT_FALSE);
    EXPECT_EQ(clone->Assign(nullptr), E_INVALIDARG);
    EXPECT_EQ(clone->Assign(_com_ptr_t<IHostClone>(new ForeignClone, false)), E_FAIL);
    // Assigned from the copy: its three entries, new ids in this log.
    ASSERT_EQ(clone->Assign(copy), S_OK);
    EXPECT_EQ(Count(log), 3);
    EXPECT_EQ(OurIds(log, 2), std::vector<std::int32_t>{4});
    ASSERT_EQ(SaveLog(log), S_OK);
    // The log had used identifiers 0 and 1, so the three assigned entries get 2, 3 and 4. The
    // streams of the replaced entries disappear with the save.
    EXPECT_EQ(StreamNames(path), "Details FIDs2 FIDs3 FIDs4");
}

// A source whose ids cannot be read: the target keeps its entries.
TEST(CheckoutLog, FailedAssignLeavesTheLog) {
    testsupport::TempDir dir;
    const std::u16string broken = dir.Win("broken.log");
    {
        auto source = NewLog(broken);
        ASSERT_EQ(Add(source, u"a", u"v", {1}), S_OK);
        ASSERT_EQ(SaveLog(source), S_OK);
    }
    // Only Details: the entry's id stream is gone.
    WriteLogFile(broken, DetailsOf(broken));
    auto source = NewLog(broken);
    // The load succeeds because ids are read only when they are needed; the lost stream comes to
    // light in Assign and Clone.
    ASSERT_EQ(LoadLog(source), S_OK);
    auto target = NewLog(dir.Win("VzTrans.log"));
    ASSERT_EQ(Add(target, u"kept", u"", {9}), S_OK);
    // Assign has to get hold of all the source's ids before it gives up its own entries, or this
    // failure would leave the target empty.
    EXPECT_EQ(_com_ptr_t<IHostClone>(target)->Assign(_com_ptr_t<IHostClone>(source)), STG_E_FILENOTFOUND);
    ASSERT_EQ(Count(target), 1);
    EXPECT_EQ(OurIds(target, 0), std::vector<std::int32_t>{9});
    // A non-null start value shows that the failed Clone clears the pointer.
    IHostClone* copy = reinterpret_cast<IHostClone*>(1);
    EXPECT_EQ(_com_ptr_t<IHostClone>(source)->Clone(&copy), STG_E_FILENOTFOUND);
    EXPECT_EQ(copy, nullptr);
}

// ---- Independent readers: python3-olefile and gsf.

bool HaveTools() {
    // Both commands have to exit with 0. The interpreter is named by its full path because the
    // test below runs the dump script with that same one.
    return std::system("command -v gsf >/dev/null 2>&1") == 0 &&
           std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0;
}

const std::string kDump = std::string(QUILLON_TEST_DATA_DIR) + "/../handheld/log/checkout_log_dump.py";

class CheckoutLogTools : public ::testing::TestWithParam<int> {};

TEST_P(CheckoutLogTools, ReadByOlefileAndGsf) {
    if (!HaveTools()) GTEST_SKIP() << "gsf (libgsf-bin) or python3-olefile is missing";
    const int n = GetParam();
    // Up to 10^6 ids in all: 100 for most entries, the rest in the first.
    const std::size_t firstIds = n == 1 ? 1000000 : 10000;
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("VzTrans.log");
    auto log = NewLog(path);
    for (int i = 0; i < n; ++i) {
        std::vector<std::int32_t> ids(i == 0 ? firstIds : 100);
        // Every entry has different ids. The largest, 999999 * 7 = 6999993 for a single entry,
        // fits 32 bits easily.
        for (std::size_t k = 0; k < ids.size(); ++k) ids[k] = static_cast<std::int32_t>(k * 7 + i);
        ASSERT_EQ(Add(log, kf::String::Format(u"out%d", i).Text(), i % 2 ? u"V" : u"", ids, 45000 + i), S_OK);
    }
    ASSERT_EQ(SaveLog(log), S_OK);
    const std::string file = dir.File("VzTrans.log");

    // Ours, as the script prints it.
    std::ostringstream want;
    auto lines = OurEntries(log);
    const Decoded ours = Decode(DetailsOf(path));
    // Nothing was removed, so the next identifier equals the number of entries.
    want << "version 1 next " << n << " count " << n << "\n";
    for (int i = 0; i < n; ++i) {
        const auto ids = OurIds(log, i);
        // 64 bits are needed: a million ids of the form k * 7 add up to 3499996500000.
        std::int64_t sum = 0;
        for (std::int32_t v : ids) sum += v;
        want << lines[i].substr(2) << " ids " << ids.size() << " sum " << sum << "\n";
    }
    const std::string olefile = testsupport::CommandOutput("/usr/bin/python3 " + kDump + " '" + file + "'");
    EXPECT_EQ(olefile, want.str());

    // gsf's bytes of Details and of a sample of the id streams.
    const Decoded byGsf = Decode(testsupport::CommandOutput("gsf cat '" + file + "' Details"));
    // Both sides go through Decode, so this compares the bytes gsf extracts with those our own
    // storage code reads.
    EXPECT_EQ(byGsf.entries, ours.entries);
    EXPECT_EQ(byGsf.next, n);
    // First, middle and last entry: 0, 50 and 99 for a hundred entries, and three times 0 for a
    // single one.
    for (int i : {0, n / 2, n - 1}) {
        const std::string ids = testsupport::CommandOutput("gsf cat '" + file + "' FIDs" + std::to_string(i));
        win32::ByteReader r(reinterpret_cast<const std::uint8_t*>(ids.data()), ids.size());
        const auto ourIds = OurIds(log, i);
        ASSERT_EQ(r.U32(), ourIds.size());
        for (std::int32_t v : ourIds) ASSERT_EQ(static_cast<std::int32_t>(r.U32()), v);
        // Nothing may follow the last id in the stream.
        EXPECT_EQ(r.Left(), 0u);
    }
}

// One entry tests a single long stream of 4000004 bytes, ten thousand test a storage with very
// many streams.
INSTANTIATE_TEST_SUITE_P(Entries, CheckoutLogTools, ::testing::Values(1, 100, 10000));

}  // namespace
