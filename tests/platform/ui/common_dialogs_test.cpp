// The common dialogs' answers checked against their flags: files and
// folders that must exist, replacing a file, font sizes within limits,
// file-system folders only. Each refusal is a warning box, then the
// dialog is asked again.
#include "platform/ui/common_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;

// Each test queues answers on a shared Session under a dialog's title, calls the dialog function,
// and then compares its result, the caller's buffers and the message boxes logged on the way.
// SetUp makes a real temporary folder holding "maps" and "roads.shp", so the existence checks run
// against the disk. Most tests are tables whose rows share one session. Boxes() therefore
// remembers how far it has read the log, and calling it once per row keeps one row's boxes out of
// the next.
class CommonDialogFlagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the Session is made and cleared only after it is destroyed, so failures
        // raised by Finish() or the destructor still reach gtest.
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        // mkdtemp replaces the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quillon-dialogs-XXXXXX";
        // A fatal failure here skips the test body, but gtest still runs TearDown, which uses
        // session. That is why the session is made first.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "maps");
        std::ofstream(dir / "roads.shp") << "x";
    }
    void TearDown() override {
        fs::remove_all(dir);
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    // A file dialog's structure writing into file, MAX_PATH units.
    static OPENFILENAMEW Ofn(WCHAR* file) {
        // The structure keeps only the pointer, so the caller's array must outlive the dialog
        // call. An array shorter than MAX_PATH needs nMaxFile lowered afterwards.
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        return ofn;
    }
    std::u16string Path(const char* name) const { return win32::Utf16FromUtf8((dir / name).string()); }
    // The texts of the message boxes since the last call.
    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        // The cursor moves past calls of other kinds too. For a log of dialog, box, dialog it
        // advances by three and returns one text.
        for (; seen < session->ModalCalls().size(); ++seen)
            if (session->ModalCalls()[seen].kind == ui::ModalKind::MessageBox)
                out.push_back(session->ModalCalls()[seen].text);
        return out;
    }
    std::unique_ptr<ui::test::Session> session;
    fs::path dir;
    // Index of the first modal call Boxes() has not looked at yet.
    std::size_t seen = 0;
};

TEST_F(CommonDialogFlagsTest, FileAnswersMeetTheFlags) {
    // Neither "rivers.shp" nor the folder "lost" is ever created. "maps/rivers.shp" is a new file
    // in a folder that does exist, so it passes both the path check and the replace check.
    const std::u16string shp = Path("roads.shp"), missing = Path("rivers.shp"), lost = Path("lost/rivers.shp");
    const std::u16string fresh = Path("maps/rivers.shp");
    struct Case {
        const char* what;
        bool save;
        DWORD flags;
        std::vector<std::u16string> answers;  // the dialog's, then each box's, in turn
        BOOL ok;
        std::u16string chosen;
        std::vector<std::u16string> boxes;
    };
    // The box text is the refused path followed directly by one of these endings, which is why two
    // of them begin with a line break.
    const std::u16string notFound = u"\nFile not found.\nCheck the file name and try again.";
    const std::u16string noPath = u"\nPath does not exist.\nCheck the path and try again.";
    const std::u16string replace = u" already exists.\nDo you want to replace it?";
    // In the second row the dialog gets the missing path, "OK" closes the box that follows, and
    // the dialog shown again gets roads.shp. A "No" to the replace question likewise leads back to
    // the dialog.
    const Case cases[] = {
        {"open, existing", false, OFN_FILEMUSTEXIST, {shp}, TRUE, shp, {}},
        {"open, missing then existing", false, OFN_FILEMUSTEXIST, {missing, u"OK", shp}, TRUE, shp, {missing + notFound}},
        {"open, missing then cancelled", false, OFN_FILEMUSTEXIST, {missing, u"OK", u"Cancel"}, FALSE, u"",
         {missing + notFound}},
        {"open, a folder is no file", false, OFN_FILEMUSTEXIST, {Path("maps"), u"OK", u"Cancel"}, FALSE, u"",
         {Path("maps") + notFound}},
        {"open, no flags", false, 0, {missing}, TRUE, missing, {}},
        {"save, folder missing", true, OFN_PATHMUSTEXIST, {lost, u"OK", fresh}, TRUE, fresh, {lost + noPath}},
        {"save, replace declined", true, OFN_OVERWRITEPROMPT, {shp, u"No", fresh}, TRUE, fresh, {shp + replace}},
        {"save, replace accepted", true, OFN_OVERWRITEPROMPT, {shp, u"Yes"}, TRUE, shp, {shp + replace}},
        {"save, no flags", true, 0, {shp}, TRUE, shp, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR file[MAX_PATH] = {};
        OPENFILENAMEW ofn = Ofn(file);
        // The filter list ends with two NULs: the one written here and the one the literal adds
        // itself. It has to stay a plain pointer, since a string built from it would stop at the
        // first NUL.
        ofn.lpstrFilter = u"Shapes (*.shp)\0*.shp\0All files\0*.*\0";
        ofn.Flags = c.flags;
        ofn.lpstrTitle = u"Layer";
        // The box carries the dialog's title, so a single queue under "Layer" serves both in the
        // order of the row.
        for (const std::u16string& a : c.answers) session->Respond(u"Layer", a);
        EXPECT_EQ(c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::u16string(file), c.chosen);
        }
        // Zero on the cancelled rows as well: a FALSE result with no error code means cancel, not
        // failure.
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(Boxes(), c.boxes);
    }
}

