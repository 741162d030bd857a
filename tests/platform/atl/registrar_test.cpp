#include "platform/atl/registrar.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "tests/support/RegistryDump.h"

namespace {

using testsupport::DumpRegistry;

std::string Dump() { return DumpRegistry(HKEY_CLASSES_ROOT, "HKCR"); }


void Put(const char16_t* key, const char16_t* name, const char16_t* text) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::u16string t(text);
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()), static_cast<DWORD>((t.size() + 1) * 2));
    RegCloseKey(k);
}

// What each flag does on registration and on unregistration, against a
// registry that already holds another writer's keys and values.
TEST(ServerRegistrar, FlagsOnRegistrationAndUnregistration) {
    const testsupport::ScratchRegistry registry;
    Put(u"Shared", u"Theirs", u"stays");                   // NoRemove key of another writer
    Put(u"Plain", u"Theirs", u"stays");                    // a foreign value in a plain key
    Put(u"Forced\\Old", nullptr, u"replaced");             // wiped by ForceRemove
    Put(u"Gone\\Deep", nullptr, u"deleted");               // removed by Delete
    const std::string before = Dump();
    const char16_t* script = uR"(HKCR
{
    NoRemove Shared
    {
        Mine = s 'ours'
        {
            val Count = d 0x10
        }
    }
    Plain = s 'default'
    {
        val Bytes = b '00FF'
    }
    ForceRemove Forced = s 'fresh'
    Delete Gone
    'Quoted Name' = s 'it''s'
})";
    atl::CRegObject r;
    ASSERT_EQ(r.StringRegister(script), S_OK) << testsupport::detail::Utf8(r.LastError());
    EXPECT_EQ(Dump(),
              "[HKCR\\Forced]\n@ = \"fresh\"\n"
              "[HKCR\\Plain]\n@ = \"default\"\n\"Bytes\" = hex:00,ff\n\"Theirs\" = \"stays\"\n"
              "[HKCR\\Quoted Name]\n@ = \"it's\"\n"
              "[HKCR\\Shared]\n\"Theirs\" = \"stays\"\n"
              "[HKCR\\Shared\\Mine]\n@ = \"ours\"\n\"Count\" = dword:00000010\n");
    ASSERT_EQ(r.StringUnregister(script), S_OK);
    // What registration wrote is gone; the NoRemove key and the foreign
    // value stay. Forced and Gone were removed on purpose.
    EXPECT_EQ(Dump(), "[HKCR\\Plain]\n\"Theirs\" = \"stays\"\n[HKCR\\Shared]\n\"Theirs\" = \"stays\"\n");
    EXPECT_NE(Dump(), before);
    // Unregistering again finds nothing more to remove.
    ASSERT_EQ(r.StringUnregister(script), S_OK);
    EXPECT_EQ(Dump(), "[HKCR\\Plain]\n\"Theirs\" = \"stays\"\n[HKCR\\Shared]\n\"Theirs\" = \"stays\"\n");
}

// Replacements go in after the script is read: a module path with a quote
// or braces is stored as it is and cannot change the script.
TEST(ServerRegistrar, ReplacementsAreTextNotScript) {
    const testsupport::ScratchRegistry registry;
    atl::CRegObject r;
    const std::u16string path = u"/opt/it's {odd}/lib.so";
    r.AddReplacement(u"MODULE", path);
    r.AddReplacement(u"MODULE_RAW", path);
    r.AddReplacement(u"Name", u"First");
    r.AddReplacement(u"NAME", u"Second");  // the same key in another case replaces it
    const char16_t* script = uR"(HKCU { ForceRemove %Name% { val A = s '%MODULE%' val B = s '%MODULE_RAW%' val C = s '100%%' } })";
    ASSERT_EQ(r.StringRegister(script), S_OK) << testsupport::detail::Utf8(r.LastError());
    EXPECT_EQ(DumpRegistry(HKEY_CURRENT_USER, "HKCU"),
              "[HKCU\\Second]\n\"A\" = \"/opt/it's {odd}/lib.so\"\n\"B\" = \"/opt/it's {odd}/lib.so\"\n"
              "\"C\" = \"100%\"\n");
    ASSERT_EQ(r.StringUnregister(script), S_OK);
    EXPECT_EQ(DumpRegistry(HKEY_CURRENT_USER, "HKCU"), "");
}

