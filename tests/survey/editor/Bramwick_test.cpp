#include "survey/editor/Bramwick.h"

#include <gtest/gtest.h>

#include "tests/support/RegistryDump.h"
#include "tests/survey/support/HostFakes.h"
#include "platform/win32/registry.h"
#include "survey/common/Module.h"
#include "tests/survey/support/ExtensionFakes.h"
#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

_com_ptr_t<IBramwick> NewBramwick() {
    _com_ptr_t<IUnknown> unk;
    EXPECT_EQ(CreateBramwick(&unk), S_OK);
    return _com_ptr_t<IBramwick>(unk);
}

// A history whose items are one object each of a 100-object class.
class BramwickHistory : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFilterClasses();
        PluginClasses().clear();
        RegisterPlugins(0);
        Table t;
        for (LONG i = 1; i <= 100; ++i) t.rows.push_back({i, 0});
        cls_.Attach(new FakeClass(t));
        b_ = NewBramwick();
    }
    // Adds an item named `name` selecting object `id` (0: none, it fails to load).
    LONG AddItem(const std::string& name, LONG id = 1, bool provisional = false) {
        LONG itemId = -1;
        BSTR n = SysAllocString(Wide(name).c_str());
        if (provisional) {
            _com_ptr_t<IUnknown> unk;
            CreateSingleObjResSetDef(&unk);
            _com_ptr_t<ISingleObjResSetDef> d(unk);
            _com_ptr_t<ISurveyObject> o;
            cls_->GetObjectByID(id, &o);
            static_cast<FakeObject*>(o.GetInterfacePtr())->isNew = true;
            d->Set(n, o);
            EXPECT_EQ(b_->Add(n, d, 2, &itemId), S_OK);
        } else {
            _com_ptr_t<IUnknown> unk;
            CreateMultiObjResSetDef(&unk);
            _com_ptr_t<IMultiObjResSetDef> d(unk);
            d->Add(n, cls_, nullptr, MakeIDSet(id ? std::vector<LONG>{id} : std::vector<LONG>{}), VARIANT_FALSE);
            EXPECT_EQ(b_->Add(n, d, 1, &itemId), S_OK);
        }
        SysFreeString(n);
        return itemId;
    }
    std::string Names() {
        LONG n = 0, cur = -1;
        b_->GetItemCount(&n);
        b_->GetCurrentIndex(&cur);
        std::string s;
        for (LONG i = 0; i < n; ++i) {
            BSTR name = nullptr;
            b_->GetItemName(i, &name);
            s += (i ? " " : "") + Narrow(TextOf(name)) + (i == cur ? "*" : "");
            SysFreeString(name);
        }
        return s;
    }
    _com_ptr_t<FakeClass> cls_;
    _com_ptr_t<IBramwick> b_;
};

TEST_F(BramwickHistory, FiftyFirstAddDropsTheOldest) {
    for (int i = 1; i <= 51; ++i) AddItem("i" + std::to_string(i));
    LONG n = 0, cur = -1;
    b_->GetItemCount(&n);
    b_->GetCurrentIndex(&cur);
    EXPECT_EQ(n, 50);
    EXPECT_EQ(cur, 49);
    BSTR name = nullptr;
    b_->GetItemName(0, &name);
    EXPECT_EQ(TextOf(name), u"i2");
    SysFreeString(name);
}

TEST_F(BramwickHistory, AddDropsTheItemsBehindTheCurrentOne) {
    for (const char* s : {"A", "B", "C", "D"}) AddItem(s);
    EXPECT_EQ(b_->SetCurrentIndex(1), S_OK);
    AddItem("E");
    EXPECT_EQ(Names(), "A B E*");
}

TEST_F(BramwickHistory, ProvisionalItemIsReplaced) {
    AddItem("A");
    AddItem("New", 5, true);
    EXPECT_EQ(Names(), "A New*");
    AddItem("B");
    EXPECT_EQ(Names(), "A B*");
}

