// The check-in of edits: the input as the handheld ".dbf" of a checked-out
// roads layer (over the exported ".shp" and ".shx"), checked in to a scratch
// GeoPackage in one edit operation. A refusal must name the shapefile and
// leave the source as it was (the reader names the .dbf it refuses).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gdal.h>
#include <cpl_conv.h>
#include <gdal_utils.h>
#include <ogr_api.h>

#include "fuzz/FuzzTarget.h"
#include "handheld/export/FeatureExportHelper.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/CheckinEdits.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/edit/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"

namespace fs = std::filesystem;

namespace {

using handheld::transfer::Bstr;

// Every row of the source as text: fid, fields and geometry.
std::string Digest(const std::string& file) {
    // A file that does not open gives a fixed text, not an empty one, so it cannot compare equal
    // to the digest of a layer that was read.
    GDALDatasetH ds = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!ds) return "(does not open)";
    std::string out;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    // The caller owns each feature it gets here, so the loop destroys it at its end. Rows are
    // appended in reading order, which makes the digest sensitive to order as well as content.
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        out += std::to_string(OGR_F_GetFID(f));
        for (int i = 0; i < OGR_F_GetFieldCount(f); ++i)
            out += OGR_F_IsFieldSetAndNotNull(f, i) ? std::string("|") + OGR_F_GetFieldAsString(f, i) : "|null";
        // The text stays null for a row without geometry, and CPLFree accepts that. The geometry
        // is borrowed from the feature: it must be used before the feature is destroyed and is not
        // freed itself.
        char* wkt = nullptr;
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) OGR_G_ExportToWkt(g, &wkt);
        out += wkt ? wkt : "";
        CPLFree(wkt);
        out += '\n';
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return out;
}

// The checked-out layer, made once: the original source, the exported
// files and what the log records of them.
struct CheckedOut {
    // The original is the reference copy that is put over the source before each input. The
    // handheld path is the folder of the exported shapefile, whose .dbf is swapped for the input.
    std::string folder, original, source, handheld;
    std::u16string fieldMap, oidField, changeField;
    std::vector<LONG> ids;
    std::string digest;
    // Stays false when the constructor returns early, which is how the target learns that the
    // setup failed.
    bool ok = false;

    // Converts the test roads to a GeoPackage, copies it, and exports the copy to the handheld
    // folder. The export helper's field map, field names and ids are kept because every later log
    // entry is built from them.
    CheckedOut() {
        host::RegisterEditClasses();
        folder = fuzz::ScratchFolder() + "/checkin";
        original = folder + "/original.gpkg";
        source = folder + "/source.gpkg";
        handheld = folder + "/handheld";
        // Clears what an earlier process left behind: the copy of the original below has no
        // overwrite option and would throw if the source file were already there.
        fs::remove_all(folder);
        fs::create_directories(handheld);
        const std::string roads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads.shp";
        GDALDatasetH in = GDALOpenEx(roads.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
        if (!in) return;
        // An argument list in command-line form that must end in a null pointer. The layer is
        // renamed to "roads", the name OpenFeatureClass asks for below, and 40 rows keep each
        // check-in short.
        char* args[] = {const_cast<char*>("-f"), const_cast<char*>("GPKG"), const_cast<char*>("-nln"),
                        const_cast<char*>("roads"), const_cast<char*>("-lco"), const_cast<char*>("GEOMETRY_NAME=Shape"),
                        const_cast<char*>("-limit"), const_cast<char*>("40"), nullptr};
        GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(args, nullptr);
        int usage = 0;
        GDALDatasetH out = GDALVectorTranslate(original.c_str(), nullptr, 1, &in, options, &usage);
        GDALVectorTranslateOptionsFree(options);
        GDALClose(in);
        if (!out) return;
        // Closing the data set flushes it to disk; copying the file before that could copy an
        // incomplete GeoPackage.
        GDALClose(out);
        fs::copy_file(original, source);
        {
            // The inner scope releases the workspace, feature class and helper before the
            // constructor goes on.
            _com_ptr_t<IHostWorkspaceFactory> f;
            f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7);
            _com_ptr_t<IHostWorkspace> ws;
            if (!f || FAILED(f->OpenFromFile(Bstr(win32::FromHostPath(source)), 0, &ws))) return;
            _com_ptr_t<IHostFeatureClass> fc;
            if (FAILED(_com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(u"roads"), &fc))) return;
            _com_ptr_t<IHostName> full;
            _com_ptr_t<IHostDataset>(fc)->GetFullName(&full);
            handheld::FeatureExportHelper h;
            if (FAILED(h.Run(_com_ptr_t<IHostDatasetName>(full), nullptr, nullptr, Output(), false, true))) return;
            fieldMap = h.FieldMapText();
            oidField = h.OriginalIdFieldName();
            changeField = h.ChangeCodeFieldName();
            for (int i = 0; i < h.ExportedIds().Count(); ++i) ids.push_back(h.ExportedIds()[i]);
        }
        // Taken from the original, which stands for the source too because every run starts from a
        // copy of it. The flag is set last, so it vouches for all the steps above.
        digest = Digest(original);
        ok = true;
    }

    // Used for the export, the log entry and the check-in, so all three name the same output.
    _com_ptr_t<IHostDatasetName> Output() const {
        return host::NewDatasetName(u"roads", host::NewWorkspaceName(win32::FromHostPath(handheld)));
    }
    // Names the scratch copy and not the original, so that edits land in the file that is reset
    // for each input.
    _com_ptr_t<IHostDatasetName> SourceName() const {
        return host::NewDatasetName(u"roads", host::NewWorkspaceName(win32::FromHostPath(source),
                                                                     u"{7C2E5B20-40A9-4F3D-8E26-91B04D6A3C57}"));
    }
};