// A script that cannot be read writes nothing and says where it broke.
TEST(ServerRegistrar, BrokenScriptsAreRefusedWhole) {
    const testsupport::ScratchRegistry registry;
    struct Case {
        const char16_t* script;
        const char* error;
    } cases[] = {
        {u"HKCR { A = s 'x' } HKXX { B }", "line 1: unknown root key 'HKXX'"},
        {u"HKCR {\n A = s 'x'\n B = q 'y' }", "line 3: unknown value type 'q'"},
        {u"HKCR { A = d '12z' }", "line 1: a number expected, not '12z'"},
        {u"HKCR { A = d 4294967296 }", "line 1: a number beyond 32 bits: 4294967296"},
        {u"HKCR { A = b '0' }", "line 1: binary data of an odd number of digits"},
        {u"HKCR { A = s 'open }", "line 1: a quoted text is not closed"},
        {u"HKCR { A { val B = s 'x' }", "line 1: '}' missing"},
        {u"HKCR { val B = s 'x' }", "line 1: a value outside a key"},
        {u"HKCR { %UNSET% }", "line 1: no replacement for %UNSET%"},
        {u"HKCR { 'a\\b' }", "line 1: a key name with '\\': a\\b"},
    };
    for (const Case& c : cases) {
        atl::CRegObject r;
        EXPECT_EQ(r.StringRegister(c.script), DISP_E_EXCEPTION) << c.error;
        EXPECT_EQ(testsupport::detail::Utf8(r.LastError()), c.error);
        EXPECT_EQ(Dump(), "");
    }
}

// Scripts from "REGISTRY" resources, in UTF-8 and UTF-16.
TEST(ServerRegistrar, ScriptsFromResources) {
    const testsupport::ScratchRegistry registry;
    const std::string utf8 = "HKCR { Eight = s 'caf\xC3\xA9' }";
    const std::u16string wide = u"\xFEFFHKCR { Sixteen = s 'x' }";
    std::vector<std::uint8_t> wideBytes;
    for (char16_t c : wide) wideBytes.insert(wideBytes.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
    std::vector<win32::ResourceEntry> entries(2);
    for (int i = 0; i < 2; ++i) {
        entries[i].type = win32::ResourceId::Text(u"REGISTRY");
        entries[i].name = win32::ResourceId::Ordinal(static_cast<std::uint16_t>(200 + i));
        entries[i].language = 0x409;
    }
    entries[0].data.assign(utf8.begin(), utf8.end());
    entries[1].data = wideBytes;
    HMODULE m = win32::RegisterModule(u"RegistrarScripts");
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(entries);
    ASSERT_TRUE(win32::RegisterResources(m, table.data(), table.size()));
    atl::CRegObject r;
    ASSERT_EQ(r.ResourceRegister(m, 200), S_OK) << testsupport::detail::Utf8(r.LastError());
    ASSERT_EQ(r.ResourceRegister(m, 201), S_OK) << testsupport::detail::Utf8(r.LastError());
    EXPECT_EQ(Dump(), "[HKCR\\Eight]\n@ = \"caf\xC3\xA9\"\n[HKCR\\Sixteen]\n@ = \"x\"\n");
    EXPECT_EQ(r.ResourceUnregister(m, 200), S_OK);
    EXPECT_EQ(atl::ResourceScript(m, 201)(false, {}), S_OK);
    EXPECT_EQ(Dump(), "");
    EXPECT_NE(r.ResourceRegister(m, 999), S_OK);
    EXPECT_EQ(testsupport::detail::Utf8(r.LastError()), "no registry script 999");
}

}  // namespace
