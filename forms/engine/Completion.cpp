/*
 * Completes an input document by walking a definition document and adding what the input lacks.
 * FormWalk copies over missing elements and attributes; DefinitionWalk follows the REQUIRED and
 * GROUP keywords and either reports a gap to a clsRptError or, without one, fills it. Both turn
 * the place of a definition node into a path below the input's own root and look it up through
 * RootAnchor. A refusal by the DOM is thrown as Refused, which the two public Walk functions turn
 * into an error text and false; changes made up to then stay in the input.
 */
#include "forms/engine/Completion.h"

#include <memory>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"

namespace forms {

using namespace dom;

namespace {

// A path the DOM refused ends the walk.
struct Refused {
    // Holds the bare element or attribute name instead when it was creating or setting one that
    // failed.
    std::u16string path;
};

// The first node the path selects (null for none), without listing the
// others; a refused path throws.
_com_ptr_t<IXMLDOMNode> FirstOf(IXMLDOMNode* node, const std::u16string& xpath) {
    _com_ptr_t<IXMLDOMNode> found;
    // A path that selects nothing returns S_FALSE, which is not a failure, so it gives null; only
    // a refused path or a null start node throws.
    if (node == nullptr || FAILED(node->selectSingleNode(Bstr(xpath), &found))) throw Refused{xpath};
    return found;
}

_com_ptr_t<IXMLDOMNode> First(IXMLDOMDocument* doc, const std::u16string& xpath) { return FirstOf(doc, xpath); }

std::size_t Count(IXMLDOMDocument* doc, const std::u16string& xpath) {
    _com_ptr_t<IXMLDOMNodeList> list;
    if (doc == nullptr || doc->selectNodes(Bstr(xpath), &list) != S_OK || !list) throw Refused{xpath};
    LONG n = 0;
    list->get_length(&n);
    return static_cast<std::size_t>(n);
}

// A name as the path language reads one step's name.
bool IsPlainName(std::u16string_view s) {
    // A colon counts as a name character, so "p:item" passes; "item[0]", "@id", "*" and "a/b" do
    // not and are left to the DOM's own path parser.
    const auto start = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
    };
    if (s.empty() || !start(s.front())) return false;
    for (char16_t c : s)
        if (!start(c) && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'.') return false;
    return true;
}

// A relative path of one name selects the first child element of that
// name: looked for among the children without parsing the path.
_com_ptr_t<IXMLDOMNode> FirstBelow(IXMLDOMNode* node, const std::u16string& relative) {
    if (node == nullptr || !IsPlainName(relative)) return FirstOf(node, relative);
    _com_ptr_t<IXMLDOMNode> child;
    // When ReadChildElement returns true, its child is the result even if null; the scan over the
    // children is only for when it returns false.
    if (xmldom::ReadChildElement(node, relative, child)) return child;
    for (const auto& c : ChildrenOf(node))
        if (TypeOf(c) == NODE_ELEMENT && NameOf(c) == relative) return c;
    return nullptr;
}

// COM objects are compared by their identity, since one object may be reached through different
// interface pointers. The pointer test ahead of it only saves that query for siblings that return
// the same parent pointer. An empty list counts as having one parent, and a parent without an
// identity gives false.
bool SameParent(const std::vector<_com_ptr_t<IXMLDOMNode>>& nodes) {
    IUnknown* first = nullptr;
    IXMLDOMNode* firstAsked = nullptr;  // the pointer the first parent came as
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const _com_ptr_t<IXMLDOMNode> parent = ParentOf(nodes[i]);
        if (i > 0 && parent && parent.GetInterfacePtr() == firstAsked) continue;  // the same object
        IUnknown* p = Identity(parent);
        if (p == nullptr || (i > 0 && p != first)) return false;
        first = p;
        if (i == 0) firstAsked = parent;
    }
    return true;
}