TEST_F(BramwickHistory, SetMaxCount) {
    EXPECT_EQ(b_->SetMaxCount(1), E_INVALIDARG);
    struct Case {
        LONG current;
        const char* names;
    } cases[] = {{7, "i8* i9 i10"}, {2, "i3* i4 i5"}};
    for (const Case& c : cases) {
        b_->Clear();
        b_->SetMaxCount(50);
        for (int i = 1; i <= 10; ++i) AddItem("i" + std::to_string(i));
        ASSERT_EQ(b_->SetCurrentIndex(c.current), S_OK);
        EXPECT_EQ(b_->SetMaxCount(3), S_OK);
        EXPECT_EQ(Names(), c.names);
        LONG m = 0;
        b_->GetMaxCount(&m);
        EXPECT_EQ(m, 3);
    }
}

TEST_F(BramwickHistory, IndexesAndRemoval) {
    const LONG a = AddItem("A");
    AddItem("B");
    EXPECT_EQ(b_->SetCurrentIndex(2), E_INVALIDARG);
    EXPECT_EQ(b_->SetCurrentIndex(-2), E_INVALIDARG);
    EXPECT_EQ(b_->SetCurrentIndex(-1), S_OK);
    EXPECT_EQ(Names(), "A B");
    LONG objects = -1;
    b_->GetObjectCount(&objects);
    EXPECT_EQ(objects, 0);
    EXPECT_EQ(b_->SetCurrentIndex(1), S_OK);
    EXPECT_EQ(b_->RemoveAt(0), S_OK);
    EXPECT_EQ(Names(), "B*");
    LONG index = 7;
    EXPECT_EQ(b_->FindById(a, &index), E_INVALIDARG);
    EXPECT_EQ(index, -1);
    _com_ptr_t<IUnknown> tool;
    EXPECT_EQ(b_->GetTool(-1, &tool), E_INVALIDARG);
    // The only item removed: empty as after Clear.
    EXPECT_EQ(b_->RemoveAt(0), S_OK);
    EXPECT_EQ(Names(), "");
    LONG cur = 5;
    b_->GetCurrentIndex(&cur);
    EXPECT_EQ(cur, -1);
}

TEST_F(BramwickHistory, ItemThatDoesNotLoadIsDropped) {
    AddItem("A");
    AddItem("empty", 0);
    EXPECT_EQ(Names(), "A*");
}

TEST_F(BramwickHistory, EventsInOrder) {
    _com_ptr_t<EventRecorder> sink;
    sink.Attach(new EventRecorder());
    DWORD cookie = 0;
    ASSERT_EQ(AdviseEvents(b_, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &cookie),
              S_OK);
    AddItem("A");
    AddItem("B");
    EXPECT_EQ(sink->events, (std::vector<std::string>{"item", "object", "history", "item", "object", "history"}));
    sink->events.clear();
    EXPECT_EQ(b_->SetCurrentIndex(1), S_OK);  // already current: nothing
    EXPECT_EQ(b_->RemoveAt(0), S_OK);        // only the move's events
    EXPECT_EQ(sink->events, (std::vector<std::string>{"item", "object"}));
    sink->events.clear();
    _com_ptr_t<IUnknown> survey;
    survey.Attach(static_cast<ISurveyClass*>(new FakeClass(Table{})));
    b_->SetCurrentSurvey(survey);
    b_->SetCurrentSurvey(survey);
    b_->SetCurrentSurvey(nullptr);
    b_->SetCurrentSurvey(nullptr);
    EXPECT_EQ(sink->events, (std::vector<std::string>{"survey", "survey"}));
    sink->events.clear();
    b_->Clear();
    EXPECT_EQ(sink->events, (std::vector<std::string>{"item", "object", "history"}));
    UnadviseEvents(b_, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &cookie);
}

// ---- document stream

std::string Saved(IBramwick* b) {
    _com_ptr_t<IPersistStream> p(b);
    IStream* s = nullptr;
    com::CreateMemoryStream(nullptr, 0, &s);
    EXPECT_EQ(p->Save(s, TRUE), S_OK);
    std::string bytes;
    com::MemoryStreamBytes(s, bytes);
    s->Release();
    return bytes;
}

HRESULT LoadBytes(IBramwick* b, const std::string& bytes) {
    _com_ptr_t<IPersistStream> p(b);
    IStream* s = nullptr;
    com::CreateMemoryStream(bytes.data(), bytes.size(), &s);
    const HRESULT hr = p->Load(s);
    s->Release();
    return hr;
}

std::string Hex(const std::string& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) s += std::string{d[c >> 4], d[c & 15]};
    return s;
}

