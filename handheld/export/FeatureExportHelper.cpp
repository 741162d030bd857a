/*
 * Exports a feature class into a new shapefile class, with a choice of fields and rows and, for a
 * check-out, two added fields. Run settles the output fields first, then opens or makes the
 * workspace, creates the class, maps source fields to output fields and copies row by row. Source
 * fields are known by their position throughout, and output fields by their place in a list that
 * starts with FID and Shape. A helper serves one run; the added names, exported ids and field map
 * text stay in its members afterwards.
 */
#include "handheld/export/FeatureExportHelper.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "handheld/containers/Text.h"
#include "platform/com/error.h"
#include "platform/host/data/write_interfaces.h"
#include "platform/win32/paths.h"

namespace handheld {
namespace {

// A null BSTR is a valid empty string, so it gives empty text. The length comes from the BSTR
// itself, not from a terminator.
std::u16string TextOf(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

// A shapefile keeps the first ten characters of a field's name.
std::u16string Stored(const std::u16string& name) { return name.substr(0, 10); }

HRESULT Report(HRESULT hr, const std::u16string& text) {
    return com::ReportError(hr, IID_IHostFeatureClass, u"Feature export", text);
}

// The result of a failed step: its own when it left error information
// (which stays set), else the exporter's code.
HRESULT StepFailure(HRESULT step, HRESULT code) {
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the error object off the thread, so it is set again for the caller before
    // the reference held here is released.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        SetErrorInfo(0, info);
        info->Release();
        // A step can return success and still give no usable object; then the exporter's code is
        // the result, since the step has no failure code to pass on.
        return FAILED(step) ? step : code;
    }
    return code;
}

// Gives one description per field, in field order, so that an index in the result is the field's
// position in the source. When shapeDef is passed and still null, it receives the definition of
// the first geometry field that yields one.
std::vector<host::FieldDescription> Describe(IHostFields* fields, IHostGeometryDef** shapeDef) {
    std::vector<host::FieldDescription> out;
    LONG n = 0;
    if (!fields || FAILED(fields->GetFieldCount(&n))) return out;
    for (LONG i = 0; i < n; ++i) {
        _com_ptr_t<IHostField> f;
        host::FieldDescription d;
        if (SUCCEEDED(fields->GetField(i, &f)) && f) {
            BSTR name = nullptr;
            f->GetName(&name);
            d.name = TextOf(name);
            SysFreeString(name);
            f->GetType(&d.type);
            f->GetLength(&d.length);
            f->GetPrecision(&d.precision);
            f->GetScale(&d.scale);
            if (shapeDef && !*shapeDef && d.type == host::kGeometryField) f->GetGeometryDef(shapeDef);
        }
        // A field that cannot be read still takes its place with a default description; leaving it
        // out would shift the positions of those after it.
        out.push_back(std::move(d));
    }
    return out;
}

// Releases the values of one row.
struct RowValues {
    std::vector<VARIANT> values;
    _com_ptr_t<IUnknown> shape;
    // VariantClear reads the type of a VARIANT, so each must be initialised before the first
    // Clear.
    explicit RowValues(std::size_t n) : values(n) {
        for (VARIANT& v : values) VariantInit(&v);
    }
    ~RowValues() { Clear(); }
    // A copy would hold the same strings and objects and free them a second time.
    RowValues(const RowValues&) = delete;
    RowValues& operator=(const RowValues&) = delete;
    void Clear() {
        for (VARIANT& v : values) VariantClear(&v);
        shape = nullptr;
    }
};

}  // namespace

// Tries the base and then the base with 0 to 9: with "__ChgCode" taken the result is "__ChgCode0".
// Empty text means that all eleven names are taken.
std::u16string AddedFieldName(const std::u16string& base, const std::vector<std::u16string>& taken) {
    const auto free = [&](const std::u16string& name) {
        return std::none_of(taken.begin(), taken.end(), [&](const std::u16string& t) { return SameName(t, name); });
    };
    if (free(base)) return base;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        if (free(base + digit)) return base + digit;
    return {};
}

// Nine characters leave room for the digit AddedFieldName may add within the ten a shapefile
// keeps: "OBJECTID" gives "__OBJECTI", and at a clash "__OBJECTI0".
std::u16string OriginalIdBase(const std::u16string& oidFieldName) { return (u"__" + oidFieldName).substr(0, 9); }

HRESULT FeatureExportHelper::OpenOutputWorkspace(IHostDatasetName* output, _com_ptr_t<IHostWorkspace>& workspace) {
    _com_ptr_t<IHostWorkspaceName> wsName;
    if (FAILED(output->GetWorkspaceName(&wsName)) || !wsName) return E_FAIL;
    _com_ptr_t<IHostName> asName(wsName);
    _com_ptr_t<IUnknown> opened;
    if (asName && SUCCEEDED(asName->Open(&opened)) && opened) {
        workspace = opened;
        return workspace ? S_OK : E_FAIL;
    }
    // A folder that is not there yet is made as a new workspace.
    BSTR path = nullptr;
    wsName->GetPathName(&path);
    const std::u16string folder = TextOf(path);
    SysFreeString(path);
    if (folder.empty()) return E_FAIL;
    std::error_code ec;
    // Makes one level only, so the parent folder must exist. For a folder already there it returns
    // false without an error, so an existing folder that would not open as a workspace ends in
    // failure here.
    if (!std::filesystem::create_directory(win32::HostPath(folder), ec) || ec) return E_FAIL;
    // Drops the error left by the first Open; otherwise StepFailure could report it for a later
    // failure.
    SetErrorInfo(0, nullptr);
    opened = nullptr;
    if (!asName || FAILED(asName->Open(&opened)) || !opened) return E_FAIL;
    workspace = opened;
    if (!workspace) return E_FAIL;
    workspaceCreated_ = true;
    return S_OK;
}

HRESULT FeatureExportHelper::Run(IHostDatasetName* source, IHostQueryFilter* filter, IHostGeometryDef* outputDef,
                                 IHostDatasetName* output, bool schemaOnly, bool checkOut) {
    if (ran_) return E_UNEXPECTED;
    ran_ = true;
    workspaceCreated_ = false;
    // StepFailure prefers error information found on the thread, so whatever an earlier call left
    // there must go first.
    SetErrorInfo(0, nullptr);
    if (!source || !output) return E_POINTER;

    // The source.
    _com_ptr_t<IHostName> sourceAsName(source);
    _com_ptr_t<IUnknown> opened;
    HRESULT hr = sourceAsName ? sourceAsName->Open(&opened) : E_NOINTERFACE;
    _com_ptr_t<IHostFeatureClass> fc(opened);
    if (FAILED(hr) || !fc) return StepFailure(hr, kExportSourceFailed);
    BSTR layerText = nullptr;
    source->GetName(&layerText);
    const std::u16string layer = TextOf(layerText);
    SysFreeString(layerText);
    _com_ptr_t<IHostFields> sourceFieldsObject;
    fc->GetFields(&sourceFieldsObject);
    _com_ptr_t<IHostGeometryDef> def(outputDef);
    _com_ptr_t<IHostGeometryDef> sourceDef;
    const std::vector<host::FieldDescription> sourceFields = Describe(sourceFieldsObject, &sourceDef);
    // The caller's geometry definition wins; the source's own is the fallback. A run with neither
    // fails further down, before the class is created.
    if (!def) def = sourceDef;

    // The fields chosen, in export order.
    std::vector<int> selected;
    std::u16string subFields;
    if (filter) {
        BSTR s = nullptr;
        filter->GetSubFields(&s);
        subFields = TrimBlanks(TextOf(s));
        SysFreeString(s);
    }
    const bool allFields = subFields.empty() || subFields == u"*";
    if (allFields) {
        for (std::size_t i = 0; i < sourceFields.size(); ++i) selected.push_back(static_cast<int>(i));
    } else {
        for (const std::u16string& piece : SplitText(subFields, u',')) {
            const std::u16string name = TrimBlanks(piece);
            int found = -1;
            for (std::size_t i = 0; i < sourceFields.size() && found < 0; ++i)
                if (SameName(sourceFields[i].name, name) &&
                    std::find(selected.begin(), selected.end(), static_cast<int>(i)) == selected.end())
                    found = static_cast<int>(i);
            selected.push_back(found);
        }
    }

    // The field list carries the output names.
    std::vector<host::FieldDescription> fieldList;
    if (fieldList_) {
        fieldList = Describe(fieldList_, nullptr);
        // The list is matched to the source by position: entry i names and types the output of
        // source field i. A different count would pair the wrong fields or read past the end.
        if (fieldList.size() != sourceFields.size())
            return Report(kExportFieldCount, u"The field list of " + layer + u" does not have the source's field count");
    } else {
        fieldList = sourceFields;
        for (host::FieldDescription& f : fieldList)
            if (f.type == host::kDoubleField && f.precision == 0 && f.scale == 0) {
                // The dBASE table of a shapefile stores numbers with a fixed width and number of
                // decimals, so a double that states neither gets 18 and 11. A field list set by
                // the caller is used unchanged.
                f.precision = 18;
                f.scale = 11;
            }
    }

    std::vector<OutField> fields;
    for (int i : selected)
        if (i >= 0) fields.push_back({fieldList[static_cast<std::size_t>(i)], i});

    // The added fields of a check-out. Without either the handheld's edits
    // could not come back, so the run fails before anything is made.
    originalIdName_.clear();
    changeCodeName_.clear();
    int originalAt = -1;
    if (checkOut) {
        std::vector<std::u16string> taken;
        for (const OutField& f : fields) taken.push_back(f.d.name);
        // Only the chosen fields are searched, so a check-out whose subfields leave out the object
        // id fails here.
        const auto oid = std::find_if(fields.begin(), fields.end(), [](const OutField& f) { return f.d.type == host::kOidField; });
        if (oid == fields.end())
            return Report(kExportCreateFailed, u"Layer " + layer + u" cannot be checked out: its export has no object-id field for the original ids");
        const std::u16string oidBase = OriginalIdBase(oid->d.name);
        const std::u16string originalId = AddedFieldName(oidBase, taken);
        if (originalId.empty())
            return Report(kExportCreateFailed, u"Layer " + layer + u" cannot be checked out: the fields " + oidBase + u" and " +
                                                   oidBase + u"0 to " + oidBase + u"9 are all taken");
        // The first added name must count as taken before the second is chosen. An object-id field
        // "ChgCode" gives "__ChgCode" for the original ids, and the change code then becomes
        // "__ChgCode0".
        taken.push_back(originalId);
        const std::u16string changeCode = AddedFieldName(u"__ChgCode", taken);
        if (changeCode.empty())
            return Report(kExportCreateFailed, u"Layer " + layer +
                                                   u" cannot be checked out: the fields __ChgCode and __ChgCode0 to __ChgCode9 are all taken");
        originalAt = static_cast<int>(fields.size());
        // The -1 marks a field that no source field feeds; the copy loop fills the original id
        // itself.
        fields.push_back({{originalId, host::kIntegerField, 8, 0, 0}, -1});
        fields.push_back({{changeCode, host::kIntegerField, 8, 0, 0}, -1});
        originalIdName_ = originalId;
        changeCodeName_ = changeCode;
    }

    // The output workspace and class.
    _com_ptr_t<IHostWorkspace> workspace;
    hr = OpenOutputWorkspace(output, workspace);
    if (FAILED(hr)) return StepFailure(hr, kExportWorkspaceFailed);
    {
        _com_ptr_t<IHostName> outputAsName(output);
        _com_ptr_t<IUnknown> existing;
        // Being able to open the output name is the test that it exists. Failure is the expected
        // answer here, so its error information is cleared below.
        if (outputAsName && SUCCEEDED(outputAsName->Open(&existing)) && existing)
            return Report(kExportCreateFailed, u"The output of " + layer + u" exists already");
        SetErrorInfo(0, nullptr);
    }
    if (!def) return Report(kExportCreateFailed, u"Layer " + layer + u" has no geometry definition");
    if (std::none_of(fields.begin(), fields.end(), [](const OutField& f) { return f.d.type == host::kGeometryField; }))
        return Report(kExportCreateFailed, u"The export of " + layer + u" has no shape field");
    BSTR outText = nullptr;
    output->GetName(&outText);
    std::u16string outName = TextOf(outText);
    SysFreeString(outText);
    if (outName.empty()) outName = layer;
    if (outName.empty()) return Report(kExportCreateFailed, u"The export of a layer has no output name");

    host::NewClassDescription description;
    description.name = outName;
    def->GetGeometryType(&description.shapeType);
    VARIANT_BOOL z = VARIANT_FALSE, m = VARIANT_FALSE;
    def->HasZ(&z);
    def->HasM(&m);
    description.z = z == VARIANT_TRUE;
    description.m = m == VARIANT_TRUE;
    _com_ptr_t<IHostSpatialReference> reference;
    def->GetSpatialReference(&reference);
    description.reference = reference;
    // The output as the shapefile reports it: FID, Shape, the attributes.
    std::vector<OutField> out{{{u"FID", host::kOidField, 4, 0, 0}, -1}, {{u"Shape", host::kGeometryField, 0, 0, 0}, -1}};
    int originalIndex = -1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const OutField& f = fields[i];
        // FID and Shape already stand at 0 and 1 in out, so only attributes are added. This keeps
        // out[i] in step with description.fields[i - 2], which the row copy relies on.
        if (f.d.type == host::kOidField || f.d.type == host::kGeometryField) continue;
        // With OBJECTID, Shape and NAME chosen, out becomes FID, Shape, NAME, original id, change
        // code: originalIndex is 3 and its value goes into row slot 1.
        if (static_cast<int>(i) == originalAt) originalIndex = static_cast<int>(out.size());
        description.fields.push_back(f.d);
        OutField stored = f;
        stored.d.name = Stored(f.d.name);
        out.push_back(std::move(stored));
    }
    _com_ptr_t<IHostInsertCursor> insert;
    hr = host::CreateShapefileClass(workspace, description, &insert);
    if (FAILED(hr) || !insert) return StepFailure(hr, kExportCreateFailed);

