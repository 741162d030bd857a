/*
 * Exports one map layer to a shapefile with a matching layer file and, when asked, records it as a
 * check-out. The steps build on each other: the exporter's run yields the field map, the change
 * code field and the exported ids, the layer file writer uses the first two, and the log entry
 * stores all three. The entry comes last, so a failed export or layer file leaves none behind. The
 * lists passed in are shared by a run of several layers: output names are checked against them and
 * fonts are added to them.
 */
#include "handheld/transfer/FeatureLayerExport.h"

#include <algorithm>

#include "handheld/containers/Naming.h"
#include "handheld/transfer/ComText.h"
#include "handheld/export/FeatureExportHelper.h"
#include "handheld/files/LayerFileWriter.h"
#include "handheld/log/VzTransLog.h"
#include "platform/com/error.h"

namespace handheld {
namespace {

using hostcarto::IFeatureLayer;

// A linear search that keeps the order in which texts were first met.
void AddUnique(std::vector<std::u16string>& list, const std::u16string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// A copy of the filter (its fields, geometry field and geometry), or a new
// plain one.
_com_ptr_t<IHostQueryFilter> CopyFilter(IHostQueryFilter* filter) {
    // A spatial filter is made even for a plain one, so a geometry can be carried when there is
    // one. Working on a copy lets the export replace the field list without altering the caller's
    // filter.
    _com_ptr_t<IHostSpatialFilter> copy;
    copy.CreateInstance(CLSID_SpatialFilter, nullptr, 7);
    if (!copy || !filter) return _com_ptr_t<IHostQueryFilter>(copy);
    BSTR s = nullptr;
    filter->GetSubFields(&s);
    copy->PutSubFields(s);
    SysFreeString(s);
    if (_com_ptr_t<IHostSpatialFilter> spatial(filter); spatial) {
        // Reset because the old string was just freed; if the next call fails without setting it,
        // SysFreeString gets null and not a dangling pointer.
        s = nullptr;
        spatial->GetGeometryField(&s);
        copy->PutGeometryField(s);
        SysFreeString(s);
        _com_ptr_t<IHostGeometry> g;
        spatial->GetGeometry(&g);
        copy->PutGeometry(g);
    }
    return _com_ptr_t<IHostQueryFilter>(copy);
}

// The output class's name: a shapefile of that name in the folder. The
// name object is a fresh one of the source data set's (its class makes
// names that open), renamed and moved to the folder's shapefile workspace.
_com_ptr_t<IHostDatasetName> OutputClassName(IHostDataset* source, const std::u16string& folder, const std::u16string& name) {
    _com_ptr_t<IHostName> fresh;
    _com_ptr_t<IHostWorkspaceName> ws;
    if (FAILED(source->GetFullName(&fresh)) || !fresh || FAILED(ws.CreateInstance(CLSID_WorkspaceName, nullptr, 7)) || !ws)
        return nullptr;
    _com_ptr_t<IHostDatasetName> out(fresh);
    if (!out) return nullptr;
    ws->PutPathName(transfer::Bstr(folder));
    out->PutName(transfer::Bstr(name));
    out->PutWorkspaceName(ws);
    return out;
}

// The form's description of the class's fields.
std::vector<FormField> FormFields(IHostFields* fields) {
    std::vector<FormField> out;
    LONG n = 0;
    if (!fields || FAILED(fields->GetFieldCount(&n))) return out;
    // Each field gets an entry, even one that cannot be read, so positions in the result match the
    // class's field numbers.
    for (LONG i = 0; i < n; ++i) {
        _com_ptr_t<IHostField> f;
        FormField d;
        if (SUCCEEDED(fields->GetField(i, &f)) && f) {
            transfer::Bstr name, alias;
            f->GetName(&name.b);
            f->GetAliasName(&alias.b);
            d.name = name.Text();
            d.alias = alias.Text();
            // The form then has a caption for a field without an alias.
            if (d.alias.empty()) d.alias = d.name;
            LONG type = 0;
            f->GetType(&type);
            d.type = type;
            d.editable = d.type != host::kOidField && d.type != host::kGeometryField;
        }
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

HRESULT ExportLayerToShapefile(TransferLists& lists, const FeatureLayerExportInput& in, int& sameSourceIndex,
                               std::u16string& outputName) {
    // Stays -1 for every failure except a name clash, which is how the caller can tell the two
    // apart.
    sameSourceIndex = -1;
    host::RegisterDataClasses();
    const auto layer = in.layer.As<IFeatureLayer>();
    if (!layer) return E_FAIL;
    _com_ptr_t<IHostFeatureClass> fc;
    if (FAILED(layer->OpenFeatureClass(&fc)) || !fc) return E_FAIL;
    _com_ptr_t<IHostDataset> dataset(fc);
    if (!dataset) return E_FAIL;

    // The output is named after the data set; one name is written once a run.
    transfer::Bstr datasetName;
    dataset->GetName(&datasetName.b);
    const std::u16string name = datasetName.Text();
    // The match is exact, including case. With "roads" and "rivers" already listed, a second
    // "rivers" sets the index to 1 and fails, and outputName is left untouched.
    for (std::size_t i = 0; i < lists.outputNames.size(); ++i)
        if (lists.outputNames[i] == name) {
            sameSourceIndex = static_cast<int>(i);
            return E_FAIL;
        }
    // Set before the steps that can still fail, so the caller has the name on those failures too.
    outputName = name;

    _com_ptr_t<IHostName> full;
    // Asked for apart from the name OutputClassName renames, because this one must go on naming
    // the source.
    dataset->GetFullName(&full);
    _com_ptr_t<IHostDatasetName> sourceName(full);
    if (!sourceName) return E_FAIL;
    _com_ptr_t<IHostDatasetName> outputClass = OutputClassName(dataset, in.outputFolder, name);
    if (!outputClass) return E_FAIL;
    {
        _com_ptr_t<IUnknown> existing;
        // Opening the name is the test for an existing output: if it yields an object the export
        // refuses and does not overwrite it.
        const bool exists = SUCCEEDED(_com_ptr_t<IHostName>(outputClass)->Open(&existing)) && existing;
        // Failing to open is the normal case here, and its error info must not be mistaken for a
        // failure of the export.
        SetErrorInfo(0, nullptr);
        if (exists) return E_FAIL;
    }

    // The fields to fetch: the exportable ones, geometry included. The
    // host's layers keep no field visibility, so every field is shown.
    _com_ptr_t<IHostQueryFilter> filter = CopyFilter(in.filter);
    if (!filter) return E_FAIL;
    _com_ptr_t<IHostFields> fields;
    fc->GetFields(&fields);
    std::vector<FormField> formFields = FormFields(fields);
    std::u16string fetch;
    // Builds a list such as "NAME,AREA", with a comma before each name but the first. Fields of
    // other kinds are left out of the fetch but stay in formFields for the form.
    for (const FormField& f : formFields) {
        if (!IsExportableFieldKind(f.type, true)) continue;
        if (!fetch.empty()) fetch += u',';
        fetch += f.name;
    }
    filter->PutSubFields(transfer::Bstr(fetch));

    // Both a log and a check-out name are needed. The same flag goes to the exporter and the layer
    // file, so all three outputs agree on whether this is a check-out.
    const bool record = in.log && !in.checkoutName.empty();
    FeatureExportHelper exporter;
    if (in.selection) exporter.SetSelection(*in.selection);
    const HRESULT result = exporter.Run(sourceName, filter, nullptr, outputClass, in.schemaOnly, record);
    if (FAILED(result)) return result;

    LayerFileWriter writer;
    writer.SetFormSize(in.formWidth, in.formHeight);
    writer.SetFieldNameMap(exporter.FieldMapText());
    writer.SetFieldOrder(in.fieldOrder);
    LayerFileInput file;
    file.outputFolder = in.outputFolder;
    file.outputName = name;
    file.layerName = layer->GetName();
    file.minScale = layer->GetMinScale();
    file.maxScale = layer->GetMaxScale();
    const hostcarto::DataSource& source = layer->GetSource();
    // Only a shapefile source has its folder and data set passed on to the layer file.
    if (source.kind == u"shapefile") {
        file.sourceInFolder = true;
        file.sourceFolder = source.workspace;
        file.sourceName = source.dataset;
    }
    file.symbology.renderer = layer->GetRenderer();
    file.symbology.labelsShown = layer->LabelsShown();
    file.symbology.labelClasses = layer->GetLabelClasses();
    file.symbology.shapeType = layer->ShapeType();
    // formFields is emptied by the move and must not be read after this.
    file.form.fields = std::move(formFields);
    if (!exporter.ChangeCodeFieldName().empty()) file.changeCodeField = exporter.ChangeCodeFieldName();
    // A layer file that is not saved fails the export (its error info names
    // the file), before any check-out is recorded.
    if (const HRESULT saved = writer.WriteLayerFile(file, in.visibleFieldsOnly, record, in.forms); FAILED(saved)) return saved;
    // Reached only when the layer file was saved; a font used by several layers is listed once.
    for (const std::u16string& f : writer.Fonts().label) AddUnique(lists.labelFonts, f);
    for (const std::u16string& f : writer.Fonts().symbol) AddUnique(lists.symbolFonts, f);

    if (record) {
        _com_ptr_t<IVzTransLog> log(in.log);
        // A log object without the IVzTransLog interface counts as a failure to record and is
        // reported below.
        HRESULT added = log ? S_OK : E_NOINTERFACE;
        if (log) {
            const HeapArray<std::int32_t>& ids = exporter.ExportedIds();
            VARIANT idArray;
            VariantInit(&idArray);
            idArray.vt = VT_ARRAY | VT_I4;
            // The array is made even for no exported features, so the entry then gets an empty
            // list. Check-in later fetches the source features from the ids stored here.
            idArray.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(ids.Count()));
            if (idArray.parray && ids.Count() > 0) {
                void* data = nullptr;
                if (SUCCEEDED(SafeArrayAccessData(idArray.parray, &data))) {
                    auto* out = static_cast<LONG*>(data);
                    for (int i = 0; i < ids.Count(); ++i) out[i] = ids[i];
                    SafeArrayUnaccessData(idArray.parray);
                }
            }
            VARIANT date;
            VariantInit(&date);
            // Check-in depends on these values: outputClass is how the entry is found again, the
            // field map pairs the columns, and the two field names locate the original id and the
            // change code in the shapefile.
            added = idArray.parray ? log->AddEntry(transfer::Bstr(in.checkoutName), sourceName, transfer::Bstr(u""), outputClass, idArray,
                                                   transfer::Bstr(exporter.FieldMapText()), transfer::Bstr(exporter.OriginalIdFieldName()),
                                                   transfer::Bstr(exporter.ChangeCodeFieldName()), date)
                                   : E_OUTOFMEMORY;
            // Frees the id array along with the VARIANT.
            VariantClear(&idArray);
        }
        // Without its entry the handheld's edits could not come back.
        if (FAILED(added))
            return com::ReportError(added, IID_IVzTransLog, u"Feature layer export",
                                    u"The check-out of layer " + layer->GetName() + u" could not be recorded in the check-out log");
    }

    // The exporter's own result is returned, so a success code other than S_OK reaches the caller.
    return result;
}

}  // namespace handheld
