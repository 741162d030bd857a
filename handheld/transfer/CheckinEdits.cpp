/*
 * Finds a check-out's log entry by its output name and plays the shapefile's edits back into the
 * source that entry names. CheckinEdits resets the caller's flags and hands over to one Checkin
 * object. Its Run first reads the entry, the source, the shapefile, the field types and a table of
 * shapefile rows by original id. Then it opens or joins an edit operation, deletes and updates
 * source features in one pass, and inserts new ones last. The field types must be known before the
 * field map is built, and CopyValues needs both.
 */
#include "handheld/transfer/CheckinEdits.h"

#include <cmath>
#include <string>
#include <vector>

#include "handheld/containers/Naming.h"
#include "handheld/containers/Text.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "handheld/transfer/IdHashTable.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/win32/paths.h"

namespace handheld {
namespace {

using transfer::Bstr;
using transfer::TakeError;
using transfer::TextOf;

constexpr char16_t kSource[] = u"Fennic check in";

// Owns a VARIANT for one scope, so each early return or continue still frees its contents. Copying
// is off because two bitwise copies would clear the same string or object twice.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

// The name's path as a user reads it: the workspace folder, the name and
// ".shp".
std::u16string ShapefileText(IUnknown* name) {
    _com_ptr_t<IHostDatasetName> n(name);
    if (!n) return u"(unnamed)";
    Bstr title;
    n->GetName(&title.b);
    _com_ptr_t<IHostWorkspaceName> ws;
    n->GetWorkspaceName(&ws);
    Bstr path;
    if (ws) ws->GetPathName(&path.b);
    std::u16string folder = path.Text();
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder + title.Text() + u".shp";
}

std::u16string DatasetTitle(IUnknown* name) {
    _com_ptr_t<IHostDatasetName> n(name);
    Bstr title;
    if (n) n->GetName(&title.b);
    return title.Text();
}

// The type must match as well as the number. A null, or a VARIANT never filled because the
// shapefile has no such field, equals no code.
bool IsCode(const VARIANT& v, std::int32_t code) { return v.vt == VT_I4 && v.lVal == code; }

// The original id of a value: a 32-bit integer, or a double within range.
bool KeyOf(const VARIANT& v, std::uint32_t& key) {
    // The bits are kept, so id -1 becomes 4294967295. The update loop casts the source's ids the
    // same way, which is what makes the two sides meet.
    if (v.vt == VT_I4) {
        key = static_cast<std::uint32_t>(v.lVal);
        return true;
    }
    // The cast cuts toward zero, so 41.7 gives key 41 and 2147483647.9 still passes as 2147483647,
    // while 2147483648.0 is refused. Converting a double outside the 32-bit range is undefined, so
    // this test has to come before the cast.
    if (v.vt == VT_R8 && std::isfinite(v.dblVal) && v.dblVal > -2147483649.0 && v.dblVal < 2147483648.0) {
        key = static_cast<std::uint32_t>(static_cast<std::int32_t>(v.dblVal));
        return true;
    }
    return false;
}

// The working state of one check-in. Run appends to sourceTypes_, so an object serves a single
// call.
class Checkin {
public:
    Checkin(IHostEditor* editor, std::uint8_t* changed) : editor_(editor), changed_(changed) {}

    HRESULT Run(IUnknown* outputName, IUnknown* log, IUnknown** outOutputName, std::uint8_t* editable,
                const CheckinOptions& options);

private:
    // Writes the shapefile row's mapped values into the source row; code 2
    // leaves the shape alone.
    HRESULT CopyValues(IHostFeature* from, IHostRow* to, bool withShape);
    HRESULT WriteFailed(HRESULT hr, LONG id, const std::u16string& what) {
        const std::u16string cause = TakeError();
        return com::ReportError(hr, IID_IUnknown, kSource,
                                shapefile_ + u": feature " + win32::Utf16FromUtf8(std::to_string(id)) + u" " + what +
                                    (cause.empty() ? u"" : u": " + cause));
    }