std::u16string RootName(IXMLDOMDocument* doc) {
    _com_ptr_t<IXMLDOMElement> root;
    if (doc) doc->get_documentElement(&root);
    return root ? NameOf(root) : std::u16string();
}

// Cuts at each slash and leaves out the first two pieces, the empty one before the leading slash
// and the root: "/Root/a/b" gives "a" and "b", and "/Root" gives nothing.
std::vector<std::u16string> PartsAfterRoot(const std::u16string& path) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        const std::size_t slash = path.find(u'/', start);
        if (index >= 2) parts.push_back(path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
        if (slash == std::u16string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The path of a definition node: its ancestors without "/#document", then
// its own name.
std::u16string DefinitionPath(IXMLDOMNode* node) {
    std::u16string a = NodePath(node);
    if (a.rfind(u"/#document", 0) == 0) a.erase(0, 10);
    return a + u"/" + NameOf(node);
}

void SetText(IXMLDOMNode* node, const std::u16string& text) { node->put_text(Bstr(text)); }

std::u16string TextOf(IXMLDOMNode* node) {
    BSTR b = nullptr;
    if (node == nullptr || FAILED(node->get_text(&b))) return {};
    return Take(b);
}

bool HasElementChild(IXMLDOMNode* node) {
    for (const auto& c : ChildrenOf(node))
        if (TypeOf(c) == NODE_ELEMENT) return true;
    return false;
}

bool OnlyChildIsText(IXMLDOMNode* node) {
    const auto children = ChildrenOf(node);
    return children.size() == 1 && TypeOf(children.front()) == NODE_TEXT;
}

// A null text adds an empty element.
void Append(IXMLDOMDocument* doc, IXMLDOMNode* parent, const std::u16string& name, const std::u16string* text) {
    _com_ptr_t<IXMLDOMElement> element;
    if (doc->createElement(Bstr(name), &element) != S_OK || !element) throw Refused{name};
    if (text) SetText(element, *text);
    _com_ptr_t<IXMLDOMNode> appended;
    parent->appendChild(element, &appended);
}

void SetAttributeOrRefuse(IXMLDOMNode* node, const std::u16string& name, const std::u16string& value) {
    if (FAILED(dom::SetAttribute(node, name, value))) throw Refused{name};
}

std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to) {
    // The search resumes behind the inserted text, so it ends even when the new text contains the
    // old one. Required depends on this for entry 0, where "[0]" is replaced by "[0]".
    for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::u16string Decimal(std::size_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Paths "//Root/..." of the input's document element name, asked as
// "/Root/..." while no other element bears that name: the same nodes
// without a search of the whole document.
class RootAnchor {
public:
    RootAnchor(IXMLDOMDocument* input, const std::u16string& root) : input_(input), root_(root) {}

    std::u16string operator()(const std::u16string& x) {
        const std::size_t n = root_.size() + 2;
        // The character after the name has to end the step: with root "R", "//R/a" and "//R[0]"
        // qualify, while "//Rx/a" is returned unchanged.
        if (root_.empty() || x.compare(0, 2, u"//") != 0 || x.compare(2, root_.size(), root_) != 0 ||
            (x.size() > n && x[n] != u'/' && x[n] != u'['))
            return x;
        // The whole document is searched once and the answer kept, until an element with the
        // root's name is added and the count has to be taken again.
        if (unique_ < 0) unique_ = Count(input_, u"//" + root_) == 1 ? 1 : 0;
        return unique_ ? x.substr(1) : x;
    }
    // An element named `name` was added.
    void Added(const std::u16string& name) {
        if (name == root_) unique_ = -1;
    }

private:
    IXMLDOMDocument* input_;
    // Refers to the walk's inputRoot_, which must be declared before at_ so that it is set when
    // the anchor is built. A copied walk would have an anchor that still refers to the first
    // walk's string.
    const std::u16string& root_;
    int unique_ = -1;  // -1 not known yet
};

// ---- The form definition walk

class FormWalk {
public:
    FormWalk(IXMLDOMDocument* input, IXMLDOMDocument* xfd)
        : input_(input), inputRoot_(RootName(input)), at_(input_, inputRoot_) {
        _com_ptr_t<IXMLDOMElement> root;
        xfd->get_documentElement(&root);
        headerFirst_ = root && NameOf(FirstChildOf(root)) == u"xfd_header";
    }

    void Visit(IXMLDOMNode* node, const std::u16string& path) {
        const std::u16string name = NameOf(node);
        // Leaves out the whole subtree, as the children are visited only from here.
        if (IsLayoutKeyword(name)) return;
        const bool header = headerFirst_ && path.find(u"xfd_header") != std::u16string::npos;
        if (!header && TypeOf(node) == NODE_ELEMENT) {
            std::u16string x = u"//" + inputRoot_;
            // Goes down from the input's root one step at a time and adds each missing element
            // under the one before it. If the input has only R, the path "/R/a/b" first adds a,
            // which the next round then finds as the parent of b. The parent is looked up before x
            // grows by the step.
            for (const std::u16string& s : PartsAfterRoot(path)) {
                const _com_ptr_t<IXMLDOMNode> parent = First(input_, at_(x));
                x += u"/" + s;
                if (!First(input_, at_(x)) && parent) {
                    Append(input_, parent, s, nullptr);
                    at_.Added(s);
                }
            }
            // Comes after the loop above because an attribute can be added only once its element
            // exists.
            for (const auto& a : AttributesOf(node)) AddAttribute(a, path);
        }
        std::vector<_com_ptr_t<IXMLDOMNode>> children;
        Flatten(node, children);
        for (const auto& c : children) {
            const DOMNodeType type = TypeOf(c);
            if (type == NODE_TEXT) continue;
            const std::u16string upper = UpperAscii(NameOf(c));
            if (type == NODE_ELEMENT && upper == u"XFD_HEADER") continue;
            if (type == NODE_ELEMENT && upper == u"SCRIPT" && TypeOf(FirstChildOf(c)) == NODE_CDATA_SECTION) continue;
            Visit(c, DefinitionPath(c));
        }
    }

private:
    void AddAttribute(IXMLDOMNode* attribute, const std::u16string& path) {
        const _com_ptr_t<IXMLDOMNode> element = First(input_, at_(u"/" + path));
        if (!element) return;
        const std::u16string name = NameOf(attribute);
        std::u16string keyword;
        // The second test matters: IsAttributeKeyword fills keyword for names outside its list
        // too, so an attribute with any keyword at all is left out and only plain names are
        // copied.
        if (IsAttributeKeyword(name, keyword) || !keyword.empty()) return;
        // An attribute the input already has keeps its value.
        if (First(input_, at_(u"/" + path + u"/@" + name))) return;
        SetAttributeOrRefuse(element, name, ValueOf(attribute));
    }

    // Replaces each "__TAB__" element by its children, however deeply nested, keeping document
    // order, so such an element never becomes part of the input.
    static void Flatten(IXMLDOMNode* node, std::vector<_com_ptr_t<IXMLDOMNode>>& out) {
        for (const auto& c : ChildrenOf(node)) {
            if (TypeOf(c) == NODE_ELEMENT && UpperAscii(NameOf(c)) == u"__TAB__")
                Flatten(c, out);
            else
                out.push_back(c);
        }
    }

    IXMLDOMDocument* input_;
    std::u16string inputRoot_;
    RootAnchor at_;
    bool headerFirst_ = false;
};

// ---- The attribute definition walk

class DefinitionWalk {
public:
    DefinitionWalk(IXMLDOMDocument* input, clsRptError* reporter, std::vector<std::u16string>& notes)
        : input_(input), inputRoot_(RootName(input)), reporter_(reporter), notes_(notes), at_(input_, inputRoot_) {}

    void Report(const std::u16string& text) {
        if (reporter_)
            reporter_->AddError(text);
        else
            notes_.push_back(text);
    }

    // group comes in from the level above and is switched on by a GROUP keyword here; it then
    // holds for the children too. The caller restores its own value afterwards.
    void Visit(IXMLDOMNode* node, const std::u16string& path, bool& group) {
        if (TypeOf(node) != NODE_ELEMENT) return;
        const std::u16string n = NameOf(node);
        std::u16string bracketed;  // B: lives across the attributes of the node
        for (const auto& a : AttributesOf(node)) {
            std::u16string m, keyword;
            if (!XFDef::SplitKeyword(m, NameOf(a), keyword)) continue;
            if (keyword == u"REQUIRED" && IsTrueString(ValueOf(a))) {
                if (m.empty()) {
                    Report(n + u"\r\nRequired attribute without a name!\r\n" + path);
                    continue;
                }
                Required(node, n, m, path, group, bracketed);
            } else if (keyword == u"GROUP") {
                group = true;
            }
        }
        // Without a reporter, an element of the input that holds only blanks takes the
        // definition's text, provided that text is the definition node's only child.
        if (!reporter_ && OnlyChildIsText(node)) {
            const _com_ptr_t<IXMLDOMNode> e = First(input_, at_(u"/" + path));
            if (e && TrimBlanks(TextOf(e)).empty()) {
                // The text of an element includes that of its descendants, so one with empty child
                // elements also counts as blank. Setting the text removes those children, and the
                // kept selection may list them.
                if (HasElementChild(e)) stale_ = true;  // the text takes their place
                SetText(e, TextOf(node));
            }
        }
        for (const auto& c : ChildrenOf(node)) {
            if (TypeOf(c) == NODE_TEXT || (TypeOf(c) == NODE_ELEMENT && UpperAscii(NameOf(c)) == u"X_DEF")) continue;
            std::u16string a = NodePath(c);
            if (a.rfind(u"/#document", 0) == 0) a.erase(0, 10);
            // A child that turns the group flag on must not pass it to its next sibling.
            const bool remembered = group;
            // NodePath gives the ancestors, so the "[0]" lands on the parent: child c of group g
            // under R becomes "/R/g[0]/c". It is a placeholder that Required later replaces by
            // each entry's number.
            Visit(c, (group ? a + u"[0]" : a) + u"/" + NameOf(c), group);
            group = remembered;
        }
    }

    // The report that the document elements' names differ, until made.
    std::u16string rootsDiffer;

private:
    // The nodes a path of names selects, kept while no element is added
    // or removed: the required children of one group ask for the same
    // entries one after the other.
    struct Selection {
        std::u16string path;
        std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
        mutable int oneParent = -1;  // -1 not known yet
        bool OneParent() const {
            if (oneParent < 0) oneParent = SameParent(nodes) ? 1 : 0;
            return oneParent == 1;
        }
    };

    // Returns the kept selection while the path is the same and nothing was added or removed. The
    // reference is good until the next call that selects anew, which is why Required may go on
    // using it while it adds elements.
    const Selection& Selected(const std::u16string& path) {
        if (!selection_ || stale_ || selection_->path != path) {
            stale_ = false;
            auto fresh = std::make_unique<Selection>();
            fresh->path = path;
            if (!Select(input_, path, fresh->nodes)) throw Refused{path};
            selection_ = std::move(fresh);
        }
        return *selection_;
    }

    void Required(IXMLDOMNode* node, const std::u16string& n, const std::u16string& m, const std::u16string& path,
                  bool group, std::u16string& bracketed) {
        // n is the node's own name and m the name that carries the keyword. When they are equal,
        // the element itself is required and each step of its path is checked; when they differ, m
        // is an attribute of it, settled in the first round of the loop.
        std::u16string x = u"//" + inputRoot_;
        for (const std::u16string& s : PartsAfterRoot(path)) {
            _com_ptr_t<IXMLDOMNode> parent = First(input_, at_(x));
            x += u"/" + s;
            // Remembers the path up to the latest indexed step, such as "//R/g[0]", from which the
            // parent of each entry is found further down.
            if (!s.empty() && s.back() == u']') bracketed = x;
            if (m != n) {
                if (!rootsDiffer.empty()) {  // the lookups by the definition's name find nothing
                    if (!rootsReported_) Report(rootsDiffer);
                    // One report covers the whole walk, since the same mismatch would come up for
                    // each required attribute.
                    rootsReported_ = true;
                    return;
                }
                const _com_ptr_t<IXMLDOMNode> e = First(input_, at_(u"/" + path));
                // A missing element is no reason to ask for its attribute, and an attribute that
                // is present is left alone.
                if (!e || First(input_, at_(u"/" + path + u"/@" + m))) return;
                if (reporter_) {
                    Report(m + u"\r\n" + kElementNotDefined + u"\r\n" + path);
                } else {
                    std::u16string value;
                    dom::AttributeOf(node, m, value);
                    SetAttributeOrRefuse(e, m, value);
                }
                return;
            }
            long c = 0;
            const std::size_t open = x.find(u'[');
            // The nodes of the path before the first bracket: their number,
            // and the entries below.
            const Selection* before = nullptr;
            if (group && open != std::u16string::npos) {
                before = &Selected(at_(x.substr(0, open)));
                // c is the last entry number: three nodes for "//R/g" make it 2, and none makes it
                // -1, so the loop below does not run. Outside a group it stays 0 for a single
                // check of the path as it stands.
                c = static_cast<long>(before->nodes.size()) - 1;
            }
            // One "[0]" over entries of one parent: entry k is the k-th node
            // of the path before it, so each test looks below that node
            // instead of searching the document again.
            std::u16string below;
            // One common parent is needed because an index in a path counts within each parent,
            // while the selected list runs through all of them. The test for c > 0 comes first and
            // also guarantees that before is set. For "//R/g[0]/c", below becomes "/c" and
            // belowEntry "c".
            const bool fast = c > 0 && x.compare(open, 3, u"[0]") == 0 &&
                              x.find(u"[0]", open + 3) == std::u16string::npos &&
                              x.find(u"//", open) == std::u16string::npos && before->OneParent() &&
                              (bracketed.empty() || bracketed == x.substr(0, open + 3));
            if (fast) below = x.substr(open + 3);
            const std::u16string belowEntry = below.empty() ? std::u16string() : below.substr(1);
            // The text an added element takes: the same definition node for every entry.
            bool textKnown = false, withText = false;
            std::u16string text;
            for (long k = 0; k <= c; ++k) {
                const auto index = [k] { return u"[" + Decimal(static_cast<std::size_t>(k)) + u"]"; };
                if (fast) {
                    xmldom::PrefetchAhead(before->nodes, static_cast<std::size_t>(k), 3);
                    const _com_ptr_t<IXMLDOMNode>& e = before->nodes[static_cast<std::size_t>(k)];
                    // An empty below means the path ends at the entry itself, which exists because
                    // it was selected.
                    if (below.empty() || FirstBelow(e, belowEntry)) continue;
                    if (group) parent = bracketed.empty() ? nullptr : e;
                } else {
                    if (First(input_, at_(Replaced(x, u"[0]", index())))) continue;
                    // The parent found at the top of the loop belongs to entry 0, so in a group
                    // each entry looks up its own.
                    if (group) parent = bracketed.empty() ? nullptr : First(input_, at_(Replaced(bracketed, u"[0]", index())));
                }
                if (!parent) continue;
                if (reporter_) {
                    Report(s + u"\r\n" + kElementNotDefined + u"\r\n" + Replaced(x, u"[0]", index()));
                } else if (s.find(u'[') == std::u16string::npos) {
                    if (!textKnown) {
                        text = TextOf(node);
                        // Only the required element itself takes the text; elements added on the
                        // way down to it stay empty.
                        withText = s == n && OnlyChildIsText(node);
                        textKnown = true;
                    }
                    Append(input_, parent, s, withText ? &text : nullptr);
                    at_.Added(s);
                    stale_ = true;  // the nodes listed stay valid for this loop
                }
            }
        }
    }

    IXMLDOMDocument* input_;
    std::u16string inputRoot_;
    bool rootsReported_ = false;
    clsRptError* reporter_;
    std::vector<std::u16string>& notes_;
    RootAnchor at_;
    std::unique_ptr<Selection> selection_;
    bool stale_ = false;  // an element was added or removed since
};

}  // namespace

// Compares names without regard to ASCII letter case and takes the first match, with blanks
// trimmed from its value. When none matches, value is left as it was.
bool GetNodeAttribute(IXMLDOMNode* node, const std::u16string& name, std::u16string& value) {
    const std::u16string wanted = UpperAscii(name);
    for (const auto& a : AttributesOf(node))
        if (UpperAscii(NameOf(a)) == wanted) {
            value = std::u16string(TrimBlanks(ValueOf(a)));
            return true;
        }
    return false;
}

bool IsAttributeKeyword(const std::u16string& attributeName, std::u16string& keyword) {
    std::u16string element, k;
    keyword.clear();
    if (!XFDef::SplitKeyword(element, attributeName, k)) return false;
    // Filled for every name that has a keyword, even when the result is false because the keyword
    // is not listed below; FormWalk::AddAttribute uses this to tell the two kinds of false apart.
    keyword = UpperAscii(k);
    for (const char16_t* p : {u"HEIGHT", u"WIDTH", u"LEFT", u"TOP", u"ALIGN", u"READONLY", u"TABINDEX", u"BOLD",
                              u"LONGDESCRIPTION", u"TPDEF", u"VISIBLE"})
        if (keyword == p) return true;
    return false;
}

bool WalkFormFromRoot(IXMLDOMDocument* input, IXMLDOMDocument* formDefinition, std::u16string& error) {
    _com_ptr_t<IXMLDOMElement> root;
    // A missing document or an empty form definition leaves nothing to do and counts as success,
    // with error untouched.
    if (!input || !formDefinition || formDefinition->get_documentElement(&root) != S_OK || !root) return true;
    try {
        FormWalk(input, formDefinition).Visit(root, u"/" + NameOf(root));
    } catch (const Refused& r) {
        error = u"The path '" + r.path + u"' is refused";
        return false;
    }
    return true;
}

bool WalkDefsFromRoot(IXMLDOMDocument* input, IXMLDOMDocument* attributeDefinition, clsRptError* reporter,
                      std::vector<std::u16string>& notes, std::u16string& error) {
    _com_ptr_t<IXMLDOMElement> root;
    if (!input || !attributeDefinition || attributeDefinition->get_documentElement(&root) != S_OK || !root) return true;
    DefinitionWalk walk(input, reporter, notes);
    const std::u16string inputRoot = RootName(input), definitionRoot = NameOf(root);
    // The walk still runs when the names differ, since elements are looked up under the input's
    // own root. Only attribute lookups use the definition's root name, and the prepared text is
    // reported when the first of them comes up. An input without a root element gets no such
    // report.
    if (!inputRoot.empty() && inputRoot != definitionRoot) {
        walk.rootsDiffer = u"The input's document element " + inputRoot + u" is not the definition's " +
                           definitionRoot + u": required attributes are not checked";
    }
    bool group = false;
    try {
        walk.Visit(root, u"/" + definitionRoot, group);
    } catch (const Refused& r) {
        error = u"The path '" + r.path + u"' is refused";
        return false;
    }
    return true;
}

}  // namespace forms
