/*
 * Turns a path string into a list of steps and walks a node tree with them. ParsePath lets the
 * Parser read the text from left to right and, for an absolute path, puts a marker step in front.
 * Evaluate then carries a set of context nodes through the list: the matches of one step are the
 * contexts of the next. Apply handles one parent, DescendantWalk a whole subtree. The set is kept
 * in document order, and a flag for nested contexts tells Evaluate when a step would break that
 * order and a sort is needed.
 */
#include "platform/xmldom/detail/path.h"

#include <algorithm>
#include <unordered_map>

#include "platform/xmldom/detail/document.h"
#include "platform/xmldom/detail/nodes.h"

namespace xmldom::detail {

namespace {

// Code units from 0x80 up pass, surrogate halves included, so a name beyond the basic plane is
// read unit by unit. A colon counts as a letter, which makes a prefixed name such as a:b one plain
// string.
bool NameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}
bool NameChar(char16_t c) { return NameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

// One pass without backtracking: i_ only moves forward, so after a failure it rests on the
// character that was not understood, and Stop reports it. Nothing resets i_, so a Parser serves
// for one Run.
class Parser {
public:
    explicit Parser(std::u16string_view p) : p_(p) {}

    bool Run(std::vector<Step>& steps, std::size_t& bad) {
        bool descendant = false;
        bool absolute = false;
        if (Peek() == u'/') {
            absolute = true;
            ++i_;
            if (Peek() == u'/') ++i_, descendant = true;
        }
        for (;;) {
            Step s;
            s.descendant = descendant;
            if (!ParseStep(s)) return Stop(bad);
            steps.push_back(std::move(s));
            if (i_ == p_.size()) break;
            if (Peek() != u'/') return Stop(bad);
            ++i_;
            // The slashes read here describe the step of the next round: in a//b, step a has
            // descendant false and step b has it true. A step must follow, so "a/" fails with bad
            // 2, the length of the path.
            descendant = false;
            if (Peek() == u'/') ++i_, descendant = true;
        }
        absolute_ = absolute;
        return true;
    }
    // Set only when Run succeeds; ParsePath reads it to decide on the marker step.
    bool absolute_ = false;

private:
    // Reads as zero past the end. Zero matches no token, so callers can test a character without a
    // bounds check of their own.
    char16_t Peek() const { return i_ < p_.size() ? p_[i_] : u'\0'; }
    bool Stop(std::size_t& bad) const {
        bad = i_;
        return false;
    }
    bool Name(std::u16string& out) {
        if (i_ >= p_.size() || !NameStart(p_[i_])) return false;
        const std::size_t start = i_;
        while (i_ < p_.size() && NameChar(p_[i_])) ++i_;
        out.assign(p_.substr(start, i_ - start));
        return true;
    }
    bool ParseStep(Step& s) {
        if (Peek() == u'*') {
            ++i_;
            s.any = true;
        } else if (Peek() == u'@') {
            ++i_;
            s.attribute = true;
            if (!Name(s.name)) return false;
        } else if (!Name(s.name)) {
            return false;
        }
        while (Peek() == u'[') {
            ++i_;
            Predicate pr;
            if (Peek() >= u'0' && Peek() <= u'9') {
                pr.isIndex = true;
                std::size_t n = 0;
                while (Peek() >= u'0' && Peek() <= u'9') {
                    // Stops before n * 10 + 9 could exceed the largest size_t. The digit is not
                    // consumed, so bad points at it.
                    if (n > (static_cast<std::size_t>(-1) - 9) / 10) return false;
                    n = n * 10 + static_cast<std::size_t>(Peek() - u'0');
                    ++i_;
                }
                pr.index = n;
            } else if (Peek() == u'@') {
                ++i_;
                if (!Name(pr.name)) return false;
                if (Peek() != u'=') return false;
                ++i_;
                if (Peek() != u'\'') return false;
                ++i_;
                // The text runs to the next apostrophe and there is no escape, so it cannot
                // contain one.
                const std::size_t end = p_.find(u'\'', i_);
                if (end == std::u16string_view::npos) {
                    i_ = p_.size();
                    return false;
                }
                pr.text.assign(p_.substr(i_, end - i_));
                i_ = end + 1;
            } else {
                return false;
            }
            if (Peek() != u']') return false;
            ++i_;
            s.preds.push_back(std::move(pr));
        }
        return true;
    }

    std::u16string_view p_;
    std::size_t i_ = 0;
};

// Names are compared whole, prefix and case included. The star keeps elements only, and text or
// comments match no step.
bool Matches(const NodeBase* n, const Step& s) {
    if (s.attribute) return n->type == NODE_ATTRIBUTE && n->name == s.name;
    if (n->type != NODE_ELEMENT) return false;
    return s.any || n->name == s.name;
}

// The nodes of one parent that the step's test and predicates keep,
// appended to out (out's earlier nodes are left alone).
void Apply(const NodeBase* parent, const Step& s, std::vector<NodeBase*>& out) {
    const std::size_t first = out.size();
    for (NodeBase* c : s.attribute ? parent->attrs : parent->children)
        if (Matches(c, s)) out.push_back(c);
    // Each predicate works on what the one before it left, so their order matters. With three
    // items whose k is x, y, x, the predicates [@k='x'][1] give the third item, while [1][@k='x']
    // picks the second and then drops it.
    for (const Predicate& pr : s.preds) {
        if (pr.isIndex) {
            if (first + pr.index < out.size()) {
                out[first] = out[first + pr.index];
                out.resize(first + 1);
            } else {
                out.resize(first);
            }
        } else {
            // A node without the attribute goes as well as one with another value. remove_if keeps
            // the survivors in order, which the merge in Visit relies on.
            out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                     [&](const NodeBase* n) {
                                         const NodeBase* a = n->Attr(pr.name);
                                         return !a || a->value != pr.text;
                                     }),
                      out.end());
        }
    }
}

