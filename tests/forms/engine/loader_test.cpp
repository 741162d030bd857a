/*
 * Checks how XFDef finds and loads its three documents: the input, the attribute definition and
 * the form definition. The tests write small files whose root element names tell where each came
 * from, call one setter, and read the root names and the status back through Look. Where
 * definitions are looked up, Within must name the definition root before the setter runs. The last
 * test covers the reset of the settings containers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "forms/engine/Dom.h"
#include "forms/engine/XFDef.h"
#include "tests/forms/FormsLocales.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

// The document element's name of a loaded document ("" when none).
std::string RootOf(IXMLDOMDocument* document) {
    if (document == nullptr) return {};
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    if (!dom::Select(document, u"/*", nodes) || nodes.empty()) return {};
    return U8(dom::NameOf(nodes[0]));
}

// Root names of the three documents and the status. It serves both as the result of a load and as
// the expected part of a table row.
struct Loaded {
    std::string xml, xad, xfd;
    std::int32_t status;
};

// The values are matched to the members by position, so this order must follow the declaration of
// Loaded.
Loaded Look(XFDef& x) {
    return {RootOf(x.Globals().xml), RootOf(x.Globals().xad_), RootOf(x.FormDefinition()), x.StatusId()};
}

// Makes root the definition root and returns x, so a setter can be chained; it has to come first,
// since the places are used during the load.
XFDef& Within(XFDef& x, const testsupport::TempDir& root) {
    DefinitionPlaces places;
    places.root = root.Win();
    x.SetDefinitionPlaces(places);
    return x;
}

TEST(FormsLoader, CompanionBaseEndsAtTheFirstDot) {
    // Only dots in the file name count: in C:\d.x\order the folder's dot is passed over and a dot
    // is added at the end. The base ends in a dot so that an extension can follow directly.
    const std::pair<std::u16string, std::u16string> rows[] = {
        {u"C:\\d\\order.xml", u"C:\\d\\order."},
        {u"C:\\d\\order.old.xml", u"C:\\d\\order."},
        {u"C:\\d.x\\order", u"C:\\d.x\\order."},
        {u"order.XADef", u"order."},
    };
    for (const auto& [path, base] : rows) EXPECT_EQ(CompanionBase(path), base) << U8(path);
}

// A file brings the documents of the same name next to it.
TEST(FormsLoader, FilesBringTheirCompanions) {
    // The definition root stays empty, so whatever is found must come from the folder of the file
    // itself.
    testsupport::TempDir root("forms-root"), dir("forms-loader");
    dir.Write("order.old.xml", "<Input/>");
    dir.Write("order.XADef", "<Input><v _TYPE_=\"INT\"/></Input>");
    dir.Write("order.XFDef", "<Form/>");
    // Differs from order.old.xml in its root name, which shows which of the two files was taken as
    // the input when loading starts from the attribute definition.
    dir.Write("order.XML", "<FromXad/>");
    dir.Write("lone.xml", "<Lone/>");
    struct Row {
        const char* put;
        const char* file;
        Loaded want;
    };
    // For order.old.xml the base is "order.", so order.XADef and order.XFDef are its companions.
    // From order.XADef the same base leads to order.XML, hence the root FromXad.
    const Row rows[] = {
        {"input", "order.old.xml", {"Input", "Input", "Form", 0}},
        {"xad", "order.XADef", {"FromXad", "Input", "Form", 0}},
        // Missing companions leave the load a success, without a status.
        {"input", "lone.xml", {"Lone", "", "", 0}},
    };
    for (const Row& r : rows) {
        XFDef x;
        Within(x, root);
        const std::u16string path = dir.Win(r.file);
        if (std::string(r.put) == "input") x.SetInputXml(path);
        else x.SetXADef(path);
        const Loaded got = Look(x);
        EXPECT_EQ(got.xml, r.want.xml) << r.file;
        EXPECT_EQ(got.xad, r.want.xad) << r.file;
        EXPECT_EQ(got.xfd, r.want.xfd) << r.file;
        EXPECT_EQ(got.status, r.want.status) << r.file << ": " << U8(x.StatusString());
    }
}

TEST(FormsLoader, AnAttributeDefinitionBuildsItsRecordsOncePerLoad) {
    XFDef x;
    x.SetXADef(u"<R><a _TYPE_=\"INT\">1</a><b>2</b></R>");
    ASSERT_EQ(x.StatusId(), 0) << U8(x.StatusString());
    const std::size_t first = x.colInstances.size();
    // Guards the comparison below, which would hold trivially if no records were built at all.
    ASSERT_GT(first, 0u);
    const std::size_t values = x.colInstances[0]->aNodes_.size();
    // The same definition again: records added to the old ones instead of replacing them would
    // raise both counts.
    x.SetXADef(u"<R><a _TYPE_=\"INT\">1</a><b>2</b></R>");
    EXPECT_EQ(x.colInstances.size(), first);
    EXPECT_EQ(x.colInstances[0]->aNodes_.size(), values);
}

TEST(FormsLoader, ReadOnlyInputs) {
    testsupport::TempDir dir("forms-loader");
    dir.Write("ro.xml", "<R/>");
    dir.Write("rw.xml", "<R/>");
    // Takes away write permission for everyone; for a file source this is what makes the input
    // read-only.
    ASSERT_EQ(::chmod(dir.File("ro.xml").c_str(), 0444), 0);
    struct Row {
        std::u16string source;
        const char16_t* setting;  // READONLY in the settings, or null
        bool want;
    };
    // For text the setting decides: " yes " counts in spite of its blanks, while "no" and no
    // setting give false.
    const Row rows[] = {
        {dir.Win("ro.xml"), nullptr, true},
        {dir.Win("rw.xml"), nullptr, false},
        {u"<R/>", u" yes ", true},
        {u"<R/>", u"no", false},
        {u"<R/>", nullptr, false},
        // The setting counts for text only.
        {dir.Win("rw.xml"), u"TRUE", false},
    };
    for (const Row& r : rows) {
        XFDef x;
        // Stored before the load, because the read-only flag is worked out while the input is set.
        if (r.setting) x.Globals().colSP->Set(u"READONLY", r.setting);
        x.SetInputXml(r.source);
        EXPECT_EQ(x.StatusId(), 0);
        EXPECT_EQ(x.Globals().g_bisReadOnly, r.want) << U8(r.source);
    }
}

// A form definition missing beside the input is taken from the input's
// XFDEF_PATH, else by name from the definition root; never from outside the
// places definitions may come from.
TEST(FormsLoader, MissingFormDefinitionCompanion) {
    testsupport::TempDir root("forms-root"), dir("forms-loader"), elsewhere("forms-elsewhere");
    dir.Write("form.xfd", "<ByPath/>");
    elsewhere.Write("far.xfd", "<Far/>");
    root.Write("named.XFDef", "<FromRoot/>");
    // A full path to a file that does exist, so falling back to FromRoot shows that the place was
    // refused and not that the file was missing.
    const std::string far = U8(elsewhere.Win("far.xfd"));
    // The relative form.xfd is found next to the input. The other rows end at named.XFDef in the
    // root, which shares its base name with named.xml.
    const std::pair<std::string, std::string> rows[] = {
        {"<In><X_DEF><XFDEF_PATH>form.xfd</XFDEF_PATH></X_DEF></In>", "ByPath"},
        {"<In><X_DEF><XFDEF_PATH>missing.xfd</XFDEF_PATH></X_DEF></In>", "FromRoot"},
        {"<In><X_DEF><XFDEF_PATH>" + far + "</XFDEF_PATH></X_DEF></In>", "FromRoot"},
        {"<In/>", "FromRoot"},
    };
    for (const auto& [input, want] : rows) {
        // Rewritten for each row under the same name, so the lookup by name stays the same and
        // only the X_DEF part varies.
        dir.Write("named.xml", input);
        XFDef x;
        Within(x, root).SetInputXml(dir.Win("named.xml"));
        EXPECT_EQ(Look(x).xml, "In");
        EXPECT_EQ(Look(x).xfd, want) << input;
        EXPECT_EQ(x.StatusId(), 0) << U8(x.StatusString());
    }
    // Nothing anywhere: the input loads, no form definition, no status.
    root.Write("named.XFDef", "");
    ::unlink(root.File("named.XFDef").c_str());
    XFDef x;
    // The folder still holds named.xml from the last row, which names no form definition, and the
    // root no longer has one either.
    Within(x, root).SetInputXml(dir.Win("named.xml"));
    EXPECT_EQ(Look(x).xfd, "");
    EXPECT_EQ(x.StatusId(), 0);
}

TEST(FormsLoader, AttributeDefinitionsByName) {
    testsupport::TempDir root("forms-root");
    root.Write("Sample", "<InRoot/>");
    ::mkdir(root.File("listed").c_str(), 0755);
    root.Write("listed/Other", "<Listed/>");
    // Lists two folders separated by a semicolon. The first does not exist, so finding Other
    // proves that the search goes on to the next one.
    root.Write("XAD.LOC", "[loc]\nXADef=" + U8(root.Win("nowhere")) + ";" + U8(root.Win("listed")) + "\n");
    const std::pair<std::u16string, std::string> rows[] = {{u"Sample", "InRoot"}, {u"Other", "Listed"}};
    for (const auto& [name, want] : rows) {
        XFDef x;
        Within(x, root).SetXADef(name);
        EXPECT_EQ(x.StatusId(), 0) << U8(x.StatusString());
        EXPECT_EQ(Look(x).xad, want);
    }
    // A name found neither in the root nor in a listed folder is a failed load, unlike a missing
    // companion, which leaves no status.
    XFDef x;
    Within(x, root).SetXADef(u"Absent");
    EXPECT_EQ(x.StatusId(), kStatusLoadFailed);
    EXPECT_EQ(x.StatusString(), u"Initialization failed: Invalid XADef string passed/file cannot be accessed");
    // An unreadable folder list is reported with its path, not hidden.
    root.Write("XAD.LOC", "no section here\n");
    // Other is still in the listed folder but can be reached only through the list, so the broken
    // list has to show up as its own status.
    XFDef y;
    Within(y, root).SetXADef(u"Other");
    EXPECT_EQ(y.StatusId(), kStatusLocUnreadable);
    EXPECT_NE(U8(y.StatusString()).find("XAD.LOC"), std::string::npos) << U8(y.StatusString());
}

// A failed load names its kind and keeps the document held before.
TEST(FormsLoader, FailuresNameTheKindAndKeepTheDocument) {
    // Pairs a setter with the word its message uses and the Loaded field that shows its document,
    // so one loop covers the three kinds.
    struct Row {
        void (XFDef::*put)(const std::u16string&);
        const char* kind;
        std::string Loaded::*field;
    };
    const Row rows[] = {
        {&XFDef::SetInputXml, "XML", &Loaded::xml},
        {&XFDef::SetXADef, "XADef", &Loaded::xad},
        {&XFDef::SetXFDef, "XFDef", &Loaded::xfd},
    };
    for (const Row& r : rows) {
        // Text that is not well-formed, an empty string, and a path to no file all end in the same
        // status and message.
        for (const char16_t* bad : {u"<Broken>", u"", u"/no/such/file.xml"}) {
            // A good document goes in first: its status of 0 shows that the failure comes from the
            // second call, and its root Good is what must still be there afterwards.
            XFDef x;
            (x.*r.put)(u"<Good/>");
            ASSERT_EQ(x.StatusId(), 0);
            (x.*r.put)(bad);
            EXPECT_EQ(x.StatusId(), kStatusLoadFailed) << r.kind;
            EXPECT_EQ(U8(x.StatusString()),
                      std::string("Initialization failed: Invalid ") + r.kind + " string passed/file cannot be accessed");
            EXPECT_EQ(Look(x).*r.field, "Good") << r.kind;
        }
    }
}

TEST(FormsLoader, ResetSettingsContainersKeepsTheJumpTable) {
    XFDef x;
    x.Globals().colJmpID->Add(u"A", u"A");
    x.Globals().colSP->Set(u"k", u"v");
    // Kept for comparison after the reset: a different container must then be in place, not the
    // same one emptied.
    auto registry = x.Globals().colGrps_xad;
    // Moved away from the starting values so that the reset shows: 99 must return to 10 and the
    // width 1 to 150.
    x.nLeftPos = 99;
    x.nCtrlWidth = 1;
    x.ResetSettingsContainers();
    EXPECT_EQ(x.Globals().colSP->Count(), 0u);
    EXPECT_NE(x.Globals().colGrps_xad, registry);
    // The jump table is the exception: the entry added before the reset must still be found.
    ASSERT_NE(x.Globals().colJmpID->Find(u"A"), nullptr);
    EXPECT_EQ(std::vector<int>({x.nLeftPos, x.nTopPos, x.nCtrlWidth, x.nCtrlHeight, x.nMaxRight}),
              std::vector<int>({10, 10, 150, 20, 10}));
}

}  // namespace
}  // namespace forms
