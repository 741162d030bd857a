/*
 * Keeps the message table in code order and finds a code by binary search. The order is checked
 * while compiling, so a misplaced entry or a repeated code stops compilation instead of making
 * lookups miss.
 */
#include "engine/network/build/messages/BuildMessages.h"

#include <algorithm>
#include <iterator>

namespace netbuild {

namespace {

constexpr SBuildMessage kMessages[] = {
#include "engine/network/build/messages/BuildMessageTable.inc"
};

constexpr bool Increasing() {
    for (std::size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].code >= kMessages[i].code) return false;
    return true;
}
static_assert(Increasing(), "build message codes are kept in increasing order");

}  // namespace

const SBuildMessage* FindBuildMessage(std::int32_t code) noexcept {
    const auto* end = std::end(kMessages);
    const auto* it = std::lower_bound(std::begin(kMessages), end, code,
                                      [](const SBuildMessage& m, std::int32_t c) { return m.code < c; });
    return it != end && it->code == code ? it : nullptr;
}

// A code that is not in the table gives the same empty string as an entry without text.
std::u16string BuildCodeText(std::int32_t code) {
    const SBuildMessage* m = FindBuildMessage(code);
    return m ? std::u16string(m->text).substr(0, 255) : std::u16string();
}

const SBuildMessage* BuildMessages(std::size_t* count) noexcept {
    *count = std::size(kMessages);
    return kMessages;
}

}  // namespace netbuild
