// The dialogs' registered messages and the rows of the check-in and undo
// check-out lists: texts, "%c" dates read back, the sort and the filter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "handheld/dialogs/CheckoutRows.h"
#include "handheld/dialogs/DialogMessages.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "platform/host/edit/versions.h"
#include "platform/ui/pump.h"
#include "platform/win32/paths.h"
#include "tests/handheld/dialogs/CheckoutLogSupport.h"
#include "tests/support/DatasetNameStandIn.h"
#include "tests/support/TempDir.h"

namespace {

using handheld::CheckoutRow;
using handheld::transfer::Bstr;

// The false argument makes the smart pointer take over the raw pointer without an AddRef. The
// reference made by new is then the one its destructor releases, and passing true would leak the
// object.
_com_ptr_t<IHostWorkspaceName> WorkspaceName(const std::u16string& path) {
    return _com_ptr_t<IHostWorkspaceName>(new testsupport::WorkspaceNameStandIn(path), false);
}

// Owns one time locale. newlocale fills only LC_TIME from the named locale and, with a null base,
// takes the other categories from the C locale. It returns null when the locale is not installed,
// so a test has to look at l before using it.
struct Locale {
    explicit Locale(const char* name) : l(newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr))) {}
    ~Locale() {
        if (l) freelocale(l);
    }
    locale_t l;
};

// Compares the stored message numbers with what the system gives for each name. Registering a name
// a second time returns the number it already has, so the call in the loop serves as a lookup.
TEST(HandheldDialogMessages, RegisteredByNameOnce) {
    const handheld::DialogMessages& m = handheld::RegisteredDialogMessages();
    const struct {
        UINT value;
        const char16_t* name;
    } cases[] = {
        {m.getDataEnableNext, u"VOSK_GetDataDLGEnableNext"},
        {m.checkoutWriteState, u"VOSK_CheckoutDLGWriteState"},
        {m.checkinInit, u"VOSK_CheckinDLGInit"},
        {m.checkinEnableOnCheck, u"VOSK_CheckoutDLGEnableButtonOnCheck"},
        {m.undoEnableOnCheck, u"VOSK_CheckoutDLGEnableButtonOnCheck"},
        {m.undoCheckoutInit, u"VOSK_UndoCheckoutDLGInit"},
    };
    for (const auto& c : cases) {
        // Registered messages lie from 0xC000 upward and a failed registration gives 0, so this
        // bound catches both a failure and a private WM_ number.
        EXPECT_GE(c.value, 0xC000u);
        EXPECT_EQ(c.value, RegisterWindowMessageW(c.name));
    }
    // These two fields share one message name and so must share one number. That is why
    // undoEnableOnCheck is left out of the list of distinct values below.
    EXPECT_EQ(m.checkinEnableOnCheck, m.undoEnableOnCheck);
    const std::vector<UINT> distinct = {m.getDataEnableNext, m.checkoutWriteState, m.checkinInit,
                                        m.checkinEnableOnCheck, m.undoCheckoutInit};
    // j starts after i, so a value is not compared with itself and a pair is tried once: five
    // values give ten comparisons.
    for (size_t i = 0; i < distinct.size(); ++i)
        for (size_t j = i + 1; j < distinct.size(); ++j) EXPECT_NE(distinct[i], distinct[j]);
}

