// ptqform as a user runs it: each worked example's documents against its
// golden output, the XML outputs also under xmllint (well-formed, equal in
// canonical form), and the refusals with their status, file and cause.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kPtqform = QUILLON_PTQFORM;
const std::string kForms = std::string(QUILLON_TEST_DATA_DIR) + "/forms";

struct Result {
    int status = -1;
    std::string out, err;
};

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Result Exec(const std::string& command, const testsupport::TempDir& dir, const std::string& cwd = ".") {
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    const int st = std::system(("cd '" + cwd + "' && " + command + " >" + out + " 2>" + err).c_str());
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

std::string Ptqform(const std::string& args) {
    return kPtqform + " " + args + " --definitions '" + kForms + "'";
}

std::string F(const std::string& name) { return "'" + kForms + "/" + name + "'"; }

TEST(PtqformCommandLine, WorkedExamplesMatchTheirGoldens) {
    struct Case {
        const char* golden;
        std::string args;
    } cases[] = {
        {"order-expand.xml", "expand --xad " + F("order.XADef")},    // Group receives Lib's A and B
        {"order-default.xml", "default-xml --xad " + F("order.XADef")},  // keywords dropped, declaration rebuilt
        {"order-complete.xml", "complete --input " + F("order.xml")},    // companions found by the input's name
        {"order-models.txt", "models --input " + F("order.xml")},
        {"groups-models.txt", "models --input " + F("groups.xml")},  // keyed and unkeyed groups
        {"width-complete-form.xml", "complete --input " + F("width/width.xml")},
        {"width-complete-definition.xml", "complete --input " + F("width/plain.xml") + " --xad " + F("width/width.XADef")},
        {"width-report.txt", "complete --report --input " + F("width/width.xml")},
        {"group-complete.xml", "complete --input " + F("width/group.xml")},
        {"group-report.txt", "complete --report --input " + F("width/group.xml")},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string golden = kForms + "/golden/" + c.golden;
        const Result r = Exec(Ptqform(c.args + " --out " + dir.File("out")), dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadAll(dir.File("out")), ReadAll(golden));
        if (std::string(c.golden).find(".xml") == std::string::npos) continue;
        EXPECT_EQ(Exec("xmllint --noout " + dir.File("out"), dir).status, 0);
        const Result mine = Exec("xmllint --c14n " + dir.File("out"), dir);
        const Result theirs = Exec("xmllint --c14n '" + golden + "'", dir);
        EXPECT_EQ(mine.status, 0);
        EXPECT_EQ(mine.out, theirs.out);
        EXPECT_FALSE(mine.out.empty());
    }
    // The completion is a no-op on its own result.
    const Result again = Exec(Ptqform("complete --input " + kForms + "/golden/width-complete-form.xml --xfd " +
                                  F("width/width.XFDef")),
                              dir);
    EXPECT_EQ(again.out, ReadAll(kForms + "/golden/width-complete-form.xml"));
    // Report mode leaves the input as it was.
    EXPECT_EQ(ReadAll(kForms + "/width/group.xml"), "<Data><Layer/><Layer><Name>n</Name></Layer></Data>\n");
}

TEST(PtqformCommandLine, RefusalsNameTheStatusFileAndCause) {
    testsupport::TempDir dir;
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"expand --xad " + F("typo.XADef"), 1,
         "ERROR: ptqform: status 4: " + kForms + "/typo.XADef:3:16: expected end of tag 'Width'\n"},
        {"expand --xad " + F("cycle/main.XADef"), 1,
         "ERROR: ptqform: status 4: Include cycle: '" + kForms + "/cycle/b.XADef' includes '" + kForms +
             "/cycle/a.XADef' again\n"},
        {"expand --input " + F("lonely.xml"), 1,
         "ERROR: ptqform: status 409: Definition 'lonely.XADef' not found; tried: " + kForms + "/lonely.XADef\n"},
        {"expand --xad " + F("none.XADef"), 1, "ERROR: ptqform: status 409: " + kForms + "/none.XADef: "},
        // show's refusals are 3: 1 is a cancelled dialog.
        {"show --input " + F("typo.XADef"), 3,
         "ERROR: ptqform: status 4: " + kForms + "/typo.XADef:3:16: expected end of tag 'Width'\n"},
        {"models", 2, "ERROR: ptqform: models needs --input\n"},
        {"frobnicate --input " + F("order.xml"), 2, "Usage: ptqform"},
        {"complete --input " + F("order.xml") + " --out " + F("order.xml"), 2,
         "ERROR: ptqform: --out names an input file: " + kForms + "/order.xml\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Exec(Ptqform(c.args), dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(ReadAll(kForms + "/order.xml").substr(0, 21), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(Exec(kPtqform + " --help", dir).status, 0);
}

// A companion lying in the current folder is not taken from there.
TEST(PtqformCommandLine, TheCurrentFolderIsNoDefinitionFolder) {
    testsupport::TempDir dir, here;
    here.Write("lonely.XADef", "<Root><A>1</A></Root>");
    const Result r = Exec(Ptqform("expand --input " + F("lonely.xml")), dir, here.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("status 409"), std::string::npos) << r.err;
}

}  // namespace

