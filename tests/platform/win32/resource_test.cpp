// Compiled resources registered with a module and found, loaded and read;
// damaged tables and resources refused with what and why.
#include "platform/win32/resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/bytes.h"
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource_layouts.h"

namespace {

using win32::ResourceEntry;
using win32::ResourceId;

// The name is a full ResourceId here, so an entry can be named by number or by text. The language
// comes last because few tests set it.
ResourceEntry Entry(std::uint16_t type, ResourceId name, std::vector<std::uint8_t> data, std::uint16_t language = 0x409) {
    ResourceEntry e;
    e.type = ResourceId::Ordinal(type);
    e.name = std::move(name);
    e.language = language;
    e.data = std::move(data);
    return e;
}

// The number in each pair is the position inside the block, 0 to 15, not the string id. Positions
// left out stay empty, which readers see as a missing string.
win32::StringBlock Block(std::initializer_list<std::pair<int, const char16_t*>> texts) {
    win32::StringBlock b;
    for (const auto& [i, t] : texts) b.texts[i] = t;
    return b;
}

// For tables that must be accepted, an empty one included; tests that expect a refused table
// register it themselves. The table is a local that ends with this call, while the tests go on
// reading the module's resources.
HMODULE Registered(const char16_t* name, const std::vector<ResourceEntry>& entries) {
    HMODULE m = win32::RegisterModule(name);
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(entries);
    EXPECT_TRUE(win32::RegisterResources(m, table.data(), table.size()));
    return m;
}

// With a buffer size of 0, LoadStringW stores a pointer to the string itself in p instead of
// copying text. That text need not end in a null, so the length returned sets the end. A missing
// string and an empty one both come back as empty.
std::u16string Loaded(HMODULE m, UINT id) {
    const WCHAR* p = nullptr;
    const int n = LoadStringW(m, id, reinterpret_cast<LPWSTR>(&p), 0);
    return n > 0 ? std::u16string(p, n) : std::u16string();
}

TEST(Resources, FoundLoadedAndLockedByOrdinalTextAndHashForm) {
    win32::DialogTemplate d;
    d.title = u"Title";
    d.items.resize(1);
    d.items[0].windowClass = ResourceId::Ordinal(0x80);
    d.items[0].id = 7;
    const std::vector<std::uint8_t> dialog = win32::WriteDialogTemplate(d);
    HMODULE m = Registered(u"ResourceFindLib", {Entry(win32::kResourceDialog, ResourceId::Ordinal(100), dialog),
                                                Entry(win32::kResourceData, ResourceId::Text(u"BLOB"), {1, 2, 3})});
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(100), RT_DIALOG);
    ASSERT_NE(r, nullptr);
    // A hash sign and digits name the same resource as the ordinal, down to the same handle.
    EXPECT_EQ(FindResourceW(m, u"#100", RT_DIALOG), r);
    EXPECT_EQ(SizeofResource(m, r), dialog.size());
    HGLOBAL g = LoadResource(m, r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::memcmp(LockResource(g), dialog.data(), dialog.size()), 0);

    HRSRC blob = FindResourceW(m, u"blob", RT_RCDATA);  // names ignore case
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(SizeofResource(m, blob), 3u);
    // The narrow-character call must reach the same entry; 10 is the number behind RT_RCDATA.
    EXPECT_EQ(FindResourceA(m, "BLOB", MAKEINTRESOURCEA(10)), blob);

