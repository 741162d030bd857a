// A page's default object: made from the page's default class, and taking
// over the given object, its current line symbol and its current colour.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/unknown.h"
#include "platform/host/carto/SymbolObjects.h"
#include "symbology/module/DefaultObject.h"
#include "symbology/module/PageClasses.h"
#include "tests/symbology/module/CountedFake.h"

namespace {

// Checks which object CreateDefaultObject makes for a page and which calls it makes on a given
// one. SetUp registers fake classes whose factories produce Things, and a Thing appends each
// TakeOver and CurrentObject call to gLog. The takeover test clears that log before a call and
// compares it afterwards with the expected lines, so the order of the calls counts as well as
// their arguments. TearDown unregisters the classes and expects gAlive to be 0, so every object a
// test makes must be released by then.
std::vector<std::string> gLog;
using symbology_test::gAlive;

// An object of a kind: answers IHostSymbol and, when `transfers`, the
// property transfer, logging each call; a prototype answers its one IID.
class Thing final : public symbology_test::CountedFake<IHostPropertyTransfer> {
public:
    Thing(std::string name, std::vector<IID> iids, bool transfers)
        : CountedFake(WithTransfer(std::move(iids), transfers)), name_(std::move(name)) {}
    HRESULT TakeOver(IUnknown* source, IUnknown* reserved) override {
        // A non-null reserved argument changes the logged text, so the expected lines also demand
        // that null is passed for it.
        gLog.push_back(name_ + ".TakeOver(" + NameOf(source) + (reserved ? ", reserved" : "") + ")");
        return S_OK;
    }
    HRESULT CurrentObject(IUnknown* prototype, IUnknown** current) override {
        gLog.push_back(name_ + ".CurrentObject(" + NameOf(prototype) + ")");
        *current = nullptr;
        // The result is already null here, so a failing call hands back no object and the caller
        // has nothing to release.
        if (failCurrent) return E_FAIL;
        *current = new Thing("current " + NameOf(prototype), {}, false);
        return S_OK;
    }
    // Both casts are unchecked: the pointer must be null or come from a Thing, through its
    // IHostPropertyTransfer base. Any other object passed here is undefined behaviour.
    static std::string NameOf(IUnknown* o) {
        return o ? static_cast<Thing*>(static_cast<IHostPropertyTransfer*>(o))->name_ : "null";
    }
    bool failCurrent = false;

private:
    // Adding the IID here lets one class play both an object with the transfer and one that
    // doesn't answer it.
    static std::vector<IID> WithTransfer(std::vector<IID> iids, bool transfers) {
        if (transfers) iids.push_back(IID_IHostPropertyTransfer);
        return iids;
    }
    std::string name_;
};

class SymbologyDefaultObject : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        Register(CLSID_FillSymbol, "new fill", {IID_IHostSymbol}, newTransfers);
        Register(CLSID_LineSymbol, "line", {IID_IHostLineSymbol}, false);
        Register(CLSID_RgbColor, "colour", {IID_IHostColor}, false);
        // A default class that is no symbol.
        Register(CLSID_MarkerSymbol, "no symbol", {}, false);
    }
    void TearDown() override {
        for (const CLSID& c : {CLSID_FillSymbol, CLSID_LineSymbol, CLSID_RgbColor, CLSID_MarkerSymbol})
            com::UnregisterClass(c);
        EXPECT_EQ(gAlive, 0);
    }
    void Register(REFCLSID clsid, std::string name, std::vector<IID> iids, bool transfers) {
        // The lambda copies the name, the IIDs and the flag, because the factory runs after
        // Register has returned.
        ASSERT_TRUE(com::RegisterClass(clsid, u"", [=](IUnknown** out) {
            *out = new Thing(name, iids, transfers);
            return S_OK;
        }));
    }
    // Returns the table's own entry, compared by text rather than by pointer. An unknown name
    // throws, so a misspelt page fails the test instead of yielding some other row.
    static const symbology::PageClass& Page(const char16_t* name) {
        for (const symbology::PageClass& p : symbology::PageClasses())
            if (std::u16string(p.name) == name) return p;
        throw std::runtime_error("no page");
    }
    bool newTransfers = true;
};

