/*
 * Turns the nodes an XPath selects into xmlInstance models: texts become value records, attributes
 * become attribute records, and entries of repeated groups get models of their own in a group
 * registry. BuildInputInstances calls BuildInstances, which makes one model and sends the selected
 * nodes through AddNodeToInstance into the recursive Walk. Path texts are interned, so the sets
 * that tell which values a model already holds can compare addresses. The builder keeps these
 * texts, sets and several last-result caches between calls. A new model has to pass through
 * PresentOfMade before values are added, or it could inherit the set of a freed model at its
 * address.
 */
#include "forms/engine/Instances.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/model/Groups.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Text.h"
#include "platform/com/slabs.h"

namespace forms {

using namespace dom;
using com::MakeRecord;

namespace {

// The layout keywords are ASCII and no other character folds to one of
// their letters: an ASCII comparison is the caseless one.
bool SameCaseless(std::u16string_view a, std::u16string_view b) { return EqualsAsciiCaseless(a, b); }

// Every layout keyword begins with two underscores.
bool MayBeLayoutKeyword(std::u16string_view name) { return name.size() >= 2 && name[0] == u'_' && name[1] == u'_'; }

// The layout containers a path leaves out.
bool LeftOutOfPaths(std::u16string_view name) {
    return MayBeLayoutKeyword(name) && (SameCaseless(name, u"__TAB__") || SameCaseless(name, u"__FRAME__"));
}

// The children the walk passes over: scripts and the form's header.
bool IsLeftOutChild(std::u16string_view name) {
    using namespace std::literals;
    return SameCaseless(name, u"SCRIPT"sv) || SameCaseless(name, u"XFD_HEADER"sv);
}

// The children that can hold values: comments and processing instructions
// stand for no value and no group entry, so they take no entry number.
bool IsMarkup(IXMLDOMNode* c) {
    const DOMNodeType t = TypeOf(c);
    return t == NODE_COMMENT || t == NODE_PROCESSING_INSTRUCTION;
}

// The first slot an address probes in a table of mask + 1 slots. The
// addresses are mixed whole: objects cut from slabs a fixed size apart
// would otherwise pile into runs that linear probing walks end to end.
std::size_t FirstSlot(const void* p, std::size_t mask) {
    // The shift drops the low bits that alignment leaves alike. Multiplying carries differences
    // upwards, so the high bits are folded down again before the mask, which keeps the lowest
    // ones. The mask must be a power of two minus one for every slot to be reachable.
    const std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p) >> 3) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & mask;
}

}  // namespace

// Climbs from the parent to the document and puts each name in front, so the node's own name is
// not part of the result. For a text in B, with B in a __TAB__ in A, the path ends in "/A/B". A
// node without a parent gives an empty path.
std::u16string NodePath(IXMLDOMNode* node) {
    std::u16string path;
    for (_com_ptr_t<IXMLDOMNode> p = ParentOf(node); p; p = ParentOf(p)) {
        const std::u16string name = NameOf(p);
        if (!SameCaseless(name, u"__TAB__") && !SameCaseless(name, u"__FRAME__")) path.insert(0, u"/" + name);
        // The document's name has already been added when the climb stops, so it leads the path.
        if (TypeOf(p) == NODE_DOCUMENT) break;
    }
    return path;
}

// Covers more names than LeftOutOfPaths: __LINE__, for example, is a keyword here and still
// appears in paths.
bool IsLayoutKeyword(std::u16string_view name) {
    if (!MayBeLayoutKeyword(name)) return false;
    for (const char16_t* k : {u"__LINE__", u"__HEADING__", u"__TEXT__", u"__TAB__", u"__FRAME__", u"__COMMAND__"})
        if (SameCaseless(name, k)) return true;
    return false;
}

// Splits at the last underscore before the closing one: "PRICE_KEY_" has its closing underscore at
// 9 and the one before at 5, giving element "PRICE" and marker "KEY". With "A_B_C_" the element is
// "A_B". On false both outputs stay as they were, and Walk relies on that to keep the element's
// own name.
bool SplitMarkerName(std::u16string& element, const std::u16string& attribute, std::u16string& marker) {
    if (attribute.size() < 3 || attribute.back() != u'_') return false;
    const std::size_t open = attribute.rfind(u'_', attribute.size() - 2);
    // Refuses an empty marker: in "A__" the underscore found is at 1, directly before the closing
    // one at 2.
    if (open == std::u16string::npos || open + 1 == attribute.size() - 1) return false;
    element = attribute.substr(0, open);
    marker = UpperAscii(attribute.substr(open + 1, attribute.size() - open - 2));
    return true;
}

// Marks in a model the place where a group begins. Just the last record is compared, so entries
// that follow one another leave a single marker, while a value between them brings a new one. The
// marker counts in nChild like a value.
void AddGroupRecord(xmlInstance& model, const std::u16string& groupPath, IXMLDOMNode* element) {
    if (!model.cNodes_.empty() && model.cNodes_.back()->szName == u"__GROUP__" &&
        model.cNodes_.back()->szValue == groupPath)
        return;
    auto record = MakeRecord<NodeInfo>();
    record->szName = u"__GROUP__";
    record->szValue = groupPath;
    record->xmlNode_ = element;
    model.cNodes_.push_back(std::move(record));
    ++model.nChild;
}

