// The shapefile export of a check-out and the layer file writer: the
// measured side of bench/handheld/export/export-benchmark (ogr2ogr copies
// the same shapefile there).
//
//   export_bench export FOLDER NAME OUT   NAME of FOLDER exported in
//                                         check-out mode into OUT (made);
//                                         prints "features <n> ms <ms>"
//   export_bench layerfiles OUT COUNT     COUNT layer files of a checked-out
//                                         layer with 20 fields written into
//                                         OUT; prints "layers <n> us-per-layer <us>"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "handheld/export/FeatureExportHelper.h"
#include "handheld/files/LayerFileWriter.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/gp/Text.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures two ways of writing check-out data: one shapefile export run through
// FeatureExportHelper, and a loop of layer files written through LayerFileWriter. main chooses by
// command word and argument count. The export describes its source and target as dataset name
// objects built by the same helper, while the layer files start from one prepared input that is
// copied for each file. Both print a single result line on success and return 1 on failure.
double Since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::u16string U(const char* s) { return hostgp::FromUtf8(s); }

// Passes the length explicitly, so the text is not cut at an embedded null. The caller owns the
// result and must free it with SysFreeString.
BSTR B(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// Builds the name in two parts: a workspace name holding the folder, and a feature class name that
// holds the title and points to that workspace. Strings passed to a COM method as input stay the
// caller's, so both are freed here after their Put call.
_com_ptr_t<IHostDatasetName> Name(const char* folder, const char* title) {
    _com_ptr_t<IHostWorkspaceName> ws;
    ws.CreateInstance(CLSID_WorkspaceName, nullptr, 7);
    BSTR p = B(win32::FromHostPath(folder));
    ws->PutPathName(p);
    SysFreeString(p);
    _com_ptr_t<IHostDatasetName> n;
    n.CreateInstance(CLSID_FeatureClassName, nullptr, 7);
    BSTR t = B(U(title));
    n->PutName(t);
    SysFreeString(t);
    n->PutWorkspaceName(ws);
    return n;
}

int Export(const char* folder, const char* name, const char* out) {
    host::RegisterDataClasses();
    handheld::FeatureExportHelper e;
    const auto t0 = Clock::now();
    // The source and target names are built as arguments of this call, after t0, so their creation
    // counts in ms; the class registration above does not. The output takes the same name as the
    // source, in the other folder.
    const HRESULT hr = e.Run(Name(folder, name), nullptr, nullptr, Name(out, name), false, true);
    const double ms = Since(t0);
    if (FAILED(hr)) {
        std::fprintf(stderr, "export_bench: the export failed (0x%08x)\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("features %d ms %.1f\n", e.ExportedIds().Count(), ms);
    return 0;
}

int LayerFiles(const char* out, int count) {
    handheld::LayerFileInput in;
    in.outputFolder = win32::FromHostPath(out);
    in.layerName = u"Roads";
    in.symbology.renderer = testsupport::SimpleRenderer(hostcarto::SymbolKind::SimpleLine);
    std::u16string map;
    for (int i = 0; i < 20; ++i) {
        handheld::FormField f;
        f.name = f.alias = u"FIELD" + handheld::xml::Whole(i);
        in.form.fields.push_back(f);
        // Each field is mapped to itself as "name,name", with ";" before every pair but the first,
        // so 20 fields give 19 separators. The parentheses are needed because + binds tighter than
        // ?:.
        map += (i ? u";" : u"") + f.name + u"," + f.name;
    }
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        handheld::LayerFileWriter w;
        w.SetFieldNameMap(map);
        w.SetFormSize(130, 130);
        // A fresh copy for each file leaves the prepared input unchanged; only outputName differs
        // between files. The copy and the writer's setup are part of the measured cost.
        handheld::LayerFileInput layer = in;
        layer.outputName = u"layer" + handheld::xml::Whole(i);
        if (FAILED(w.WriteLayerFile(layer, true, true, false))) {
            std::fprintf(stderr, "export_bench: a layer file failed\n");
            return 1;
        }
    }
    // Milliseconds times 1000, shared over the files: 50 ms for 100 files prints 500.0. count is
    // the divisor, so it has to be at least 1.
    std::printf("layers %d us-per-layer %.1f\n", count, Since(t0) * 1000.0 / count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument cmd is empty and matches neither command, so the usage text is printed.
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "export" && argc == 5) return Export(argv[2], argv[3], argv[4]);
    if (cmd == "layerfiles" && argc == 4) return LayerFiles(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: export_bench export FOLDER NAME OUT | layerfiles OUT COUNT\n");
    return 2;
}
