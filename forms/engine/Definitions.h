// Finding definition files. Definitions carry scripts, so they are read
// only from the definition root, from folders below it or absolute folders
// the host named that a folder list (XAD.LOC, else Ptq.LOC, section "loc")
// names, and from the input file's own folder; never from the current
// folder, the search path or a fixed drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/files.h"

namespace forms {

// Status of a folder list that could not be read.
inline constexpr std::int32_t kStatusLocUnreadable = 408;
// Status of a definition that was not found.
inline constexpr std::int32_t kStatusDefinitionNotFound = 409;

// The folders definitions may come from (Windows texts, absolute).
struct DefinitionPlaces {
    std::u16string root;                      // the definition root
    std::vector<std::u16string> hostFolders;  // folders the host named
    std::u16string inputFolder;               // the input file's folder; may be empty
    // True when the path (made absolute, links followed) lies in one of them.
    bool Allows(const std::u16string& path) const;
};

struct DefinitionSearch {
    std::u16string found;               // full path of the hit
    std::vector<std::u16string> tried;  // every path tested, in order
    std::int32_t status = 0;            // 408 or 409 on failure
    std::u16string message;             // names the file and cause on failure
};

// The section "loc" of a folder list; false with `message` ("Err reading",
// the file and the line or cause) when the list cannot be read or has none.
bool ReadLocSection(const std::u16string& file, std::vector<win32::ProfileEntry>& entries, std::u16string& message);

// Whether a file (not a folder) of that name exists.
bool FileExists(const std::u16string& path);

// The file part of a path: the text after its last "\" or "/".
std::u16string FileNameOfPath(const std::u16string& path);

// Looks for the file part of `name` in `folder`, then in the folders that
// the folder's list names under the kind (compared without regard to case,
// trimmed), in their order. A folder outside the places is passed over
// (noted in `tried` with its reason); a folder list that cannot be read
// gives status 408 naming its path and line. True with `found` set on a
// hit; otherwise status 409 (or 408) and the message.
bool SearchDefinitionFile(const DefinitionPlaces& places, const std::u16string& folder, const std::u16string& name,
                          const std::u16string& kind, DefinitionSearch& search);

}  // namespace forms
