// Finding and loading the form definition: the explicit file, the marker
// of a definition given as text ("XFDSTR"), or the search ("XFDSRCH") by
// the XFDEF_PATH parameter, below the input's folder, by the input's name
// and in the definition folders.
#pragma once

#include <string>

#include "forms/engine/Definitions.h"
#include "forms/model/Settings.h"

namespace forms {

// `inputFile` is the file the input was loaded from (empty for text).
// True when `document` holds the loaded form definition. Failures set the
// status: 409 "XFD file '<path>' not found!" for an explicit path naming no
// file (no message), 409 "XFD not found!" when nothing could be loaded and
// 4 with the parser's reason, file, line and column for a definition that
// does not parse (both shown when message boxes are allowed). Files outside
// `places` are not taken.
bool FindXFDFile(clssGlobals_& settings, const DefinitionPlaces& places, const std::u16string& reference,
                 const std::u16string& explicitFile, const std::u16string& inputFile, IXMLDOMDocument* document);

}  // namespace forms