// Puts a carriage return before each line feed that lacks one: "a\nb" becomes "a\r\nb", and text
// already in that form comes back unchanged, so applying it twice does no harm.
std::u16string WithCrLf(std::u16string_view text) {
    if (text.find(u'\n') == std::u16string_view::npos) return std::u16string(text);
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out.push_back(u'\r');
        out.push_back(text[i]);
    }
    return out;
}

// Drops a carriage return just when a line feed follows: "a\r\nb" becomes "a\nb", while a lone
// one, or one at the very end, stays.
std::u16string WithLf(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) out.push_back(text[i]);
    return out;
}

// Gathers all the selected nodes into one model and appends that to the target. A null document, a
// failed selection or an empty result returns false with the target untouched.
bool InstanceBuilder::BuildInstances(const std::u16string& xpath, InstanceCollection& target,
                                     IXMLDOMDocument* document, clsGrpNames& registry, std::int32_t mode) {
    if (document == nullptr) return false;
    _com_ptr_t<IXMLDOMNodeList> nodes;
    if (document->selectNodes(Bstr(xpath), &nodes) != S_OK || !nodes) return false;
    LONG n = 0;
    nodes->get_length(&n);
    if (n == 0) return false;
    auto model = MakeRecord<xmlInstance>();
    // Has to come before the first node is added: the new model may lie at the address of a freed
    // one whose set is still remembered.
    PresentOfMade(*model);
    for (LONG i = 0; i < n; ++i) {
        _com_ptr_t<IXMLDOMNode> node;
        if (nodes->get_item(i, &node) == S_OK && node) AddNodeToInstance(node, model, registry, mode);
    }
    target.push_back(std::move(model));
    return true;
}

// Creates the two collections when they are missing and otherwise adds to what they hold. When
// nothing could be built, the status text and code are set and a message is shown before false is
// returned.
bool InstanceBuilder::BuildInputInstances(const std::u16string& xpath) {
    clssGlobals_& g = settings_;
    if (!g.colNodes_) g.colNodes_ = std::make_shared<InstanceCollection>();
    if (!g.colGrps_xml) g.colGrps_xml = std::make_shared<clsGrpNames>();
    if (BuildInstances(xpath, *g.colNodes_, g.xml, *g.colGrps_xml, kModeInput)) return true;
    g.gszStatusString = LoadResText(105);
    g.gnStatusCode = kStatusInvalidXPath;
    std::u16string title;
    ShowMessage(g.gszStatusString, 64, g, title);
    return false;
}

// Finds the slot that holds this address, or the free slot where it belongs. The table must be
// non-empty and have a free slot, or the probing would not end; Reserve sees to both. Equal texts
// at two addresses count as two paths, so callers pass interned ones.
std::size_t InstanceBuilder::PathSet::Slot(const std::u16string* path) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = FirstSlot(path, mask);
    while (slots_[i] != nullptr && slots_[i] != path) i = (i + 1) & mask;
    return i;
}

// After the swap the members hold the empty table and the local vector the old one. The paths are
// placed anew because the first slot depends on the mask, which changes with the size. The count
// stays the same.
void InstanceBuilder::PathSet::Rebuild(std::size_t slots) {
    std::vector<const std::u16string*> old(slots, nullptr);
    old.swap(slots_);
    for (const std::u16string* p : old)
        if (p) slots_[Slot(p)] = p;
}

void InstanceBuilder::PathSet::Reserve(std::size_t n) {
    // At most half the slots taken.
    std::size_t slots = slots_.empty() ? 16 : slots_.size();
    while (slots < 2 * (size_ + n)) slots *= 2;
    // With 8 paths held, one more asks for 18 slots, so 16 become 32. The size starts at 16 and
    // only doubles, which keeps it the power of two that the mask needs.
    if (slots != slots_.size()) Rebuild(slots);
}

// Room is made before the slot is looked up, since growing moves the entries and the first call
// has no table yet. Adding a path twice leaves the count alone.
void InstanceBuilder::PathSet::Add(const std::u16string* path) {
    Reserve(1);
    const std::size_t i = Slot(path);
    if (slots_[i] == path) return;
    slots_[i] = path;
    ++size_;
}

// A model with few paths is searched in a small array, of which the first count places are valid.
// Once big is set, the hash set alone answers.
bool InstanceBuilder::Present::Has(const std::u16string* path) const {
    if (big) return many.Has(path);
    const auto end = few.begin() + static_cast<std::ptrdiff_t>(count);
    return std::find(few.begin(), end, path) != end;
}

// A full array is given up just when the path is really new; a path it already holds does not
// cause the move to the hash set.
void InstanceBuilder::Present::Add(const std::u16string* path) {
    if (!big && count == few.size() && !Has(path)) Reserve(1);
    if (big) {
        many.Add(path);
    } else if (!Has(path)) {
        few[count++] = path;
    }
}

// Here n is the number of paths still to come, not the total. Going over the array's size moves
// its paths into the hash set, and nothing here moves them back.
void InstanceBuilder::Present::Reserve(std::size_t n) {
    if (!big && count + n <= few.size()) return;
    if (!big) {
        many.Reserve(count + n);
        for (std::size_t i = 0; i < count; ++i) many.Add(few[i]);
        big = true;
    } else {
        many.Reserve(n);
    }
}