std::string Head(int16_t version, int32_t maxCount) {
    win32::ByteWriter w;
    w.U16(static_cast<uint16_t>(version));
    for (int32_t v : {10, 20, 310, 420}) w.U32(static_cast<uint32_t>(v));
    w.U32(static_cast<uint32_t>(maxCount));
    w.U32(0);
    w.U32(1);
    w.U32(0x00112233);
    w.U32(0);
    return std::string(w.Data().begin(), w.Data().end());
}

TEST_F(BramwickHistory, DocumentStreamHead) {
    const std::string bytes = Saved(b_);
    ASSERT_EQ(bytes.size(), 38u);
    EXPECT_EQ(Hex(bytes),
              "0100"                              // version 1
              "c8000000c8000000f4010000f4010000"  // the explorer's rectangle (200, 200)-(500, 500)
              "32000000"                          // history of 50
              "01000000"                          // toolbar shown
              "02000000"                          // highlight option
              "ffc80000"                          // RGB(255, 200, 0)
              "00000000");                        // no plug-ins
    ULARGE_INTEGER size{};
    EXPECT_EQ(_com_ptr_t<IPersistStream>(b_)->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 54u);
    // Version 2 refused; 0 and -1 read; everything read comes back.
    EXPECT_EQ(LoadBytes(b_, Head(2, 7)), E_FAIL);
    for (int16_t v : {0, -1}) {
        EXPECT_EQ(LoadBytes(b_, Head(v, 7)), S_OK);
        LONG m = 0;
        b_->GetMaxCount(&m);
        EXPECT_EQ(m, 7);
        EXPECT_EQ(Saved(b_), Head(1, 7));
    }
}

TEST_F(BramwickHistory, ShortStreamKeepsWhatFollows) {
    ASSERT_EQ(LoadBytes(b_, Head(1, 9)), S_OK);
    std::string cut = Head(1, 12).substr(0, 30);  // ends after the highlight option
    EXPECT_EQ(LoadBytes(b_, cut), S_OK);
    LONG m = 0;
    b_->GetMaxCount(&m);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(Saved(b_).substr(30, 4), std::string("\x33\x22\x11\x00", 4));
    EXPECT_EQ(LoadBytes(b_, ""), S_OK);
    EXPECT_EQ(LoadBytes(b_, std::string("\x01", 1)), S_OK);
    // A plug-in count far beyond the bytes: read until they end.
    std::string many = Head(1, 9);
    many[34] = '\xff';
    many[35] = '\xff';
    many[36] = '\xff';
    many[37] = '\x7f';
    EXPECT_EQ(LoadBytes(b_, many + std::string(20, '\0')), S_OK);
}

TEST_F(BramwickHistory, StoredLengthTheHistoryCannotUseTakesTheDefault) {
    for (int32_t stored : {0, 1, -5, 1001}) {
        ASSERT_EQ(LoadBytes(b_, Head(1, stored)), S_OK);
        LONG m = 0;
        b_->GetMaxCount(&m);
        EXPECT_EQ(m, 50) << stored;
        AddItem("A", 3);
        AddItem("B", 4);
        LONG objects = 0, n = 0;
        b_->GetObjectCount(&objects);
        b_->GetItemCount(&n);
        EXPECT_EQ(objects, 1) << stored;
        EXPECT_GE(n, 2) << stored;
        _com_ptr_t<ISurveyObject> o;
        b_->GetCurrentObject(&o);
        ASSERT_TRUE(o);
        b_->Clear();
    }
    for (int32_t kept : {2, 1000}) {
        ASSERT_EQ(LoadBytes(b_, Head(1, kept)), S_OK);
        LONG m = 0;
        b_->GetMaxCount(&m);
        EXPECT_EQ(m, kept);
    }
}

