// The instance model builder: the text values and attributes found under
// the nodes an XPath selects, each with the path of its place in the
// definition, and one model per entry of a repeated group.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "forms/model/Settings.h"

namespace forms {

// The documents a walk serves.
enum InstanceMode : std::int32_t { kModeInput = 0, kModeAttributeDefinition = 1, kModeFormDefinition = 2 };

// Status of an input XPath that selects nothing.
inline constexpr std::int32_t kStatusInvalidXPath = 200;

// The path of the node's ancestors from the document on ("/#document/Root/
// Layer" for the text of Layer); the layout containers "__TAB__" and
// "__FRAME__" are left out. Empty for a null node.
std::u16string NodePath(IXMLDOMNode* node);

// "__LINE__", "__HEADING__", "__TEXT__", "__TAB__", "__FRAME__" and
// "__COMMAND__", in any case: elements without a value of their own.
bool IsLayoutKeyword(std::u16string_view name);

// An attribute name prefix + "_" + marker + "_" (its last two underscores
// with text between them) makes `element` the prefix and gives the marker
// in upper case; false, changing nothing, otherwise.
bool SplitMarkerName(std::u16string& element, const std::u16string& attribute, std::u16string& marker);

// Adds the "__GROUP__" record of the group path to the model unless its last
// value record already is that one.
void AddGroupRecord(xmlInstance& model, const std::u16string& groupPath, IXMLDOMNode* element);

// Values shown in controls keep line ends as CR LF; the document keeps LF.
// Both are idempotent: a CR LF already present stays one.
std::u16string WithCrLf(std::u16string_view text);
std::u16string WithLf(std::u16string_view text);

class InstanceBuilder {
public:
    // `formDefinition` is the document of mode 2 (may be null otherwise).
    InstanceBuilder(clssGlobals_& settings, IXMLDOMDocument* formDefinition)
        : settings_(settings), xfd_(formDefinition) {}

    // One model of every node the XPath selects, added to `target`; false
    // when the XPath is refused or selects nothing.
    bool BuildInstances(const std::u16string& xpath, InstanceCollection& target, IXMLDOMDocument* document,
                        clsGrpNames& registry, std::int32_t mode);
    // The input at `xpath` into colNodes_ and colGrps_xml; an XPath that
    // selects nothing gives status 200 "Invalid xPath!" and its message.
    bool BuildInputInstances(const std::u16string& xpath);

    void AddNodeToInstance(IXMLDOMNode* node, std::shared_ptr<xmlInstance> model, clsGrpNames& registry,
                           std::int32_t mode);
    bool IsRepeatedGroup(IXMLDOMNode* node, std::int32_t mode);
    // kind 2: the node is the element carrying an attribute; else the node
    // is a value and its parent counts.
    bool FindGroupPath(const clsGrpNames& registry, IXMLDOMNode* node, const std::u16string& name,
                       std::u16string& groupPath, std::int32_t kind);

private:
    // `name` and `parentName`, when given, are the node's name and its
    // parent's: the walk above has asked for them already.
    void Walk(IXMLDOMNode* node, const std::u16string* path, const std::u16string* parentPath,
              std::shared_ptr<xmlInstance> model, clsGrpNames& registry, std::int32_t mode,
              const std::u16string* name = nullptr, const std::u16string* parentName = nullptr);
    const std::u16string& Intern(const std::u16string& path);
    // `base` + "/" + `name` interned ("/" + name without a base).
    const std::u16string& InternChild(const std::u16string* base, std::u16string_view name);
    // FindGroupPath of the path of the element (kind 2) or of a value's element.
    // `interned`, when given, is set to groupPath's text interned.
    bool MatchGroupPath(const clsGrpNames& registry, const std::u16string& path, const std::u16string& name,
                        std::u16string& groupPath, const std::u16string** interned = nullptr);
    // `parents` is value->szParents interned, when the caller has it.
    void AddValue(xmlInstance& model, std::shared_ptr<NodeInfo> value, const std::u16string* parents);
    // Whether a later sibling of the child has its name (per parent, once).
    bool HasLaterNamesake(IXMLDOMNode* node);
    // NodePath of the node's children (the node's own path, the layout
    // containers left out).
    const std::u16string& OwnPath(IXMLDOMNode* node);
    std::u16string Path(IXMLDOMNode* node);

    clssGlobals_& settings_;
    IXMLDOMDocument* xfd_;
    // A set of interned texts by address, open addressed in one array.
    class PathSet {
    public:
        bool Has(const std::u16string* path) const { return !slots_.empty() && slots_[Slot(path)] == path; }
        void Add(const std::u16string* path);  // once
        void Reserve(std::size_t n);           // room for n more

