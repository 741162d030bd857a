// The module support: the right-to-left switches, the object map's class
// objects and unloading, and error information from a string table.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "comsupport/ComModule.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

namespace {

// Checks the right-to-left switches, the class objects of a ComModule and the COM error object,
// each against state that outlives a single call. The switch tests set process-wide environment
// variables through Environment and read them back by way of comsupport. The module tests build a
// fresh ComModule each time, because it records the thread of its first object and that record
// must start empty. The error test clears the calling thread's error object, sets it from a
// registered string and takes it back.
constexpr LANGID kEnglishUs = 0x0409, kHebrew = 0x040D, kArabicSaudi = 0x0401, kGerman = 0x0407;

// Sets the three variables for its lifetime (null: not set).
class Environment {
public:
    // A null value removes the variable, so one inherited from the calling process cannot change a
    // case.
    Environment(const char16_t* rtl, const char16_t* ui, const char16_t* tables) {
        SetEnvironmentVariableW(u"VOSK_RTL", rtl);
        SetEnvironmentVariableW(u"VOSK_RTLUI", ui);
        SetEnvironmentVariableW(u"VOSK_TABLERTL", tables);
    }
    // The variables are removed, not put back to earlier values, so two of these objects must not
    // be alive at once.
    ~Environment() {
        for (const char16_t* n : {u"VOSK_RTL", u"VOSK_RTLUI", u"VOSK_TABLERTL"}) SetEnvironmentVariableW(n, nullptr);
    }
};

// The rows fix these rules: a language not written right to left turns all three off whatever the
// variables say. For Hebrew and Arabic, reading order is on unless its variable is "false" in any
// letter case, and once it is off the other two are off as well. The interface switch defaults to
// off and the tables switch to on. Any other text counts as on, so even "no" gives true.
TEST(ComsupportRightToLeft, SwitchesTable) {
    const std::u16string longValue(300, u'a');
    const struct {
        LANGID language;
        const char16_t *rtl, *ui, *tables;
        bool wantRtl, wantUi, wantTables;
    } cases[] = {
        {kEnglishUs, nullptr, nullptr, nullptr, false, false, false},
        {kEnglishUs, u"TRUE", u"TRUE", u"TRUE", false, false, false},
        {kGerman, u"1", u"1", u"1", false, false, false},
        {kHebrew, nullptr, nullptr, nullptr, true, false, true},
        {kArabicSaudi, nullptr, nullptr, nullptr, true, false, true},
        {kHebrew, u"FALSE", u"yes", nullptr, false, false, false},
        {kArabicSaudi, u"fAlSe", nullptr, nullptr, false, false, false},
        {kHebrew, nullptr, u"no", nullptr, true, true, true},
        {kHebrew, nullptr, u"false", u"FALSE", true, false, false},
        {kHebrew, u"", u"x", nullptr, true, true, true},  // empty counts as not set
        // A value longer than 260 characters is read whole.
        {kHebrew, nullptr, longValue.c_str(), nullptr, true, true, true},
    };
    for (const auto& c : cases) {
        // Must stay alive across the call below, and ends with each pass so that no value reaches
        // the next case.
        const Environment env(c.rtl, c.ui, c.tables);
        const comsupport::RightToLeft s = comsupport::RightToLeftSwitches(c.language);
        // The language is shown in decimal on failure: 1037 is Hebrew (0x040D), 1025 Arabic
        // (0x0401).
        EXPECT_EQ(s.readingOrder, c.wantRtl) << c.language;
        EXPECT_EQ(s.userInterface, c.wantUi) << c.language;
        EXPECT_EQ(s.tables, c.wantTables) << c.language;
    }
    // A long value of "false" after 260 characters of padding is no "false".
    const std::u16string padded = std::u16string(300, u' ') + u"false";
    const Environment env(nullptr, padded.c_str(), nullptr);
    // The fallback passed is false, so the true result comes from the variable's value and not
    // from the default.
    EXPECT_TRUE(comsupport::IsRightToLeftEnabled(kHebrew, u"VOSK_RTLUI", false));
}

// The three ids differ in their last byte alone, so a lookup has to compare the whole id to tell
// them apart.
constexpr CLSID kMade = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
constexpr CLSID kLater = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
constexpr CLSID kUnknown = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03}};

