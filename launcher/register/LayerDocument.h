// The layer document type in HKEY_CLASSES_ROOT: ".lyr" files belong to
// "Layer.Document", whose "open" verb starts the launcher with "/dde" and
// sends it the open command by DDE (service "Startwell", topic "system").
#pragma once

#include <optional>
#include <string>

#include "platform/win32/types.h"

namespace launcher {

inline constexpr UINT kDocumentNameString = 3112;

// The registrar script of the rows; %DESCRIPTION%, %ICON%, %COMMAND% and
// %OPENCOMMAND% stand for the texts below.
std::u16string LayerDocumentScript();

// The texts the rows hold for a launcher at `program` (its full path).
struct LayerDocumentTexts {
    std::u16string description;  // string 3112
    std::u16string icon;         // "\"<program>\",1"
    std::u16string command;      // "\"<program>\" /dde open(\"%1\")"
    std::u16string openCommand;  // "open(\"%1\")"
};
LayerDocumentTexts MakeLayerDocumentTexts(const std::u16string& program, const std::u16string& description);

// The texts for the running program: its module file name and its string
// 3112; nothing (with *error) when its path is not known.
std::optional<LayerDocumentTexts> ProgramLayerDocumentTexts(std::u16string* error = nullptr);

// Writes (doRegister) or removes the rows of `texts`. On failure *error
// (optional) says which key failed and why.
HRESULT WriteLayerDocumentRows(const LayerDocumentTexts& texts, bool doRegister, std::u16string* error = nullptr);

// Writes (doRegister) or removes the rows for the running program. On
// failure *error (optional) says which key failed and why.
HRESULT RegisterLayerDocument(bool doRegister, std::u16string* error = nullptr);

}  // namespace launcher