    // Output field map: which source field feeds each output field.
    std::vector<int> map(out.size(), -1);
    const auto mapped = [&](int k) { return std::find(map.begin(), map.end(), k) != map.end(); };
    // The output's shape field is fed by the source's, whatever its name
    // ("Shape" in a shapefile, often "geom" in a GeoPackage).
    const auto feeds = [&](std::size_t i, const host::FieldDescription& source, const std::u16string& name) {
        // Geometry is matched by type alone, other fields by the name as stored. A source
        // "OBJECTID" therefore does not feed "FID".
        if (out[i].d.type == host::kGeometryField || source.type == host::kGeometryField)
            return out[i].d.type == source.type;
        return SameName(name, out[i].d.name);
    };
    if (allFields) {
        for (std::size_t i = 0; i < out.size(); ++i)
            for (std::size_t k = 0; k < fieldList.size(); ++k)
                if (feeds(i, fieldList[k], Stored(fieldList[k].name)) && !mapped(static_cast<int>(k))) {
                    map[i] = static_cast<int>(k);
                    break;
                }
    } else {
        for (const std::u16string& piece : SplitText(subFields, u',')) {
            const std::u16string name = TrimBlanks(piece);
            int k = -1;
            // The pieces are looked up by source name, as in the selection above, but compared
            // with the output under the name from the field list, cut to ten characters.
            for (std::size_t i = 0; i < sourceFields.size() && k < 0; ++i)
                if (SameName(sourceFields[i].name, name) && !mapped(static_cast<int>(i))) k = static_cast<int>(i);
            if (k < 0) continue;
            const std::u16string n = Stored(fieldList[static_cast<std::size_t>(k)].name);
            for (std::size_t j = 0; j < out.size(); ++j)
                if (feeds(j, fieldList[static_cast<std::size_t>(k)], n)) {
                    map[j] = k;
                    break;
                }
        }
    }

