#include "engine/codecs/object/FactoryTables.h"

#include <vector>

#include "engine/codecs/descriptors/ValueDescriptor.h"

namespace kvcodec {

namespace {

template <EValueType T>
std::unique_ptr<CCodecObject> MakeDescriptor(std::uint32_t version) {
    return std::make_unique<CValueDescriptor>(version, T);
}

}  // namespace

// FILE FORMAT: the logical type identifiers come from the table reader's
// one table (engine/table/LogicalTypes); the order is the factory's.
std::span<const SCodecRow> LogicalTypeRows() {
    static const std::vector<SCodecRow> rows = {
        {CValueDescriptor::TypeId(EValueType::String), &MakeDescriptor<EValueType::String>},
        {CValueDescriptor::TypeId(EValueType::Int32), &MakeDescriptor<EValueType::Int32>},
        {CValueDescriptor::TypeId(EValueType::Double), &MakeDescriptor<EValueType::Double>},
        {CValueDescriptor::TypeId(EValueType::IntText), &MakeDescriptor<EValueType::IntText>},
        {CValueDescriptor::TypeId(EValueType::DoubleText), &MakeDescriptor<EValueType::DoubleText>},
        {CValueDescriptor::TypeId(EValueType::Shape), &MakeDescriptor<EValueType::Shape>},
        {CValueDescriptor::TypeId(EValueType::Date), &MakeDescriptor<EValueType::Date>},
    };
    return rows;
}

}  // namespace kvcodec
