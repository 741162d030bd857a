// The check-out log: the input as "VzTrans.log", opened, its entries and
// their ids enumerated, an entry added and one removed, saved, and its
// "Details" form written into memory.
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "handheld/log/VzTransLog.h"
#include "platform/com/ptr.h"
#include "platform/com/storage.h"
#include "platform/win32/paths.h"
#include "tests/support/DatasetNameStandIn.h"

namespace {

// Drives one log object through several of its COM interfaces: load from the file, enumerate, add,
// remove, save, then stream into memory. The smart pointers query the interfaces from the object
// passed in and drop them when Use returns; the caller keeps its own reference and releases it
// afterwards. The seeds are logs built through the same AddEntry and Save calls, one empty and one
// with two entries.
void Use(IUnknown* object) {
    _com_ptr_t<IVzTransLogFile> file(object);
    _com_ptr_t<IVzTransLogEntries> entries(object);
    _com_ptr_t<IVzTransLog> log(object);
    // The result is not checked: after a refused file the entry count is still asked, and the
    // adding and saving below still run.
    file->LoadFromFile();
    LONG n = 0;
    entries->GetEntryCount(&n);
    _com_ptr_t<IUnknown> lastOutput;
    BSTR lastVersion = nullptr;
    for (LONG i = 0; i < n && i < 64; ++i) {
        BSTR name = nullptr, version = nullptr, map = nullptr, oid = nullptr, chg = nullptr;
        _com_ptr_t<IUnknown> source, output;
        VARIANT date, ids;
        VariantInit(&date);
        VariantInit(&ids);
        if (entries->GetEntry(i, &name, &source, &version, &output, &map, &oid, &chg, &date) == S_OK) {
            lastOutput = output;
            // Ownership of the version string moves to lastVersion: the former one is freed, the
            // new one kept, and version set to null so that the loop over the strings below does
            // not free it too. SysFreeString accepts null, so the first round needs no test.
            SysFreeString(lastVersion);
            lastVersion = version;
            version = nullptr;
        }
        entries->GetEntryObjectIds(i, &ids);
        VariantClear(&ids);
        for (BSTR b : {name, version, map, oid, chg}) SysFreeString(b);
    }
    VARIANT none, date;
    VariantInit(&none);
    VariantInit(&date);
    BSTR text = SysAllocString(u"fuzz");
    log->AddEntry(text, nullptr, text, testsupport::DatasetName(u"out", u"C:\\o"), none, text, text, text, date);
    // Output and version come from the same entry, the last one read successfully among the first
    // 64. The version string must live until this call is done.
    if (lastOutput) log->RemoveEntry(lastOutput, lastVersion);
    SysFreeString(lastVersion);
    SysFreeString(text);
    log->Save();
    _com_ptr_t<IPersistStream> persist(object);
    _com_ptr_t<IStream> memory;
    if (SUCCEEDED(com::CreateMemoryStream(nullptr, 0, &memory))) persist->Save(memory, TRUE);
}

}  // namespace

QUILLON_FUZZ_TARGET(checkout_log) {
    testsupport::RegisterDatasetNameStandIn();
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("VzTrans.log", data, size));
    IUnknown* log = nullptr;
    if (SUCCEEDED(handheld::CreateCheckoutLog(path, &log))) {
        Use(log);
        log->Release();
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(checkout_log) {
    testsupport::RegisterDatasetNameStandIn();
    const std::string file = fuzz::ScratchFolder() + "/seed.log";
    for (int entries : {0, 2}) {
        // Both rounds use one path, so the log of the round before is deleted first.
        std::remove(file.c_str());
        IUnknown* object = nullptr;
        handheld::CreateCheckoutLog(win32::FromHostPath(file), &object);
        {
            _com_ptr_t<IVzTransLog> log(object);
            for (int i = 0; i < entries; ++i) {
                VARIANT ids, date;
                VariantInit(&ids);
                VariantInit(&date);
                ids.vt = VT_ARRAY | VT_I4;
                ids.parray = SafeArrayCreateVector(VT_I4, 0, 3);
                BSTR t = SysAllocString(i ? u"v" : u"");
                log->AddEntry(t, testsupport::DatasetName(u"src", u"C:\\db"), t, testsupport::DatasetName(u"out", u"C:\\o"),
                              ids, t, t, t, date);
                SysFreeString(t);
                // Destroys the array as well, since the VARIANT owns it.
                VariantClear(&ids);
            }
            log->Save();
        }
        // The inner block has already dropped the smart pointer, so this gives up the last
        // reference held here before the file is read.
        object->Release();
        w.Put("checkout_log", fuzz::FileBytes(file));
    }
}