    private:
        // Where the path is, or the empty slot where it would go.
        std::size_t Slot(const std::u16string* path) const;
        void Rebuild(std::size_t slots);
        std::vector<const std::u16string*> slots_;  // a power of two of them; null is free
        std::size_t size_ = 0;
    };
    // The szParents texts (in pathTexts_) of one model's values: a short
    // list scanned in place, a set once it grows.
    struct Present {
        std::array<const std::u16string*, 8> few{};
        std::size_t count = 0;  // of few
        bool big = false;       // the paths are in many, not few
        PathSet many;
        bool Has(const std::u16string* path) const;
        void Add(const std::u16string* path);
        // Room for n more paths without rehashing.
        void Reserve(std::size_t n);
    };
    Present& PresentOf(const xmlInstance& model);
    // The Present of a model the builder has just made.
    Present& PresentOfMade(const xmlInstance& model);
    // Notes the model as the one last asked for.
    Present& Remember(const xmlInstance* model, Present* present);
    std::size_t PresentSlot(const xmlInstance* model) const;
    void GrowPresentSlots();  // room for one more
    // Puts made_ into presentSlots_.
    void IndexMadeModels();
    // The models' Present, by model address in one open-addressed array,
    // kept in a deque (growing moves none). The models made here go into
    // the array only when a model is asked for that none of the last few
    // is: a walk asks again for the models it has just made.
    std::vector<std::pair<const xmlInstance*, Present*>> presentSlots_;
    std::size_t presentCount_ = 0;
    std::deque<Present> presents_;
    std::vector<std::pair<const xmlInstance*, Present*>> made_;  // in the order made
    std::array<std::pair<const xmlInstance*, Present*>, 4> recent_{};
    std::size_t nextRecent_ = 0;
    const xmlInstance* lastModel_ = nullptr;  // the model of lastPresent_
    Present* lastPresent_ = nullptr;
    // parent -> its children with a later namesake, sorted
    std::unordered_map<IUnknown*, std::vector<IUnknown*>> namesakes_;
    // The parent's children with a later namesake, made on first use.
    const std::vector<IUnknown*>& MarkedChildren(IXMLDOMNode* parent, IUnknown* key);
    // The parent last asked for, its list, and the place in it last found.
    static constexpr std::size_t kNoNamesake = static_cast<std::size_t>(-1);
    IUnknown* lastNamesakeParent_ = nullptr;
    const std::vector<IUnknown*>* lastNamesakes_ = nullptr;
    std::size_t lastNamesake_ = kNoNamesake;
    // The nodes last asked for, each below the one before, with their paths.
    std::vector<std::pair<IUnknown*, const std::u16string*>> chain_;
    std::vector<_com_ptr_t<IXMLDOMNode>> chainNodes_;
    // The interned paths; records share them (SharedText) and keep them
    // after the builder is gone.
    std::shared_ptr<std::unordered_set<std::u16string>> pathArena_ =
        std::make_shared<std::unordered_set<std::u16string>>();
    std::unordered_set<std::u16string>& pathTexts_ = *pathArena_;
    // An interned path as a record's text.
    SharedText Shared(const std::u16string* interned) const { return SharedText(pathArena_, interned); }
    std::u16string groupScratch_;  // a value's group path
    const std::u16string* freshText_ = nullptr;  // interned last and in no model's Present yet
    std::u16string scratch_;  // InternChild's text
    // InternChild's last answers and what they were asked, in turn.
    struct ChildPath {
        const std::u16string* base = nullptr;
        std::u16string name;
        const std::u16string* path = nullptr;
    };
    std::array<ChildPath, 16> childPaths_;
    std::size_t nextChildPath_ = 0;
    std::unordered_map<const clsGrpNames*, std::vector<std::u16string>> foldedPaths_;  // registered paths folded
    const clsGrpNames* lastRegistry_ = nullptr;  // the registry of lastFoldedPaths_
    // MatchGroupPath's answers by name for one folded path, registry and
    // number of registered paths: the group path interned, or null.
    std::vector<std::pair<std::u16string, const std::u16string*>> matches_;
    const std::u16string* matchesFolded_ = nullptr;
    const clsGrpNames* matchesRegistry_ = nullptr;
    std::size_t matchesRegistered_ = 0;
    std::vector<std::u16string>* lastFoldedPaths_ = nullptr;
    std::unordered_map<std::u16string, std::u16string> folded_;  // paths of values and their folded forms
    std::u16string lastFoldedPath_;
    const std::u16string* lastFolded_ = nullptr;  // folded_'s entry of lastFoldedPath_
    std::vector<_com_ptr_t<IXMLDOMNode>> keep_;  // the nodes keyed by identity stay alive
    // The child lists of the walk's levels, emptied when a level ends and
    // kept to save their allocations (a deque: growing moves none).
    struct ChildList {
        std::vector<IXMLDOMNode*> nodes;
        std::vector<_com_ptr_t<IXMLDOMNode>> held;  // what another DOM gave with a reference
    };
    std::deque<ChildList> childLists_;
    std::size_t depth_ = 0;
    ChildList& Lists(std::size_t at);
    // One level's lists: the node's children and one entry's.
    struct ChildLists {
        explicit ChildLists(InstanceBuilder& b);
        ~ChildLists();
        ChildLists(const ChildLists&) = delete;
        ChildLists& operator=(const ChildLists&) = delete;
        InstanceBuilder& builder;
        std::vector<IXMLDOMNode*>& children;
        std::vector<IXMLDOMNode*>& entryChildren;
        std::vector<_com_ptr_t<IXMLDOMNode>>& held;
        std::vector<_com_ptr_t<IXMLDOMNode>>& entryHeld;
    };
};

}  // namespace forms