// Looks for the model's set in widening steps: the last model, the recent ones, then the hash
// table. A model not known anywhere gets a new empty set. Pointers to the sets are kept, so
// presents_ must not move its elements as it grows.
InstanceBuilder::Present& InstanceBuilder::PresentOf(const xmlInstance& model) {
    // Values come model after model: the last one asked for is the likely one.
    if (lastModel_ == &model) return *lastPresent_;
    for (const auto& [m, present] : recent_)
        if (m == &model) return Remember(m, present);
    // Models made since the last indexing are not in the table yet. Without this step such a model
    // would look unknown and be given a second, empty set.
    IndexMadeModels();
    auto& entry = presentSlots_[PresentSlot(&model)];
    if (entry.first == nullptr) {
        GrowPresentSlots();
        // The slot is searched again because growing may have replaced the table, which leaves the
        // earlier reference dangling.
        auto& fresh = presentSlots_[PresentSlot(&model)];
        fresh = {&model, &presents_.emplace_back()};
        ++presentCount_;
        return Remember(fresh.first, fresh.second);
    }
    return Remember(entry.first, entry.second);
}

// Starts an empty set for a model just made. It waits in made_ and enters the hash table when a
// lookup first gets that far, so a model used while still recent costs no table work.
InstanceBuilder::Present& InstanceBuilder::PresentOfMade(const xmlInstance& model) {
    // The model is new: a record of a freed model at its address is stale.
    for (auto& r : recent_)
        if (r.first == &model) r = {};
    Present* present = &presents_.emplace_back();
    made_.emplace_back(&model, present);
    return Remember(&model, present);
}

// Makes this the last model and writes it over the next place of the ring. Asking for the same set
// again uses up no place, so a long run of values for one model does not push the others out.
InstanceBuilder::Present& InstanceBuilder::Remember(const xmlInstance* model, Present* present) {
    if (lastPresent_ != present) {
        recent_[nextRecent_++ % recent_.size()] = {model, present};
        lastModel_ = model;
        lastPresent_ = present;
    }
    return *present;
}

// Probes like PathSet::Slot, keyed by the model's address, and likewise needs a non-empty table
// with a free slot.
std::size_t InstanceBuilder::PresentSlot(const xmlInstance* model) const {
    const std::size_t mask = presentSlots_.size() - 1;
    std::size_t i = FirstSlot(model, mask);
    while (presentSlots_[i].first != nullptr && presentSlots_[i].first != model) i = (i + 1) & mask;
    return i;
}

// Makes room for one more model before it is counted. With 7 held, 16 slots suffice; with 8 the
// test is 18 against 16 and the table doubles to 32. The entries are placed anew under the larger
// mask.
void InstanceBuilder::GrowPresentSlots() {
    // At most half the slots taken.
    if (2 * (presentCount_ + 1) <= presentSlots_.size()) return;
    std::vector<std::pair<const xmlInstance*, Present*>> old(presentSlots_.empty() ? 16 : 2 * presentSlots_.size());
    old.swap(presentSlots_);
    for (const auto& entry : old)
        if (entry.first) presentSlots_[PresentSlot(entry.first)] = entry;
}

void InstanceBuilder::IndexMadeModels() {
    // An empty table has no valid mask, so it must be created before the first probe.
    if (presentSlots_.empty()) GrowPresentSlots();
    for (const auto& [model, present] : made_) {
        // An address already in the table belongs to an earlier model: its entry is overwritten
        // and not counted again. made_ is read in the order of making, so the latest model at an
        // address wins.
        auto* entry = &presentSlots_[PresentSlot(model)];
        if (entry->first == nullptr) {
            GrowPresentSlots();
            entry = &presentSlots_[PresentSlot(model)];
            ++presentCount_;
        }
        *entry = {model, present};
    }
    // Once indexed, the pairs must go, or a later call would write outdated sets over newer ones.
    made_.clear();
}

// Appends a value and enters its path in the model's set, which Walk asks to drop repeated values.
// The argument parents is the interned text of szParents; null has it interned here.
void InstanceBuilder::AddValue(xmlInstance& model, std::shared_ptr<NodeInfo> value, const std::u16string* parents) {
    const std::u16string* path = parents ? parents : &Intern(value->szParents);
    // From here on a value carries this path, so Walk may no longer take it for one that no value
    // can have.
    if (path == freshText_) freshText_ = nullptr;
    PresentOf(model).Add(path);
    model.cNodes_.push_back(std::move(value));
    ++model.nChild;
}

// Starts a walk with no path or name known, so Walk asks the document for them.
void InstanceBuilder::AddNodeToInstance(IXMLDOMNode* given, std::shared_ptr<xmlInstance> model, clsGrpNames& registry,
                                        std::int32_t mode) {
    Walk(given, nullptr, nullptr, std::move(model), registry, mode);
}

// Lends a level of the walk two child lists, to be reused by the next element at that depth: depth
// 0 takes lists 0 and 1, depth 3 takes 6 and 7.
InstanceBuilder::ChildLists::ChildLists(InstanceBuilder& b)
    : builder(b),
      children(b.Lists(b.depth_ * 2).nodes),
      entryChildren(b.Lists(b.depth_ * 2 + 1).nodes),
      held(b.Lists(b.depth_ * 2).held),
      entryHeld(b.Lists(b.depth_ * 2 + 1).held) {
    // Raised after the lists are taken, so that a Walk called from this level gets the next pair
    // and leaves these alone.
    ++b.depth_;
}

