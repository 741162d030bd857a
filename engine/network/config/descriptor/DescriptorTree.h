// A network descriptor file as a compact element tree: names and attributes
// only (the descriptors carry no text), read in one pass of an event parser
// that each thread keeps between reads.
//
// The parser has the engine's guards for outside input: no document type
// declaration, no external entity of any kind, entity expansion bounded, a
// size limit on the file, the parse ends at the first error.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

namespace netcfg {

struct SDescriptorNode {
    std::u16string name;
    // The first attributeCount entries are the element's attributes (the
    // rest is room kept from an earlier read).
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    std::size_t attributeCount = 0;
    int firstChild = -1;
    int nextSibling = -1;
};

class CDescriptorTree {
public:
    static constexpr std::size_t kMaxFileBytes = 16u << 20;

    // Node 0 is the document; its children are the root elements. False
    // when the file cannot be read, is too large or is not well-formed XML
    // (the tree is then empty; `message` says why).
    bool LoadFile(LPCWSTR path, std::u16string* message = nullptr);
    bool LoadBytes(const char* bytes, std::size_t size, std::u16string* message = nullptr);

    const SDescriptorNode& Node(int index) const { return m_nodes[static_cast<std::size_t>(index)]; }
    bool Empty() const noexcept { return m_count == 0; }
    int Count() const noexcept { return static_cast<int>(m_count); }
    // The first element child / next element sibling; -1 when none.
    int FirstChild(int index) const { return index < 0 ? -1 : Node(index).firstChild; }
    int Next(int index) const { return index < 0 ? -1 : Node(index).nextSibling; }
    // Exact name comparison.
    bool HasName(int index, const char16_t* name) const { return index >= 0 && Node(index).name == name; }
    // The attribute's value, null when the element has none.
    const std::u16string* Attribute(int index, const char16_t* name) const;

private:
    // Nodes beyond m_count are kept for the next read, so that a tree read
    // again and again reuses its strings.
    std::vector<SDescriptorNode> m_nodes;
    std::size_t m_count = 0;
};

// True when the XML platform of the descriptor readers could be started.
bool DescriptorXmlReady() noexcept;

}  // namespace netcfg