// Builds a map with one entry that can create and one, kLater, whose creator is null; kUnknown is
// left out on purpose. The creator may pass its IUnknown** on as IStream** because IStream derives
// singly from IUnknown, so both pointers have the same value.
comsupport::ComModule TestModule(comsupport::UnloadNotification rule) {
    return comsupport::ComModule(
        u"testLib", kMade,
        {{kMade, u"Made", [](IUnknown** out) { return com::CreateMemoryStream(nullptr, 0, reinterpret_cast<IStream**>(out)); },
          {}, true},
         {kLater, u"Later", nullptr}},
        {}, rule, kEnglishUs);
}

TEST(ComsupportModule, ClassObjectsAndUnloading) {
    for (auto rule : {comsupport::UnloadNotification::kFlaggedEntries, comsupport::UnloadNotification::kEveryFactory}) {
        auto m = TestModule(rule);
        // Starts as a non-null dummy so that the null check after the failed call proves the
        // output was cleared.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(m.GetClassObject(kUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(p, nullptr);
        p = reinterpret_cast<void*>(1);
        // An entry with no creator answers just like an id that is not in the map.
        EXPECT_EQ(m.GetClassObject(kLater, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(m.CanUnloadNow(), S_FALSE);  // nothing alive, still loaded
        // A default thread id stands for no thread: handing out no object leaves the record empty.
        EXPECT_EQ(m.ObjectThread(), std::thread::id());
        IClassFactory* factory = nullptr;
        ASSERT_EQ(m.GetClassObject(kMade, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IUnknown* object = nullptr;
        // The object is made on another thread so that the recorded id can be told from this one.
        // The join comes first because object and the record are read here afterwards.
        std::thread([&] { EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK); })
            .join();
        EXPECT_NE(m.ObjectThread(), std::thread::id());
        EXPECT_NE(m.ObjectThread(), std::this_thread::get_id());
        IUnknown* second = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
        EXPECT_NE(m.ObjectThread(), std::this_thread::get_id());  // the first object's thread stays
        second->Release();
        object->Release();
        factory->Release();
        // Releasing both objects and the factory does not change the answer: the module still asks
        // to stay loaded, under either rule.
        EXPECT_EQ(m.CanUnloadNow(), S_FALSE);
        // The primary language is the low ten bits of the language id: 0x0409 & 0x3FF = 9.
        EXPECT_EQ(m.UserLanguage(), 9);
        EXPECT_FALSE(m.Switches().readingOrder);
    }
}

struct IAggregatedPart : IUnknown {
    static constexpr IID iid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x04}};
    virtual int Value() = 0;
};

// A null outer object makes the part stand alone; otherwise it belongs to the one given. Value
// returns a fixed 7 so the test can tell that a call really reached this object.
class AggregatedPart final : public com::Aggregable<IAggregatedPart> {
public:
    explicit AggregatedPart(IUnknown* outer) : Aggregable(outer) {}
    int Value() override { return 7; }
};

// An entry with an aggregator: its class object hands an outer object that
// asks for IUnknown the new object's own IUnknown (the module's first
// object recorded on that thread), refuses anything more with
// CLASS_E_NOAGGREGATION, and without an outer object creates as before.
// An entry without one refuses every outer object.
TEST(ComsupportModule, AggregationThroughTheClassObject) {
    constexpr CLSID kPart = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x05}};
    comsupport::ObjectMapEntry part{kPart, u"Part", [](IUnknown** out) {
                                        *out = (new AggregatedPart(nullptr))->Inner();
                                        return S_OK;
                                    }};
    // Has to be set before the module is built, since the braced list there takes a copy of part.
    part.aggregator = [](IUnknown* outer, IUnknown** inner) {
        *inner = (new AggregatedPart(outer))->Inner();
        return S_OK;
    };
    comsupport::ComModule m(u"testLib", kMade,
                            {part, {kMade, u"Made", [](IUnknown** out) {
                                        return com::CreateMemoryStream(nullptr, 0, reinterpret_cast<IStream**>(out));
                                    }}},
                            {}, comsupport::UnloadNotification::kEveryFactory, kEnglishUs);
    // The outer object: a stream that owns nothing of the part.
    _com_ptr_t<IStream> outer;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &outer), S_OK);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(m.GetClassObject(kPart, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    void* p = reinterpret_cast<void*>(1);
    // Under aggregation only IUnknown may be asked for at creation: the outer object needs the
    // part's own IUnknown to control its lifetime, and any other interface would already answer
    // for the outer object.
    EXPECT_EQ(factory->CreateInstance(outer, IAggregatedPart::iid, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(m.ObjectThread(), std::thread::id());  // nothing made
    IUnknown* inner = nullptr;
    std::thread([&] {
        EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    }).join();
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(m.ObjectThread(), std::thread::id());
    EXPECT_NE(m.ObjectThread(), std::this_thread::get_id());
    IAggregatedPart* asked = nullptr;
    // Asking through inner reaches the part itself; the stream knows nothing of it and could not
    // supply this interface.
    ASSERT_EQ(inner->QueryInterface(IAggregatedPart::iid, reinterpret_cast<void**>(&asked)), S_OK);
    EXPECT_EQ(asked->Value(), 7);
    IUnknown* identity = nullptr;
    // COM identity is decided by comparing IUnknown pointers, so both sides are asked for
    // IID_IUnknown before the comparison.
    ASSERT_EQ(asked->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    IUnknown* outerIdentity = nullptr;
    ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerIdentity)), S_OK);
    EXPECT_EQ(identity, outerIdentity);  // the inner interface answers as its outer object
    identity->Release();
    outerIdentity->Release();
    asked->Release();
    // Zero shows this was the last reference on the part. asked has to be released earlier,
    // because it points into the object that goes away here.
    EXPECT_EQ(inner->Release(), 0u);

    IUnknown* alone = nullptr;
    // With no outer object the IUnknown restriction does not apply, and the part's interface can
    // be requested directly.
    ASSERT_EQ(factory->CreateInstance(nullptr, IAggregatedPart::iid, reinterpret_cast<void**>(&alone)), S_OK);
    alone->Release();
    factory->Release();

    ASSERT_EQ(m.GetClassObject(kMade, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    p = reinterpret_cast<void*>(1);
    // Even IUnknown is refused here, the request that succeeded for kPart, because this entry has
    // no aggregator.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    factory->Release();
}

TEST(ComsupportModule, ErrorInfoFromTheStringTable) {
    HMODULE module = win32::RegisterModule(u"ComsupportTestTexts");
    const win32::StringEntry texts[] = {{7, u"The folder cannot be written."}};
    ASSERT_TRUE(win32::RegisterStringTable(module, texts, 1));
    // Drops any error object an earlier test left on this thread, so what is read below was set by
    // this test.
    SetErrorInfo(0, nullptr);
    constexpr HRESULT kHr = static_cast<HRESULT>(0x80040207L);
    // String 7 becomes the description and 42 the help context. The code passed in is also the
    // result, which lets a caller set the error and return it in one statement.
    EXPECT_EQ(comsupport::SetComErrorInfo(module, u"Fennic", u"vosk_csEditorExt.hlp", kHr, 7, 42, IID_IStream), kHr);
    IErrorInfo* info = nullptr;
    // Taking the error object also clears it for the thread, and the S_FALSE check at the end
    // depends on that.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr, source = nullptr, help = nullptr;
    DWORD context = 0;
    GUID iid{};
    info->GetDescription(&text);
    info->GetSource(&source);
    info->GetHelpFile(&help);
    info->GetHelpContext(&context);
    info->GetGUID(&iid);
    EXPECT_EQ(std::u16string(text), u"The folder cannot be written.");
    EXPECT_EQ(std::u16string(source), u"Fennic");
    EXPECT_EQ(std::u16string(help), u"vosk_csEditorExt.hlp");
    EXPECT_EQ(context, 42u);
    EXPECT_TRUE(iid == IID_IStream);
    // The getters hand over their strings, so the caller frees them.
    for (BSTR b : {text, source, help}) SysFreeString(b);
    info->Release();
    // No text for the number: nothing is set, the code comes back.
    EXPECT_EQ(comsupport::SetComErrorInfo(module, u"Fennic", u"", E_FAIL, 8, 0, IID_IStream), E_FAIL);
    // S_FALSE means the thread has no error object; info is not written to by a success here and
    // must not be used afterwards.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
}

}  // namespace
