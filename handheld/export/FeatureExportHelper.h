// Copies one feature class into a new shapefile of an output folder. In
// check-out mode the shapefile gets the original-id field and the
// change-code field, and the run records which source features went out
// and how source and output fields pair up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "handheld/containers/HeapArray.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"

namespace handheld {

// Run results beside S_OK and the hosts' own codes.
inline constexpr HRESULT kExportSourceFailed = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT kExportWorkspaceFailed = static_cast<HRESULT>(0x80040204);
inline constexpr HRESULT kExportCreateFailed = static_cast<HRESULT>(0x80040205);
inline constexpr HRESULT kExportCopyFailed = static_cast<HRESULT>(0x80040207);
inline constexpr HRESULT kExportNoCursor = static_cast<HRESULT>(0x8004020A);
inline constexpr HRESULT kExportCancelled = static_cast<HRESULT>(0x8004020D);
inline constexpr HRESULT kExportFieldCount = static_cast<HRESULT>(0x8004020E);
inline constexpr HRESULT kExportFlushFailed = static_cast<HRESULT>(0x8004020F);
inline constexpr HRESULT kExportPartlyCopied = static_cast<HRESULT>(0x80040213);
inline constexpr HRESULT kExportNothingCopied = static_cast<HRESULT>(0x80040214);

// The name an added field takes among the names of `taken` (case ignored):
// base itself, else base followed by one digit 0 to 9; empty when all
// eleven are taken.
std::u16string AddedFieldName(const std::u16string& base, const std::vector<std::u16string>& taken);
// The base of the original-id field: "__" and the object-id field's name,
// cut to 9 characters.
std::u16string OriginalIdBase(const std::u16string& oidFieldName);

class FeatureExportHelper {
public:
    FeatureExportHelper() = default;
    FeatureExportHelper(const FeatureExportHelper&) = delete;
    FeatureExportHelper& operator=(const FeatureExportHelper&) = delete;

    // A field list carrying the output names, as many fields as the source
    // has, in its order; checked by Run.
    void SetFieldList(IHostFields* fields) { fieldList_ = fields; }
    // Only the features of these object ids (ascending) go; without a
    // call, every feature that meets the filter.
    void SetSelection(std::vector<std::int32_t> ids) {
        selection_ = std::move(ids);
        selected_ = true;
    }

    // Exports once. filter: its list of fields to fetch chooses the fields
    // ("*" or empty: all); outputDef: the output's geometry definition
    // (null: the source's). In check-out mode a missing original-id or
    // change-code field fails the run with error info naming the layer and
    // the fields, before any file is made.
    HRESULT Run(IHostDatasetName* source, IHostQueryFilter* filter, IHostGeometryDef* outputDef, IHostDatasetName* output,
                bool schemaOnly, bool checkOut);

    const HeapArray<std::int32_t>& ExportedIds() const { return exportedIds_; }
    const std::u16string& FieldMapText() const { return fieldMapText_; }
    const std::u16string& OriginalIdFieldName() const { return originalIdName_; }
    const std::u16string& ChangeCodeFieldName() const { return changeCodeName_; }
    bool WorkspaceCreated() const { return workspaceCreated_; }

private:
    struct OutField {
        host::FieldDescription d;
        int source = -1;  // index into the field list, -1 for an added field
    };

    HRESULT OpenOutputWorkspace(IHostDatasetName* output, _com_ptr_t<IHostWorkspace>& workspace);

    std::u16string originalIdName_, changeCodeName_, fieldMapText_;
    HeapArray<std::int32_t> exportedIds_;
    _com_ptr_t<IHostFields> fieldList_;
    std::vector<std::int32_t> selection_;
    bool selected_ = false;
    bool workspaceCreated_ = false;
    bool ran_ = false;
};

}  // namespace handheld
