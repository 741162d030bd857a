/*
 * Maps text-encoding identifiers to charset names and back. The fixed Unicode names are looked up
 * in a table; other identifiers go through the code page in their upper half.
 */
#include "engine/codecs/kvi/KviEncodings.h"

#include "engine/core/text/CodePageConverter.h"
#include "engine/i18n/CodePages.h"

namespace kvcodec {
namespace {

struct SUnicodeName {
    std::uint32_t id;
    const char* name;
};
constexpr SUnicodeName kUnicodeNames[] = {
    {511, "UTF-8"}, {767, "UTF-16BE"}, {1023, "UTF-16LE"}, {1279, "UTF-32BE"}, {1535, "UTF-32LE"}};

}  // namespace

bool EncodingIdOfName(const std::string& name, std::uint32_t* id) {
    for (const SUnicodeName& u : kUnicodeNames)
        if (name == u.name) {
            *id = u.id;
            return true;
        }
    return false;
}

bool GetTextEncodingKey(std::uint32_t* id) {
    *id = 1023;
    return true;
}

bool EncodingNameOfId(std::uint32_t id, std::string* name, int* minBytes, int* maxBytes) {
    const char* found = nullptr;
    // The five fixed identifiers all end in 0xFF, which is why the code page lookup below leaves
    // that ending out. 0x04E40000 is looked up as code page 0x04E4 = 1252.
    for (const SUnicodeName& u : kUnicodeNames)
        if (id == u.id) found = u.name;
    // A code page in the high half: its charset name, as tables name it.
    if (found == nullptr && (id & 0xFF) != 0xFF && id > 0xFFFF) found = kvodb_utils::CharsetNameOfCodePage(id >> 16);
    // The outputs are left untouched on failure.
    if (found == nullptr) return false;
    *name = found;
    *minBytes = GetCodePageMinCharSize(found);
    *maxBytes = GetCodePageMaxCharSize(found);
    return true;
}

}  // namespace kvcodec