// A descendant step below one context, in document order: each parent's
// matches (attributes first, then children, each child before its own
// descendants). nested: a match lies inside another.
struct DescendantWalk {
    const Step& step;
    std::vector<NodeBase*>& out;
    bool nested = false;
    // Used as a stack by the recursive Visit calls: each appends above its own base and cuts back
    // to it before returning.
    std::vector<NodeBase*> scratch;  // one parent's matches at a time

    // inside tells that p or a node above it was matched in this walk, so a match found below is a
    // nested one.
    void Visit(NodeBase* p, bool inside) {
        // A node's attributes precede its children in document order, so they are emitted before
        // the descent. Attributes do not contain one another, hence inside stays false.
        if (step.attribute) {
            Apply(p, step, out);
            for (NodeBase* c : p->children)
                if (c->type == NODE_ELEMENT) Visit(c, false);
            return;
        }
        if (p->children.empty()) return;
        if (step.preds.empty()) {
            // Without predicates a parent's matches are the children the test keeps.
            for (NodeBase* c : p->children) {
                const bool emitted = Matches(c, step);
                if (emitted) {
                    out.push_back(c);
                    nested = nested || inside;
                }
                if (c->type == NODE_ELEMENT) Visit(c, inside || emitted);
            }
            return;
        }
        // This parent's matches, a subsequence of its children, kept at the
        // end of the scratch list while the children are visited.
        const std::size_t base = scratch.size();
        Apply(p, step, scratch);
        std::size_t g = base;
        for (NodeBase* c : p->children) {
            bool emitted = false;
            // One cursor is enough because the matches are a subsequence of the children. g is an
            // index, not an iterator, since deeper calls may reallocate scratch; they have cut it
            // back to this parent's end by the time the next child is compared.
            if (g < scratch.size() && scratch[g] == c) {
                out.push_back(c);
                ++g;
                emitted = true;
                nested = nested || inside;
            }
            if (c->type == NODE_ELEMENT) Visit(c, inside || emitted);
        }
        scratch.resize(base);
    }
};

bool Inside(const NodeBase* n, const NodeBase* ancestor) {
    for (const NodeBase* a = n->parent; a; a = a->parent)
        if (a == ancestor) return true;
    return false;
}

// Document order of every element and attribute under root.
void Number(const NodeBase* n, std::unordered_map<const NodeBase*, std::size_t>& order) {
    // order.size() is read before the insertion, so the root gets 0, its attributes the next
    // numbers, and then each child with its subtree.
    order.emplace(n, order.size());
    for (const NodeBase* a : n->attrs) order.emplace(a, order.size());
    for (const NodeBase* c : n->children) Number(c, order);
}

}  // namespace