// validate: one line per refused value, exit 0 valid, 1 refused, 2 usage,
// 3 a document unreadable.
TEST(PtqformCommandLine, ValidateListsEveryRefusedValue) {
    testsupport::TempDir dir;
    const std::string xad = " --xad " + F("validate/values.XADef");
    struct Case {
        std::string args;
        int status;
        std::string out, err;  // err: its start
    } cases[] = {
        {"validate" + xad + " --input " + F("validate/valid.xml"), 0, "", ""},
        {"validate" + xad + " --input " + F("validate/refused.xml"), 1,
         "404\t/R/a/@c\tmaybe\tIllegal value detected for c. (BOOL) value required\n"
         "404\t/R/n\t2,5\tIllegal value detected for n. (INT) value required\n"
         "405\t/R/k\t4\tIllegal value detected for k.Value must be one on the list\n",
         ""},
        {"validate" + xad + " --input " + F("validate/refused.xml") + " --at /R/k", 1,
         "405\t/R/k\t4\tIllegal value detected for k.Value must be one on the list\n", ""},
        {"validate" + xad + " --input " + F("validate/untitled.xml"), 1, "411\t\t\t", ""},
        {"validate" + xad + " --input " + F("validate/broken.xml"), 3, "",
         "ERROR: ptqform: status 4: " + kForms + "/validate/broken.xml:2:1: "},
        {"validate --xad " + F("validate/none.XADef") + " --input " + F("validate/valid.xml"), 3, "",
         "ERROR: ptqform: status 409: " + kForms + "/validate/none.XADef: "},
        {"validate --input " + F("validate/valid.xml"), 2, "", "ERROR: ptqform: validate needs --xad and --input\n"},
        {"validate" + xad + " --input " + F("validate/valid.xml") + " --at /R/zz", 2, "",
         "ERROR: ptqform: --at selects nothing in the input: /R/zz\n"},
        {"models --input " + F("order.xml") + " --at /R", 2, "", "ERROR: ptqform: --at goes with validate\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Exec(Ptqform(c.args), dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out.substr(0, c.status == 1 && c.out.back() != '\n' ? c.out.size() : std::string::npos), c.out);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
}

// Seeded values of every type: each verdict of validate equals xmllint's
// under the schema made from the same definition (tests/forms/xad2xsd.py,
// which also checks the differences the engine intends).
TEST(PtqformCommandLine, ValidateAgreesWithXmllintSchemas) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
    testsupport::TempDir dir;
    const std::string script = std::string(QUILLON_TEST_DATA_DIR) + "/../forms/xad2xsd.py";
    for (const char* seed : {"20261216", "7"}) {
        const Result r = Exec("python3 '" + script + "' --check '" + kPtqform + "' --seed " + seed, dir);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("1000 values"), std::string::npos) << r.out;
    }
}