// Clearing empties the child lists but keeps their capacity for the next element at this depth.
// The depth goes down on each way out of Walk, early returns included.
InstanceBuilder::ChildLists::~ChildLists() {
    children.clear();
    entryChildren.clear();
    held.clear();
    entryHeld.clear();
    --builder.depth_;
}

// References to earlier lists are in use while deeper levels append here, so childLists_ must be a
// container that leaves its elements in place when it grows at the end.
InstanceBuilder::ChildList& InstanceBuilder::Lists(std::size_t at) {
    while (childLists_.size() <= at) childLists_.emplace_back();
    return childLists_[at];
}

// Gives equal texts one address, which lets the sets and caches compare pointers. The addresses
// are kept for the builder's life, so the set must not move its elements. A text seen for the
// first time is noted in freshText_, as no value can carry it yet.
const std::u16string& InstanceBuilder::Intern(const std::u16string& path) {
    // Inserting a copy of a text already kept copies nothing.
    const auto [at, fresh] = pathTexts_.insert(path);
    if (fresh) freshText_ = &*at;
    return *at;
}

const std::u16string& InstanceBuilder::InternChild(const std::u16string* base, std::u16string_view name) {
    // The children of one entry come again in the next.
    for (const ChildPath& c : childPaths_)
        if (c.path && c.base == base && c.name == name) return *c.path;
    // The buffer is reused, so a path that is already interned is normally built without a new
    // allocation.
    scratch_.clear();
    if (base) scratch_ += *base;
    scratch_ += u'/';
    scratch_ += name;
    // The places are overwritten in turn. Comparing base by address is enough because the bases
    // are interned; a null base starts a path at its first name.
    ChildPath& c = childPaths_[nextChildPath_++ % childPaths_.size()];
    c.base = base;
    c.name.assign(name);
    c.path = &Intern(scratch_);
    return *c.path;
}