bool ParsePath(std::u16string_view path, std::vector<Step>& steps, std::size_t& bad) {
    steps.clear();
    Parser p(path);
    // Parsing into a local list leaves steps empty, not half filled, when the path is refused.
    std::vector<Step> parsed;
    if (!p.Run(parsed, bad)) return false;
    if (p.absolute_) {
        // An absolute path starts at the document: the marker step.
        Step root;
        // A slash is not a name character, so no parsed step can bear this name and be taken for
        // the marker.
        root.name = u"/";
        steps.push_back(std::move(root));
    }
    for (Step& s : parsed) steps.push_back(std::move(s));
    return true;
}

std::vector<NodeBase*> Evaluate(NodeBase* context, const std::vector<Step>& steps) {
    std::vector<NodeBase*> current{context};
    std::size_t first = 0;
    if (!steps.empty() && steps.front().name == u"/" && !steps.front().any && !steps.front().attribute) {
        // In a detached tree this ends at its topmost node instead of a document. An attribute
        // does not climb, and as later steps read only elements and documents, an absolute path
        // finds nothing from it.
        NodeBase* top = context;
        while (top->parent && top->type != NODE_ATTRIBUTE) top = top->parent;
        current.assign(1, top);
        first = 1;
    }
    bool nested = false;  // some context lies inside another
    for (std::size_t k = first; k < steps.size(); ++k) {
        const Step& s = steps[k];
        std::vector<NodeBase*> next;
        if (s.descendant && !s.attribute && !s.any) {
            // The document knows when no element, or only its root, bears
            // the name: no walk then.
            const DocumentNode* doc = context->Doc();
            // Without a document there is no count, and the largest value turns both shortcuts
            // below off.
            const std::uint32_t most = doc ? doc->ElementsNamedAtMost(s.name) : UINT32_MAX;
            if (most == 0) {
                current.clear();
                break;
            }
            NodeBase* root = nullptr;
            // If the root bears a name that occurs at most once, it is the only match. Predicates
            // still need the walk, and so does a start below the document, which might not contain
            // the root.
            if (most == 1 && s.preds.empty() && current.size() == 1 && current.front() == doc)
                for (NodeBase* c : current.front()->children)
                    if (c->type == NODE_ELEMENT) {
                        root = c;
                        break;
                    }
            if (root && root->name == s.name) {
                current.assign(1, root);
                nested = false;
                continue;
            }
        }
        if (s.descendant) {
            DescendantWalk walk{s, next, false, {}};
            const NodeBase* last = nullptr;
            for (NodeBase* n : current) {
                if (n->type != NODE_ELEMENT && n->type != NODE_DOCUMENT) continue;
                // Contexts come in document order, so those inside last follow it directly, and
                // comparing with last alone is enough. Skipping them also keeps a node from being
                // emitted twice.
                if (last && Inside(n, last)) continue;  // its matches are found already
                walk.Visit(n, false);
                last = n;
            }
            nested = walk.nested;
        } else {
            for (NodeBase* n : current)
                if (n->type == NODE_ELEMENT || n->type == NODE_DOCUMENT) Apply(n, s, next);
            // Take an outer a holding an inner a with x1, followed by x2. For //a/x the outer
            // context yields x2 before the inner one yields x1, though x1 comes first in the
            // document. Numbering visits the whole tree, so it is done only for nested contexts
            // with several matches. nested is not cleared here, because children of nested
            // contexts may be nested too.
            if (nested && next.size() > 1) {
                // Children of nested contexts interleave: back to document order.
                NodeBase* top = next.front();
                while (top->parent) top = top->parent;
                std::unordered_map<const NodeBase*, std::size_t> order;
                Number(top, order);
                std::sort(next.begin(), next.end(),
                          [&](const NodeBase* a, const NodeBase* b) { return order[a] < order[b]; });
                next.erase(std::unique(next.begin(), next.end()), next.end());
            }
        }
        current = std::move(next);
        if (current.empty()) break;
    }
    return current;
}

std::u16string ToText(std::size_t n) {
    // to_string yields plain ASCII digits, so widening char by char is correct.
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

}  // namespace xmldom::detail