namespace {

// The dialog of tests/data/forms/dialog driven by each input script: the
// host's events and the updated XML (under xmllint --c14n) against the
// goldens; a cancelled dialog writes no output; the input is never written.
TEST(PtqformCommandLine, ShowRunsTheDialogsCommands) {
    const std::string folder = kForms + "/dialog";
    struct Case {
        const char* script;
        int status;
    } cases[] = {{"ok", 0}, {"cancel", 1}, {"apply", 0}, {"save", 0}, {"save-and-exit", 0}};
    testsupport::TempDir dir;
    const std::string input = ReadAll(folder + "/order.xml");
    dir.Write("order.xml", input);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::error_code ec;
        fs::remove(dir.File("out.xml"), ec);
        const Result r = Exec(Ptqform("show --input " + dir.File("order.xml") + " --xfd '" + folder +
                                      "/order.xfd' --input-script '" + folder + "/" + c.script + ".uis' --events " +
                                      dir.File("events") + " --out " + dir.File("out.xml")),
                              dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(ReadAll(dir.File("events")), ReadAll(folder + "/" + c.script + ".events"));
        const std::string golden = folder + "/" + c.script + ".out.xml";
        if (fs::exists(golden)) {
            const Result mine = Exec("xmllint --c14n " + dir.File("out.xml"), dir);
            const Result theirs = Exec("xmllint --c14n '" + golden + "'", dir);
            EXPECT_EQ(mine.status, 0);
            EXPECT_EQ(mine.out, theirs.out);
            EXPECT_NE(mine.out.find("<who>Bo</who>"), std::string::npos);
        } else {
            EXPECT_FALSE(fs::exists(dir.File("out.xml")));
        }
        EXPECT_EQ(ReadAll(dir.File("order.xml")), input);
    }
}

// The engine shows the dialog as a host would: modal by default, modeless
// with --modeless, inside a host window with --embedded (its command row
// is the host's, so without a script OK is pressed for it); the same
// commands, the same event log, the input never written.
TEST(PtqformCommandLine, ShowRunsModalModelessAndEmbeddedDialogs) {
    const std::string folder = kForms + "/dialog";
    testsupport::TempDir dir;
    const std::string input = ReadAll(folder + "/order.xml");
    dir.Write("order.xml", input);
    struct Case {
        const char* flags;
        const char* script;  // null: none
        int status;
        const char* events;
    } cases[] = {
        {"", "ok", 0, "ok"},
        {"--modeless", "ok", 0, "ok"},
        {"--modeless", "cancel", 1, "cancel"},
        {"--modeless", "save", 0, "save"},
        {"--embedded", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flags) + " " + (c.script ? c.script : "no script"));
        std::error_code ec;
        fs::remove(dir.File("out.xml"), ec);
        std::string args = "show " + std::string(c.flags) + " --input " + dir.File("order.xml") + " --xfd '" + folder +
                           "/order.xfd' --events " + dir.File("events") + " --out " + dir.File("out.xml");
        if (c.script) args += " --input-script '" + folder + "/" + c.script + ".uis'";
        const Result r = Exec(Ptqform(args), dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.events) {
            EXPECT_EQ(ReadAll(dir.File("events")), ReadAll(folder + "/" + c.events + ".events"));
        } else {
            EXPECT_EQ(ReadAll(dir.File("events")), "doScript Ptq_Initialize\ndoScript OK_OnClick\nEndDialog -1\n");
        }
        EXPECT_EQ(fs::exists(dir.File("out.xml")), c.status == 0);
        EXPECT_EQ(ReadAll(dir.File("order.xml")), input);
    }
}

// As a new user runs it: no script, so OK is pressed; it says where the
// render and the output went.
TEST(PtqformCommandLine, ShowWithoutAScriptSaysWhereItWrote) {
    testsupport::TempDir dir;
    const std::string folder = kForms + "/dialog";
    const Result r = Exec(Ptqform("show --input '" + folder + "/order.xml' --xfd '" + folder + "/order.xfd' --png " +
                                  dir.File("d.png") + " --tree " + dir.File("d.tree") + " --out " + dir.File("o.xml")),
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("render written to " + dir.File("d.png")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("output written to " + dir.File("o.xml")), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir.File("d.png")));
    EXPECT_NE(ReadAll(dir.File("d.tree")).find("\"Order\""), std::string::npos);
    // Usage faults.
    EXPECT_EQ(Exec(Ptqform("show"), dir).status, 2);
    EXPECT_EQ(Exec(Ptqform("models --input '" + folder + "/order.xml' --png x.png"), dir).status, 2);
    EXPECT_EQ(Exec(Ptqform("show --input '" + folder + "/order.xml' --out '" + folder + "/order.xml'"), dir).status, 2);
}

// A definition with elements is shown as they stand: its pages on a tab
// strip of three tabs (the empty fourth page has none), the first page's
// controls shown, the elements it leaves out not shown.
TEST(PtqformCommandLine, ShowBuildsTheDefinitionsElements) {
    testsupport::TempDir dir;
    const std::string folder = kForms + "/dialog";
    const Result r = Exec(Ptqform("show --input '" + folder + "/order-tabs.xml' --xfd '" + folder +
                                  "/order-tabs.xfd' --tree " + dir.File("d.tree") + " --out " + dir.File("o.xml")),
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("tab pages"), std::string::npos) << r.err;
    const std::string tree = ReadAll(dir.File("d.tree"));
    EXPECT_NE(tree.find("SysTabControl32"), std::string::npos) << tree;
    EXPECT_NE(tree.find("[tabs=3 cur=0]"), std::string::npos) << tree;
    for (const char* text : {"\"Who orders\"", "\"When and how\"", "\"paid:\""})
        EXPECT_NE(tree.find(text), std::string::npos) << text;
    EXPECT_EQ(tree.find("\"Empty\""), std::string::npos);
}

