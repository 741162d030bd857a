// The path language: parsing and evaluation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xmldom::detail {

class NodeBase;

struct Predicate {
    bool isIndex = false;
    std::size_t index = 0;   // from 0
    std::u16string name;     // [@name='text']
    std::u16string text;
};

struct Step {
    bool descendant = false;  // reached by '//'
    bool attribute = false;   // '@' name
    bool any = false;         // '*'
    std::u16string name;
    std::vector<Predicate> preds;
};

// The steps of path; false with bad the 0-based position of the first
// character not understood (the length for a path that ends too early).
// A path that does not start with '/' starts at the context node.
bool ParsePath(std::u16string_view path, std::vector<Step>& steps, std::size_t& bad);

// The nodes the steps reach from the context, in document order, each once.
std::vector<NodeBase*> Evaluate(NodeBase* context, const std::vector<Step>& steps);

std::u16string ToText(std::size_t n);

}  // namespace xmldom::detail
