/*
 * Picks the column class for a numeric type code and sets it up from a template stream. The code
 * comes as an argument, so source must already stand where the chosen class's AttachTemplate
 * starts reading; out is passed on as the column's output.
 */
#include "engine/codecs/packed/CompositeColumns.h"
#include "engine/codecs/packed/IndexedTextColumn.h"
#include "engine/codecs/packed/RunColumns.h"
#include "engine/codecs/packed/WordColumns.h"
#include "platform/mfc/exceptions.h"

namespace packed {
namespace {

template <class T>
std::unique_ptr<CPackedColumn> Make(CBitStream& source, CBitStream* out) {
    // Owned from the start, so the column is freed if AttachTemplate throws.
    auto column = std::make_unique<T>();
    column->AttachTemplate(source, out);
    return column;
}

}  // namespace

std::unique_ptr<CPackedColumn> CreatePackedColumn(int typeCode, CBitStream& source, CBitStream* out) {
    switch (typeCode) {
    case 1: return Make<CPackedIntColumn>(source, out);
    case 2: return Make<CPackedTextColumn>(source, out);
    case 3: return Make<CPackedDictColumn>(source, out);
    case 4: return Make<CPackedFixedColumn>(source, out);
    case 5: return Make<CPackedWordColumn>(source, out);
    case 11: return Make<CPackedRunIntColumn>(source, out);
    case 12: return Make<CPackedRunTextColumn>(source, out);
    // Both codes give the same class, so the column itself does not tell them apart.
    case 13:
    case 23: return Make<CPackedRunDictColumn>(source, out);
    case 15: return Make<CPackedRunWordColumn>(source, out);
    case 21: return Make<CPackedRangePairColumn>(source, out);
    case 22: return Make<CPackedIntPairColumn>(source, out);
    case 202: return Make<CPackedIndexedTextColumn>(source, out);
    // An unknown code throws, so the caller never gets a null column.
    default: AfxThrowNotSupportedException();
    }
}

}  // namespace packed
