// Stand-ins around the editing extension: the category cache listing the
// plug-in extensions, plug-ins that persist their own data and record what
// they are asked, an event sink recording the events in order, and the
// survey product's extension that starts Bramwick.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/HostExtension.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "tests/survey/support/SurveyFakes.h"

namespace survey::fakes {

// Replaces the lookup of plug-in classes with process-wide lists that a test fills, and the
// plug-ins with objects that log their calls. RegisterExtensionClasses comes first, since it
// empties the plug-in list; the test then registers plug-ins and adds their identifiers to
// PluginClasses. StartedBramwick creates the extension and starts it with the given product
// object. The category cache answers from the lists, and the plug-ins write to one shared log, so
// their relative order can be checked. An EventRecorder does the same for the extension's events.
struct ClassIdEnumerator : IClassIdEnumerator {
    static constexpr IID iid = TessalyGuid(0x11110001, 0, 0, 1);
};

// Holds its own copy of the identifiers, so changing the lists during an enumeration does not
// disturb it.
class FakeClassIds final : public com::Object<ClassIdEnumerator> {
public:
    explicit FakeClassIds(std::vector<CLSID> ids) : ids_(std::move(ids)) {}
    HRESULT Count(LONG* n) override {
        *n = static_cast<LONG>(ids_.size());
        return S_OK;
    }
    // `i` must lie in 0..Count-1, because at() throws for any other index instead of returning a
    // failure code.
    HRESULT Item(LONG i, CLSID* c) override {
        *c = ids_.at(static_cast<std::size_t>(i));
        return S_OK;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT Next(CLSID* c) override {
        // At the end `c` is left untouched and the position stays put, so further calls keep
        // answering S_FALSE until Reset.
        if (at_ >= ids_.size()) return S_FALSE;
        *c = ids_[at_++];
        return S_OK;
    }

private:
    std::vector<CLSID> ids_;
    std::size_t at_ = 0;
};

// The classes each category lists: the plug-in category's, and those a
// test lists for other categories.
inline std::vector<CLSID>& PluginClasses() {
    // A static local of an inline function is one object for the whole program, so every source
    // file that includes this header edits the same list.
    static std::vector<CLSID> classes;
    return classes;
}
inline std::vector<std::pair<CATID, std::vector<CLSID>>>& ListedClasses() {
    static std::vector<std::pair<CATID, std::vector<CLSID>>> listed;
    return listed;
}
inline std::vector<CLSID> ClassesOf(const CATID& category) {
    // The plug-in category is decided here, so an entry for it in ListedClasses has no effect. For
    // other categories the first matching entry wins, and an unlisted one gives an empty list, not
    // an error.
    if (category == CATID_BramwickExtensions) return PluginClasses();
    for (const auto& [c, classes] : ListedClasses())
        if (c == category) return classes;
    return {};
}

class FakeCategoryCache final : public com::Object<ICategoryClassCache> {
public:
    HRESULT Clear() override { return S_OK; }
    HRESULT Refresh() override { return S_OK; }
    HRESULT Select(CATID) override { return S_OK; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Classes(CATID category, IClassIdEnumerator** out) override {
        *out = new FakeClassIds(ClassesOf(category));
        return S_OK;
    }
};

// What a plug-in was asked, by all plug-ins of the process in order.
inline std::vector<std::string>& PluginLog() {
    static std::vector<std::string> log;
    return log;
}

// A plug-in whose settings are a text: u32 length, then the bytes.
class FakePlugin final : public com::Object<IHostExtension, IPersistStream> {
public:
    FakePlugin(std::string tag, std::string settings, bool persists)
        : settings(std::move(settings)), tag_(std::move(tag)), persists_(persists) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The class implements IPersistStream in any case, so a plug-in without persistence has to
        // hide it here.
        if (riid == IID_IPersistStream && !persists_) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT GetName(BSTR* name) override { return com::OutName(name, u"plug-in"); }
    HRESULT Start(VARIANT* data) override {
        // `punkVal` is read only when the variant holds an IUnknown. A missing or different
        // argument leaves `b` null, which shows up in the log line while Start still succeeds.
        _com_ptr_t<IBramwick> b(data && data->vt == VT_UNKNOWN ? data->punkVal : nullptr);
        PluginLog().push_back(tag_ + (b ? " start" : " start without the extension"));
        return S_OK;
    }
    HRESULT Stop() override {
        PluginLog().push_back(tag_ + " stop");
        return S_OK;
    }
    HRESULT GetClassID(CLSID* c) override {
        *c = GUID_NULL;
        return S_OK;
    }
    // S_FALSE means unchanged. Only the test sets `dirty`; neither Load nor Save resets it.
    HRESULT IsDirty() override { return dirty ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override {
        uint8_t n[4];
        ULONG got = 0;
        // Read can succeed with fewer bytes at the end of a stream, so the count is checked as
        // well as the result.
        if (FAILED(stream->Read(n, 4, &got)) || got != 4) return STG_E_READFAULT;
        // Lowest byte first: 14, 0, 0, 0 gives 14, the length of "settings of p1". The top byte is
        // widened to unsigned before the shift, since 128 or more shifted by 24 does not fit a
        // signed int.
        const uint32_t len = n[0] | n[1] << 8 | n[2] << 16 | static_cast<uint32_t>(n[3]) << 24;
        // Checked before the string is allocated, so a garbage length ends in a read fault and not
        // in a huge allocation.
        if (len > 4096) return STG_E_READFAULT;
        std::string s(len, '\0');
        if (FAILED(stream->Read(s.data(), len, &got)) || got != len) return STG_E_READFAULT;
        // Assigned only after a complete read: a failed Load keeps the old settings and logs
        // nothing.
        settings = s;
        PluginLog().push_back(tag_ + " load " + s);
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL) override {
        // Writes the layout that Load reads; "settings of p1" takes 4 + 14 = 18 bytes, which is
        // also what GetSizeMax reports.
        const uint32_t len = static_cast<uint32_t>(settings.size());
        const uint8_t n[4] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len >> 16),
                              static_cast<uint8_t>(len >> 24)};
        ULONG w = 0;
        stream->Write(n, 4, &w);
        return stream->Write(settings.data(), len, &w);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        size->QuadPart = 4 + settings.size();
        return S_OK;
    }
    std::string settings;
    bool dirty = false;

private:
    std::string tag_;
    bool persists_;
};

// Only the first field varies, so plug-in 3 has 0x22220003 there.
inline CLSID PluginClass(int i) { return TessalyGuid(0x22220000 + static_cast<uint32_t>(i), 0, 0, 7); }

// Registers the cache and plug-in classes 1..count ("pK" with settings
// "settings of pK"); the cache lists those of `listed`.
inline void RegisterPlugins(int count) {
    // Dropping the old registration first lets a later call replace it. Plug-in classes above
    // `count` from an earlier call are not removed, and nothing here adds to PluginClasses.
    com::UnregisterClass(CLSID_CategoryClassCache);
    com::RegisterClass(CLSID_CategoryClassCache, u"", [](IUnknown** out) {
        *out = (new FakeCategoryCache())->Identity();
        return S_OK;
    });
    for (int i = 1; i <= count; ++i) {
        com::UnregisterClass(PluginClass(i));
        // `i` is captured by value because the factory runs after the loop has moved on.
        com::RegisterClass(PluginClass(i), u"", [i](IUnknown** out) {
            const std::string tag = "p" + std::to_string(i);
            *out = static_cast<IHostExtension*>(new FakePlugin(tag, "settings of " + tag, i != 4));
            return S_OK;
        });
    }
}

class FakeProductExtension final : public com::Object<ISurveyExtension> {
public:
    explicit FakeProductExtension(IUnknown* application) : application_(application) {}
    HRESULT get_Application(IUnknown** application) override { return com::OutHeld(application, application_); }

private:
    _com_ptr_t<IUnknown> application_;
};

// The classes an extension's test needs: the module's, the filters', the
// platform's, and the category cache with no plug-ins.
inline void RegisterExtensionClasses() {
    BramwickServer();
    RegisterFilterClasses();
    // Entries in ListedClasses and lines in PluginLog are not cleared here, so a test that depends
    // on them clears them itself.
    PluginClasses().clear();
    RegisterPlugins(0);
    com::RegisterComClasses();
}

// A new extension started by the product's extension; null on failure.
inline _com_ptr_t<IBramwick> StartedBramwick(IUnknown* product) {
    _com_ptr_t<IUnknown> unk;
    if (FAILED(CreateBramwick(&unk))) return nullptr;
    _com_ptr_t<IBramwick> b(unk);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // Borrowed without AddRef, so `v` must not be passed to VariantClear, which would release a
    // reference this function does not own.
    v.punkVal = product;
    if (FAILED(_com_ptr_t<IHostExtension>(b)->Start(&v))) return nullptr;
    return b;
}

class EventRecorder final : public com::Object<IBramwickEvents> {
public:
    HRESULT OnCurrentSurveyChanged() override { return Log("survey"); }
    HRESULT OnCurrentItemChanged() override { return Log("item"); }
    HRESULT OnCurrentObjectChanged() override { return Log("object"); }
    HRESULT OnHistoryChanged() override { return Log("history"); }
    HRESULT OnEditSessionStarted() override { return Log("edit started"); }
    // The argument is not recorded, so both ways of ending a session give the same entry.
    HRESULT OnEditSessionStopped(VARIANT_BOOL) override { return Log("edit stopped"); }
    HRESULT OnEditorNotification() override { return Log("editor"); }
    HRESULT OnEditUndone() override { return Log("undone"); }
    HRESULT OnEditRedone() override { return Log("redone"); }
    HRESULT OnOperationAborted() override { return Log("aborted"); }
    HRESULT OnExplorerStateChanged() override { return Log("explorer"); }
    HRESULT OnUnitFormatChanged(LONG type) override { return Log("unit format " + std::to_string(type)); }
    HRESULT OnViewNotification() override { return Log("view"); }
    std::vector<std::string> events;
    std::string tag;

private:
    HRESULT Log(const std::string& e) {
        events.push_back(e);
        // Recorders pointing at one vector show their events interleaved. With the tag "a:", an
        // item change adds "item" to `events` and "a:item" here.
        if (shared) shared->push_back(tag + e);
        return S_OK;
    }

public:
    // Not owned: the vector must outlive the recorder's last event.
    std::vector<std::string>* shared = nullptr;
};

}  // namespace survey::fakes