// `path` is the node's Path and `parentPath` its parent's, when the walk
// above knows them; else they are asked of the document.
void InstanceBuilder::Walk(IXMLDOMNode* given, const std::u16string* path, const std::u16string* parentPath,
                           std::shared_ptr<xmlInstance> model, clsGrpNames& registry, std::int32_t mode,
                           const std::u16string* name, const std::u16string* parentNameGiven) {
    // A null name or parent name means that it has to be asked for. A given name also vouches that
    // the node has a parent, which spares a look at the document further down.
    if (given == nullptr || !model) return;
    xmlInstance& M = *model;
    // The caller holds the node; an attribute's stand-in is held here.
    IXMLDOMNode* node = given;
    _com_ptr_t<IXMLDOMNode> standIn;
    _com_ptr_t<IXMLDOMNode> selectedAttribute;
    const DOMNodeType type = TypeOf(node);
    // 1. An attribute stands in a detached element of its own.
    if (type == NODE_ATTRIBUTE) {
        _com_ptr_t<IXMLDOMDocument> doc;
        node->get_ownerDocument(&doc);
        _com_ptr_t<IXMLDOMElement> temp;
        if (!doc || doc->createElement(Bstr(u"TEMP_NODE"), &temp) != S_OK || !temp) return;
        SetAttribute(temp, NameOf(node), ValueOf(node));
        selectedAttribute = node;
        standIn = temp;
        node = standIn;
        // What the caller knew was about the attribute and does not fit the detached element,
        // which has no parent and so no path.
        path = parentPath = nullptr;
        name = parentNameGiven = nullptr;
    }
    const auto pathOf = [&]() -> const std::u16string& {
        // The path is asked for when first needed and then kept, so a node whose path nobody uses
        // costs no climb.
        if (!path) path = &Intern(Path(node));
        return *path;
    };
    // 2. A value.
    if (TypeOf(node) == NODE_TEXT) {
        const std::u16string& nodePath = pathOf();
        // The parent is asked for only when the walk above has not said.
        const bool parentNeeded = !parentNameGiven || mode == kModeFormDefinition ||
                                  (!parentPath && (M.nFlags & kInstanceGroupEntry));
        const _com_ptr_t<IXMLDOMNode> parent = parentNeeded ? ParentOf(node) : nullptr;
        std::u16string askedName;
        if (!parentNameGiven) askedName = NameOf(parent);
        const std::u16string& parentName = parentNameGiven ? *parentNameGiven : askedName;
        bool present = false;
        // A value whose path the model already holds is dropped, so the first one met stays. Under
        // a layout keyword repeats are wanted: several __TEXT__ elements may share one path and
        // keep a value each.
        if (M.nChild != 0 && !IsLayoutKeyword(parentName)) {
            // A text interned since the last value cannot be a value's yet.
            present = &nodePath != freshText_ && PresentOf(M).Has(&nodePath);
        }
        bool invisible = false;
        std::u16string visible;
        // In a form definition an element can hide its value: PRICE with an attribute
        // PRICE_VISIBLE_ that is neither empty nor true gives no record. A missing or empty
        // attribute leaves the value in.
        if (mode == kModeFormDefinition && parent && AttributeOf(parent, parentName + u"_VISIBLE_", visible))
            invisible = !visible.empty() && !IsTrueString(visible);
        if (present || invisible) return;
        auto value = MakeRecord<NodeInfo>();
        // The record points at the text node itself, while its name is that of the element around
        // it.
        value->xmlNode_ = node;
        value->szName = parentName;
        value->szValue = ValueOf(node);
        if (value->szValue.find(u'\n') != std::u16string::npos) value->szValue = WithCrLf(value->szValue);
        const std::u16string* parents = &nodePath;  // interned: the text of value->szParents
        // Inside a group entry a deeper value is filed directly under its group. With "/D/ROW"
        // registered, a QTY in a CELL of that ROW gets szParents "/D/ROW/QTY", and szTrueParent
        // keeps "/D/ROW/CELL/QTY".
        if ((M.nFlags & kInstanceGroupEntry) &&
            MatchGroupPath(registry, parentPath ? *parentPath : Path(parent), value->szName, groupScratch_, &parents))
            value->szTrueParent = Shared(&nodePath);
        value->szParents = Shared(parents);
        AddValue(M, std::move(value), parents);
        return;
    }
    // Comments, instructions and other kinds of node leave no record.
    if (TypeOf(node) != NODE_ELEMENT) return;
    // 3. The element's attributes.
    const std::u16string baseName = name ? *name : NameOf(node);
    const bool hasParent = name != nullptr || static_cast<bool>(ParentOf(node));  // a named node is a child
    const std::vector<_com_ptr_t<IXMLDOMNode>> attributes = AttributesOf(node);
    // Built once for all the attributes. Unlike the paths of values it includes the element's name
    // even when that is __TAB__ or __FRAME__.
    const std::u16string elementPath =
        hasParent && !attributes.empty() ? pathOf() + u"/" + baseName : std::u16string();
    for (const _com_ptr_t<IXMLDOMNode>& attribute : attributes) {
        auto a = MakeRecord<AttribInfo>();
        a->szAttribute = NameOf(attribute);
        a->szValue = WithCrLf(ValueOf(attribute));
        a->szNode_ = baseName;
        std::u16string marker;
        // An attribute "QTY_KEY_" on PRICE is filed under QTY, not PRICE. A name without a marker
        // leaves szNode_ at the element's name.
        SplitMarkerName(a->szNode_, a->szAttribute, marker);
        if (hasParent) {
            a->szParents = elementPath;
            std::u16string group;
            if ((M.nFlags & kInstanceGroupEntry) && MatchGroupPath(registry, pathOf(), baseName, group)) {
                // The order matters: the real path must be moved to szTrueParent before the group
                // path replaces it.
                a->szTrueParent = std::move(a->szParents);
                a->szParents = std::move(group);
            }
        }
        a->xmlNode_ = selectedAttribute ? selectedAttribute : attribute;
        M.aNodes_.push_back(std::move(a));
        ++M.nAttribs;
    }
    if (selectedAttribute) return;
    // Comments and instructions take part only when nothing else is there.
    const ChildLists lists(*this);
    // The children stay the node's while the walk is below it: the walk
    // only gives an empty element a text.
    std::vector<IXMLDOMNode*>& children = lists.children;
    ChildrenInto(node, children, lists.held);
    const std::size_t markup = static_cast<std::size_t>(std::count_if(children.begin(), children.end(), IsMarkup));
    // An element with nothing but comments keeps them in the list, so it does not count as empty
    // and step 4 gives it no value.
    if (markup != 0 && markup < children.size()) std::erase_if(children, IsMarkup);
    // The Path of the node's children (OwnPath of the node).
    const std::u16string& own = !LeftOutOfPaths(baseName) ? InternChild(hasParent ? &pathOf() : nullptr, baseName)
                                : hasParent                ? pathOf()
                                                           : Intern(u"");
    // 4. An empty element becomes an empty value the user can fill in.
    if (children.empty()) {
        ++M.nEmptyNodeCnt;
        _com_ptr_t<IXMLDOMDocument> doc;
        node->get_ownerDocument(&doc);
        _com_ptr_t<IXMLDOMText> text;
        if (!doc || doc->createTextNode(Bstr(u""), &text) != S_OK || !text) return;
        _com_ptr_t<IXMLDOMNode> appended;
        // This changes the document itself: the value needs a text node to point at. A later walk
        // over the same document finds that text and no longer counts the element as empty.
        if (FAILED(node->appendChild(text, &appended)) || !appended) return;
        // The text's path is that of the element's children, and the element's name goes along as
        // the parent's name, so the value is recorded without asking the document.
        Walk(appended, &own, hasParent ? &pathOf() : nullptr, model, registry, mode, nullptr, &baseName);
        return;
    }
    // 5. An element with children.
    IXMLDOMNode* const c0 = children.front();
    std::size_t n = children.size();
    // With repeats the children form a group, judged by the first one. With entry each element of
    // entries gets a flagged model of its own. With ownModels each child gets a model, without
    // that flag.
    bool repeats = false, entry = false, ownModels = false;
    std::u16string groupPath;
    IXMLDOMNode* const self = node;
    // By default the node itself is the one entry. The span points at the local self, which has to
    // live as long as the loop below.
    std::span<IXMLDOMNode* const> entries(&self, 1);
    // A node that begins with a text is a plain value and is not examined for groups.
    if (TypeOf(c0) != NODE_TEXT) {
        const std::u16string& c0Path = own;
        const std::u16string c0Name = NameOf(c0);
        // An attribute definition describes its groups itself, through its markers and repeated
        // names. In the other modes the groups in settings_.colGrps_xad are consulted instead.
        if (mode == kModeAttributeDefinition) {
            repeats = IsRepeatedGroup(c0, mode);
            n = 0;
            for (const auto& c : children)
                if (NameOf(c) == c0Name) ++n;
        } else if (settings_.colGrps_xad) {
            const auto& registeredPaths = settings_.colGrps_xad->getColxPaths();
            for (std::size_t r = 0; r < registeredPaths.size(); ++r) {
                // The group at position r is the one registered under that path.
                if (registeredPaths[r] != c0Path) continue;
                clsColNames& group = *settings_.colGrps_xad->getColNodes()[r];
                if (group.getColxmlInst().empty()) continue;
                // The first model of a registered group shows its kind: the entry flag makes this
                // node an entry, while a first record named like the node's first real child makes
                // the children the group.
                const xmlInstance& first = *group.getColxmlInst().front();
                if (first.nFlags & kInstanceGroupEntry) {
                    entry = true;
                    groupPath = c0Path;
                } else if (first.nChild != 0 && !first.cNodes_.empty()) {
                    // Passes over leading layout elements: with __LINE__, __TEXT__ and QTY as
                    // children, k ends at 2. It stops at the last child at the latest, so the
                    // index stays valid.
                    std::size_t k = 0;
                    while (k + 1 < children.size() && IsLayoutKeyword(NameOf(children[k]))) ++k;
                    if (first.cNodes_.front()->szName == NameOf(children[k])) {
                        repeats = true;
                        break;
                    }
                }
            }
        }
        // IsRepeatedGroup looks for a later sibling of the same name, so the last of three ROW
        // elements fails it. That one is caught by the registry below, where the entries before it
        // have already put the path.
        if (IsRepeatedGroup(node, mode)) {
            entry = true;
            groupPath = c0Path;
        } else {
            for (const std::u16string& registered : registry.getColxPaths())
                if (registered == c0Path) {
                    entry = true;
                    groupPath = registered;
                    break;
                }
        }
        if (repeats) {
            // The first child's content decides the shape: if it begins with an element, the
            // children are entries with fields of their own; otherwise they hold values directly
            // and share one path.
            const _com_ptr_t<IXMLDOMNode> grandchild = FirstChildOf(c0);
            if (grandchild && TypeOf(grandchild) == NODE_ELEMENT) {
                entry = true;
                groupPath = c0Path + u"/" + c0Name;
                entries = std::span<IXMLDOMNode* const>(children).first(std::min(n, children.size()));
            } else {
                ownModels = n == 1 || children.size() > 1;  // siblings share their path
                groupPath = c0Path;
            }
        }
    }
    // Many children: room for their paths and, when they share the model,
    // their values, made once instead of growing.
    constexpr std::size_t kMany = 64;
    if (children.size() > kMany) {
        pathTexts_.reserve(pathTexts_.size() + children.size());
        if (!entry && !ownModels) PresentOf(*model).Reserve(children.size());
    }
    // d. The walk; the current model is not set back between entries.
    std::shared_ptr<xmlInstance> current = model;
    for (IXMLDOMNode* x : entries) {
        const bool isNode = x == node;  // entries are the node or its children
        if (entry) {
            auto g = MakeRecord<xmlInstance>();
            PresentOfMade(*g);
            g->nFlags = kInstanceGroupEntry;
            std::u16string keyName;
            // The key child is named by an attribute: ROW_KEY_ with "ID" selects the child ID. The
            // entry becomes keyed when ID has no type attribute or its type is INT, STRING or
            // FLOAT in any case; another type leaves it unkeyed. The first child of that name
            // settles it.
            if (!attributes.empty() && AttributeOf(node, baseName + u"_KEY_", keyName)) {
                for (const auto& c : children) {
                    if (NameOf(c) != keyName) continue;
                    std::u16string type;
                    const bool typed = AttributeOf(c, keyName + u"_TYPE_", type) || AttributeOf(c, keyName + u"_type_", type);
                    const std::u16string upper = UpperAscii(type);
                    if (!typed || upper == u"INT" || upper == u"STRING" || upper == u"FLOAT") {
                        g->nFlags |= kInstanceKeyedEntry;
                        g->szKey = keyName;
                    }
                    break;
                }
            }
            registry.addNode(groupPath, g);
            // The marker belongs in the model used before this entry, so it must be added before
            // current moves on. Sibling entries walked by separate calls share the caller's model,
            // where AddGroupRecord merges markers in a row. Entries of one loop are chained: the
            // second one's marker lands in the first one's model.
            AddGroupRecord(*current, groupPath, node);
            current = g;
        }
        std::vector<IXMLDOMNode*>& entryChildren = lists.entryChildren;
        entryChildren.clear();
        if (!isNode) {
            ChildrenInto(x, entryChildren, lists.entryHeld);
            // Here markup goes even when there is nothing else, unlike in the list of the node's
            // own children.
            std::erase_if(entryChildren, IsMarkup);
        }
        const std::vector<IXMLDOMNode*>& xChildren = isNode ? children : entryChildren;
        // A fresh entry's records, one or so per child and the group record
        // the next entry may add, without regrowing.
        if (entry && current->cNodes_.empty()) current->cNodes_.reserve(std::min<std::size_t>(xChildren.size() + 1, 9));
        const std::u16string xName = isNode ? baseName : NameOf(x);
        const std::u16string* xPath = &own;
        if (!isNode && !LeftOutOfPaths(xName)) xPath = &InternChild(&own, xName);
        // The Path of x itself, which the walk below needs to match its values against the
        // registered groups.
        const std::u16string* xParentPath = isNode ? (hasParent ? &pathOf() : nullptr) : &own;
        for (std::size_t i = 0; i < xChildren.size(); ++i) {
            xmldom::PrefetchAhead(xChildren, i, 5);
            if (ownModels) {
                // One marker stands for the whole run of children, and it must go in before the
                // first child's model replaces current.
                if (i == 0) AddGroupRecord(*current, groupPath, xChildren.front());
                // This own hides the path of the same name outside; xPath and xParentPath were
                // taken before and still point at the paths.
                auto own = MakeRecord<xmlInstance>();
                PresentOfMade(*own);
                registry.addNode(groupPath, own);
                current = own;
            }
            const std::u16string childName = NameOf(xChildren[i]);
            if (!IsLeftOutChild(childName))
                Walk(xChildren[i], xPath, xParentPath, current, registry, mode, &childName, &xName);
        }
    }
}

