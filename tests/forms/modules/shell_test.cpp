/*
 * Checks the helpers around the desktop shell: file names for display, temporary files, atom
 * texts, special folders, the folder dialog and the drop-down width of combo boxes. Each test sets
 * up the state its helper reads, such as a registry value, an environment variable or a window,
 * and then looks at the returned text and at what was left behind. The dialog test gets its answer
 * from the responder, so no user is needed.
 */
#include "forms/modules/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/forms/form.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/responder.h"
#include "platform/win32/atom.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

void SetHideExtensions(bool hide) {
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper, and the calling test goes on. It also requires the
    // function to return void.
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                            &key),
              ERROR_SUCCESS);
    const DWORD v = hide ? 1 : 0;
    RegSetValueExW(key, u"HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(key);
}

TEST(FormsShell, DisplayFileNames) {
    // Has to exist before the first SetHideExtensions call, which writes under the current user's
    // key.
    testsupport::ScratchRegistry registry;
    const std::pair<std::u16string, std::u16string> rows[] = {
        {u"C:\\data\\parcel.xml", u"parcel.xml"},
        {u" C:/data/parcel.xml ", u"parcel.xml"},
        {u"C:\\data.v2\\parcel", u"parcel"},
        {u"parcel.tar.gz", u"parcel.tar.gz"},
        {u"C:\\data\\", u""},
    };
    // The expected names are the same in both rounds: the extension is shown even when the user's
    // setting hides it. Outer spaces are dropped and forward slashes separate folders too, while a
    // dot in a folder name has no effect.
    for (bool hide : {false, true}) {
        SetHideExtensions(hide);
        for (const auto& [path, want] : rows) {
            EXPECT_EQ(U8(GetDisplayFileName(path)), U8(want)) << hide << " " << U8(path);
        }
    }
}

TEST(FormsShell, TempFilesAreNewOwnerOnlyFiles) {
    testsupport::TempDir dir("forms-temp");
    const formstest::ScopedEnv tmp("TMPDIR", dir.Path().c_str());
    const std::u16string folder = win32::FromHostPath(dir.Path()) + u"\\";
    // An empty prefix asks only for the folder, with its closing backslash, and creates no file.
    // The count at the end would reveal one.
    EXPECT_EQ(GetTempFilePath(u"", u".xml"), folder);
    std::set<std::u16string> names;
    for (int i = 0; i < 50; ++i) {
        const std::u16string a = GetTempFilePath(u"ptqout", u".xml");
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.rfind(folder + u"ptqout", 0), 0u) << U8(a);
        EXPECT_EQ(a.substr(a.size() - 4), u".xml");
        struct stat st {};
        // The file must already exist when the name is returned. Creating it at once is what
        // reserves the name against the next caller.
        ASSERT_EQ(::stat(win32::HostPath(a).c_str(), &st), 0) << U8(a);
        // Read and write for the owner, nothing for group and others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_TRUE(names.insert(a).second) << "the same name twice: " << U8(a);
    }
    // An extension of blanks counts as none and becomes ".tmp".
    const std::u16string t = GetTempFilePath(u"x", u"  ");
    EXPECT_EQ(t.substr(t.size() - 4), u".tmp");
    // Only the files handed out are left: no helper file stays behind.
    std::size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) count += e.is_regular_file();
    // The 50 files from the loop plus the ".tmp" one make 51.
    EXPECT_EQ(count, names.size() + 1);
}

TEST(FormsShell, AtomTexts) {
    const ATOM a = AddAtomW(u"Stored value 1");
    std::u16string text = u"x";
    EXPECT_TRUE(GetAtomText(a, text));
    EXPECT_EQ(text, u"Stored value 1");
    DeleteAtom(a);
    // A deleted atom still gives true, and the earlier text is replaced by an empty one. Callers
    // have to look at the text, not the result.
    EXPECT_TRUE(GetAtomText(a, text));
    EXPECT_EQ(text, u"");
}

TEST(FormsShell, SpecialFolders) {
    formstest::ScopedEnv env("CommonProgramFiles", nullptr);
    std::u16string path = u"x";
    // Without the variable the call fails and also clears the path, so the old "x" does not
    // survive.
    EXPECT_FALSE(GetSpecialFolderPath(kFolderCommonProgramFiles, path));
    EXPECT_EQ(path, u"");
    env.Set("/opt/common");
    EXPECT_TRUE(GetSpecialFolderPath(kFolderCommonProgramFiles, path));
    // A host path changes its slashes to backslashes and gets no drive letter, while a value
    // already in Windows form passes through unchanged.
    EXPECT_EQ(path, u"\\opt\\common");
    env.Set("C:\\Program Files\\Common Files");
    EXPECT_TRUE(GetSpecialFolderPath(kFolderCommonProgramFiles, path));
    EXPECT_EQ(path, u"C:\\Program Files\\Common Files");
    EXPECT_FALSE(GetSpecialFolderPath(5, path));
}

TEST(FormsShell, BrowseForFolderGoesThroughTheResponder) {
    // Drops calls recorded earlier, so the single call counted below belongs to this test.
    ui::TakeModalCalls();
    EXPECT_EQ(BrowseForFolder(nullptr, u"C:\\start"), u"");  // the default answer cancels
    const auto calls = ui::TakeModalCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, ui::ModalKind::Folder);
    EXPECT_EQ(calls[0].text, u"C:\\start");
    EXPECT_EQ(calls[0].caption, u"Please choose a folder.");
}


// The drop-down list of a narrow combo box becomes as wide as its widest
// item plus a scroll bar, wherever that item stands; an empty box keeps
// its width.
TEST(FormsShell, FitComboDropWidthTakesTheWidestItem) {
    formstest::WindowScope scope;
    Form form(u"f", u"Combo", 6000, 3000);
    ControlDesc d = formstest::Desc(ControlKind::ComboBox, u"cb");
    d.width = 300;  // 20 pixels
    Control& combo = form.Add(d);
    const HWND box = combo.Window();
    auto dropped = [&] { return static_cast<LONG>(SendMessageW(box, CB_GETDROPPEDWIDTH, 0, 0)); };
    // Width of the list before any fitting, compared after a call on the empty box.
    const LONG empty = dropped();
    FitComboDropWidth(box);
    EXPECT_EQ(dropped(), empty);

    const std::u16string longest = u"The longest item text of the list, by far";
    HDC dc = GetDC(box);
    ASSERT_NE(dc, nullptr);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, longest.c_str(), static_cast<int>(longest.size()), &size));
    ReleaseDC(box, dc);
    // Makes sure the text is more than twice as wide as the 20 pixel box. Otherwise the expected
    // width could be met without any widening.
    ASSERT_GT(size.cx, 40);
    const LONG expected = size.cx + GetSystemMetrics(SM_CXVSCROLL);
    // The long text stands first, second and third in turn, with the empty item always last. A
    // helper that measured only the first or last item would fail in at least one round.
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        combo.Clear();
        std::vector<std::u16string> items{u"a", u"mid-sized item", u""};
        items.insert(items.begin() + at, longest);
        for (const auto& item : items) combo.AddItem(item);
        FitComboDropWidth(box);
        EXPECT_EQ(dropped(), expected);
    }
    FitComboDropWidth(nullptr);  // no window: nothing happens
}

}  // namespace
}  // namespace forms
