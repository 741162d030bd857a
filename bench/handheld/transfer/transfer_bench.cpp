// The check-in of edits: the measured side of
// bench/handheld/transfer/transfer-benchmark (ogr2ogr appends the same rows
// there).
//
//   transfer_bench checkout SOURCE LAYER FOLDER LOG   LAYER of the GeoPackage
//                                                     SOURCE checked out into
//                                                     FOLDER, recorded in LOG
//   transfer_bench checkin SOURCE FOLDER LOG BUCKETS  the check-in of FOLDER's
//                                                     edits (BUCKETS 0: the
//                                                     id table sized from the
//                                                     rows); prints
//                                                     "changed <0|1> ms <ms>"
//   transfer_bench raster FILE FOLDER                 the raster export of
//                                                     FILE (whole) into
//                                                     FOLDER; prints "ms <ms>"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "handheld/export/FeatureExportHelper.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/CheckinEdits.h"
#include "handheld/transfer/ComText.h"
#include "handheld/transfer/RasterExport.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/edit/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

using handheld::transfer::Bstr;

std::u16string U(const char* s) { return win32::Utf16FromUtf8(s); }

int Fail(const char* what, HRESULT hr) {
    std::string text;
    win32::Utf8FromUtf16(testsupport::TakeErrorText(), text);
    std::fprintf(stderr, "transfer_bench: %s failed (0x%08X) %s\n", what, static_cast<unsigned>(hr), text.c_str());
    return 1;
}

_com_ptr_t<IHostWorkspace> OpenSource(const char* file) {
    _com_ptr_t<IHostWorkspaceFactory> f;
    f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7);
    _com_ptr_t<IHostWorkspace> ws;
    if (f) f->OpenFromFile(Bstr(win32::FromHostPath(file)), 0, &ws);
    return ws;
}

// The log of the file (read when it exists).
_com_ptr_t<IUnknown> OpenLog(const char* file, bool read) {
    _com_ptr_t<IUnknown> log;
    handheld::CreateCheckoutLog(win32::FromHostPath(file), &log);
    if (log && read) _com_ptr_t<IVzTransLogFile>(log)->LoadFromFile();
    return log;
}

int CheckOut(const char* source, const char* layer, const char* folder, const char* logFile) {
    _com_ptr_t<IHostWorkspace> ws = OpenSource(source);
    if (!ws) return Fail("opening the source", E_FAIL);
    _com_ptr_t<IHostFeatureClass> fc;
    HRESULT hr = _com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(U(layer)), &fc);
    if (FAILED(hr)) return Fail("opening the layer", hr);
    _com_ptr_t<IHostName> full;
    _com_ptr_t<IHostDataset>(fc)->GetFullName(&full);
    _com_ptr_t<IHostDatasetName> sourceName(full);
    _com_ptr_t<IHostDatasetName> output = host::NewDatasetName(U(layer), host::NewWorkspaceName(win32::FromHostPath(folder)));
    handheld::FeatureExportHelper h;
    if (FAILED(hr = h.Run(sourceName, nullptr, nullptr, output, false, true))) return Fail("the export", hr);
    _com_ptr_t<IUnknown> log = OpenLog(logFile, false);
    VARIANT ids;
    VariantInit(&ids);
    ids.vt = VT_ARRAY | VT_I4;
    ids.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(h.ExportedIds().Count()));
    void* data = nullptr;
    SafeArrayAccessData(ids.parray, &data);
    for (int i = 0; i < h.ExportedIds().Count(); ++i) static_cast<LONG*>(data)[i] = h.ExportedIds()[i];
    SafeArrayUnaccessData(ids.parray);
    VARIANT date;
    VariantInit(&date);
    hr = _com_ptr_t<IVzTransLog>(log)->AddEntry(Bstr(u"bench"), sourceName, Bstr(u""), output, ids, Bstr(h.FieldMapText()),
                                                Bstr(h.OriginalIdFieldName()), Bstr(h.ChangeCodeFieldName()), date);
    VariantClear(&ids);
    if (FAILED(hr)) return Fail("recording the check-out", hr);
    if (FAILED(hr = _com_ptr_t<IVzTransLog>(log)->Save())) return Fail("saving the log", hr);
    std::printf("features %d\n", h.ExportedIds().Count());
    return 0;
}

int CheckIn(const char* source, const char* folder, const char* logFile, const char* buckets) {
    const auto t0 = Clock::now();
    _com_ptr_t<IHostWorkspace> ws = OpenSource(source);
    if (!ws) return Fail("opening the source", E_FAIL);
    _com_ptr_t<IUnknown> log = OpenLog(logFile, true);
    _com_ptr_t<IVzTransLogEntries> entries(log);
    LONG count = 0;
    if (entries) entries->GetEntryCount(&count);
    if (count < 1) return Fail("finding the check-out", E_FAIL);
    BSTR a = nullptr, b = nullptr, c = nullptr, d = nullptr, e = nullptr;
    _com_ptr_t<IUnknown> sourceName, output;
    VARIANT date;
    VariantInit(&date);
    entries->GetEntry(0, &a, &sourceName, &b, &output, &c, &d, &e, &date);
    for (BSTR s : {a, b, c, d, e}) SysFreeString(s);
    (void)folder;
    _com_ptr_t<IHostEditor> editor = host::NewEditor();
    HRESULT hr = editor->StartEditing(ws);
    if (FAILED(hr)) return Fail("starting to edit", hr);
    std::uint8_t editable = 0, changed = 0;
    _com_ptr_t<IUnknown> out;
    handheld::CheckinOptions options;
    options.buckets = static_cast<std::size_t>(std::strtoul(buckets, nullptr, 10));
    hr = handheld::CheckinEdits(editor, output, log, &out, &editable, &changed, options);
    if (FAILED(hr)) return Fail("the check-in", hr);
    editor->StopEditing(VARIANT_TRUE);
    ws = nullptr;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("changed %d ms %.1f\n", changed, ms);
    return 0;
}

}  // namespace

int Raster(const char* file, const char* folder) {
    hostcarto::Ref<hostcarto::IRasterLayer> layer = hostcarto::NewRasterLayer(win32::FromHostPath(file));
    const auto t0 = Clock::now();
    int same = -1;
    bool included = true;
    std::u16string name;
    const HRESULT hr = handheld::ExportRasterLayer({}, {}, win32::FromHostPath(folder), *layer, std::nullopt, same,
                                                   included, name);
    if (hr != S_OK) return Fail("raster export", hr);
    std::printf("ms %lld\n", static_cast<long long>(
                                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()));
    return 0;
}

int main(int argc, char** argv) {
    host::RegisterEditClasses();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "checkout" && argc == 6) return CheckOut(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "checkin" && argc == 6) return CheckIn(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "raster" && argc == 4) return Raster(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: transfer_bench checkout SOURCE LAYER FOLDER LOG\n"
                 "       transfer_bench checkin SOURCE FOLDER LOG BUCKETS\n"
                 "       transfer_bench raster FILE FOLDER\n");
    return 2;
}