TEST_F(SymbologyDefaultObject, GivenObjectsTakenOver) {
    const symbology::PageClass& fillPage = Page(u"SimpleFillPropertyPage");
    const struct {
        const char* name;
        bool transfers, failCurrent;
        std::vector<std::string> log;
    } cases[] = {
        {"none", false, false, {}},  // no given object
        {"plain", false, false, {}},  // the given object has no transfer
        {"source", true, false,
         {"new fill.TakeOver(source)", "source.CurrentObject(line)", "new fill.TakeOver(current line)",
          "source.CurrentObject(colour)", "new fill.TakeOver(current colour)"}},
        // A failed step hands on none.
        {"source", true, true,
         {"new fill.TakeOver(source)", "source.CurrentObject(line)", "new fill.TakeOver(null)",
          "source.CurrentObject(colour)", "new fill.TakeOver(null)"}},
    };
    // With "source" and no failure, the new fill first takes over the source itself, then what
    // CurrentObject returns for the line prototype, then for the colour prototype: five log lines.
    // With failCurrent the same five calls are made, but the last two TakeOver calls receive null.
    for (const auto& c : cases) {
        gLog.clear();
        VARIANT given;
        VariantInit(&given);
        Thing* source = nullptr;
        if (std::string(c.name) != "none") {
            source = new Thing(c.name, {}, c.transfers);
            source->failCurrent = c.failCurrent;
            given.vt = VT_UNKNOWN;
            // The VARIANT borrows the test's only reference. It is never cleared, so the Release
            // at the end of the loop body is the one that frees the source.
            given.punkVal = source;
        }
        VARIANT made;
        VariantInit(&made);
        ASSERT_EQ(symbology::CreateDefaultObject(fillPage, given, &made), S_OK) << c.name;
        ASSERT_EQ(made.vt, VT_UNKNOWN);
        EXPECT_EQ(Thing::NameOf(made.punkVal), "new fill");
        // One reference means the returned VARIANT is the sole owner, so VariantClear destroys the
        // new object.
        EXPECT_EQ(static_cast<Thing*>(static_cast<IHostPropertyTransfer*>(made.punkVal))->refs, 1u);
        EXPECT_EQ(gLog, c.log) << c.name;
        VariantClear(&made);
        if (source) {
            // Still one reference after the call: CreateDefaultObject has given back whatever it
            // acquired on the source.
            EXPECT_EQ(source->refs, 1u);
            source->Release();
        }
    }
    // A given VARIANT of a non-object type holds no object.
    VARIANT number;
    VariantInit(&number);
    // lVal shares its storage with punkVal, so the type has to be tested before the pointer is
    // read; otherwise 5 would be used as an address.
    number.vt = VT_I4;
    number.lVal = 5;
    VARIANT made;
    VariantInit(&made);
    gLog.clear();
    EXPECT_EQ(symbology::CreateDefaultObject(fillPage, number, &made), S_OK);
    EXPECT_EQ(made.vt, VT_UNKNOWN);
    EXPECT_TRUE(gLog.empty());
    VariantClear(&made);
}

TEST_F(SymbologyDefaultObject, Failures) {
    VARIANT given;
    VariantInit(&given);
    EXPECT_EQ(symbology::CreateDefaultObject(Page(u"SimpleFillPropertyPage"), given, nullptr), E_POINTER);
    const struct {
        const char16_t* page;
    } cases[] = {
        {u"SimpleMarkerPropertyPage"},  // its class is no symbol
        {u"MaskPropertyPage"},  // its class is not registered
    };
    for (const auto& c : cases) {
        VARIANT made;
        VariantInit(&made);
        // Starts as a non-empty type so that the later VT_EMPTY check proves the failing call
        // reset the result.
        made.vt = VT_I4;
        EXPECT_TRUE(FAILED(symbology::CreateDefaultObject(Page(c.page), given, &made)));
        EXPECT_EQ(made.vt, VT_EMPTY);
    }
}

}  // namespace
