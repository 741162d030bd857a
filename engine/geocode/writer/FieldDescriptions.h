// The field-description file of a first index:
//
//   <LookupIndexFields caseSensitive="0">
//     <Filter name="Country" required="1"><Source name="CC"/></Filter>
//     <Feature name="Name" required="1"><Source name="NAME"/></Feature>
//     <Alias field="Name" name="STREET" alias="ST"/>
//     <Conversion field="Country" from="Deutschland" to="DE"/>
//     <Diacritics derive="latin"/>   or   <Diacritics><Pair plain="E" marked="É"/></Diacritics>
//   </LookupIndexFields>
//
// Filters and features keep their file order; the last required feature is
// the key field. A field has one or two sources (two are alternatives); at
// most six filters; aliases belong to feature fields. derive="latin" gives
// a pair for each character of U+00C0-U+017F whose canonical decomposition
// is a letter followed by combining marks, the letter being the plain
// character. Errors name the file and the line of the element.
#pragma once

#include <string>
#include <vector>

#include "engine/geocode/writer/LookupIndexWriter.h"

namespace geocode {

struct SFieldDescriptions {
    LookupFieldsInfo info;  // columns not yet resolved
    std::vector<std::vector<std::u16string>> filterSources, featureSources;
};

// The pairs of derive="latin": {plain, marked} for U+00C0-U+017F.
std::vector<std::pair<char16_t, char16_t>> LatinDiacriticPairs();

// Parses the file's bytes; name is the file's name for messages. Throws
// CLookupBuildError "<name>:<line>: <cause>".
SFieldDescriptions ParseFieldDescriptions(const std::string& bytes, const std::string& name);
// Reads and parses the file at path (a missing file names it too).
SFieldDescriptions ReadFieldDescriptions(const std::string& path);

}  // namespace geocode