// Three plug-ins saved; the middle one's class gone: the first loads, the
// other two's bytes come back unchanged; with the class back all three load.
TEST(BramwickPlugins, UnknownPluginKeepsItsBytes) {
    PluginClasses() = {PluginClass(1), PluginClass(2), PluginClass(3)};
    RegisterPlugins(3);
    _com_ptr_t<IBramwick> first = NewBramwick();
    LONG n = 0;
    _com_ptr_t<IBramwickExtensions>(first)->GetCount(&n);
    ASSERT_EQ(n, 3);
    const std::string saved = Saved(first);
    EXPECT_EQ(saved.size(), 38u + 3 * (16 + 4 + 14));

    com::UnregisterClass(PluginClass(2));
    PluginLog().clear();
    _com_ptr_t<IBramwick> second = NewBramwick();
    ASSERT_EQ(LoadBytes(second, saved), S_OK);
    EXPECT_EQ(PluginLog(), (std::vector<std::string>{"p1 load settings of p1"}));
    const std::string again = Saved(second);
    EXPECT_EQ(Hex(again), Hex(saved));
    ULARGE_INTEGER size{};
    _com_ptr_t<IPersistStream>(second)->GetSizeMax(&size);
    EXPECT_GE(size.QuadPart, again.size());

    RegisterPlugins(3);
    PluginLog().clear();
    _com_ptr_t<IBramwick> third = NewBramwick();
    ASSERT_EQ(LoadBytes(third, again), S_OK);
    EXPECT_EQ(PluginLog(), (std::vector<std::string>{"p1 load settings of p1", "p2 load settings of p2",
                                                     "p3 load settings of p3"}));
    EXPECT_EQ(Saved(third), saved);
    PluginClasses().clear();
}

TEST(BramwickPlugins, StartStopAndLookup) {
    PluginClasses() = {PluginClass(3), PluginClass(1), PluginClass(4), PluginClass(1)};
    RegisterPlugins(4);
    _com_ptr_t<IBramwick> b = NewBramwick();
    _com_ptr_t<IBramwickExtensions> ext(b);
    LONG n = 0;
    ext->GetCount(&n);
    EXPECT_EQ(n, 3);
    _com_ptr_t<IUnknown> item;
    EXPECT_EQ(ext->GetItem(3, &item), E_INVALIDARG);
    EXPECT_EQ(ext->GetItem(0, &item), S_OK);
    // The plug-in that does not persist is neither counted nor written.
    EXPECT_EQ(Saved(b).size(), 38u + 2 * (16 + 4 + 14));
    _com_ptr_t<IUID> uid;
    com::RegisterComClasses();
    ASSERT_EQ(uid.CreateInstance(CLSID_UID), S_OK);
    EXPECT_EQ(ext->Find(uid, &item), E_INVALIDARG);
    PutGuidIntoUID(uid, PluginClass(3));
    EXPECT_EQ(ext->Find(uid, &item), S_OK);
    EXPECT_TRUE(item);
    PutGuidIntoUID(uid, PluginClass(2));
    EXPECT_EQ(ext->Find(uid, &item), S_OK);
    EXPECT_FALSE(item);

    _com_ptr_t<IHostExtension> host(b);
    BSTR name = nullptr;
    host->GetName(&name);
    EXPECT_EQ(TextOf(name), u"Bramwick_Extension");
    SysFreeString(name);
    EXPECT_EQ(host->Start(nullptr), E_INVALIDARG);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = b.GetInterfacePtr();  // no ISurveyExtension
    EXPECT_EQ(host->Start(&v), E_INVALIDARG);
    // Started by the product's extension: the plug-ins start in CLSID text
    // order with the extension's IBramwick, and stop with it.
    _com_ptr_t<FakeProductExtension> product;
    product.Attach(new FakeProductExtension(nullptr));
    v.punkVal = product.GetInterfacePtr();
    EXPECT_EQ(host->Start(&v), E_INVALIDARG);  // no application
    _com_ptr_t<IUnknown> application;
    application.Attach(static_cast<IApplication*>(new Application()));
    product.Attach(new FakeProductExtension(application));
    v.punkVal = product.GetInterfacePtr();
    PluginLog().clear();
    EXPECT_EQ(host->Start(&v), S_OK);
    _com_ptr_t<IUnknown> got;
    b->GetApplication(&got);
    EXPECT_EQ(got.GetInterfacePtr(), application.GetInterfacePtr());
    EXPECT_EQ(host->Stop(), S_OK);
    EXPECT_EQ(PluginLog(), (std::vector<std::string>{"p1 start", "p3 start", "p4 start", "p1 stop", "p3 stop", "p4 stop"}));
    PluginClasses().clear();
}

