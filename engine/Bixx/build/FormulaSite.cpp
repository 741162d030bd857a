/*
 * Gives access to the texts that only a formula encoder holds, by testing the encoder's dynamic
 * type behind the common interface.
 */
#include "engine/Bixx/build/FormulaSite.h"

#include "engine/Bixx/encoders/FormulaEncoder.h"

namespace kvo2x0ixx {

bool FormulaEncoderTexts(IEncoder* encoder, std::u16string* builder, std::u16string* query, std::u16string* identifier) {
    // A null encoder also gives null here, hence false; the three outputs are then left untouched.
    auto* f = dynamic_cast<FormulaEncoder*>(encoder);
    if (f == nullptr) return false;
    *builder = f->BuilderText();
    *query = f->QueryText();
    *identifier = f->IdentifierText();
    return true;
}

}  // namespace kvo2x0ixx
