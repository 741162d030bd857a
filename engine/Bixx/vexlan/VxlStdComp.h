// The compiler with the standard built-ins: operators and control (group
// 1), system (2), mathematics (3) and strings (4), registered in that order,
// which fixes the symbol indexes that program files store; version "v4.1".
//
// "message" shows nothing: a batch evaluation keeps the text among the
// compiler's messages and answers as an OK button would (1). "beep" is
// silent.
#pragma once

#include "engine/Bixx/vexlan/VxlComp.h"

class TTVxlStdComp : public TTVxlComp {
public:
    int Initialize() override;
};

namespace vxl {

// Shared by the built-ins of every group.
bool AnyNull(const TTResult* args, int n);
// 14 unless the text stays within the compiler's text bound.
int SetText(TTResult* result, const std::u16string& text);

}  // namespace vxl
