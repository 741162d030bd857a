/*
 * Drives the one format environment object through its COM interface: category and format
 * listings, locale and stored defaults, custom formats in the registry, and formats saved to
 * files. The fixture pairs a scratch registry with a pointer to that object and resets its cache
 * of defaults before each test, because cached answers would otherwise carry over. Tests change
 * state either through the environment or by writing directly under kUomRootKey, then ask the
 * environment again and compare names or formatted text. That difference matters, since only the
 * environment's own writes make it reread stored defaults.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/com/error.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "survey/common/ComUtilities.h"
#include "survey/uom/Environment.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"
#include "tests/survey/uom/UomSupport.h"

using namespace uomtest;

namespace {

// Besides identifying the category, this text serves as a value name under DefaultFormats and as a
// subkey name under CustomFormats, so the braces are part of it.
constexpr const char16_t* kLength = u"{95EC97C6-B588-4F54-BE84-259CBE434EE9}";
constexpr const char16_t* kDirection = u"{1DAD2395-284D-4C52-92D5-79ED02374545}";
// Also the name of the registry value that holds the stored meter format, under the Length subkey
// of CustomFormats.
constexpr const char16_t* kMeter = u"{7FFF8B34-01D6-4B5A-B921-87FCE26C9542}";

// registry_ is declared before environment_, so it is built first and destroyed last: the
// interface pointer is released while the scratch registry still stands.
class FormatEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        Classes();
        ASSERT_EQ(environment_.CreateInstance(CLSID_UOMFmtEnvironment), S_OK);
        // The singleton outlives each test's registry: start from nothing.
        survey::SetDefaultFormatCaching(environment_, true);
    }
    // Wraps GUID text in the UID object the environment's methods take. It uses EXPECT because
    // gtest's ASSERT macros return without a value and do not compile in a function that returns
    // one.
    _com_ptr_t<IUID> Id(const char16_t* text) {
        _com_ptr_t<IUID> id;
        EXPECT_EQ(id.CreateInstance(CLSID_UID), S_OK);
        GUID g{};
        com::ParseGuid(text, &g);
        EXPECT_EQ(survey::PutGuidIntoUID(id, g), S_OK);
        return id;
    }
    // Drains the list from its current position until Next returns something other than S_OK, and
    // keeps the order, which the listing tests compare exactly.
    std::vector<std::string> Names(IUOMFormatList* list) {
        std::vector<std::string> names;
        for (;;) {
            _com_ptr_t<IUOMFormat> f;
            if (list->Next(&f) != S_OK) break;
            Bstr n;
            f->get_Name(&n.b);
            names.push_back(Utf8(n.Text()));
        }
        return names;
    }
    // With excludeDefault the category's current default is left out of the result. A failed call
    // is recorded as a test failure, and a null list comes back as an empty vector.
    std::vector<std::string> Formats(const char16_t* category, bool excludeDefault) {
        _com_ptr_t<IUOMFormatList> list;
        EXPECT_EQ(environment_->GetFormats(Id(category), excludeDefault ? VARIANT_TRUE : VARIANT_FALSE, &list), S_OK);
        return list ? Names(list) : std::vector<std::string>{};
    }
    // LOCALE_IMEASURE reads "1" for U.S. measurement and "0" for metric. The buffer starts zeroed,
    // so a failed query counts as metric.
    static bool UsMeasure() {
        char16_t m[3] = {};
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, m, 3);
        return m[0] == u'1';
    }

    testsupport::ScratchRegistry registry_;
    _com_ptr_t<IUOMFmtEnvironment> environment_;
};

TEST_F(FormatEnvironment, OneInstanceRefusingAggregation) {
    _com_ptr_t<IUOMFmtEnvironment> again;
    ASSERT_EQ(again.CreateInstance(CLSID_UOMFmtEnvironment), S_OK);
    // Both pointers have the same interface type, so equal addresses mean the same object.
    EXPECT_EQ(again.GetInterfacePtr(), environment_.GetInterfacePtr());
    IClassFactory* factory = nullptr;
    ASSERT_EQ(BramwickGetClassObject(CLSID_UOMFmtEnvironment, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    IUnknown* inner = nullptr;
    // The factory is called directly so that an outer object can be passed. IID_IUnknown is the
    // one interface COM allows when aggregating, so the refusal can only be about the outer
    // object, not the requested interface.
    EXPECT_EQ(factory->CreateInstance(environment_, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    factory->Release();
}

TEST_F(FormatEnvironment, CategoriesInTableOrderThenCustom) {
    // A custom category and a subkey that is no GUID.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER,
                            (std::u16string(survey::kUomRootKey) + u"CustomFormats\\{11111111-2222-3333-4444-555555555555}")
                                .c_str(),
                            &key),
              ERROR_SUCCESS);
    const std::u16string label = u"Volume";
    // The size is in bytes and includes the terminator: "Volume" gives (6 + 1) * 2 = 14.
    RegSetValueExW(key, u"FormatCategoryName", 0, REG_SZ, reinterpret_cast<const BYTE*>(label.c_str()),
                   static_cast<DWORD>((label.size() + 1) * 2));
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, (std::u16string(survey::kUomRootKey) + u"CustomFormats\\notaguid").c_str(),
                            &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    _com_ptr_t<IUOMFormatCategoryList> list;
    ASSERT_EQ(environment_->GetCategories(&list), S_OK);
    std::vector<std::string> names;
    for (;;) {
        _com_ptr_t<IUOMFormatCategory> c;
        if (list->Next(&c) != S_OK) break;
        Bstr n;
        c->get_Name(&n.b);
        names.push_back(Utf8(n.Text()));
    }
    // The eight built-in categories keep their fixed order, the custom one follows under its
    // registry label, and the "notaguid" subkey adds no entry.
    EXPECT_EQ(names, (std::vector<std::string>{"Height", "Direction", "Projected-Coord-Sys", "Length",
                                               "Geographic-Coord-Sys", "Pressure", "Angle", "Temperature", "Volume"}));
}

TEST_F(FormatEnvironment, ListingsPerCategoryAndLocaleDefault) {
    EXPECT_EQ(Formats(kLength, false), (std::vector<std::string>{"US Chain", "US Link", "US Mile", "Meter", "US Rod",
                                                                 "US Foot", "Internat. Foot"}));
    EXPECT_EQ(Formats(u"{E7E74855-9826-4830-ABE3-434FDB22ABA3}", false),
              (std::vector<std::string>{"Degree", "Degree-Minute-Second", "Gon"}));
    EXPECT_EQ(Formats(kDirection, false),
              (std::vector<std::string>{"Gon", "Degree-Minute-Second", "Degree", "Quadrant-Bearing"}));
    // The locale's measurement system picks the default.
    const bool us = UsMeasure();
    // The missing name reveals the default: Quadrant-Bearing where U.S. measurement applies, Gon
    // elsewhere. The remaining formats keep their order.
    EXPECT_EQ(Formats(kDirection, true), us ? (std::vector<std::string>{"Gon", "Degree-Minute-Second", "Degree"})
                                            : (std::vector<std::string>{"Degree-Minute-Second", "Degree",
                                                                        "Quadrant-Bearing"}));
    _com_ptr_t<IUOMFormat> d;
    ASSERT_EQ(environment_->GetDefaultFormat(Id(kLength), &d), S_OK);
    Bstr name;
    d->get_Name(&name.b);
    EXPECT_EQ(Utf8(name.Text()), us ? "US Foot" : "Meter");
    d = nullptr;
    // Pressure has the same default under either measurement system, so no locale case is needed
    // here.
    ASSERT_EQ(environment_->GetDefaultFormat(Id(u"{CF093407-E332-4890-9D0E-1F9A0B182F6E}"), &d), S_OK);
    Bstr pressure;
    d->get_Name(&pressure.b);
    EXPECT_EQ(Utf8(pressure.Text()), "Hectopascal");
    // The unlisted Kilometer is still there by its identifiers.
    _com_ptr_t<IUOMFormat> km;
    ASSERT_EQ(environment_->GetFormat(Id(kLength), Id(u"{08845488-4190-4475-9EB1-5C2767D05435}"), &km), S_OK);
    EXPECT_EQ(Utf8(Format(km, 1.5)), Utf8(Local(u"1.500000km")));
}

TEST_F(FormatEnvironment, StoredDefaultsAndTheirCache) {
    _com_ptr_t<IUOMFormat> gon;
    ASSERT_EQ(environment_->GetFormat(Id(kDirection), Id(u"{4701D5BE-1121-49BA-8C8C-BB669AEB861C}"), &gon), S_OK);
    _com_ptr_t<IUOMFormat> before;
    // This read gives the cache a chance to hold the old default; without it, the check after
    // SetDefaultFormat could pass even if the write left the cache alone.
    ASSERT_EQ(environment_->GetDefaultFormat(Id(kDirection), &before), S_OK);
    ASSERT_EQ(environment_->SetDefaultFormat(gon), S_OK);
    // The environment's own write drops its cache.
    _com_ptr_t<IUOMFormat> after;
    ASSERT_EQ(environment_->GetDefaultFormat(Id(kDirection), &after), S_OK);
    Bstr name;
    after->get_Name(&name.b);
    EXPECT_EQ(Utf8(name.Text()), "Gon");
    // Every caller gets an object of its own.
    _com_ptr_t<IUOMFormat> again;
    ASSERT_EQ(environment_->GetDefaultFormat(Id(kDirection), &again), S_OK);
    EXPECT_NE(again.GetInterfacePtr(), after.GetInterfacePtr());
    // A value written behind the environment's back is not seen until the
    // environment itself writes (another process's change shows at the
    // next start).
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, (std::u16string(survey::kUomRootKey) + u"DefaultFormats").c_str(), &key),
              ERROR_SUCCESS);
    const std::u16string dms = u"{6177E5BA-7C69-4D4B-850F-D6AE2C00E88A}";
    // Under DefaultFormats the value name is the category and the data is the format's identifier,
    // both as braced GUID text.
    RegSetValueExW(key, kDirection, 0, REG_SZ, reinterpret_cast<const BYTE*>(dms.c_str()),
                   static_cast<DWORD>((dms.size() + 1) * 2));
    RegCloseKey(key);
    _com_ptr_t<IUOMFormat> cached;
    ASSERT_EQ(environment_->GetDefaultFormat(Id(kDirection), &cached), S_OK);
    Bstr cachedName;
    cached->get_Name(&cachedName.b);
    EXPECT_EQ(Utf8(cachedName.Text()), "Gon");
    _com_ptr_t<IUOMFormat> meter;
    ASSERT_EQ(environment_->GetFormat(Id(kLength), Id(kMeter), &meter), S_OK);
    // The write concerns Length, yet Direction is what gets reread below: one write drops the
    // cached defaults of other categories too.
    ASSERT_EQ(environment_->SetDefaultFormat(meter), S_OK);
    _com_ptr_t<IUOMFormat> reread;
    ASSERT_EQ(environment_->GetDefaultFormat(Id(kDirection), &reread), S_OK);
    Bstr rereadName;
    reread->get_Name(&rereadName.b);
    EXPECT_EQ(Utf8(rereadName.Text()), "Degree-Minute-Second");
    // A stored default that is no GUID falls back to the locale default.
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, (std::u16string(survey::kUomRootKey) + u"DefaultFormats").c_str(), &key),
              ERROR_SUCCESS);
    const std::u16string junk = u"junk";
    // Ten bytes are the four characters of "junk" and the terminator, two bytes each. They replace
    // the Meter default stored above, so under U.S. measurement the answer US Foot shows that the
    // fallback was really used.
    RegSetValueExW(key, kLength, 0, REG_SZ, reinterpret_cast<const BYTE*>(junk.c_str()), 10);
    RegCloseKey(key);
    // The junk was written directly to the registry, so the cache has to be reset for the next
    // lookup to be sure of seeing it.
    survey::SetDefaultFormatCaching(environment_, true);
    _com_ptr_t<IUOMFormat> fallback;
    ASSERT_EQ(environment_->GetDefaultFormat(Id(kLength), &fallback), S_OK);
    Bstr fb;
    fallback->get_Name(&fb.b);
    EXPECT_EQ(Utf8(fb.Text()), UsMeasure() ? "US Foot" : "Meter");
}

TEST_F(FormatEnvironment, OverrideOfABuiltInAndItsDeletion) {
    _com_ptr_t<IUOMFormat> meter;
    ASSERT_EQ(environment_->GetFormat(Id(kLength), Id(kMeter), &meter), S_OK);
    _com_ptr_t<IUOMFormatEdit> edit(meter);
    // The edit changes only this object; the registry gets the new precision with
    // StoreCustomFormat below.
    ASSERT_EQ(edit->put_Precision(1), S_OK);
    ASSERT_EQ(environment_->StoreCustomFormat(meter), S_OK);
    // The HKCU layout, against its golden.
    const std::string dump = testsupport::DumpRegistry(HKEY_CURRENT_USER, "HKCU");
    const std::string golden = QUILLON_TEST_DATA_DIR "/survey/uom-hkcu.txt";
    // With SURVEY_WRITE_GOLDEN set, the file is rewritten first and then read back, so the
    // comparison below matches the new dump. The temporary stream closes at the end of the
    // statement, before the file is reopened.
    if (std::getenv("SURVEY_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << dump;
    std::ifstream in(golden, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dump, expected);
    // The override moves to the front and hides the built-in, which is fourth in the plain
    // listing, so Meter must appear exactly once.
    auto names = Formats(kLength, false);
    EXPECT_EQ(names.front(), "Meter");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Meter"), 1);
    _com_ptr_t<IUOMFormat> stored;
    ASSERT_EQ(environment_->GetFormat(Id(kLength), Id(kMeter), &stored), S_OK);
    // 2.25 is exact in binary, so one decimal is a true tie; it rounds away from zero to 2.3,
    // where rounding to even would give 2.2.
    EXPECT_EQ(Utf8(Format(stored, 2.25)), Utf8(Local(u"2.3m")));
    VARIANT_BOOL predefined = VARIANT_FALSE;
    ASSERT_EQ(environment_->IsPredefinedFormat(stored, &predefined), S_OK);
    // An override keeps the identifiers of the built-in it replaces and still counts as
    // predefined, even though it was loaded from the registry.
    EXPECT_TRUE(predefined);
    // Deleting the override brings the built-in back; a second delete
    // finds nothing.
    EXPECT_EQ(environment_->DeleteCustomFormat(stored), S_OK);
    _com_ptr_t<IUOMFormat> builtIn;
    ASSERT_EQ(environment_->GetFormat(Id(kLength), Id(kMeter), &builtIn), S_OK);
    EXPECT_EQ(Utf8(Format(builtIn, 2.25)), Utf8(Local(u"2.250m")));
    EXPECT_EQ(environment_->DeleteCustomFormat(stored), S_FALSE);
    // Deleting the format leaves its category key behind, with the label still in it.
    EXPECT_NE(testsupport::DumpRegistry(HKEY_CURRENT_USER, "HKCU").find("\"FormatCategoryName\" = \"Length\""),
              std::string::npos);
}

TEST_F(FormatEnvironment, UomFileWrittenAndReadBack) {
    testsupport::TempDir dir("uom-files");
    _com_ptr_t<IUOMFormat> q;
    ASSERT_EQ(environment_->GetFormat(Id(kDirection), Id(u"{EFBACF5B-8D24-4088-AABD-06C3933F9AC8}"), &q), S_OK);
    std::u16string base;
    // No extension here: saving appends ".uom", as the file names checked below show.
    base = win32::Utf16FromUtf8(dir.Path() + "/fmt");
    Bstr path(base);
    ASSERT_EQ(environment_->SaveFormatToFile(path.b, q), S_OK);
    // Saved again over itself, through a file beside it that does not stay.
    ASSERT_EQ(environment_->SaveFormatToFile(path.b, q), S_OK);
    EXPECT_FALSE(std::ifstream(dir.Path() + "/fmt.uom.partial").good());
    std::ifstream file(dir.Path() + "/fmt.uom", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The checks below rely on this much: a four-byte tag, four more bytes, then the 16-byte class
    // identifier at offset 8.
    ASSERT_GE(bytes.size(), 24u);
    // The tag is stored little-endian: 4E 3E 2B 01 is 0x012B3E4E, or 19611214.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x4E\x3E\x2B\x01", 4));  // 19611214
    // The path is used as given when reading.
    _com_ptr_t<IUOMFormat> none;
    // Only fmt.uom exists, so loading "fmt" must fail; unlike saving, loading adds no extension.
    EXPECT_TRUE(FAILED(environment_->LoadFormatFromFile(path.b, &none)));
    std::u16string withExtension = base + u".uom";
    Bstr full(withExtension);
    _com_ptr_t<IUOMFormat> read;
    ASSERT_EQ(environment_->LoadFormatFromFile(full.b, &read), S_OK);
    EXPECT_EQ(Utf8(Format(read, 45.5)), Utf8(Local(u"N45-30-00E\u00B0")));
    // Another extension stays.
    std::u16string txt;
    txt = win32::Utf16FromUtf8(dir.Path() + "/fmt.txt");
    Bstr txtPath(txt);
    ASSERT_EQ(environment_->SaveFormatToFile(txtPath.b, q), S_OK);
    EXPECT_TRUE(std::ifstream(dir.Path() + "/fmt.txt").good());

    // A foreign class named in a file is refused, naming it and the file.
    std::string foreign = bytes;
    GUID other = CLSID_UID;
    // Only the class identifier is replaced. CLSID_UID can be created here, as Id does, so the
    // refusal below is about which class it is and not about whether it exists.
    std::memcpy(&foreign[8], &other, 16);
    std::ofstream(dir.Path() + "/foreign.uom", std::ios::binary) << foreign;
    std::u16string fp;
    fp = win32::Utf16FromUtf8(dir.Path() + "/foreign.uom");
    Bstr foreignPath(fp);
    _com_ptr_t<IUOMFormat> refused;
    EXPECT_EQ(environment_->LoadFormatFromFile(foreignPath.b, &refused), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(refused.GetInterfacePtr(), nullptr);
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the thread's error object and clears it, so it is fetched before
    // another environment call can replace it. The caller releases it and frees the description.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    const std::string description = Utf8(std::u16string_view(text, SysStringLen(text)));
    EXPECT_NE(description.find("{78FF7FA1-FB2F-11D1-94A2-080009EEBECB}"), std::string::npos) << description;
    EXPECT_NE(description.find("foreign.uom"), std::string::npos) << description;
    SysFreeString(text);
    info->Release();
    // A damaged tag or count is refused.
    std::string damaged = bytes;
    // Flips one bit just past the tag and leaves the class identifier intact, so the result is a
    // read fault instead of a class error.
    damaged[4] ^= 1;
    std::ofstream(dir.Path() + "/damaged.uom", std::ios::binary) << damaged;
    std::u16string dp;
    dp = win32::Utf16FromUtf8(dir.Path() + "/damaged.uom");
    Bstr damagedPath(dp);
    EXPECT_EQ(environment_->LoadFormatFromFile(damagedPath.b, &refused), STG_E_READFAULT);
}

TEST_F(FormatEnvironment, ForeignClassInARegistryValueIsSkipped) {
    _com_ptr_t<IUOMFormat> meter;
    ASSERT_EQ(environment_->GetFormat(Id(kLength), Id(kMeter), &meter), S_OK);
    // Storing the unedited meter yields a well-formed value, so the class identifier is the only
    // thing wrong with it once it is patched.
    ASSERT_EQ(environment_->StoreCustomFormat(meter), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER,
                          (std::u16string(survey::kUomRootKey) + u"CustomFormats\\" + kLength).c_str(), &key),
              ERROR_SUCCESS);
    BYTE data[4096];
    DWORD size = sizeof data, type = 0;
    // A value larger than the buffer would return ERROR_MORE_DATA and stop the test here. On
    // success size holds the actual length, which the write below reuses.
    ASSERT_EQ(RegQueryValueExW(key, kMeter, nullptr, &type, data, &size), ERROR_SUCCESS);
    // In the registry value the class identifier comes first, at offset 0, without the eight bytes
    // that precede it in a file.
    std::memcpy(data, &CLSID_UID, 16);
    RegSetValueExW(key, kMeter, 0, REG_BINARY, data, size);
    RegCloseKey(key);
    // The built-in is listed in its place and GetFormat falls back to it.
    auto names = Formats(kLength, false);
    // Seven is the number of built-in Length formats, so the bad value neither adds an entry nor
    // hides the Meter.
    EXPECT_EQ(names.size(), 7u);
    _com_ptr_t<IUOMFormat> f;
    ASSERT_EQ(environment_->GetFormat(Id(kLength), Id(kMeter), &f), S_OK);
    EXPECT_EQ(Utf8(Format(f, 2.25)), Utf8(Local(u"2.250m")));
}

}  // namespace
