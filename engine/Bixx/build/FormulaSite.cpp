#include "engine/Bixx/build/FormulaSite.h"

#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/core/Exceptions.h"

namespace kvo2x0ixx {

IEncoder* CreateIndexEncoder(const GUID& classId, std::uint32_t codePage) {
    IEncoder* e = CreateKeyEncoder(classId, codePage);
    if (e == nullptr && classId == kFormulaEncoderId)
        decore::ThrowMessage(decore::SourcePosition("Bixx/IxxBuilder", __LINE__), "Formula encoder not built");
    return e;
}

bool FormulaEncoderTexts(IEncoder*, std::u16string*, std::u16string*, std::u16string*) { return false; }

}  // namespace kvo2x0ixx