    IHostEditor* editor_;
    // The caller's flag, raised just before a Delete or Store is tried. It returns to 0 when an
    // operation opened by Run is aborted or cannot be stopped.
    std::uint8_t* changed_;
    std::u16string shapefile_;
    // Indexed by shapefile field: the source field to write, or -1 for a field that is not copied.
    std::vector<LONG> map_;
    // Indexed by source field: VT_EMPTY marks one that must not be written, and Run keeps such
    // fields out of map_.
    std::vector<VARTYPE> sourceTypes_;
    LONG sourceShape_ = -1;
};

// Walks the shapefile's fields through map_ and puts each value into the source row. The caller
// still has to call Store; a failure leaves the row partly filled.
HRESULT Checkin::CopyValues(IHostFeature* from, IHostRow* to, bool withShape) {
    for (std::size_t l = 0; l < map_.size(); ++l) {
        const LONG m = map_[l];
        if (m < 0 || (m == sourceShape_ && !withShape)) continue;
        Var value;
        HRESULT hr = from->GetValue(static_cast<LONG>(l), &value.v);
        if (FAILED(hr)) return hr;
        const VARTYPE want = sourceTypes_[static_cast<std::size_t>(m)];
        // Null, empty and already fitting values pass unchanged, as does anything bound for a
        // VT_UNKNOWN field, which holds an object. A double 12.0 bound for a VT_I4 field becomes
        // the integer 12.
        if (value.v.vt != VT_NULL && value.v.vt != VT_EMPTY && value.v.vt != want && want != VT_UNKNOWN) {
            // A value the source field cannot take is written as null.
            Var converted;
            if (SUCCEEDED(VariantChangeType(&converted.v, &value.v, 0, want))) {
                VariantClear(&value.v);
                // This plain struct copy hands the contents over, so converted is marked empty
                // next; otherwise both destructors would free the same data.
                value.v = converted.v;
                converted.v.vt = VT_EMPTY;
            } else {
                VariantClear(&value.v);
                value.v.vt = VT_NULL;
            }
        }
        hr = to->PutValue(m, value.v);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT Checkin::Run(IUnknown* outputName, IUnknown* log, IUnknown** outOutputName, std::uint8_t* editable,
                     const CheckinOptions& options) {
    // The entry.
    _com_ptr_t<IVzTransLogEntries> entries(log);
    if (!entries) return E_FAIL;
    LONG count = 0;
    entries->GetEntryCount(&count);
    LONG index = -1;
    Bstr checkoutName, versionName, fieldMap, oidField, changeField;
    _com_ptr_t<IUnknown> sourceName, entryOutput;
    for (LONG i = 0; i < count && index < 0; ++i) {
        Bstr cn, vn, fm, of, cf;
        _com_ptr_t<IUnknown> sn, on;
        Var date;
        if (entries->GetEntry(i, &cn.b, &sn, &vn.b, &on, &fm.b, &of.b, &cf.b, &date.v) != S_OK) continue;
        if (!SameObject(on, outputName)) continue;
        index = i;
        // Swapping moves the strings to the outer variables. The loop's own Bstr objects are left
        // with null, which SysFreeString accepts.
        std::swap(checkoutName.b, cn.b), std::swap(versionName.b, vn.b), std::swap(fieldMap.b, fm.b);
        std::swap(oidField.b, of.b), std::swap(changeField.b, cf.b);
        sourceName = sn, entryOutput = on;
    }
    if (index < 0) return E_FAIL;
    Var ids;
    entries->GetEntryObjectIds(index, &ids.v);

    // The source.
    _com_ptr_t<IHostName> sourceAsName(sourceName);
    _com_ptr_t<IUnknown> sourceObject;
    // A source that cannot be opened and one that cannot be edited both end in E_FAIL, so the
    // cleared flag is what tells callers these cases from other failures.
    if (!sourceAsName || FAILED(sourceAsName->Open(&sourceObject)) || !sourceObject) {
        *editable = 0;
        return E_FAIL;
    }
    _com_ptr_t<IHostTable> source(sourceObject);
    _com_ptr_t<IHostDatasetEdit> editability(sourceObject);
    VARIANT_BOOL canEdit = VARIANT_FALSE;
    if (!source || !editability || FAILED(editability->IsEditable(&canEdit)) || canEdit != VARIANT_TRUE) {
        *editable = 0;
        return E_FAIL;
    }

    // The shapefile.
    shapefile_ = ShapefileText(entryOutput);
    _com_ptr_t<IHostName> outputAsName(entryOutput);
    _com_ptr_t<IUnknown> shapeObject;
    HRESULT hr = outputAsName ? outputAsName->Open(&shapeObject) : E_NOINTERFACE;
    _com_ptr_t<IHostFeatureClass> shp(shapeObject);
    if (FAILED(hr) || !shp) {
        const std::u16string cause = TakeError();
        return com::ReportError(E_FAIL, IID_IUnknown, kSource,
                                shapefile_ + u": the shapefile cannot be opened" + (cause.empty() ? u"" : u": " + cause));
    }

    // Fields.
    LONG oidAt = -1, codeAt = -1, shpCount = 0;
    shp->FindField(oidField.b, &oidAt);
    shp->FindField(changeField.b, &codeAt);
    _com_ptr_t<IHostFields> shpFields, sourceFields;
    shp->GetFields(&shpFields);
    if (shpFields) shpFields->GetFieldCount(&shpCount);
    source->GetFields(&sourceFields);
    LONG sourceCount = 0;
    if (sourceFields) sourceFields->GetFieldCount(&sourceCount);
    for (LONG i = 0; i < sourceCount; ++i) {
        _com_ptr_t<IHostField> f;
        sourceFields->GetField(i, &f);
        LONG type = host::kOidField;
        if (f) f->GetType(&type);
        sourceTypes_.push_back(host::FieldTypeEditable(type) ? host::ValueTypeOfField(type) : VARTYPE{VT_EMPTY});
    }
    _com_ptr_t<IHostFeatureClass> sourceClass(sourceObject);
    if (sourceClass) {
        Bstr shapeName;
        sourceClass->GetShapeFieldName(&shapeName.b);
        if (!shapeName.Text().empty()) source->FindField(shapeName.b, &sourceShape_);
    }

    // The shapefile's rows: code 1 to insert, whatever their original id;
    // codes 2 and 3 by id; any other code marks the id unchanged.
    LONG rows = 0;
    shp->FeatureCount(nullptr, &rows);
    using Row = _com_ptr_t<IHostFeature>;
    // The table gives three answers for an id: a row to copy from, an empty Row for a feature left
    // alone, or nothing for a deletion. Say ids 4, 7 and 9 went out, and the shapefile holds 4
    // with code 2, 7 with code 0 and a new row with code 1. Then 4 is updated, 7 is kept, 9 is
    // deleted and the new row is inserted.
    IdHashTable<Row> table(options.buckets ? options.buckets : IdHashTable<Row>::BucketsFor(static_cast<std::size_t>(std::max<LONG>(rows, 0))));
    std::vector<Row> inserts;
    {
        _com_ptr_t<IHostFeatureCursor> cursor;
        hr = shp->Search(nullptr, VARIANT_FALSE, &cursor);
        if (FAILED(hr)) return hr;
        if (!cursor) return E_FAIL;
        for (;;) {
            Row row;
            hr = cursor->NextFeature(&row);
            if (FAILED(hr)) return hr;
            if (!row) break;
            Var code, key;
            if (codeAt >= 0) row->GetValue(codeAt, &code.v);
            if (IsCode(code.v, kChangeAdded)) {
                inserts.push_back(row);
                continue;
            }
            std::uint32_t id = 0;
            if (oidAt < 0 || FAILED(row->GetValue(oidAt, &key.v)) || !KeyOf(key.v, id)) continue;
            table.Insert(id, IsCode(code.v, kChangeAttributes) || IsCode(code.v, kChangeGeometry) ? row : Row());
        }
    }

    // The source features that went out.
    _com_ptr_t<IHostRowCursor> fetched;
    // No operation has been opened by this call yet, so failures up to here return directly with
    // nothing to abort.
    hr = source->GetRows(ids.v, VARIANT_FALSE, &fetched);
    if (FAILED(hr)) return hr;
    if (!fetched) return E_FAIL;

    // The edit operation.
    _com_ptr_t<IHostWorkspace> ws;
    _com_ptr_t<IHostDataset>(sourceObject)->GetWorkspace(&ws);
    _com_ptr_t<IHostWorkspaceEdit> wsEdit(ws);
    VARIANT_BOOL open = VARIANT_FALSE;
    // When an operation is already open, started stays false and stopping or aborting is left to
    // whoever opened it. CheckInCheckouts counts on this for the operations it starts.
    if (wsEdit) wsEdit->IsInEditOperation(&open);
    bool started = false;
    if (open != VARIANT_TRUE) {
        hr = editor_ ? editor_->StartOperation() : E_FAIL;
        if (FAILED(hr)) {
            const std::u16string cause = TakeError();
            return com::ReportError(E_FAIL, IID_IUnknown, kSource,
                                    shapefile_ + u": no edit operation could be opened on the source" +
                                        (cause.empty() ? u"" : u": " + cause));
        }
        started = true;
        // The editor's operation must cover the source: an editor editing
        // another workspace would leave these writes outside any operation.
        open = VARIANT_FALSE;
        if (wsEdit) wsEdit->IsInEditOperation(&open);
        if (open != VARIANT_TRUE) {
            editor_->AbortOperation();
            return com::ReportError(E_FAIL, IID_IUnknown, kSource,
                                    shapefile_ + u": the source is not in the workspace being edited");
        }
    }
    // Write failures pass through here. WriteFailed runs first, as the argument, so its error info
    // is already set when the abort happens.
    const auto failed = [&](HRESULT why) {
        if (started) {
            // Keep the error info of the failure over that of the abort.
            IErrorInfo* info = nullptr;
            // GetErrorInfo takes the info off the thread and gives this code a reference, released
            // once SetErrorInfo holds its own. A null info clears whatever the abort reported.
            if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
            editor_->AbortOperation();
            SetErrorInfo(0, info);
            if (info) info->Release();
            *changed_ = 0;
        }
        return why;
    };

    // The field map: source name, shapefile name; pairs joined by ";".
    map_.assign(static_cast<std::size_t>(std::max<LONG>(shpCount, 0)), -1);
    // With "NAME,NAME_1", where NAME is source field 2 and NAME_1 is shapefile field 5, map_[5]
    // becomes 2. A pair without exactly two names, or with a name either side lacks, is skipped
    // and its field stays at -1.
    for (const std::u16string& pair : SplitText(fieldMap.Text(), u';')) {
        const std::vector<std::u16string> names = SplitText(pair, u',');
        if (names.size() != 2) continue;
        LONG s = -1, l = -1;
        source->FindField(Bstr(names[0]).b, &s);
        shp->FindField(Bstr(names[1]).b, &l);
        if (s < 0 || l < 0 || l >= shpCount || s >= sourceCount) continue;
        map_[static_cast<std::size_t>(l)] = sourceTypes_[static_cast<std::size_t>(s)] != VT_EMPTY ? s : -1;
    }

    // Updates and deletions.
    for (;;) {
        _com_ptr_t<IHostRow> feature;
        hr = fetched->NextRow(&feature);
        if (FAILED(hr)) return failed(hr);
        if (!feature) break;
        LONG id = -1;
        feature->GetOID(&id);
        const std::uint32_t key = static_cast<std::uint32_t>(id);
        const Row* row = table.Find(key);
        // The feature went out but the table has no entry for its id, which is read as a deletion.
        if (!row) {
            *changed_ = 1;
            if (FAILED(hr = feature->Delete())) return failed(WriteFailed(hr, id, u"was not deleted"));
            continue;
        }
        if (*row) {
            Var code;
            (*row)->GetValue(codeAt, &code.v);
            const bool geometry = IsCode(code.v, kChangeGeometry);
            if (geometry || IsCode(code.v, kChangeAttributes)) {
                if (FAILED(hr = CopyValues(*row, feature, geometry)))
                    return failed(WriteFailed(hr, id, u"has a value the source refuses"));
                *changed_ = 1;
                if (FAILED(hr = feature->Store())) return failed(WriteFailed(hr, id, u"was not written"));
            }
        }
        table.Remove(key);
    }

    // Inserts.
    for (const Row& row : inserts) {
        Var code;
        row->GetValue(codeAt, &code.v);
        if (!IsCode(code.v, kChangeAdded)) continue;
        LONG shpId = -1;
        row->GetOID(&shpId);
        _com_ptr_t<IHostRow> added;
        if (FAILED(hr = source->CreateRow(&added)) || !added)
            return failed(WriteFailed(FAILED(hr) ? hr : E_FAIL, shpId, u"(added) could not be made"));
        if (FAILED(hr = CopyValues(row, added, true)))
            return failed(WriteFailed(hr, shpId, u"(added) has a value the source refuses"));
        *changed_ = 1;
        if (FAILED(hr = added->Store())) return failed(WriteFailed(hr, shpId, u"(added) was not written"));
    }

    if (started) {
        // The output name is handed out only after the stop succeeds; until then the edits do not
        // count as made.
        if (FAILED(hr = editor_->StopOperation(Bstr(u"Fennic Check in: " + DatasetTitle(entryOutput)).b))) {
            *changed_ = 0;
            return hr;
        }
    }
    *outOutputName = entryOutput.Detach();
    return S_OK;
}

}  // namespace

HRESULT CheckinEdits(IHostEditor* editor, IUnknown* outputName, IUnknown* log, IUnknown** outOutputName,
                     std::uint8_t* editable, std::uint8_t* changed, const CheckinOptions& options) {
    if (!outputName || !editable || !changed) return E_POINTER;
    *changed = 0;
    *editable = 1;
    if (outOutputName) *outOutputName = nullptr;
    // Run writes the output name through its pointer on success without testing it, so a caller
    // that passes none gets this one, released below.
    IUnknown* ignored = nullptr;
    // Error text left by an earlier call would otherwise be picked up by TakeError as the cause of
    // a new failure.
    SetErrorInfo(0, nullptr);
    Checkin run(editor, changed);
    const HRESULT hr = run.Run(outputName, log, outOutputName ? outOutputName : &ignored, editable, options);
    if (ignored) ignored->Release();
    return hr;
}

}  // namespace handheld