// A DATE counts days from 30 December 1899, with the time of day as the fraction: .5 is noon and
// .75 is 18:00. The text is made and read with the same locale, since the weekday and month names
// and their order depend on it.
TEST(HandheldCheckoutRows, DateTextIsTheLocalesAndReadsBack) {
    Locale c("C"), german("de_DE.utf8");
    ASSERT_TRUE(c.l);
    // 45000.5 is 15 March 2023, 12:00; 36526.75 is 1 January 2000, 18:00.
    EXPECT_EQ(handheld::CheckoutDateText(45000.5, c.l), u"Wed Mar 15 12:00:00 2023");
    if (german.l) {
        // The first 14 characters are the weekday, day, month and year ("Sa 01 Jan 2000"). What
        // the locale puts after them is not compared here.
        EXPECT_EQ(handheld::CheckoutDateText(36526.75, german.l).substr(0, 14), u"Sa 01 Jan 2000");
    }
    for (locale_t l : {c.l, german.l}) {
        if (!l) continue;
        // The dates include edges: 2.0 is midnight on 1 January 1900, 73050.99998... is 23:59:59
        // on 31 December 2099, and the last is one second past midnight. A conversion that cut
        // fractions instead of rounding them could land on the second before.
        for (DATE d : {45000.5, 36526.75, 2.0, 73050.999988425923, 45291.0 + 1.0 / 86400}) {
            // Starts at a value that none of the dates has, so a parse that answers true without
            // storing a result fails the comparison below.
            DATE back = -1;
            const std::u16string text = handheld::CheckoutDateText(d, l);
            ASSERT_TRUE(handheld::ParseCheckoutDate(text, l, back)) << win32::HostPath(text);
            // The text holds whole seconds, so the date read back may differ by up to half a
            // second, which is 0.5 / 86400 of a day.
            EXPECT_NEAR(back, d, 0.5 / 86400) << win32::HostPath(text);
        }
    }
    DATE ignored = 0;
    // The last text starts with a valid date but goes on after it. The parse must use up the whole
    // text, not just a leading part that fits.
    for (const char16_t* bad : {u"", u"yesterday", u"Wed Mar 15 12:00:00 2023 and more"})
        EXPECT_FALSE(handheld::ParseCheckoutDate(bad, c.l, ignored)) << win32::HostPath(bad);
    // 700000 days before the end of 1899 is earlier than the year 100, where the range of DATE
    // begins. A date that cannot be converted gives an empty text instead of a failure.
    EXPECT_EQ(handheld::CheckoutDateText(-700000.0, c.l), u"");
}

// Rows whose dates as "%c" texts sort differently from the dates.
std::vector<CheckoutRow> DatedRows(locale_t l) {
    std::vector<CheckoutRow> rows;
    // The rows stand in the order b, A, a, c, while their dates run A, c, b, a. The names, the
    // dates and the given order all differ, so a result shows which of them the sort used.
    const struct {
        const char16_t* name;
        DATE checkout;
        const char16_t* modified;
    } cases[] = {
        {u"b", 45000.5, nullptr},   // Wed 15 Mar 2023
        {u"A", 36526.75, u""},       // Sat 1 Jan 2000; no file
        {u"a", 45001.25, nullptr},  // Thu 16 Mar 2023
        {u"c", 40000.0, nullptr},   // Fri 6 Jul 2009
    };
    for (const auto& c : cases) {
        CheckoutRow r;
        r.checkoutName = c.name;
        r.featureClass = c.name;
        r.checkoutDate = handheld::CheckoutDateText(c.checkout, l);
        // A null modified date copies the check-out text, so columns 4 and 5 differ only in row A,
        // which has the empty text of a row without a file.
        r.modifiedDate = c.modified ? std::u16string(c.modified) : r.checkoutDate;
        rows.push_back(r);
    }
    return rows;
}

// Joins the names in row order so that a whole ordering compares as one short text. The names are
// single letters, so the joined text can be read in one way only.
std::u16string Names(const std::vector<CheckoutRow>& rows) {
    std::u16string s;
    for (const auto& r : rows) s += r.checkoutName;
    return s;
}

// Runs the table in the C locale and, where installed, the German one. The same orders are
// expected in both although the date texts differ, which holds only if the sort parses the texts
// with the locale it is given.
TEST(HandheldCheckoutRows, DateColumnsSortByDateOtherColumnsByCharacterCodes) {
    Locale c("C"), german("de_DE.utf8");
    for (locale_t l : {c.l, german.l}) {
        if (!l) continue;
        const struct {
            int column;
            const char16_t* order;
        } cases[] = {
            {0, u"Aabc"},  // character codes: capitals first
            {1, u"Aabc"},
            {4, u"Acba"},  // by date, though no locale's text is in that order
            {5, u"Acba"},  // "" does not parse: compared as text, before the others
            {6, u"bAac"},  // no such column: order kept
        };
        for (const auto& cs : cases) {
            // The sort works in place, so each case starts from fresh rows. Otherwise the last
            // case, which expects the given order b, A, a, c, would see the order left by the case
            // before it.
            std::vector<CheckoutRow> rows = DatedRows(l);
            handheld::SortCheckoutRows(rows, cs.column, l);
            EXPECT_EQ(Names(rows), cs.order) << "column " << cs.column;
        }
        std::vector<CheckoutRow> rows = DatedRows(l);
        // Row 0 is b (2023) and row 1 is A (2000), so by date row 1 comes first: -1 one way and 1
        // the other. A column that does not exist makes the rows equal, which is why sorting by
        // column 6 changes nothing.
        EXPECT_EQ(handheld::CompareCheckoutRows(rows[0], rows[0], 4, l), 0);
        EXPECT_EQ(handheld::CompareCheckoutRows(rows[1], rows[0], 4, l), -1);
        EXPECT_EQ(handheld::CompareCheckoutRows(rows[0], rows[1], 4, l), 1);
        EXPECT_EQ(handheld::CompareCheckoutRows(rows[0], rows[1], -1, l), 0);
    }
    // The text order of the C locale's dates is not the dates' order: the
    // sort above is by date.
    std::vector<CheckoutRow> rows = DatedRows(c.l);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.checkoutDate < b.checkoutDate; });
    EXPECT_NE(Names(rows), u"Acba");
}

