// Atoms: 16-bit values naming texts, in a process-wide global table and a
// local table (the two behave alike within one process). Integer atoms
// (1..0xBFFF, also written "#n") name themselves and are never stored; string
// atoms are 0xC000..0xFFFF, hold up to 255 characters, compare ignoring case
// and count their references: each Add of the same name adds one, each Delete
// takes one, and the atom goes with its last reference.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

#define MAXINTATOM 0xC000
#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE_ATOM(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// 0 with ERROR_INVALID_PARAMETER for an empty or too long name, "#0" or an
// integer above 0xBFFF; ERROR_NOT_ENOUGH_MEMORY when the table is full.
ATOM GlobalAddAtomW(LPCWSTR lpString);
// 0 with ERROR_FILE_NOT_FOUND when no such atom exists.
ATOM GlobalFindAtomW(LPCWSTR lpString);
// 0 when the atom is gone (or is an integer atom); the atom itself with
// ERROR_INVALID_HANDLE when it was not an atom of the table.
ATOM GlobalDeleteAtom(ATOM nAtom);
// The name into at most nSize - 1 units and a terminator; the units copied,
// 0 with ERROR_INVALID_HANDLE for an unknown atom or ERROR_INSUFFICIENT_BUFFER.
UINT GlobalGetAtomNameW(ATOM nAtom, LPWSTR lpBuffer, int nSize);

ATOM AddAtomW(LPCWSTR lpString);
ATOM FindAtomW(LPCWSTR lpString);
ATOM DeleteAtom(ATOM nAtom);
UINT GetAtomNameW(ATOM nAtom, LPWSTR lpBuffer, int nSize);

namespace win32 {

// One table of string atoms; the window layer keeps its own for classes and
// registered messages.
class AtomTable {
public:
    static constexpr std::size_t kMaxName = 255;

    AtomTable();
    ~AtomTable();
    AtomTable(const AtomTable&) = delete;
    AtomTable& operator=(const AtomTable&) = delete;

    // The atom of name with one more reference (a new atom with one); 0 with
    // the error set when refused. Integer names ("#n") answer n.
    ATOM Add(std::u16string_view name);
    ATOM Find(std::u16string_view name) const;
    // Takes one reference: true while the atom was a string atom of the table.
    bool Delete(ATOM atom);
    // False for an unknown atom; integer atoms answer "#n".
    bool Name(ATOM atom, std::u16string& name) const;
    // String atoms held.
    std::size_t Count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's global and local tables.
AtomTable& GlobalAtoms();
AtomTable& LocalAtoms();

// An atom argument (an integer atom or a text) as a name.
std::u16string AtomArgument(LPCWSTR p);

}  // namespace win32

#pragma GCC visibility pop
