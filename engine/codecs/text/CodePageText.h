// Code-page words of the codec family and conversion of texts between them.
//
// Word: low byte not 0xFF: a Windows code page in the high 16 bits (the low
// 16 bits, a language identifier, are ignored); low byte 0xFF: a Unicode
// encoding by the low 16 bits: 0x00FF UTF-7, 0x01FF UTF-8, 0x02FF UTF-16BE,
// 0x03FF UTF-16LE, 0x04FF UTF-32BE, 0x05FF UTF-32LE, 0x06FF UTF-16, 0x07FF
// UTF-32. Converters come from ICU by the names of one table (CodePageText.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kvcodec {

struct SConverterRow {
    std::uint32_t code;  // Windows code page, or the Unicode word itself
    const char* name;    // ICU converter name
};

// The converter table, sorted by code.
std::span<const SConverterRow> ConverterRows();
// The table's code of a word: the high 16 bits above 0xFFFF, else the word.
std::uint32_t ConverterCode(std::uint32_t word);
// The converter name of a word; null when the table has no row.
const char* ConverterName(std::uint32_t word);
// The code of a converter name; 0 when the name is not in the table.
std::uint32_t ConverterCodeOfName(const char* name);

// 65000 for UTF-7, 65001 for UTF-8, the high 16 bits for code-page words;
// nothing for the other Unicode words.
std::optional<std::uint32_t> WindowsCodePage(std::uint32_t word);
// The word itself for the Unicode words other than UTF-7 and UTF-8.
std::optional<std::uint32_t> UnicodeUnitWord(std::uint32_t word);
// 2 for UTF-16BE, UTF-16LE and UTF-16, 4 for the UTF-32 names (any case),
// else 1.
int UnitSizeOfName(const char* name);
// Bytes a character unit of the word takes (1, 2 or 4).
int UnitSizeOfWord(std::uint32_t word);

// Converts bytes of srcWord into dstWord (no terminators). Throws
// WKVO::KvoException naming the code page when a word has no row or its
// converter cannot be opened, and naming the text's code page when a
// character cannot be converted; never answers an empty text for a failure.
std::string ConvertText(const std::string& bytes, std::uint32_t srcWord, std::uint32_t dstWord);
// A UTF-16 text into the word's encoding (same failures).
std::string ConvertFromWide(const std::u16string& text, std::uint32_t dstWord);
// Whether the word's converter opens.
bool ConverterOpens(std::uint32_t word);

}  // namespace kvcodec