// The order form end to end: OK without edits writes back every value as
// the input holds it (the date shown as 15/01/2027 stored as 20270115, the
// group's five entries, the attribute); a script that changes the date and
// the currency on the third tab writes both.
TEST(PtqformCommandLine, TheOrderFormWritesBackWhatItShows) {
    testsupport::TempDir dir;
    const std::string folder = kForms + "/render";
    const std::string show = "show --input '" + folder + "/order.xml' --xad '" + folder + "/order.XADef' --xfd '" +
                             folder + "/order.XFDef'";
    auto c14n = [&](const std::string& command) {
        const Result x = Exec(command + " | xmllint --c14n -", dir);
        return x.status == 0 && !x.out.empty() ? x.out : std::string("(failed)");
    };
    Result r = Exec(Ptqform(show + " --out " + dir.File("same.xml")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(c14n("xmllint --noblanks " + dir.File("same.xml")), c14n("xmllint --noblanks '" + folder + "/order.xml'"));
    r = Exec(Ptqform(show + " --input-script '" + folder + "/delivery.uis' --events " + dir.File("events") + " --out " +
                     dir.File("edited.xml")),
             dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(c14n("cat " + dir.File("edited.xml")), ReadAll(folder + "/delivery.out.xml"));
    EXPECT_EQ(ReadAll(dir.File("events")), ReadAll(folder + "/delivery.events"));
}

}  // namespace

namespace {

// The attribute definition's types choose the controls: BOOL a check box
// captioned "paid:" and checked from "TRUE"; an unknown type is named with
// its element and shown as text.
TEST(PtqformCommandLine, ShowTypedControlsAndNamesUnknownTypes) {
    testsupport::TempDir dir;
    const std::string folder = kForms + "/dialog";
    const Result r = Exec(Ptqform("show --input '" + folder + "/typed.xml' --xad '" + folder + "/typed.XADef' --xfd '" +
                                  folder + "/order.xfd' --tree " + dir.File("t") + " --out " + dir.File("o.xml")),
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Element \"code\": _TYPE_ \"SERIAL\" is no known type"), std::string::npos) << r.err;
    const std::string tree = ReadAll(dir.File("t"));
    EXPECT_NE(tree.find("\"paid:\" [checked]"), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"A-1\""), std::string::npos);
    // The check box writes its value back as the input had it.
    EXPECT_NE(ReadAll(dir.File("o.xml")).find("<paid>TRUE</paid>"), std::string::npos) << ReadAll(dir.File("o.xml"));
}

}  // namespace

namespace {

// A dialog built from a definition whose Script element holds
// scripts/scripted_dialog.vbs: the start-up changes a value and locks a
// box, a change script writes another box, a vetoing change script keeps
// its events from the host, OK's script keeps the dialog open until the
// quantity is below 10. Event log and updated XML (under xmllint --c14n)
// against the goldens.
TEST(PtqformCommandLine, ShowRunsTheDefinitionsScripts) {
    testsupport::TempDir dir;
    const std::string folder = kForms + "/dialog";
    std::string form = ReadAll(folder + "/scripted.xfd");
    const std::string empty = "<Script language=\"VBScript\"/>";
    const std::size_t at = form.find(empty);
    ASSERT_NE(at, std::string::npos);
    form.replace(at, empty.size(),
                 "<Script language=\"VBScript\"><![CDATA[" + ReadAll(kForms + "/scripts/scripted_dialog.vbs") +
                     "]]></Script>");
    dir.Write("scripted.xfd", form);
    const Result r = Exec(Ptqform("show --input '" + folder + "/scripted.xml' --xad '" + folder +
                                  "/scripted.XADef' --xfd " + dir.File("scripted.xfd") + " --input-script '" + folder +
                                  "/scripted.uis' --events " + dir.File("events") + " --out " + dir.File("out.xml")),
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string events = ReadAll(dir.File("events"));
    EXPECT_EQ(events, ReadAll(folder + "/scripted.events"));
    EXPECT_NE(events.find("doScript Ptq_Initialize 100 0\n"), std::string::npos);
    EXPECT_NE(events.find("doScript OK_OnClick 100 1\ndoScript qty_OnGotFocus\n"), std::string::npos)
        << "the first OK is kept back";
    EXPECT_EQ(events.find("Notify who OnChange"), std::string::npos) << "who's changes are vetoed";
    const Result mine = Exec("xmllint --c14n " + dir.File("out.xml"), dir);
    const Result theirs = Exec("xmllint --c14n '" + folder + "/scripted.out.xml'", dir);
    EXPECT_EQ(mine.status, 0);
    EXPECT_EQ(mine.out, theirs.out);
    EXPECT_NE(mine.out.find("<who>Dear Ann</who><qty>3</qty><note>qty 3 for Dear Ann</note>"), std::string::npos)
        << mine.out;
}

}  // namespace