// Several paths of one folder, "|"-separated, come back as the folder and
// the names, each closed by NUL, and a closing NUL; each path meets the flags.
TEST_F(CommonDialogFlagsTest, MultipleChoiceGivesTheFolderAndTheNames) {
    std::ofstream(dir / "lakes.shp") << "x";
    const std::u16string shp = Path("roads.shp"), lakes = Path("lakes.shp"), missing = Path("rivers.shp");
    const std::u16string folder = win32::Utf16FromUtf8(dir.string());
    struct Case {
        const char* what;
        DWORD flags;
        std::vector<std::u16string> answers;
        BOOL ok;
        std::u16string chosen;  // up to the closing pair of NULs
        std::size_t boxes;
    };
    // Two files give the folder, "roads.shp" and "lakes.shp", while a single file gives its full
    // path and one NUL. Paths from two folders end the call without a box. Without the
    // multi-select flag the joined text counts as one name, which is not found.
    const Case cases[] = {
        {"two files", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, {shp + u"|" + lakes}, TRUE,
         folder + u'\0' + u"roads.shp" + u'\0' + u"lakes.shp" + u'\0' + u'\0', 0},
        {"one missing, asked again", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, {shp + u"|" + missing, u"OK", lakes},
         TRUE, lakes + u'\0', 1},
        {"two folders", OFN_ALLOWMULTISELECT, {shp + u"|" + Path("maps/x.shp")}, FALSE, u"", 0},
        {"without the flag one name", OFN_FILEMUSTEXIST, {shp + u"|" + lakes, u"OK", u"Cancel"}, FALSE, u"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR file[MAX_PATH] = {};
        OPENFILENAMEW ofn = Ofn(file);
        ofn.Flags = c.flags;
        ofn.lpstrTitle = u"Layer";
        for (const std::u16string& a : c.answers) session->Respond(u"Layer", a);
        EXPECT_EQ(GetOpenFileNameW(&ofn), c.ok);
        if (c.ok) {
            // The length is passed because the result contains NULs. Built from the pointer alone,
            // the string would end after the folder.
            EXPECT_EQ(std::u16string(file, c.chosen.size()), c.chosen);
            // Only the two-file row is longer than one full path plus its NUL. There nFileOffset
            // must point just past the folder's NUL, at the first name.
            if (c.chosen.size() > lakes.size() + 1) {
                EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
            }
        }
        EXPECT_EQ(Boxes().size(), c.boxes);
    }
    // A buffer too small for the names.
    WCHAR small[8] = {};
    OPENFILENAMEW ofn = Ofn(small);
    // Eight units cannot hold even the folder, whose path starts with "/tmp/quillon-dialogs-". The
    // call fails with an error code, unlike a cancel.
    ofn.nMaxFile = 8;
    ofn.Flags = OFN_ALLOWMULTISELECT;
    ofn.lpstrTitle = u"Layer";
    session->Respond(u"Layer", shp + u"|" + lakes);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
}

// A bare name takes the chosen filter's extension, else the default one,
// before the flags are checked.
TEST_F(CommonDialogFlagsTest, BareNamesTakeTheFilterExtension) {
    // Only "roads.shp" exists on disk. The table rows set no flags, so "roads.lyr" and plain
    // "roads" are accepted although there are no such files.
    const std::u16string bare = Path("roads");
    const struct {
        const char* what;
        const char16_t* filter;
        // Counts the name and pattern pairs from 1, so 3 on a list with one pair selects nothing
        // and the default extension is used.
        DWORD index;
        // A null pointer turns extensions off altogether, even the filter's. An empty string still
        // lets the filter's extension be added.
        const char16_t* defExt;
        std::u16string chosen;
    } cases[] = {
        {"the filter's", u"Shapes (*.shp)\0*.shp;*.shx\0All files\0*.*\0", 1, u"lyr", bare + u".shp"},
        {"all files: the default", u"Shapes (*.shp)\0*.shp\0All files\0*.*\0", 2, u"lyr", bare + u".lyr"},
        {"wildcards: the default", u"Old (*.sh?)\0*.sh?\0", 1, u"lyr", bare + u".lyr"},
        {"index past the list", u"Shapes (*.shp)\0*.shp\0", 3, u"lyr", bare + u".lyr"},
        {"a name without patterns", u"Shapes\0\0", 2, u"lyr", bare + u".lyr"},
        {"no default: none", u"Shapes (*.shp)\0*.shp\0", 1, nullptr, bare},
        {"an empty default: the filter's", u"Shapes (*.shp)\0*.shp\0", 1, u"", bare + u".shp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR file[MAX_PATH] = {};
        OPENFILENAMEW ofn = Ofn(file);
        ofn.lpstrFilter = c.filter;
        ofn.nFilterIndex = c.index;
        ofn.lpstrDefExt = c.defExt;
        // No title is set in this test, so the answers are queued under the dialog's own caption,
        // "Open".
        session->Respond(u"Open", bare);
        EXPECT_TRUE(GetOpenFileNameW(&ofn));
        EXPECT_EQ(std::u16string(file), c.chosen);
    }
    // The must-exist check sees the name with its extension.
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Ofn(file);
    ofn.lpstrFilter = u"Shapes (*.shp)\0*.shp\0";
    ofn.nFilterIndex = 1;
    // Empty rather than null: with null the name would stay "roads", and the must-exist check
    // would refuse it.
    ofn.lpstrDefExt = u"";
    ofn.Flags = OFN_FILEMUSTEXIST;
    session->Respond(u"Open", bare);
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(std::u16string(file), Path("roads.shp"));
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{});
}

// A responder answering the same wrong path for ever ends as a cancel.
TEST_F(CommonDialogFlagsTest, EndlessWrongAnswersEndAsACancel) {
    // Accepts every call with IDOK, and supplies the path only to the file dialog, so each warning
    // box is simply closed and the dialog comes back.
    class Stubborn : public ui::Responder {
    public:
        std::u16string path;
        int asked = 0;
        bool Answer(const ui::ModalCall& call, ui::ModalAnswer& a) override {
            ++asked;
            a.id = IDOK;
            if (call.kind == ui::ModalKind::OpenFile) a.text = path;
            return true;
        }
    } stubborn;
    stubborn.path = Path("rivers.shp");
    ui::Responder* before = ui::SetResponder(&stubborn);
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Ofn(file);
    ofn.Flags = OFN_FILEMUSTEXIST;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // Put back before stubborn goes out of scope, or the responder pointer would be left dangling.
    ui::SetResponder(before);
    EXPECT_EQ(stubborn.asked, 32);  // 16 dialogs, 16 boxes
    // The refused path must not be left in the caller's buffer.
    EXPECT_EQ(file[0], 0);
}

TEST_F(CommonDialogFlagsTest, FontAnswers) {
    struct Case {
        const char* what;
        DWORD flags;
        std::vector<std::u16string> answers;
        BOOL ok;
        const char16_t* face;
        int tenths;
        LONG height;
        std::vector<std::u16string> boxes;
    };
    // Sizes are in tenths of a point and heights in pixels at 96 dots per inch: 12 points give 12
    // * 96 / 72 = 16, stored as -16, and 10 points give 13.3, stored as -13. Going the other way,
    // the kept height of -10 is 7.5 points, hence 75.
    const Case cases[] = {
        {"face and size", 0, {u"Arial, 12"}, TRUE, u"Arial", 120, -16, {}},
        {"face alone keeps the height", 0, {u"Tahoma"}, TRUE, u"Tahoma", 75, -10, {}},
        {"size out of limits", CF_LIMITSIZE, {u"Arial, 100", u"OK", u"Arial, 10"}, TRUE, u"Arial", 100, -13,
         {u"Size must be between 8 and 72 points."}},
        {"not a size", 0, {u"Arial, big", u"OK", u"Cancel"}, FALSE, u"MS Shell Dlg", 0, -10,
         {u"Arial, big\nThere is no font with that name or size."}},
        {"cancelled", 0, {u"Cancel"}, FALSE, u"MS Shell Dlg", 0, -10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LOGFONTW lf{};
        lf.lfHeight = -10;
        // copy() writes the 12 characters without a NUL; the zeroed structure supplies it.
        std::u16string(u"MS Shell Dlg").copy(lf.lfFaceName, 12);
        CHOOSEFONTW cf{};
        cf.lStructSize = sizeof cf;
        cf.lpLogFont = &lf;
        cf.Flags = c.flags | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS;
        // The limits are filled in for every row but matter only with CF_LIMITSIZE. The Tahoma row
        // ends at 7.5 points, below the minimum, and is accepted without the flag.
        cf.nSizeMin = 8;
        cf.nSizeMax = 72;
        for (const std::u16string& a : c.answers) session->Respond(u"Font", a);
        EXPECT_EQ(ChooseFontW(&cf), c.ok);
        EXPECT_EQ(std::u16string(lf.lfFaceName), c.face);
        EXPECT_EQ(cf.iPointSize, c.tenths);
        EXPECT_EQ(lf.lfHeight, c.height);
        EXPECT_EQ(Boxes(), c.boxes);
        // The dialog starts from the structure's face.
        for (const ui::ModalCall& call : session->ModalCalls())
            if (call.kind == ui::ModalKind::Font) {
                // Holds for dialogs asked again too: after the refused "Arial, 100" the structure
                // still has its old face, so a refused answer is not written to it.
                EXPECT_EQ(call.text, u"MS Shell Dlg");
            }
    }
}

TEST_F(CommonDialogFlagsTest, FolderBrowserTakesFileSystemFolders) {
    struct Case {
        const char* what;
        UINT flags;
        std::vector<std::u16string> answers;
        std::u16string chosen;  // empty: cancelled
        const char16_t* name;
        std::vector<std::u16string> boxes;
    };
    const std::u16string maps = Path("maps"), shp = Path("roads.shp"), lost = Path("lost");
    // The last row names a folder that does not exist and still succeeds, because without
    // BIF_RETURNONLYFSDIRS nothing is checked. On a cancel the display name stays empty.
    const Case cases[] = {
        {"a folder", BIF_RETURNONLYFSDIRS, {maps}, maps, u"maps", {}},
        {"a file, then a folder", BIF_RETURNONLYFSDIRS, {shp, u"OK", maps}, maps, u"maps",
         {shp + u"\nThe folder does not exist."}},
        {"missing, then cancelled", BIF_RETURNONLYFSDIRS, {lost, u"OK", u"Cancel"}, u"", u"",
         {lost + u"\nThe folder does not exist."}},
        {"any folder without the flag", 0, {lost}, lost, u"lost", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR name[MAX_PATH] = {};
        BROWSEINFOW bi{};
        bi.pszDisplayName = name;
        bi.lpszTitle = u"Choose the data folder";
        bi.ulFlags = c.flags;
        for (const std::u16string& a : c.answers) session->Respond(u"Choose the data folder", a);
        LPITEMIDLIST pidl = SHBrowseForFolderW(&bi);
        EXPECT_EQ(pidl != nullptr, !c.chosen.empty());
        WCHAR path[MAX_PATH] = {};
        // On a cancelled row pidl is null. The conversion must then return FALSE and leave path
        // empty, which is what chosen holds for such a row.
        EXPECT_EQ(SHGetPathFromIDListW(pidl, path), pidl != nullptr);
        EXPECT_EQ(std::u16string(path), c.chosen);
        EXPECT_EQ(std::u16string(name), c.name);
        EXPECT_EQ(Boxes(), c.boxes);
        // The caller owns the returned list and frees it in every row, including the null one of a
        // cancel.
        ILFree(pidl);
    }
}

}  // namespace