// The assertion needs a function returning void and leaves only this helper when it fails. The
// calling test goes on with one entry fewer in the log.
void Add(IUnknown* log, const char16_t* name, const std::u16string& sourcePath, const char16_t* version,
         const std::u16string& output, const std::u16string& folder, double date) {
    ASSERT_EQ(dialogtest::AddCheckout(log, name, sourcePath, version, output, folder, date), S_OK);
}

TEST(HandheldCheckoutRows, ReadFromTheLogFilteredByWorkspaceAndVersion) {
    testsupport::TempDir dir("hhrows");
    const _com_ptr_t<IUnknown> log = dialogtest::NewLog(dir.Win("VzTrans.log"));
    ASSERT_TRUE(log);
    // The log entries name databases that need not exist, as the rows are matched by path text.
    // Only the output folder is real, because the modified date is read from the files in it.
    const std::u16string db = u"C:\\data\\roads.gdb", other = u"C:\\data\\other.gdb", out = dir.Win("out");
    ::mkdir(dir.File("out").c_str(), 0700);
    // Of the five logged outputs this is the only one written to disk, so the first row gets a
    // modified date and the second serves as the row without one.
    dir.Write("out/road_a.shp", "x");
    Add(log, u"trip1", db, u"SDE.Default", u"road_a.shp", out, 45000.5);
    Add(log, u"trip2", db, u"sde.DEFAULT", u"road_b.shp", out, 45001.5);  // case ignored
    Add(log, u"trip3", db, u"other", u"road_c.shp", out, 45002.5);        // other version
    Add(log, u"trip4", other, u"SDE.Default", u"road_d.shp", out, 45003.5);  // other workspace
    Add(log, u"trip5", db, nullptr, u"road_e.shp", out, 45004.5);            // no version

    Locale c("C");
    // An empty version with a filter matches only the entry logged without a version, trip5; it
    // does not mean every version. All versions and workspaces come back only when no filter is
    // passed at all.
    const struct {
        const char16_t* version;
        bool filtered;
        const char16_t* names;
    } cases[] = {
        {u"sde.default", true, u"trip1trip2"},
        {u"", true, u"trip5"},
        {u"nothing", true, u""},
        {nullptr, false, u"trip1trip2trip3trip4trip5"},
    };
    for (const auto& cs : cases) {
        // The workspace name is a new object for each case, so an entry can match only by its
        // content and not by being the same object. The version falls back to an empty text
        // because the null in the last case is never used as a filter.
        handheld::EditedWorkspace edited{WorkspaceName(db), cs.version ? cs.version : u""};
        const std::vector<CheckoutRow> rows = handheld::ReadCheckoutRows(log, cs.filtered ? &edited : nullptr, c.l);
        std::u16string names;
        for (const auto& r : rows) names += r.checkoutName;
        EXPECT_EQ(names, cs.names);
    }
    const std::vector<CheckoutRow> rows = handheld::ReadCheckoutRows(log, nullptr, c.l);
    // Stops here if the count is wrong, since the lines below index the rows up to 4. Without a
    // filter the rows keep the order in which they were logged.
    ASSERT_EQ(rows.size(), 5u);
    const CheckoutRow& a = rows[0];
    EXPECT_EQ(a.featureClass, u"road_a.shp");
    EXPECT_EQ(a.version, u"SDE.Default");
    EXPECT_EQ(a.targetDatabase, db);
    EXPECT_EQ(a.folder, out);
    EXPECT_EQ(a.checkoutDate, u"Wed Mar 15 12:00:00 2023");
    struct stat st{};
    // The expected text is built from the file's own time stamp, turned into local time and
    // formatted with "%c". The check therefore does not depend on when or in which time zone the
    // test runs.
    ASSERT_EQ(::stat(dir.File("out/road_a.shp").c_str(), &st), 0);
    struct tm t{};
    localtime_r(&st.st_mtime, &t);
    char text[128];
    strftime_l(text, sizeof text, "%c", &t, c.l);
    EXPECT_EQ(a.modifiedDate, win32::Utf16FromUtf8(text));
    EXPECT_EQ(rows[1].modifiedDate, u"");  // no such file
    EXPECT_EQ(rows[4].version, u"");
    EXPECT_TRUE(rows[3].outputName);

    // Null inputs are answered with empty results: no log gives no rows, and no name gives empty
    // texts.
    EXPECT_TRUE(handheld::ReadCheckoutRows(nullptr, nullptr, c.l).empty());
    EXPECT_EQ(handheld::WorkspaceDisplayText(nullptr), u"");
    EXPECT_EQ(handheld::ModifiedDateText(nullptr, c.l), u"");
}

