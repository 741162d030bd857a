// The two commands that pass the last key-down on: EditorAccel to the
// editing extension, ToolAccel to its current survey object tool.
#pragma once

#include "platform/com/unknown.h"
#include "survey/editor/Tessaly.h"

inline constexpr CLSID CLSID_EditorAccel = TessalyGuid(0x98CDB2E8, 0xEC4C, 0x11D4, 0xBAB9A08BA2000000ull);
inline constexpr CLSID CLSID_ToolAccel = TessalyGuid(0x98CDB2EA, 0xEC4C, 0x11D4, 0xBAB9A08BA2000000ull);

namespace survey {

HRESULT CreateEditorAccel(IUnknown** out);
HRESULT CreateToolAccel(IUnknown** out);

}  // namespace survey