// Gives the path including the node's own name, where Path stops at its parent. It climbs by
// recursion until it meets a node on the chain, so neighbouring nodes cost one step instead of a
// climb to the document.
const std::u16string& InstanceBuilder::OwnPath(IXMLDOMNode* node) {
    // The walk goes depth first: the node or its parent is almost always on
    // the chain of the nodes last asked for. The chain holds its nodes, so an
    // identity on it is never a new node's.
    IUnknown* key = Identity(node);
    for (std::size_t i = chain_.size(); i-- > 0;)
        if (chain_[i].first == key) return *chain_[i].second;
    std::u16string path;
    const std::u16string name = NameOf(node);
    std::size_t depth = 0;
    if (TypeOf(node) == NODE_DOCUMENT) {
        path = u"/" + name;
    } else {
        const _com_ptr_t<IXMLDOMNode> parent = ParentOf(node);
        if (parent) {
            path = OwnPath(parent);
            IUnknown* parentKey = Identity(parent);
            // The parent's place is looked up after the recursion, since that call may have cut
            // and extended the chain.
            for (std::size_t i = chain_.size(); i-- > 0;)
                if (chain_[i].first == parentKey) {
                    depth = i + 1;
                    break;
                }
        }
        if (!LeftOutOfPaths(name)) path += u"/" + name;
    }
    // Siblings of one name share their path: each text is kept once.
    const std::u16string* text = &*pathTexts_.insert(std::move(path)).first;
    // Cuts off the branch that was left. With document, A and B on the chain, asking for C under A
    // gives depth 2, so B goes and C takes its place.
    chain_.resize(std::min(depth, chain_.size()));
    // Both vectors must keep the same length: the second holds the references that keep the
    // identities in the first from being reused.
    chainNodes_.resize(chain_.size());
    chain_.emplace_back(key, text);
    chainNodes_.emplace_back(node);
    return *text;
}

