// The block codings of the string and integer storages and the OID posting
// structure (layout in format/LookupFile.h):
//
//   integer array: VU(w) count, then a kind-1 packed column of the values
//                  (arrays/ArrayCodecs.h); w = 14 in the blocks of the
//                  posting value storage, 7 everywhere else
//   text block:    VU(7) n; when n > 0 one byte block (blocks/ByteBlocks.h)
//                  of the n texts, each followed by a line feed, and a
//                  final 0 unit
//
// Texts holding a line feed or a 0 unit cannot be stored and are refused;
// a reader splits at either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geocode/storages/BlockStorages.h"
#include "engine/geocode/storages/BlockedListWriter.h"

namespace geocode {

constexpr std::uint32_t kArrayCountBits = 7;
constexpr std::uint32_t kPostingCountBits = 14;

void WriteIntArray(CLookupFileWriter& w, const std::vector<std::uint32_t>& values,
                   std::uint32_t countBits = kArrayCountBits);
std::vector<std::uint32_t> ReadIntArray(CLookupFileReader& r, const char* structure,
                                        std::uint32_t countBits = kArrayCountBits);
// Throws std::invalid_argument for a text holding a line feed or a 0 unit.
void WriteTextBlock(CLookupFileWriter& w, const std::vector<std::u16string>& texts);
// The same block of count texts given joined, each followed by a line feed
// (none holding a line feed or a 0 unit); block takes the closing 0.
void WriteJoinedTextBlock(CLookupFileWriter& w, std::size_t count, std::vector<char16_t>& block);
std::vector<std::u16string> ReadTextBlock(CLookupFileReader& r, const char* structure);
// The same block into out, its buffers reused.
void ReadTextBlock(CLookupFileReader& r, const char* structure, STextBlock& out);

// The file's codings for the storage readers and writers.
const SStorageCodecs& FileStorageCodecs();
BatchCoder<std::u16string> TextBlockCoder();
PositionCoder IntArrayCoder(std::uint32_t countBits = kArrayCountBits);

// A whole string or integer storage at the writer's next word; its position.
std::uint32_t WriteStringStorage(CLookupFileWriter& w, const std::vector<std::u16string>& texts,
                                 std::uint32_t perBlock);
// The same storage with its blocks written by coder (which must write what
// TextBlockCoder would).
std::uint32_t WriteStringStorage(CLookupFileWriter& w, const std::vector<std::u16string>& texts, std::uint32_t perBlock,
                                 BatchCoder<std::u16string> coder);
std::uint32_t WriteIntStorage(CLookupFileWriter& w, const std::vector<std::uint32_t>& values, std::uint32_t perBlock);

}  // namespace geocode