    // Misses say which part is missing; another module's handle is refused.
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(101), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(100), RT_MENU), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // The hash must be followed by a number, so this names nothing in the table.
    EXPECT_EQ(FindResourceW(m, u"#x", RT_DIALOG), nullptr);
    HMODULE other = Registered(u"ResourceOtherLib", {});
    // r is a valid handle, but of module m. Size and load both have to check that it belongs to
    // the module passed in.
    EXPECT_EQ(SizeofResource(other, r), 0u);
    EXPECT_EQ(LoadResource(other, r), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The address of a local stands in for a module handle that was never registered, and the
    // error names the module rather than the resource.
    EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(&d), MAKEINTRESOURCEW(100), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Resources, StringBlocksBecomeTheStringTable) {
    // Block n holds ids (n - 1) * 16 .. + 15: block 1 from 0, block 4096 to 65535.
    HMODULE m = Registered(u"ResourceStringLib",
                           {Entry(win32::kResourceString, ResourceId::Ordinal(1), win32::WriteStringBlock(Block({{0, u"zero"}, {15, u"fifteen"}}))),
                            Entry(win32::kResourceString, ResourceId::Ordinal(2), win32::WriteStringBlock(Block({{1, u"seventeen"}}))),
                            Entry(win32::kResourceString, ResourceId::Ordinal(4096), win32::WriteStringBlock(Block({{15, u"last"}})))});
    EXPECT_EQ(Loaded(m, 0), u"zero");
    EXPECT_EQ(Loaded(m, 15), u"fifteen");
    EXPECT_EQ(Loaded(m, 17), u"seventeen");
    // Block 4096 starts at 4095 * 16 = 65520, and position 15 brings it to 65535, the highest
    // 16-bit id.
    EXPECT_EQ(Loaded(m, 65535), u"last");
    EXPECT_EQ(Loaded(m, 16), u"");  // empty in its block: missing
    // A buffer of n units takes n - 1 and a terminator, and says so.
    WCHAR buffer[5];
    EXPECT_EQ(LoadStringW(m, 17, buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"seve");
    // The buffer still holds "seve" here, so the check after this one proves that a missing string
    // also clears it.
    EXPECT_EQ(LoadStringW(m, 16, buffer, 5), 0);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(Resources, LanguageBestMatchAndExactLanguage) {
    const LANGID user = GetUserDefaultLangID();
    // The second language must differ from the user's in its primary part, not just its region:
    // German, or French if the user's is any kind of German. Otherwise the entry for other could
    // count as a match for the user.
    const std::uint16_t other = PRIMARYLANGID(user) == 0x07 ? 0x040C : 0x0407;
    // The other language first: the user's still wins; a neutral one serves
    // where the user's is missing.
    HMODULE m = Registered(u"ResourceLanguageLib", {Entry(win32::kResourceData, ResourceId::Ordinal(1), {1}, other),
                                                    Entry(win32::kResourceData, ResourceId::Ordinal(1), {2}, user),
                                                    Entry(win32::kResourceData, ResourceId::Ordinal(2), {3}, other),
                                                    Entry(win32::kResourceData, ResourceId::Ordinal(2), {4}, 0)});
    // Reads the first byte, which is the tag telling the entries apart. It takes a resource that
    // was found, since nothing is checked on the way.
    auto byte = [&](HRSRC r) { return *static_cast<std::uint8_t*>(LockResource(LoadResource(m, r))); };
    EXPECT_EQ(byte(FindResourceW(m, MAKEINTRESOURCEW(1), RT_RCDATA)), 2);
    EXPECT_EQ(byte(FindResourceW(m, MAKEINTRESOURCEW(2), RT_RCDATA)), 4);
    EXPECT_EQ(byte(FindResourceExW(m, RT_RCDATA, MAKEINTRESOURCEW(1), other)), 1);
    // A lookup with a language is exact: the name exists in two others, and neither is given
    // instead.
    EXPECT_EQ(FindResourceExW(m, RT_RCDATA, MAKEINTRESOURCEW(1), 0x0411), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
}

TEST(Resources, LanguageLibrariesAreFoundByNameNeverByPath) {
    Registered(u"ResSample", {});
    EXPECT_NE(LoadLibraryW(u"ResSample.dll"), nullptr);
    // A folder part is ignored: nothing is searched or read on that path.
    EXPECT_EQ(LoadLibraryW(u"/tmp/planted/ResSample.dll"), LoadLibraryW(u"ResSample"));
    EXPECT_EQ(LoadLibraryW(u"/tmp/planted/ResPlanted.dll"), nullptr);
}

// The two modules are registered under their own names, and the library is asked for by name. The
// result is one of these two handles, so comparing handles shows the choice.
TEST(Resources, LanguageLibraryChosenForOtherLanguagesOnly) {
    HMODULE own = Registered(u"LanguageOwner", {});
    HMODULE library = Registered(u"ResLanguageOwner", {});
    // An English user never takes the library, even when it is there.
    EXPECT_EQ(win32::LanguageResourcesFor(0x0409, own, u"ResLanguageOwner.dll"), own);
    // 0x0809 is British English: the primary language decides, not the full id.
    EXPECT_EQ(win32::LanguageResourcesFor(0x0809, own, u"ResLanguageOwner.dll"), own);
    // Another language takes it when present, the module's own texts when not.
    EXPECT_EQ(win32::LanguageResourcesFor(0x0407, own, u"ResLanguageOwner.dll"), library);
    EXPECT_EQ(win32::LanguageResourcesFor(0x0407, own, u"ResAbsent.dll"), own);
    EXPECT_EQ(win32::LanguageResourcesFor(0x0407, own, u"C:\\planted\\ResAbsent.dll"), own);
}

// One damaged resource of each checked kind, with the cause the loader names.
struct Damage {
    // Labels the case in failure output and becomes part of the module's name, so it must differ
    // between cases.
    const char* what;
    std::uint16_t type;
    std::vector<std::uint8_t> data;
    // Searched for inside the refusal text, so a part of the message is enough.
    const char* cause;
};

// Each resource starts from what the matching writer produces and then has one count, length or
// flag made wrong, so that a single check is responsible for the refusal. The accelerator table is
// written out by hand.
std::vector<Damage> Damages() {
    win32::DialogTemplate d;
    d.items.resize(2);
    std::vector<std::uint8_t> dialog = win32::WriteDialogTemplate(d);
    // The low byte of the count sits at offset 16, after 16 bytes of version, help id and styles.
    // The template really holds 2 items.
    dialog[16] = 40;  // item count beyond the template's end
    std::vector<std::uint8_t> strings = win32::WriteStringBlock(Block({{15, u"abc"}}));
    // Fifteen empty strings take 2 bytes each, then come a length of 3 and six bytes of text.
    // Without the last two bytes only 2 units remain for string 15.
    strings.resize(strings.size() - 2);
    std::vector<std::uint8_t> icons = win32::WriteIconGroup({{}});
    // The entry count follows two 16-bit fields, so it starts at offset 4. One entry is present.
    icons[4] = 9;
    std::vector<std::uint8_t> init = win32::WriteDialogInit({{1001, 0x403, {1, 2, 3, 4}}});
    // Offset 4 is the low byte of the data length, after the 16-bit control id and message. Only 4
    // bytes of data follow.
    init[4] = 200;
    win32::Menu menu;
    menu.items.resize(1);
    std::vector<std::uint8_t> menuBytes = win32::WriteMenu(menu);
    menuBytes[4] = 0;  // end flag dropped: the items run off the end
    // The accelerator bytes are one entry of flags 1, key 65 and command 5. Its flags lack 0x80,
    // which marks the last entry, so a reader would run on past the table.
    return {
        {"dialog", win32::kResourceDialog, dialog, "dialog template counts 40 items beyond its"},
        {"strings", win32::kResourceString, strings, "string 15 of the block counts 3 units beyond"},
        {"icon group", win32::kResourceGroupIcon, icons, "icon directory counts 9 entries beyond"},
        {"dialog init", win32::kResourceDialogInit, init, "of 200 bytes runs past the resource's end"},
        {"menu", win32::kResourceMenu, menuBytes, "menu item cut short"},
        {"accelerators", win32::kResourceAccelerator, {1, 0, 65, 0, 5, 0, 0, 0}, "accelerator table has no last entry"},
    };
}

TEST(Resources, DamagedResourcesAreRefusedWithModuleTypeIdAndCause) {
    for (const Damage& c : Damages()) {
        SCOPED_TRACE(c.what);
        // Widening and later narrowing the label byte by byte works because the labels are plain
        // ASCII.
        const std::u16string name = u"ResourceDamage" + std::u16string(c.what, c.what + std::strlen(c.what));
        HMODULE m = win32::RegisterModule(name.c_str());
        // A healthy resource 8 sits beside the damaged 7. It must still be found, since damage in
        // one resource does not cost the module the others, and registration itself still
        // succeeds.
        const std::vector<std::uint8_t> table =
            win32::WriteResourceFile({Entry(c.type, ResourceId::Ordinal(7), c.data),
                                      Entry(win32::kResourceData, ResourceId::Ordinal(8), {1})});
        EXPECT_TRUE(win32::RegisterResources(m, table.data(), table.size()));
        EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(c.type)), nullptr);
        EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(8), RT_RCDATA), nullptr);
        const std::vector<std::string> refusals = win32::ResourceRefusals(m);
        ASSERT_EQ(refusals.size(), 1u);
        // The language in the message is the default one from Entry.
        EXPECT_NE(refusals[0].find(std::string(name.begin(), name.end()) + ": type #" + std::to_string(c.type) +
                                   " name #7 (language 0x0409): "),
                  std::string::npos)
            << refusals[0];
        EXPECT_NE(refusals[0].find(c.cause), std::string::npos) << refusals[0];
    }
}

