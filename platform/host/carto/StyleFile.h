// The stand-in's style files (".style"): an SQLite database of gallery
// items, each a class name, a name, a category and the symbol's stream.
//
//   style_format(version INTEGER)         one row: 1
//   items(id INTEGER PRIMARY KEY, class TEXT, name TEXT, category TEXT,
//         symbol BLOB)                    in the order added (id)
//
// The symbol stream, little-endian, field by field:
//   u8   kind (SymbolKind, 0..7)
//   u32  colour rgb, u8 colour none
//   u32  second colour rgb, u8 second colour none
//   f64  size                 f64 angle
//   f64  x offset             f64 y offset
//   i32  style                u32 character index
//   font: UTF-16 name + zero unit, f64 size, u8 bold, u8 italic, u8 underline
//   u8   outlined, f64 outline size, u32 outline colour rgb, u8 none
//   u8   visible, u8 locked
//   u8   has outline symbol, then that symbol's stream
//   u32  layer count, then each layer's stream
// (f64: the IEEE bits as a u64, low half first.) Nesting beyond 32 levels, a
// kind out of range, a layer count beyond the bytes left and bytes left over
// refuse the stream.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/carto/interfaces.h"
#include "platform/win32/bytes.h"

namespace hostcarto {

// A double as its IEEE bits in a u64, low half first (this file's f64, and
// the other streams of the stand-in's objects).
void PutF64(win32::ByteWriter& w, double v);
double GetF64(win32::ByteReader& r);

struct StyleFileItem {
    Text className, name, category;
    Ref<ISymbol> symbol;
};

// The stream of a symbol of this model (empty for any other).
std::vector<std::uint8_t> EncodeSymbol(const Ref<ISymbol>& symbol);
// The symbol of a stream; null, with the cause, for a refused one.
Ref<ISymbol> DecodeSymbol(const std::uint8_t* data, std::size_t size, std::string& why);

// Reads every item of a style file, opened read-only. False, with the cause
// naming the file, for a file that is no database, one of another schema or
// a refused symbol stream; items then holds nothing.
bool ReadStyleFile(const std::string& path, std::vector<StyleFileItem>& items, std::string& why);
// Writes the items as a new style file at the path: through a temporary file
// beside it, so a failure leaves any file there as it was.
bool WriteStyleFile(const std::string& path, const std::vector<StyleFileItem>& items, std::string& why);

}  // namespace hostcarto

#pragma GCC visibility pop
