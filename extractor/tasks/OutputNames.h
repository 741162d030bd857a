// Names of the files an extraction run writes.
#pragma once

#include "engine/core/text/str_t.h"
#include "extractor/dda/DDA.h"

namespace dda {

// Replaces each of < > : " / \ | * ? by '_'.
void SanitizeFileName(decore::str_t& name);

// SanitizeFileName, and a name made only of dots (or empty) becomes
// underscores, so that a name from map content always names a file inside
// its folder.
void SafeFileName(decore::str_t& name);

// Full path of the output map document (".dyx") from the project's DYX_NAME,
// DYX_PATH, PREFIX and SUFFIX, the output folder (OUTPUT_PATH with one
// backslash) and the output map's name (null: no output document, which is
// an error unless DYX_NAME is "FOLDER").
decore::str_t GetOutputDocumentPath(IDDAPropertySet* projectProperties, const decore::str_t& outputFolder,
                                    const WCHAR* mapName);

// Workspace factory identifier for an output FORMAT; empty for others.
decore::str_t GetWorkspaceFactoryProgID(const WCHAR* format);

}  // namespace dda
