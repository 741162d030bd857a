// Text-encoding identifiers of the table writer: 511 "UTF-8", 767
// "UTF-16BE", 1023 "UTF-16LE", 1279 "UTF-32BE", 1535 "UTF-32LE"; any other
// identifier holds a Windows code page in its upper 16 bits.
#pragma once

#include <cstdint>
#include <string>

namespace kvcodec {

// The identifier of one of the five names (compared exactly); false for any
// other name.
bool EncodingIdOfName(const std::string& name, std::uint32_t* id);
// The identifier under which the writer stores texts: always 1023.
bool GetTextEncodingKey(std::uint32_t* id);
// The charset name of an identifier: one of the five names, or the
// converter name of the code page in its upper 16 bits; false when there is
// none. The byte sizes of one character come from the converter of that
// name (4 each when it cannot be opened).
bool EncodingNameOfId(std::uint32_t id, std::string* name, int* minBytes, int* maxBytes);

}  // namespace kvcodec