// Icon 1 exists with 3 bytes while the group claims 5, so the refusal comes from comparing two
// resources, each readable by itself.
TEST(Resources, IconGroupsMustNameIconsOfTheTableWithTheirBytes) {
    win32::IconGroupEntry g;
    g.iconId = 1;
    g.bytesInRes = 5;
    HMODULE m = win32::RegisterModule(u"ResourceIconLib");
    const std::vector<std::uint8_t> table =
        win32::WriteResourceFile({Entry(win32::kResourceIcon, ResourceId::Ordinal(1), {1, 2, 3}),
                                  Entry(win32::kResourceGroupIcon, ResourceId::Ordinal(10), win32::WriteIconGroup({g}))});
    EXPECT_TRUE(win32::RegisterResources(m, table.data(), table.size()));
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(10), RT_GROUP_ICON), nullptr);
    ASSERT_EQ(win32::ResourceRefusals(m).size(), 1u);
    EXPECT_NE(win32::ResourceRefusals(m)[0].find("names 5 bytes of icon 1, which has 3"), std::string::npos)
        << win32::ResourceRefusals(m)[0];
}

TEST(Resources, EveryTruncatedTableIsRefusedWhole) {
    // This comes to 80 bytes: 32 for the empty first entry, 40 for the header with its name, 5 of
    // data and 3 of padding. The loop therefore ends at 76, one byte short of complete data.
    const std::vector<std::uint8_t> table =
        win32::WriteResourceFile({Entry(win32::kResourceData, ResourceId::Text(u"NAME"), {1, 2, 3, 4, 5})});
    // The last 3 bytes are the data's padding, which a table may lack.
    for (std::size_t n = 1; n + 3 < table.size(); ++n) {
        if (n == 32) continue;  // the empty first entry alone is a whole table
        std::vector<ResourceEntry> entries;
        std::string why;
        EXPECT_FALSE(win32::ReadResourceFile(table.data(), n, entries, why)) << n;
    }
    HMODULE m = win32::RegisterModule(u"ResourceTruncatedLib");
    // 76 bytes is the longest cut that is still refused. Unlike a single damaged resource, a
    // damaged table makes registration fail, and the one refusal speaks of the table.
    EXPECT_FALSE(win32::RegisterResources(m, table.data(), table.size() - 4));
    EXPECT_EQ(FindResourceW(m, u"NAME", RT_RCDATA), nullptr);
    ASSERT_EQ(win32::ResourceRefusals(m).size(), 1u);
    EXPECT_NE(win32::ResourceRefusals(m)[0].find("resource table refused"), std::string::npos);
}

