// The predefined entities of XML: the one table of every escaper.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

namespace platformxml {

// "&amp;", "&lt;", "&gt;", "&apos;" or "&quot;" for & < > ' "; null for
// every other unit.
const char16_t* XmlEntityOf(char16_t c) noexcept;

}  // namespace platformxml

#pragma GCC visibility pop
