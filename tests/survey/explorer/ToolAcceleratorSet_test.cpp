/*
 * Runs ToolAcceleratorSet against an in-memory accelerator table and checks what installing and
 * uninstalling leave there. Each test fills one shared Entries record; the fake document hands out
 * tables over it, and these hand out accelerators over it, so the outcome can be read straight
 * from the map. Shortcuts are first collected with Add, then put into the table by Install, and
 * taken out again by Uninstall or Clear. The fixture sets the module instance of
 * ModelessDialogHook before a test and clears it afterwards.
 */
#include "survey/explorer/ToolAcceleratorSet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/com/classes.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"
#include "survey/explorer/ModelessDialogHook.h"

namespace {

using survey::ToolAcceleratorSet;

// The host's table: (key, mask) -> command text; keys in `refused` are not
// accepted, those in `fixed` cannot be deleted.
struct Entries {
    std::map<std::pair<LONG, int>, std::u16string> table;
    // `refused` bears only on FakeTable::Add; a test that writes to `table` directly gets past it.
    std::set<std::pair<LONG, int>> refused, fixed;
    // Counts calls of FakeTable::Add, refused ones included, so an attempt shows even when the
    // table stays the same.
    int adds = 0;
};

// Shift is 1, Ctrl 2 and Alt 4, so Ctrl+Alt gives 6. The parameters follow the order of the host
// calls (ctrl, alt, shift), not the order of the bits.
int Mask(VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift) {
    return (shift ? 1 : 0) | (ctrl ? 2 : 0) | (alt ? 4 : 0);
}

// An identifier object becomes the text of its GUID, so two different objects with the same GUID
// compare equal in the table.
std::u16string CommandText(const VARIANT& v) {
    if (v.vt == VT_BSTR) return survey::BstrText(v.bstrVal);
    if (v.vt == VT_UNKNOWN && v.punkVal) {
        _com_ptr_t<IUID> uid;
        if (SUCCEEDED(v.punkVal->QueryInterface(IID_IUID, reinterpret_cast<void**>(&uid))))
            return u"uid:" + com::GuidText(survey::GetGuidFromUID(uid));
    }
    return u"?";
}

// Keeps the key, not the command, which is looked up in the shared entries when asked for.
class FakeAccelerator final : public com::Object<IHostAccelerator> {
public:
    FakeAccelerator(std::shared_ptr<Entries> e, std::pair<LONG, int> k) : entries_(std::move(e)), key_(k) {}
    HRESULT get_IsShift(VARIANT_BOOL* v) override { return Bit(1, v); }
    HRESULT get_IsAlt(VARIANT_BOOL* v) override { return Bit(4, v); }
    HRESULT get_IsCtrl(VARIANT_BOOL* v) override { return Bit(2, v); }
    HRESULT get_Key(LONG* k) override {
        *k = key_.first;
        return S_OK;
    }
    HRESULT get_CommandID(VARIANT* id) override {
        id->vt = VT_BSTR;
        id->bstrVal = survey::NewBstr(entries_->table[key_]);
        return S_OK;
    }
    HRESULT Delete() override {
        // A failed deletion leaves the entry in place, and that entry then makes FakeTable::Add
        // turn the key down.
        if (entries_->fixed.count(key_)) return E_FAIL;
        entries_->table.erase(key_);
        return S_OK;
    }

private:
    HRESULT Bit(int bit, VARIANT_BOOL* v) {
        *v = (key_.second & bit) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    std::shared_ptr<Entries> entries_;
    std::pair<LONG, int> key_;
};

class FakeTable final : public com::Object<IHostAcceleratorTable> {
public:
    explicit FakeTable(std::shared_ptr<Entries> e) : entries_(std::move(e)) {}
    HRESULT Add(VARIANT id, LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift,
                VARIANT_BOOL* ok) override {
        ++entries_->adds;
        const std::pair<LONG, int> k{key, Mask(ctrl, alt, shift)};
        *ok = VARIANT_FALSE;
        // A refusal is told through `ok` alone; the result is S_OK either way, so a caller that
        // looks only at the HRESULT misses it.
        if (entries_->refused.count(k) || entries_->table.count(k)) return S_OK;
        entries_->table[k] = CommandText(id);
        *ok = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT FindByKey(LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift,
                      IHostAccelerator** out) override {
        const std::pair<LONG, int> k{key, Mask(ctrl, alt, shift)};
        *out = nullptr;
        // An unknown key is no error: the answer is S_OK with a null accelerator.
        if (!entries_->table.count(k)) return S_OK;
        auto* a = new FakeAccelerator(entries_, k);
        *out = a;
        return S_OK;
    }

private:
    std::shared_ptr<Entries> entries_;
};

class FakeDocument final : public com::Object<IHostDocumentCommands> {
public:
    explicit FakeDocument(std::shared_ptr<Entries> e) : entries_(std::move(e)) {}
    HRESULT get_CommandBars(IUnknown** bars) override {
        *bars = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_AcceleratorTable(IHostAcceleratorTable** table) override {
        // A new table at each call still shows the same contents, because they live in the shared
        // entries.
        auto* t = new FakeTable(entries_);
        *table = t;
        return S_OK;
    }

private:
    std::shared_ptr<Entries> entries_;
};

// The caller owns the string and frees it with VariantClear.
VARIANT Text(const char16_t* s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}

constexpr LONG kS = 'S', kF = 'F';
constexpr VARIANT_BOOL T = VARIANT_TRUE, F = VARIANT_FALSE;

class ToolAccelerators : public ::testing::Test {
protected:
    void SetUp() override {
        com::RegisterComClasses();
        survey::ModelessDialogHook::SetModuleInstance(survey::ModuleInstance());
        entries = std::make_shared<Entries>();
        auto* d = new FakeDocument(entries);
        // Attach takes over the reference the new object starts with and adds none.
        document.Attach(d);
    }
    void TearDown() override { survey::ModelessDialogHook::ClearModuleInstance(); }
    HRESULT Add(ToolAcceleratorSet& set, const char16_t* command, LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt = F,
                VARIANT_BOOL shift = F) {
        VARIANT v = Text(command);
        VARIANT_BOOL added = F;
        const HRESULT hr = set.Add(v, key, ctrl, alt, shift, &added);
        // The string is freed before any Install, so the command texts expected later appear only
        // if the set kept its own copy.
        VariantClear(&v);
        EXPECT_EQ(added == T, SUCCEEDED(hr));
        return hr;
    }
    std::shared_ptr<Entries> entries;
    _com_ptr_t<IHostDocumentCommands> document;
};

TEST_F(ToolAccelerators, InstalledOverAHostShortcutAndRestored) {
    entries->table[{kS, 2}] = u"HostSave";
    entries->table[{kF, 0}] = u"HostFind";
    ToolAcceleratorSet set;
    ASSERT_EQ(Add(set, u"Bramwick_ToolAccelerator", kS, T), S_OK);
    // Ctrl+Alt+F has mask 2 + 4 = 6 and so does not collide with the host's plain F at mask 0;
    // only Ctrl+S does.
    ASSERT_EQ(Add(set, u"Bramwick_ToolAccelerator", kF, T, T), S_OK);
    // Compared as a difference, so the check does not depend on other users of the hook.
    const int users = survey::ModelessDialogHook::Users();
    ASSERT_EQ(set.Install(document), S_OK);
    EXPECT_EQ(survey::ModelessDialogHook::Users(), users + 1);
    EXPECT_EQ(entries->table, (std::map<std::pair<LONG, int>, std::u16string>{
                                  {{kF, 0}, u"HostFind"}, {{kF, 6}, u"Bramwick_ToolAccelerator"},
                                  {{kS, 2}, u"Bramwick_ToolAccelerator"}}));
    // Installed: the wanted set is fixed.
    EXPECT_EQ(Add(set, u"x", 'Q', F), E_FAIL);
    EXPECT_EQ(set.Install(document), E_FAIL);
    ASSERT_EQ(set.Uninstall(), S_OK);
    EXPECT_EQ(survey::ModelessDialogHook::Users(), users);
    EXPECT_EQ(entries->table, (std::map<std::pair<LONG, int>, std::u16string>{{{kF, 0}, u"HostFind"},
                                                                               {{kS, 2}, u"HostSave"}}));
    EXPECT_EQ(set.Uninstall(), S_OK);  // again: nothing
    EXPECT_FALSE(survey::ModelessDialogHook::Installed());
}

TEST_F(ToolAccelerators, ShortcutRecreatedMeanwhileIsNotAddedTwice) {
    entries->table[{kS, 2}] = u"HostSave";
    entries->refused = {{kS, 2}};  // the table takes the host's key out but refuses the tool's
    ToolAcceleratorSet set;
    ASSERT_EQ(Add(set, u"Tool", kS, T), S_OK);
    ASSERT_EQ(set.Install(document), S_OK);
    // The host's entry was deleted and the tool's was refused, which leaves nothing; Install still
    // reports S_OK.
    EXPECT_TRUE(entries->table.empty());
    entries->refused.clear();
    entries->table[{kS, 2}] = u"Other";
    const int adds = entries->adds;
    ASSERT_EQ(set.Uninstall(), S_OK);
    // Only the counter can show a needless Add: the fake table would refuse the occupied key and
    // keep "Other" anyway.
    EXPECT_EQ(entries->adds, adds);
    EXPECT_EQ(entries->table, (std::map<std::pair<LONG, int>, std::u16string>{{{kS, 2}, u"Other"}}));
}

TEST_F(ToolAccelerators, UndeletableHostShortcutStays) {
    entries->table[{kS, 2}] = u"HostSave";
    entries->fixed = {{kS, 2}};
    ToolAcceleratorSet set;
    ASSERT_EQ(Add(set, u"Tool", kS, T), S_OK);
    ASSERT_EQ(set.Install(document), S_OK);
    EXPECT_EQ(entries->table, (std::map<std::pair<LONG, int>, std::u16string>{{{kS, 2}, u"HostSave"}}));
    // Deletion works from here on, so HostSave survives only if Uninstall leaves alone a key it
    // never managed to install.
    entries->fixed.clear();
    ASSERT_EQ(set.Uninstall(), S_OK);
    EXPECT_EQ(entries->table, (std::map<std::pair<LONG, int>, std::u16string>{{{kS, 2}, u"HostSave"}}));
}

TEST_F(ToolAccelerators, AddChecksItsArguments) {
    ToolAcceleratorSet set;
    VARIANT_BOOL added = T;
    VARIANT v = Text(u"cmd");
    // The failed call must not keep the shortcut, or the next line would be rejected as a
    // duplicate.
    EXPECT_EQ(set.Add(v, kS, T, F, F, nullptr), E_POINTER);
    EXPECT_EQ(Add(set, u"cmd", kS, T), S_OK);
    EXPECT_EQ(Add(set, u"other", kS, T), E_INVALIDARG);  // the same key and modifiers
    EXPECT_EQ(Add(set, u"other", kS, T, F, T), S_OK);    // other modifiers
    EXPECT_EQ(Add(set, u"", 'E', F), E_INVALIDARG);
    VARIANT n;
    VariantInit(&n);
    n.vt = VT_I4;
    n.lVal = 5;
    // `added` is still T from its declaration, so the check below proves that a failing Add writes
    // F.
    EXPECT_EQ(set.Add(n, 'N', F, F, F, &added), E_INVALIDARG);
    EXPECT_EQ(added, F);
    // An identifier object: its GUID in a new identifier object.
    IUID* uid = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, reinterpret_cast<void**>(&uid)), S_OK);
    const GUID tool = {0x98CDB2EA, 0xEC4C, 0x11D4, {0xBA, 0xB9, 0xA0, 0x8B, 0xA2, 0x00, 0x00, 0x00}};
    survey::PutGuidIntoUID(uid, tool);
    VARIANT u;
    VariantInit(&u);
    u.vt = VT_UNKNOWN;
    // The variant takes over the only reference to `uid`; VariantClear releases it before Install,
    // yet the GUID must still arrive in the table.
    u.punkVal = uid;
    EXPECT_EQ(set.Add(u, 'U', T, F, F, &added), S_OK);
    VariantClear(&u);
    ASSERT_EQ(set.Install(document), S_OK);
    const std::pair<LONG, int> ctrlU{'U', 2};
    EXPECT_EQ(entries->table[ctrlU], u"uid:" + com::GuidText(tool));
    // Clear is called while installed, so it has to empty the host's table as well as the wanted
    // list.
    set.Clear();
    EXPECT_EQ(set.Wanted(), 0u);
    EXPECT_FALSE(set.Installed());
    EXPECT_TRUE(entries->table.empty());
    VariantClear(&v);
}

}  // namespace