TEST(HandheldCheckoutRows, SameWorkspaceNameNeedsBothAndEqualPaths) {
    // a and a2 are separate objects with equal paths, so the first expectation holds only if the
    // contents are compared. Two nulls do not count as the same workspace, though their pointers
    // are equal.
    const auto a = WorkspaceName(u"C:\\a"), a2 = WorkspaceName(u"C:\\a"),
               b = WorkspaceName(u"C:\\b"), upper = WorkspaceName(u"C:\\A");
    EXPECT_TRUE(handheld::SameWorkspaceName(a, a2));
    EXPECT_FALSE(handheld::SameWorkspaceName(a, b));
    EXPECT_FALSE(handheld::SameWorkspaceName(a, upper));  // paths compare exactly
    EXPECT_FALSE(handheld::SameWorkspaceName(a, nullptr));
    EXPECT_FALSE(handheld::SameWorkspaceName(nullptr, nullptr));
}

}  // namespace

namespace {

// A workspace name with every part the comparison reads; a property is a
// text, a number (VT_I4) or unreadable.
struct Property {
    std::u16string key;
    enum { kText, kNumber, kUnreadable } kind = kText;
    std::u16string text;
};

// A property set that can fail in the ways a comparison has to cope with. Keys are matched
// exactly, so the spelling in the tables below must be the one the tested code asks for.
class PropertySet final : public com::Object<IHostPropertySet> {
public:
    explicit PropertySet(std::vector<Property> p) : p_(std::move(p)) {}
    HRESULT get_Count(LONG* count) override {
        *count = static_cast<LONG>(p_.size());
        return S_OK;
    }
    HRESULT GetProperty(BSTR name, VARIANT* value) override {
        // The result is set to empty before anything can fail, so a caller that clears the VARIANT
        // after an error finds a valid one.
        VariantInit(value);
        const std::u16string n(name ? name : u"", name ? SysStringLen(name) : 0);
        for (const Property& p : p_) {
            if (p.key != n) continue;
            // A property that is there but unreadable answers E_FAIL, while a key that is not
            // there falls through to E_INVALIDARG. The tables use both, and the tested code treats
            // the two as missing.
            if (p.kind == Property::kUnreadable) return E_FAIL;
            if (p.kind == Property::kNumber) {
                value->vt = VT_I4;
                value->lVal = 5;
            } else {
                value->vt = VT_BSTR;
                value->bstrVal = SysAllocStringLen(p.text.data(), static_cast<UINT>(p.text.size()));
            }
            return S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT GetAllProperties(VARIANT*, VARIANT*) override { return E_NOTIMPL; }

private:
    std::vector<Property> p_;
};

// The defaults describe a plain folder workspace. An optional without a value becomes a null BSTR
// and an empty text becomes an allocated empty one, so a case can tell a missing part from an
// empty part.
struct Workspace {
    std::u16string path = u"C:\\data";
    std::optional<std::u16string> factory = u"Files", category = u"Folder", browse = u"";
    LONG type = 0;
    std::optional<std::vector<Property>> properties;
};

class FakeWorkspaceName final : public com::Object<IHostWorkspaceName> {
public:
    explicit FakeWorkspaceName(Workspace w) : w_(std::move(w)) {}
    HRESULT GetPathName(BSTR* path) override { return Out(path, w_.path); }
    HRESULT PutPathName(BSTR) override { return E_NOTIMPL; }
    HRESULT GetWorkspaceFactoryProgID(BSTR* id) override { return Out(id, w_.factory); }
    HRESULT PutWorkspaceFactoryProgID(BSTR) override { return E_NOTIMPL; }
    HRESULT GetWorkspaceFactory(IHostWorkspaceFactory** f) override {
        *f = nullptr;
        return E_NOTIMPL;
    }
    // Succeeds with a null pointer when the workspace has no properties, which is not the same as
    // an empty set. Otherwise each call makes a new set whose reference passes to the caller, so
    // two names never share one.
    HRESULT GetConnectionProperties(IUnknown** p) override {
        *p = w_.properties ? static_cast<IHostPropertySet*>(new PropertySet(*w_.properties)) : nullptr;
        return S_OK;
    }
    HRESULT GetBrowseName(BSTR* name) override { return Out(name, w_.browse); }
    HRESULT GetCategory(BSTR* text) override { return Out(text, w_.category); }
    HRESULT GetType(LONG* type) override {
        *type = w_.type;
        return S_OK;
    }

private:
    static HRESULT Out(BSTR* b, const std::optional<std::u16string>& s) {
        *b = s ? SysAllocStringLen(s->data(), static_cast<UINT>(s->size())) : nullptr;
        return S_OK;
    }
    Workspace w_;
};

_com_ptr_t<IHostWorkspaceName> Fake(Workspace w) { return _com_ptr_t<IHostWorkspaceName>(new FakeWorkspaceName(std::move(w)), false); }

class FakeDatasetName final : public com::Object<IHostDatasetName> {
public:
    explicit FakeDatasetName(Workspace w) : w_(std::move(w)) {}
    HRESULT GetName(BSTR* name) override { return com::OutName(name, u"roads"); }
    HRESULT PutName(BSTR) override { return E_NOTIMPL; }
    // Hands out a new workspace name on each call, and the caller owns its reference.
    HRESULT GetWorkspaceName(IHostWorkspaceName** name) override {
        *name = new FakeWorkspaceName(w_);
        return S_OK;
    }
    HRESULT PutWorkspaceName(IHostWorkspaceName*) override { return E_NOTIMPL; }

private:
    Workspace w_;
};

// Fills in a remote database in place of the folder defaults. An empty list still gives a property
// set, so a case without any set has to reset the optional afterwards.
Workspace Database(std::u16string path, std::vector<Property> properties) {
    Workspace w;
    w.path = std::move(path);
    w.factory = u"Remote";
    w.category = u"Database";
    w.type = 2;
    w.properties = std::move(properties);
    return w;
}

// The order matters to the table test, which changes entry 1 as the instance, and drops or spoils
// entry 0 as the server.
const std::vector<Property> kConnection = {{u"SERVER", Property::kText, u"gis1"},
                                           {u"INSTANCE", Property::kText, u"5151"},
                                           {u"DATABASE", Property::kText, u"parcels"}};

TEST(HandheldCheckoutRows, SameWorkspaceNameTable) {
    // Takes the workspace by value, changes the copy and returns it, so a case can be written as
    // the default with one difference.
    const auto with = [](Workspace w, auto change) {
        change(w);
        return w;
    };
    std::vector<Property> otherInstance = kConnection;
    otherInstance[1].text = u"5152";
    std::vector<Property> noServer(kConnection.begin() + 1, kConnection.end());
    std::vector<Property> unreadableServer = kConnection;
    unreadableServer[0].kind = Property::kUnreadable;
    // With a server on both sides the connection decides and the paths may differ. With none on
    // either side the paths decide, and a server on one side only means different. For folders,
    // type, factory, category, browse name and path must all agree, and a missing category differs
    // from an empty one.
    struct Case {
        const char* what;
        Workspace a, b;
        bool same;
    } cases[] = {
        {"same connection, other paths", Database(u"C:\\a.sde", kConnection), Database(u"C:\\b.sde", kConnection), true},
        {"other instance", Database(u"C:\\a.sde", kConnection), Database(u"C:\\a.sde", otherInstance), false},
        {"no servers: equal paths", Database(u"C:\\a.sde", noServer), Database(u"C:\\a.sde", noServer), true},
        {"no servers: other paths", Database(u"C:\\a.sde", noServer), Database(u"C:\\b.sde", noServer), false},
        {"one server missing", Database(u"C:\\a.sde", kConnection), Database(u"C:\\a.sde", noServer), false},
        {"an unreadable server is missing", Database(u"C:\\a.sde", unreadableServer), Database(u"C:\\a.sde", noServer),
         true},
        {"one without properties", Database(u"C:\\a.sde", kConnection),
         with(Database(u"C:\\a.sde", {}), [](Workspace& w) { w.properties.reset(); }), false},
        {"folders, equal paths", Workspace{}, Workspace{}, true},
        {"folders, other paths", Workspace{}, with(Workspace{}, [](Workspace& w) { w.path = u"C:\\other"; }), false},
        {"folders, paths in other case", Workspace{}, with(Workspace{}, [](Workspace& w) { w.path = u"C:\\DATA"; }),
         false},
        {"other types", Workspace{}, with(Workspace{}, [](Workspace& w) { w.type = 1; }), false},
        {"other factories", Workspace{}, with(Workspace{}, [](Workspace& w) { w.factory = u"Other"; }), false},
        {"a category missing against empty", with(Workspace{}, [](Workspace& w) { w.category = u""; }),
         with(Workspace{}, [](Workspace& w) { w.category.reset(); }), false},
        {"both categories missing", with(Workspace{}, [](Workspace& w) { w.category.reset(); }),
         with(Workspace{}, [](Workspace& w) { w.category.reset(); }), true},
        {"other browse names", Workspace{}, with(Workspace{}, [](Workspace& w) { w.browse = u"x"; }), false},
    };
    for (const Case& c : cases) {
        // Each pair is compared both ways round, since a test that looked for the server on the
        // first side only would pass one way and fail the other.
        EXPECT_EQ(handheld::SameWorkspaceName(Fake(c.a), Fake(c.b)), c.same) << c.what;
        EXPECT_EQ(handheld::SameWorkspaceName(Fake(c.b), Fake(c.a)), c.same) << c.what << " (swapped)";
    }
    EXPECT_FALSE(handheld::SameWorkspaceName(Fake(Workspace{}), nullptr));
}

TEST(HandheldCheckoutRows, WorkspaceDisplayTextTable) {
    // The text is "version (server)" only if both properties can be read as text. In each other
    // case, such as a version stored as a number, the whole text falls back to the path rather
    // than showing half of the pair.
    struct Case {
        const char* what;
        std::vector<Property> properties;
        std::u16string text;
    } cases[] = {
        {"server and version", {{u"Server", Property::kText, u"gis1"}, {u"Version", Property::kText, u"sde.DEFAULT"}},
         u"sde.DEFAULT (gis1)"},
        {"no version", {{u"Server", Property::kText, u"gis1"}}, u"C:\\conn.sde"},
        {"a version that is no text", {{u"Server", Property::kText, u"gis1"}, {u"Version", Property::kNumber, u""}},
         u"C:\\conn.sde"},
        {"an unreadable server", {{u"Server", Property::kUnreadable, u""}, {u"Version", Property::kText, u"v"}},
         u"C:\\conn.sde"},
    };
    for (const Case& c : cases) {
        // The cast picks one interface before the pointer becomes an IUnknown. The object is
        // passed as a dataset name, so the tested code has to ask it for its workspace name first.
        _com_ptr_t<IUnknown> name(static_cast<IHostDatasetName*>(new FakeDatasetName(Database(u"C:\\conn.sde", c.properties))),
                                  false);
        EXPECT_EQ(handheld::WorkspaceDisplayText(name), c.text) << c.what;
    }
    _com_ptr_t<IUnknown> folder(static_cast<IHostDatasetName*>(new FakeDatasetName(Workspace{})), false);
    EXPECT_EQ(handheld::WorkspaceDisplayText(folder), u"C:\\data");
}

}  // namespace
