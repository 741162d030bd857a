// Program and library files of the formula language. All numbers 32-bit
// little-endian, texts UTF-16LE.
//
// Program file: "Vexlan ExeProg " + zero unit (32 bytes) | version text,
//   zero-terminated, in 32 bytes | node count | entry node | node records
// Library file: "Vexlan LibProg " + zero (32) | version (32) | module name
//   (9 units, 18 bytes) | symbol count | symbol records | node count | node
//   records (as in program files, without the position field)
// Node record: kind | position | by kind:
//   1, 14  parameter count, frame size, body statement
//   2, 5   argument count n, callee body / built-in symbol index, n nodes
//   6, 10  frame slot, owner node, index count k, k nodes
//   7      statement count n, n nodes
//   8      target, expression
//   9      2 or 3, condition, then, else
//   11     flags, init, condition, step, body
//   12, 13 flags, two nodes
//   15     nothing
//   3, 4, 16 the constant cell in its file form (TTResult)
// Symbol record: kind; procedures (2): name length n, n units, body node,
//   visibility, module (18 bytes), signature length m, m units; globals
//   (15): name length, name, cell node, visibility, module.
//
// Loaders read the whole file (at most kMaxFileBytes) and check every
// length, reference and count before the graph is used; a file that fails
// any check is refused and leaves no program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bixx/vexlan/VxlComp.h"

class TTVxlFiles {
public:
    static constexpr std::size_t kMaxFileBytes = 64u << 20;

    static int SaveProgram(TTVxlComp& c, const std::u16string& path);
    static int LoadProgram(TTVxlComp& c, const std::u16string& path);
    // The program held in a file's bytes.
    static int LoadProgramBytes(TTVxlComp& c, const std::vector<std::uint8_t>& bytes);
    // Writes the library just compiled; 0 or 33.
    static int WriteLibrary(TTVxlComp& c, const std::u16string& path, const std::u16string& name);
    // The "uses" step: 0, 30, 32 or 22.
    static int LoadLibrary(TTVxlComp& c, const std::u16string& path);
    // The file path of a "uses" entry: a relative path without ".."
    // inside the library folder; false for anything else.
    static bool ResolveLibraryPath(const std::u16string& folder, const std::u16string& entry, std::string* out);
};
