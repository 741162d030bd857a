// The desktop side of the layer document type: a desktop entry that opens
// ".lyr" files with the launcher, and the MIME type of "*.lyr", both under
// the user's data folder ($XDG_DATA_HOME, else ~/.local/share):
//   applications/startwell.desktop
//   mime/packages/startwell-layer.xml
// The desktop and MIME databases of that folder are refreshed with
// update-desktop-database and update-mime-database when they are installed.
#pragma once

#include <optional>
#include <string>

namespace launcher {

inline constexpr const char* kLayerMimeType = "application/x-teldra-layer";
inline constexpr const char* kDesktopEntryName = "startwell.desktop";
inline constexpr const char* kMimePackageName = "startwell-layer.xml";

// The user's data folder; nothing (with *error) when neither variable
// gives an absolute folder.
std::optional<std::string> UserDataFolder(std::string* error = nullptr);

// The desktop entry's text for the launcher at `program`; nothing (with
// *error) for a path with a control character.
std::optional<std::string> DesktopEntryText(const std::string& program, const std::string& description,
                                            std::string* error = nullptr);
// The MIME package's text.
std::string MimePackageText(const std::string& description);

// Writes (doRegister) or removes the two files under `data`; false with
// *error naming the file and the cause. A file is written beside its
// place and renamed over it.
bool RegisterDesktop(const std::string& data, const std::string& program, const std::string& description,
                     bool doRegister, std::string* error = nullptr);

}  // namespace launcher