// The layer is built on the first call, from the seeds or the target, and shared from then on. A
// failed setup is kept too and not tried again.
const CheckedOut& Layer() {
    static const CheckedOut layer;
    return layer;
}

}  // namespace

QUILLON_FUZZ_TARGET(handheld_checkin) {
    const CheckedOut& layer = Layer();
    if (!layer.ok) std::abort();
    // Undoes what the previous input changed. Without it an accepted check-in would make the
    // digest comparison of a later refusal fail.
    fs::copy_file(layer.original, layer.source, fs::copy_options::overwrite_existing);
    const std::string dbf = layer.handheld + "/roads.dbf";
    // The copy that follows throws if its target exists, so the last input's .dbf goes first. The
    // exported .shp and .shx stay in place.
    fs::remove(dbf);
    fs::copy_file(fuzz::PutFile("roads.dbf", data, size), dbf);

    _com_ptr_t<IUnknown> log;
    if (FAILED(handheld::CreateCheckoutLog(u"", &log))) std::abort();
    VARIANT ids, date;
    VariantInit(&ids);
    VariantInit(&date);
    // The variant owns the array once it is set here, and VariantClear frees both after the entry
    // is added. SafeArrayPutElement copies each value, so the loop's local may go out of scope.
    ids.vt = VT_ARRAY | VT_I4;
    ids.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(layer.ids.size()));
    for (LONG i = 0; i < static_cast<LONG>(layer.ids.size()); ++i) {
        LONG v = layer.ids[static_cast<std::size_t>(i)];
        SafeArrayPutElement(ids.parray, &i, &v);
    }
    _com_ptr_t<IHostDatasetName> output = layer.Output();
    _com_ptr_t<IVzTransLog>(log)->AddEntry(Bstr(u"fuzz"), layer.SourceName(), Bstr(u""), output, ids,
                                           Bstr(layer.fieldMap), Bstr(layer.oidField), Bstr(layer.changeField), date);
    VariantClear(&ids);

    HRESULT hr;
    {
        // This scope ends the editor and workspace references before the digest opens the same
        // file again.
        _com_ptr_t<IHostWorkspaceFactory> f;
        f.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7);
        _com_ptr_t<IHostWorkspace> ws;
        if (FAILED(f->OpenFromFile(Bstr(win32::FromHostPath(layer.source)), 0, &ws))) std::abort();
        _com_ptr_t<IHostEditor> editor = host::NewEditor();
        editor->StartEditing(ws);
        std::uint8_t editable = 0, changed = 0;
        _com_ptr_t<IUnknown> out;
        hr = handheld::CheckinEdits(editor, output, log, &out, &editable, &changed);
        // The session is stopped with the same argument whether the check-in succeeded or not; the
        // result is judged only afterwards.
        editor->StopEditing(VARIANT_TRUE);
    }
    if (FAILED(hr)) {
        const std::u16string why = testsupport::TakeErrorText();
        if (why.find(u"roads.shp") == std::u16string::npos && why.find(u"roads.dbf") == std::u16string::npos) {
            std::string text;
            win32::Utf8FromUtf16(why, text);
            std::fprintf(stderr, "handheld_checkin: a refusal (0x%08X) that does not name the shapefile: %s\n",
                         static_cast<unsigned>(hr), text.c_str());
            std::abort();
        }
        if (Digest(layer.source) != layer.digest) {
            std::fprintf(stderr, "handheld_checkin: a refusal that changed the source\n");
            std::abort();
        }
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(handheld_checkin) {
    const CheckedOut& layer = Layer();
    // Layer() has to come first, since its constructor writes this file. The folder holds the
    // exported .dbf only until a target run replaces it with an input.
    const std::vector<std::uint8_t> dbf = fuzz::FileBytes(layer.handheld + "/roads.dbf");
    w.Put("handheld_checkin", dbf);
    // The same rows with change codes 1 to 3 and a row whose original id
    // is blank: the dBASE text of the last two fields of each record.
    std::vector<std::uint8_t> edited = dbf;
    if (edited.size() > 32) {
        // A dBASE header stores its own length in bytes 8 and 9 and the record length in bytes 10
        // and 11, low byte first: 0xC1 0x01 reads as 0x01C1, or 449. The first record starts right
        // after the header.
        const std::size_t header = edited[8] | edited[9] << 8, record = edited[10] | edited[11] << 8;
        // Stops after eight records or at the first one that would run past the end of the file.
        for (std::size_t r = 0, at = header; at + record <= edited.size() && r < 8; ++r, at += record) {
            // The last byte of a record takes the codes 0, 1, 2, 3, 0 and so on; record 5 gets 1.
            edited[at + record - 1] = static_cast<std::uint8_t>('0' + r % 4);
            if (r == 5)
                for (std::size_t k = 0; k < 8; ++k) edited[at + record - 9 - k] = ' ';
        }
        w.Put("handheld_checkin", edited);
    }
}