// The path of a node is its parent's own path, so siblings share it whatever their names. A node
// without a parent has an empty one.
std::u16string InstanceBuilder::Path(IXMLDOMNode* node) {
    const _com_ptr_t<IXMLDOMNode> parent = ParentOf(node);
    return parent ? OwnPath(parent) : std::u16string();
}

// Tells whether an element with the same name follows among the siblings. The answer comes from a
// list made once per parent, so asking about n siblings does not compare them pairwise. A node
// without a parent gives false.
bool InstanceBuilder::HasLaterNamesake(IXMLDOMNode* node) {
    const _com_ptr_t<IXMLDOMNode> parent = ParentOf(node);
    IUnknown* key = Identity(parent);
    if (key == nullptr) return false;
    if (key != lastNamesakeParent_) {
        lastNamesakeParent_ = key;
        lastNamesakes_ = &MarkedChildren(parent, key);
        // The remembered position counts in the previous parent's list and means nothing in this
        // one.
        lastNamesake_ = kNoNamesake;
    }
    // Siblings are asked in turn and mostly lie in memory in that order: the
    // one after the last found is tried first.
    const std::vector<IUnknown*>& marked = *lastNamesakes_;
    IUnknown* self = Identity(node);
    const std::size_t next = lastNamesake_ == kNoNamesake ? 0 : lastNamesake_ + 1;
    if (next < marked.size() && marked[next] == self) {
        lastNamesake_ = next;
        return true;
    }
    // The search must use the same ordering by address that MarkedChildren sorted with.
    const auto at = std::lower_bound(marked.begin(), marked.end(), self, std::less<>());
    if (at == marked.end() || *at != self) return false;
    lastNamesake_ = static_cast<std::size_t>(at - marked.begin());
    return true;
}