    HRESULT copied = S_OK;
    // A schema-only run skips the copy and so leaves this set empty.
    exportedIds_.Clear();
    if (!schemaOnly) {
        _com_ptr_t<IHostFeatureCursor> cursor;
        hr = fc->Search(filter, VARIANT_TRUE, &cursor);
        if (FAILED(hr)) return StepFailure(hr, kExportNoCursor);
        if (!cursor) return kExportNoCursor;
        RowValues row(description.fields.size());
        LONG counted = 0;
        HRESULT walk = S_OK;
        for (;;) {
            _com_ptr_t<IHostFeature> feature;
            walk = cursor->NextFeature(&feature);
            // The walk ends on any result but S_OK or on a missing feature; walk keeps the result
            // so that an error can be told from the plain end below.
            if (walk != S_OK || !feature) break;
            // One row buffer serves the whole walk. Clearing it releases the last row's values and
            // leaves the columns without a source field empty.
            row.Clear();
            LONG id = -1;
            feature->GetOID(&id);
            // The binary search needs selection_ in ascending order. Without a selection every row
            // of the cursor goes on.
            if (selected_ && !std::binary_search(selection_.begin(), selection_.end(), static_cast<std::int32_t>(id))) continue;
            bool ok = true;
            for (std::size_t i = 2; i < out.size() && ok; ++i) {
                if (map[i] < 0) continue;
                VARIANT& v = row.values[i - 2];
                // Nulls leave as nulls: a blank dBASE value reads back as null.
                ok = SUCCEEDED(feature->GetValue(map[i], &v));
            }
            if (ok && map[1] >= 0) {
                VARIANT v;
                VariantInit(&v);
                ok = SUCCEEDED(feature->GetValue(map[1], &v));
                // The smart pointer takes its own reference, so clearing the VARIANT below does
                // not release the shape. A value of another type leaves the shape null.
                if (ok && v.vt == VT_UNKNOWN) row.shape = v.punkVal;
                VariantClear(&v);
            }
            if (!ok) continue;
            if (originalIndex >= 0) {
                // Written after the source values, in the slot two below the output index because
                // FID and Shape have none.
                VARIANT& v = row.values[static_cast<std::size_t>(originalIndex - 2)];
                VariantClear(&v);
                v.vt = VT_I4;
                v.lVal = id;
            }
            if (FAILED(insert->InsertFeature(row.shape, static_cast<LONG>(row.values.size()), row.values.data(), nullptr))) {
                // The refusal is dealt with here; its error information must not turn up in
                // StepFailure for a later step.
                SetErrorInfo(0, nullptr);
                continue;  // a row the output refuses is dropped
            }
            // Reached only when the output took the row, so the set holds neither skipped nor
            // refused ids.
            exportedIds_.Insert(id);
            ++counted;
        }
        if (FAILED(walk)) {
            // When the walk breaks off after some rows, those are kept: the run goes on to flush
            // and index them and returns kExportPartlyCopied at the end. With no row written it
            // stops here, and E_ABORT counts as cancelled.
            copied = counted > 0 ? kExportPartlyCopied : kExportNothingCopied;
            if (!counted) return StepFailure(walk, walk == E_ABORT ? kExportCancelled : kExportNothingCopied);
        }
    }
    // Also done for a schema-only run, and before the spatial index is created.
    hr = insert->Flush();
    if (FAILED(hr)) return StepFailure(hr, kExportFlushFailed);
    hr = insert->CreateSpatialIndex();
    if (FAILED(hr)) return hr;
    insert = nullptr;

    fieldMapText_.clear();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (map[i] < 0) continue;
        if (!fieldMapText_.empty()) fieldMapText_ += u';';
        // Pairs of source and output name, with semicolons between them: a source with geom and
        // POPULATION_2000 gives "geom,Shape;POPULATION_2000,POPULATION". The added check-out
        // fields have no source and are left out.
        fieldMapText_ += sourceFields[static_cast<std::size_t>(map[i])].name + u',' + out[i].d.name;
    }
    return copied;
}

}  // namespace handheld
