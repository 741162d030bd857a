/*
 * Checks how one value is judged against the keywords of its definition: type, list, script rule
 * and file rule. Each row builds a fresh engine, loads a small definition, calls ValidateValue for
 * the element "v" and compares the verdict, the status number and, where given, the text. The file
 * rules run against a real temporary folder, which is inspected after each row for leftovers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "forms/engine/XFDef.h"
#include "tests/forms/FormsLocales.h"
#include "tests/support/TempDir.h"

using formstest::U8;

// Each byte becomes one UTF-16 unit, so this suits ASCII text only.
std::u16string U16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

namespace forms {
namespace {

struct Case {
    const char* keywords;  // attributes of the definition's element for "v"
    const char16_t* value;
    std::int32_t status;   // 0: passes
    const char* text;      // the status text, when checked
};

// Each row: a definition whose document element describes "v", the value,
// and the verdict.
void Check(const Case* rows, std::size_t n, const std::u16string& form = {}) {
    // A new engine for each row keeps a refusal from one row out of the status of the next.
    for (std::size_t i = 0; i < n; ++i) {
        const Case& r = rows[i];
        XFDef x;
        if (!form.empty()) x.SetXFDef(form);
        // The keywords carry the element's name as a prefix, so they sit on the document element:
        // <R v_TYPE_="INT"/> describes "v" without an element of that name.
        x.SetXADef(u"<R " + U16(r.keywords) + u"/>");
        ASSERT_EQ(x.StatusId(), 0) << r.keywords << ": " << U8(x.StatusString());
        const bool ok = x.ValidateValue(u"v", r.value, u"");
        EXPECT_EQ(ok, r.status == 0) << r.keywords << " / " << U8(r.value);
        EXPECT_EQ(x.StatusId(), r.status) << r.keywords << " / " << U8(r.value) << ": " << U8(x.StatusString());
        // A null text means that only the verdict and the status number matter for the row.
        if (r.text) {
            EXPECT_EQ(U8(x.StatusString()), r.text) << r.keywords;
        }
    }
}

TEST(FormsValueChecks, TypesAndLists) {
    // Type names ignore case but are not trimmed, so " INT" is unknown and gives 403. A list entry
    // is "key:label" and the key is what counts: "2" passes, "Two" does not. A value may name
    // several keys, and each must be listed, so "2;4" fails because of the 4. Blanks inside a list
    // are kept, so "1; 2" holds " 2" and refuses "2". Without the _LIST_ rule the list is not
    // enforced.
    const Case rows[] = {
        {"v_TYPE_=\"INT\"", u"", 0, nullptr},
        {"v_TYPE_=\"int\"", u"12", 0, nullptr},
        {"v_TYPE_=\"INT\"", u"2,5", 404, "Illegal value detected for v. (INT) value required"},
        {"v_TYPE_=\"Integer\"", u"1", 403,
         "Unknown type value detected for v.Valid values are (String, Bool, Int, Float, Date, Time, DateTime, Currency)"},
        {"v_TYPE_=\" INT\"", u"1", 403, nullptr},
        {"v_TYPE_=\"COLOR\"", u"anything", 0, nullptr},
        {"v_TYPE_=\"CURRENCY\"", u"anything", 0, nullptr},
        {"v_TYPE_=\"DATE\"", u"20261216", 0, nullptr},
        {"v_TYPE_=\"DATE\"", u"20261340", 404, "Illegal value detected for v. (DATE) value required"},
        {"v_TYPE_=\"TIME\"", u"235959", 0, nullptr},
        {"v_TYPE_=\"TIME\"", u"235960", 404, nullptr},
        {"v_TYPE_=\"BOOL\"", u"maybe", 404, nullptr},
        // A type skips the list.
        {"v_TYPE_=\"STRING\" v_LIST_=\"1;2\" v_VALIDATIONRULE_=\"_LIST_\"", u"9", 0, nullptr},
        {"v_LIST_=\"1:One;2:Two;3\" v_VALIDATIONRULE_=\"_list_\"", u"2", 0, nullptr},
        {"v_LIST_=\"1:One;2:Two;3\" v_VALIDATIONRULE_=\"_list_\"", u"2;3", 0, nullptr},
        {"v_LIST_=\"1:One;2:Two;3\" v_VALIDATIONRULE_=\"_list_\"", u"2;4", 405,
         "Illegal value detected for v.Value must be one on the list"},
        {"v_LIST_=\"1:One;2:Two;3\" v_VALIDATIONRULE_=\"_list_\"", u"Two", 405, nullptr},
        {"v_LIST_=\"a:Alpha\" v_VALIDATIONRULE_=\"_LIST_\"", u"A", 0, nullptr},
        {"v_LIST_=\"1; 2\" v_VALIDATIONRULE_=\"_LIST_\"", u"2", 405, nullptr},
        {"v_LIST_=\"1;2\"", u"9", 0, nullptr},
        {"v_VALIDATIONRULE_=\"Lookup:abc\"", u"x", 0, nullptr},
    };
    Check(rows, std::size(rows));
}

TEST(FormsValueChecks, ScriptRules) {
    const std::u16string form =
        u"<F><Script language=\"VBScript\">Function Big()\nBig = 0\nEnd Function\n"
        u"Function Fine()\nFine = 1\nEnd Function\nFunction Boom()\nBoom = 1 / 0\nEnd Function</Script></F>";
    // A rule is "language:procedure". A result of 0 refuses the value and 1 accepts it. A missing
    // procedure passes, but a run-time error such as the division in Boom fails, as does a
    // language the form has no script for. Blank values are not put to the script, so Big accepts
    // them.
    const Case rows[] = {
        {"v_VALIDATIONRULE_=\"VBScript:Fine\"", u"x", 0, nullptr},
        {"v_VALIDATIONRULE_=\"VBScript:Missing\"", u"x", 0, nullptr},
        {"v_VALIDATIONRULE_=\"VBScript:Big\"", u"x", kStatusScriptRuleFailed,
         "Validation rule 'VBScript:Big' failed: the procedure Big refused the value"},
        {"v_VALIDATIONRULE_=\"VBScript:Boom\"", u"x", kStatusScriptRuleFailed, nullptr},
        {"v_VALIDATIONRULE_=\"JScript:Fine\"", u"x", kStatusScriptRuleFailed,
         "Validation rule 'JScript:Fine' failed: no script of the language 'JScript'"},
        {"v_VALIDATIONRULE_=\"VBScript:Big\"", u"  ", 0, nullptr},
    };
    Check(rows, std::size(rows), form);
    // Without scripts a script rule passes.
    const Case plain[] = {{"v_VALIDATIONRULE_=\"VBScript:CheckSize\"", u"x", 0, nullptr}};
    Check(plain, std::size(plain), u"<F/>");
}

// The file rules test the named folder with a fresh name of their own: the
// named file is never created, opened for writing or left behind.
TEST(FormsValueChecks, FileRulesNeverTouchTheNamedFile) {
    testsupport::TempDir dir("forms-file-rule");
    // The content is compared after each row, which would reveal a rule that opened the file and
    // emptied it.
    dir.Write("kept.txt", "user data");
    ::mkdir(dir.File("locked").c_str(), 0555);
    // A name that leads elsewhere: testing creatability at the named path
    // would make the file it points to.
    ASSERT_EQ(::symlink(dir.File("victim.txt").c_str(), dir.File("link.txt").c_str()), 0);
    // The rules receive Windows paths with backslashes, while the checks on the folder use the
    // host's own paths.
    const std::string d = U8(dir.Win());
    const std::string fresh = d + "\\fresh.txt", kept = d + "\\kept.txt";
    const std::string deflt = "The filename, directory name, or volume label syntax is incorrect for v";
    // Own strings are needed here, because the paths are known only once the folder exists.
    struct Row {
        std::string keywords;
        std::string value;
        std::int32_t status;
        std::string text;
    };
    // The superuser may write into a folder of mode 0555, so the locked row passes there and fails
    // for other users.
    const bool root = ::geteuid() == 0;
    // _FILE_ accepts a name that exists or could be created, and a missing parent folder gives
    // 406. _FILE_EXISTING_ wants the file itself to be there. A definition's own validation text
    // replaces the default message and gets "_FILE_VALIDATION_" appended.
    const Row rows[] = {
        {"v_VALIDATIONRULE_=\"_FILE_\"", fresh, 0, ""},
        {"v_VALIDATIONRULE_=\"_FILE_\"", kept, 0, ""},
        {"v_VALIDATIONRULE_=\"_FILE_\"", d + "\\no\\such\\x.txt", 406, deflt},
        {"v_VALIDATIONRULE_=\"_FILE_\"", d + "\\locked\\x.txt", root ? 0 : 406, root ? "" : "Unknown error, code:5"},
        {"v_VALIDATIONRULE_=\"_FILE_\"", d + "\\link.txt", 0, ""},
        {"v_VALIDATIONRULE_=\"_FILE_EXISTING_\"", kept, 0, ""},
        {"v_VALIDATIONRULE_=\"_FILE_EXISTING_\" v_VALIDATIONTEXT_=\"Pick an existing file\"", fresh, 407,
         "Pick an existing file_FILE_VALIDATION_"},
    };
    for (const Row& r : rows) {
        XFDef x;
        x.SetXADef(U16("<R " + r.keywords + "/>"));
        const std::u16string value = U16(r.value);
        EXPECT_EQ(x.ValidateValue(u"v", value, u""), r.status == 0) << r.value;
        EXPECT_EQ(x.StatusId(), r.status) << r.value;
        EXPECT_EQ(U8(x.StatusString()), r.text) << r.value;
        // Three entries are expected: kept.txt, the locked folder and the link. A probe file left
        // in the folder would make it four.
        const auto left = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
        EXPECT_EQ(left, 3) << "files left beside " << r.value;
        // The link's target must still be absent, which shows that the rule did not create a file
        // through the link.
        EXPECT_FALSE(std::filesystem::exists(dir.File("victim.txt"))) << r.value;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.txt"))) << r.value;
        EXPECT_FALSE(dir.Exists("fresh.txt"));
        EXPECT_EQ(dir.Read("kept.txt"), "user data");
    }
}

}  // namespace
}  // namespace forms
