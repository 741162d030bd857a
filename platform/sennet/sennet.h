// Stand-in of the outside geostatistics helper library: the engine's
// message texts, free output names and the error box.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace sennet {

// The geostatistics engine's text for a message number (the low 16 bits of
// a facility-4000 failure); a text naming the number for an unknown one.
void GetEngineErrorMsg(unsigned code, std::u16string& text);

// A name not yet used in the folder: `base`, else base1, base2, ... where
// nothing in the folder has that name before its extension (compared
// without regard to ASCII case). False when the folder does not exist.
bool CreateTempName(const std::u16string& folder, const std::u16string& base, std::u16string& name);

// Shows the thread's error information (its description, else
// "Unspecified error") in a box owned by the window; with flag 1 the
// information is taken (cleared) by the showing.
void ShowErrorMsg(HWND owner, int flag);

}  // namespace sennet
