// The base of the tests' fake weights files: one attribute, without a
// name, kind, flag or scale.
#pragma once

#include <cstdint>

#include "engine/network/weights/weightfiles/WeightsFiles.h"

namespace weightstest {

class CStubWeightsFile : public netweights::CWeightsFileI {
public:
    std::uint32_t GetAttributeCount() const override { return 1; }
    bool FindAttribute(const char16_t*, std::uint32_t*) const override { return false; }
    bool GetAttributeKind(std::uint32_t, BYTE*) const override { return false; }
    bool GetAttributeName(std::uint32_t, const char16_t**) const override { return false; }
    bool GetAttributeFlag(std::uint32_t, int*) const override { return false; }
    bool GetAttributeScale(std::uint32_t, float*) const override { return false; }
};

}  // namespace weightstest
