// The parameters of X_DEF blocks and the includes of attribute
// definitions: an X_DEF inside an element R names a file (XADEF_PATH) and
// the element of that file (XADEF_XPATH) whose children R receives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/engine/Definitions.h"
#include "forms/model/Settings.h"

namespace forms {

// Status of a definition refused whole (not well-formed, an include cycle
// or includes nested too deep).
inline constexpr std::int32_t kStatusDefinitionRefused = 4;
// Includes nest at most this deep.
inline constexpr std::int16_t kMaxIncludeDepth = 32;

// A path from a drive letter or a leading "\\" or "/".
bool IsAbsolute(const std::u16string& path);

// Reads the parameters under "//X_DEF/*" (each value the trimmed XML of the
// parameter's first child) into the settings: XADEF_PATH, XFDEF_PATH,
// XADEF_XPATH, XFDEF_XPATH, HELP_PATH; an IF element's ID joins colJmpID.
// With `override` a value replaces the one held, else fills an empty one.
void ReadXDefParams(clssGlobals_& settings, IXMLDOMDocument* document, bool override);

class XDefExpander {
public:
    // `file` is the path of the definition being expanded (its folder
    // resolves relative include paths); included files must lie in `places`.
    XDefExpander(clssGlobals_& settings, DefinitionPlaces places, std::u16string file)
        : settings_(settings), places_(std::move(places)), chain_{std::move(file)}, same_{Canonical(chain_.back())} {}

    // Replaces each include of `target` (the X_DEF of the document element
    // itself excepted at level 0) by the children it names; an include that
    // cannot be read stays. False when an include was refused: a file
    // already being expanded, a file outside the places or nesting deeper
    // than kMaxIncludeDepth; the status (4 or 409) names the files.
    bool ExpandXDefIncludes(IXMLDOMDocument* target, IXMLDOMDocument* source, std::int16_t& level);

private:
    bool Refuse(std::int32_t status, const std::u16string& message);
    std::u16string Resolve(const std::u16string& path) const;

    clssGlobals_& settings_;
    DefinitionPlaces places_;
    // The file as the file system names it (links followed, "." and ".."
    // gone), for telling one file under two names.
    static std::u16string Canonical(const std::u16string& path);

    std::vector<std::u16string> chain_;  // the files being expanded, outermost first
    std::vector<std::u16string> same_;   // their canonical names
    bool refused_ = false;
};

}  // namespace forms