// Lists the element children that have a later namesake. The list is not refreshed when children
// are added, which suits Walk, as it adds nothing but texts and those are not listed.
const std::vector<IUnknown*>& InstanceBuilder::MarkedChildren(IXMLDOMNode* parent, IUnknown* key) {
    auto it = namesakes_.find(key);
    if (it == namesakes_.end()) {
        std::vector<IUnknown*> marked;
        std::unordered_set<std::u16string> later;
        const std::vector<_com_ptr_t<IXMLDOMNode>> children = ChildrenOf(parent);
        for (auto c = children.rbegin(); c != children.rend(); ++c) {
            if (TypeOf(*c) != NODE_ELEMENT) continue;
            // Going backwards, a name that is already in the set belongs to a later sibling. For
            // A, B, A, A this marks the first and third children; the last A and B stay unmarked.
            if (!later.insert(NameOf(*c)).second) marked.push_back(Identity(*c));
        }
        std::sort(marked.begin(), marked.end(), std::less<>());
        // The identities serve as keys, so the nodes behind them must stay alive; otherwise a new
        // node could take a freed address and be mistaken for the old one.
        keep_.push_back(parent);
        keep_.insert(keep_.end(), children.begin(), children.end());
        it = namesakes_.emplace(key, std::move(marked)).first;
    }
    return it->second;
}

// An element is a group entry when a namesake follows it, or, in an attribute definition, when its
// own _GROUP_ marker is true; the marker lets a single ROW count as a group. Repeated layout
// keywords such as __LINE__ form no group by repetition.
bool InstanceBuilder::IsRepeatedGroup(IXMLDOMNode* node, std::int32_t mode) {
    if (node == nullptr) return false;
    const std::u16string name = NameOf(node);
    std::u16string flag;
    if (mode == kModeAttributeDefinition && TypeOf(node) == NODE_ELEMENT && AttributeOf(node, name + u"_GROUP_", flag) &&
        IsTrueString(flag))
        return true;
    // Siblings share the path: a later sibling of the same name repeats it.
    return TypeOf(node) == NODE_ELEMENT && HasLaterNamesake(node) && !IsLayoutKeyword(name);
}

// With kind 2 the node is the element itself, otherwise something inside it, such as its text.
// Both ways the path compared is that of the element's parents.
bool InstanceBuilder::FindGroupPath(const clsGrpNames& registry, IXMLDOMNode* node, const std::u16string& name,
                                    std::u16string& groupPath, std::int32_t kind) {
    return MatchGroupPath(registry, kind == 2 ? Path(node) : Path(ParentOf(node)), name, groupPath);
}

// Finds the first registered path contained in the given one but not equal to it, comparing folded
// keys. With "/D/ROW" registered, path "/D/ROW/CELL" and name QTY give "/D/ROW/QTY", spelt as
// registered. Path "/D/ROW" itself does not match, since such a value already lies directly in the
// group. Without a match the outputs stay untouched.
bool InstanceBuilder::MatchGroupPath(const clsGrpNames& registry, const std::u16string& path, const std::u16string& name,
                                     std::u16string& groupPath, const std::u16string** interned) {
    // Values of one element come in a row: the path of the last call is the
    // likely one.
    if (lastFolded_ == nullptr || lastFoldedPath_ != path) {
        auto known = folded_.find(path);
        if (known == folded_.end()) known = folded_.emplace(path, FoldedKey(path)).first;
        lastFoldedPath_ = path;
        lastFolded_ = &known->second;
    }
    const std::u16string& folded = *lastFolded_;
    const auto& registered = registry.getColxPaths();
    if (lastRegistry_ != &registry) {
        lastFoldedPaths_ = &foldedPaths_[&registry];
        lastRegistry_ = &registry;
    }
    // The names of one element's values come round again in its next entry.
    if (matchesFolded_ != lastFolded_ || matchesRegistry_ != &registry || matchesRegistered_ != registered.size()) {
        // The remembered answers hold for one path, one registry and its present size. A path
        // registered since could turn an earlier miss into a match.
        matches_.clear();
        matchesFolded_ = lastFolded_;
        matchesRegistry_ = &registry;
        matchesRegistered_ = registered.size();
    }
    for (const auto& [n, group] : matches_)
        if (n == name) {
            // A null group is a remembered miss, which spares searching the registry again.
            if (group == nullptr) return false;
            groupPath = *group;
            if (interned) *interned = group;
            return true;
        }
    std::vector<std::u16string>& foldedPaths = *lastFoldedPaths_;
    // Only paths added since the last call are folded. The keys share the index of their paths,
    // which requires that the registry adds at the end and leaves earlier paths as they are.
    for (std::size_t i = foldedPaths.size(); i < registered.size(); ++i) foldedPaths.push_back(FoldedKey(registered[i]));
    const std::u16string* found = nullptr;
    for (std::size_t i = 0; i < registered.size(); ++i) {
        const std::u16string& r = foldedPaths[i];
        if (folded != r && folded.find(r) != std::u16string::npos) {
            groupPath = registered[i] + u"/" + name;
            found = &Intern(groupPath);
            if (interned) *interned = found;
            break;
        }
    }
    constexpr std::size_t kRemembered = 32;
    // Misses are remembered as well as matches. Names beyond the first 32 are not stored and are
    // searched for each time.
    if (matches_.size() < kRemembered) matches_.emplace_back(name, found);
    return found != nullptr;
}

}  // namespace forms