// Started in a host: connected to the document and the editor, their
// events followed, and everything let go at Shutdown.
TEST(BramwickHost, StartupConnectsAndShutdownLetsGo) {
    PluginClasses().clear();
    RegisterPlugins(0);
    com::RegisterComClasses();
    _com_ptr_t<IBramwick> b = NewBramwick();
    _com_ptr_t<Application> app;
    app.Attach(new Application());
    app->editor->editState = 1;
    _com_ptr_t<FakeProductExtension> product;
    product.Attach(new FakeProductExtension(static_cast<IApplication*>(app.GetInterfacePtr())));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = product.GetInterfacePtr();
    _com_ptr_t<IHostExtension> host(b);
    ASSERT_EQ(host->Start(&v), S_OK);
    // The extension's own steps, then the lock monitor made at the end takes
    // the document and the editor for itself.
    EXPECT_EQ(app->calls, (std::vector<std::string>{"document", "find extension", "document", "find extension"}));
    EXPECT_EQ(app->document->SinkCount(), 1u);
    EXPECT_EQ(app->editor->SinkCount(IID_IHostEditEvents), 1u);
    EXPECT_EQ(app->editor->SinkCount(IID_IHostEditEvents2), 1u);
    LONG state = -1;
    EXPECT_EQ(b->GetEditState(&state), S_OK);
    EXPECT_EQ(state, 1);

    _com_ptr_t<EventRecorder> sink;
    sink.Attach(new EventRecorder());
    DWORD cookie = 0;
    ASSERT_EQ(AdviseEvents(b, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &cookie),
              S_OK);
    app->editor->Raise([](IHostEditEvents* e) { e->OnStartEditing(); });
    app->editor->Raise([](IHostEditEvents* e) { e->OnStopEditing(VARIANT_TRUE); });
    app->editor->Raise2([](IHostEditEvents2* e) { e->OnAbort(); });
    app->document->Raise([](IHostDocumentEvents* e) {
        VARIANT_BOOL answer = VARIANT_TRUE;
        e->BeforeCloseDocument(&answer);
        EXPECT_EQ(answer, VARIANT_FALSE);
    });
    // The end of a session opens the current item again and says so.
    EXPECT_EQ(sink->events,
              (std::vector<std::string>{"edit started", "edit stopped", "item", "object", "history", "editor"}));
    UnadviseEvents(b, static_cast<IBramwickEvents*>(sink.GetInterfacePtr()), IID_IBramwickEvents, &cookie);

    EXPECT_EQ(host->Stop(), S_OK);
    EXPECT_EQ(app->document->SinkCount(), 0u);
    EXPECT_EQ(app->editor->SinkCount(IID_IHostEditEvents), 0u);
    EXPECT_EQ(app->editor->SinkCount(IID_IHostEditEvents2), 0u);
    EXPECT_EQ(b->GetEditState(&state), S_OK);
    EXPECT_EQ(state, 0);

    // Without a loaded editor the start goes on.
    app->withEditor = false;
    EXPECT_EQ(host->Start(&v), S_OK);
    EXPECT_EQ(app->editor->SinkCount(IID_IHostEditEvents), 0u);
    EXPECT_EQ(host->Stop(), S_OK);
}

TEST(BramwickConfiguration, DefaultToolValue) {
    const testsupport::ScratchRegistry registry;  // the setting of this test alone
    const GUID tool = TessalyGuid(0x12345678, 0x9ABC, 0xDEF0, 0x0123456789ABCDEFull);
    win32::ByteWriter w;
    w.U32(tool.Data1);
    w.U16(tool.Data2);
    w.U16(tool.Data3);
    w.Bytes(tool.Data4, 8);
    struct Case {
        DWORD type;
        std::size_t size;
        bool read;
    } cases[] = {{REG_BINARY, 16, true}, {REG_BINARY, 15, false}, {REG_BINARY, 17, false}, {REG_SZ, 16, false}};
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kConfigurationKey, &key), ERROR_SUCCESS);
        std::vector<uint8_t> bytes(w.Data());
        bytes.resize(c.size, 0);
        RegSetValueExW(key, u"DefaultBramwickTool", 0, c.type, bytes.data(), static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
        EXPECT_EQ(ReadDefaultToolClass(HKEY_LOCAL_MACHINE) == tool, c.read) << c.size << " " << c.type;
        if (!c.read) {
            EXPECT_EQ(ReadDefaultToolClass(HKEY_LOCAL_MACHINE), GUID_NULL);
        }
    }
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kConfigurationKey);
    EXPECT_EQ(ReadDefaultToolClass(HKEY_LOCAL_MACHINE), GUID_NULL);
}

}  // namespace