// Each layout's writer read back by its reader.
TEST(ResourceLayouts, WritersReadBack) {
    // The extended form is used because it can carry help ids on popups as well as separate type
    // and state values, which the checks below read back.
    win32::Menu menu;
    menu.extended = true;
    menu.helpId = 9;
    win32::MenuItem popup;
    popup.popup = true;
    popup.text = u"&Edit";
    popup.helpId = 5;
    popup.items.push_back({0, 0, 201, 0, u"&Cut", false, {}});
    popup.items.push_back({0x800, 0, 0, 0, u"", false, {}});
    menu.items = {popup, {0, 3, 203, 0, u"&Quit", false, {}}};
    const std::vector<std::uint8_t> bytes = win32::WriteMenu(menu);
    win32::Menu back;
    std::string why;
    ASSERT_TRUE(win32::ReadMenu(bytes.data(), bytes.size(), back, why)) << why;
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[0].helpId, 5u);
    ASSERT_EQ(back.items[0].items.size(), 2u);
    EXPECT_EQ(back.items[0].items[1].type, 0x800u);
    EXPECT_EQ(back.items[1].state, 3u);

    std::vector<win32::Accelerator> keys = {{0x9, 'O', 100}, {0x1, 0x70, 102}};
    std::vector<win32::Accelerator> keysBack;
    const std::vector<std::uint8_t> k = win32::WriteAccelerators(keys);
    ASSERT_TRUE(win32::ReadAccelerators(k.data(), k.size(), keysBack, why)) << why;
    ASSERT_EQ(keysBack.size(), 2u);
    EXPECT_EQ(keysBack[1].key, 0x70);
    // Entries are 8 bytes apart, so offsets 0 and 8 are the two flag bytes. The last one is stored
    // as 0x81 for a key flag of 0x1.
    EXPECT_EQ(k[8] & 0x80, 0x80);  // the end flag on the last only
    EXPECT_EQ(k[0] & 0x80, 0);
}

}  // namespace
