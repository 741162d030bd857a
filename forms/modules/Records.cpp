/*
 * Finds node and attribute records by name and path through hash maps that are built on first use
 * and kept in the model itself. FindDefinitionInfo first walks from a path to its group and entry,
 * while the other record lookups start from an entry they are given or pick by number. All of them
 * go through IndexOf, which rebuilds the maps when a record count differs from the one they were
 * made for. Names and paths of indexed records must therefore stay as they are while the counts
 * do.
 */
#include "forms/modules/Records.h"

#include <unordered_map>

#include "forms/model/Groups.h"

namespace forms {

// The maps hold positions, not pointers, so a hit is read from the model's own vectors afterwards.
struct RecordIndex {
    std::size_t nodes = 0, attributes = 0;  // the counts it was made for
    // name, NUL, path -> position of the first record.
    std::unordered_map<std::u16string, std::size_t> nodeByParents, nodeByTrueParent, nodeCaseless;
    std::unordered_map<std::u16string, std::size_t> attributeByParents, attributeByTrueParent, attributeCaseless,
        attributeByName;
};

namespace {

// The NUL keeps name and path apart: without it "ab" with "c" and "a" with "bc" would both give
// "abc".
std::u16string Key(std::u16string_view name, std::u16string_view path) {
    std::u16string k(name);
    k.push_back(u'\0');
    k.append(path);
    return k;
}

// A negative count is taken as 0 and one beyond the vector as its size: nChild 5 with 3 records
// gives 3. Positions in the index are thus within the vector when it is built.
std::size_t NodeCount(const xmlInstance& m) {
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(m.nChild, 0)), m.cNodes_.size());
}
std::size_t AttributeCount(const xmlInstance& m) {
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(m.nAttribs, 0)), m.aNodes_.size());
}

const RecordIndex& IndexOf(const xmlInstance& m) {
    const std::size_t nodes = NodeCount(m), attributes = AttributeCount(m);
    // A const model is still written to here, as its index is a cache. The returned reference ends
    // when a later call rebuilds the index.
    if (m.index_ && m.index_->nodes == nodes && m.index_->attributes == attributes) return *m.index_;
    auto index = std::make_shared<RecordIndex>();
    index->nodes = nodes;
    index->attributes = attributes;
    for (std::size_t i = 0; i < nodes; ++i) {
        const NodeInfo& n = *m.cNodes_[i];
        // try_emplace leaves an existing key alone, so of two equal records at positions 2 and 5
        // the one at 2 is found.
        index->nodeByParents.try_emplace(Key(n.szName, n.szParents), i);
        index->nodeByTrueParent.try_emplace(Key(n.szName, n.szTrueParent), i);
        index->nodeCaseless.try_emplace(Key(FoldedKey(n.szName), n.szParents), i);
    }
    for (std::size_t i = 0; i < attributes; ++i) {
        const AttribInfo& a = *m.aNodes_[i];
        index->attributeByParents.try_emplace(Key(a.szAttribute, a.szParents), i);
        index->attributeByTrueParent.try_emplace(Key(a.szAttribute, a.szTrueParent), i);
        index->attributeCaseless.try_emplace(Key(FoldedKey(a.szAttribute), a.szParents), i);
        index->attributeByName.try_emplace(a.szAttribute, i);
    }
    m.index_ = std::move(index);
    return *m.index_;
}

// The pointer leads into the map and lasts only as long as the index does; null means no such key.
const std::size_t* Find(const std::unordered_map<std::u16string, std::size_t>& map, const std::u16string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

bool GetXPathParent(std::u16string& parent, const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    // "/a/b" gives "/a/", while "/a/" and "a" give false and leave parent untouched.
    if (slash == std::u16string::npos || slash + 1 == path.size()) return false;
    parent = path.substr(0, slash + 1);
    return true;
}

bool FindGroupPathIndex(const std::u16string& path, clssGlobals_& settings, std::int16_t& position) {
    if (!settings.colGrps_xml) return false;
    const auto& paths = settings.colGrps_xml->getColxPaths();
    // The bound keeps i + 1 within a signed 16-bit position, at most 32767.
    for (std::size_t i = 0; i < paths.size() && i < 0x7FFF; ++i)
        if (paths[i] == path) {
            position = static_cast<std::int16_t>(i + 1);
            return true;
        }
    return false;
}

bool FindDefinitionInfo(clsGrpNames& registry, const std::u16string& name, const std::u16string& path,
                        const std::u16string& truePath, std::int16_t& entry, std::u16string& mode,
                        clssGlobals_& settings, FoundRecord& record) {
    // For "/a/b:c" p is "/a/b" and the group path g is "/a", its closing slash removed. A path
    // without ":" is used whole; one without a parent leaves g empty.
    const std::u16string p = path.substr(0, path.find(u':'));
    std::u16string g;
    if (GetXPathParent(g, p)) g.pop_back();
    // mode is both input and output: it must be read here before the next line clears it for the
    // result.
    if (FoldedKey(mode) == u"grp_att") g = p;
    mode.clear();
    std::int16_t position = 0;
    if (!FindGroupPathIndex(g, settings, position)) return false;
    const auto& paths = registry.getColxPaths();
    // Any other registry is read at the position found in colGrps_xml, so its paths must be in the
    // same order. colGrps_xad is searched for the path itself, and the earlier position stands if
    // it is not there.
    if (&registry == settings.colGrps_xad.get()) {
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (paths[i] == g) {
                position = static_cast<std::int16_t>(i + 1);
                break;
            }
    }
    if (position < 1 || static_cast<std::size_t>(position) > paths.size()) return false;
    std::shared_ptr<clsColNames> group;
    if (!registry.getColGrp(paths[static_cast<std::size_t>(position) - 1], group)) return false;
    const InstanceCollection& entries = group->getColxmlInst();
    if (entry < 1 || static_cast<std::size_t>(entry) > entries.size() || !entries[static_cast<std::size_t>(entry) - 1])
        return false;
    const xmlInstance& m = *entries[static_cast<std::size_t>(entry) - 1];
    const bool useTrue = !truePath.empty();
    // The name must match exactly here, letter case included, unlike in FindNodeInfo.
    const std::u16string key = Key(name, useTrue ? truePath : p);
    const RecordIndex& index = IndexOf(m);
    // Nodes come first, so an attribute with the same name and path is found only when no node
    // matches.
    if (const std::size_t* i = Find(useTrue ? index.nodeByTrueParent : index.nodeByParents, key)) {
        record.node = m.cNodes_[*i];
        mode = record.node->szValue;
        return true;
    }
    if (const std::size_t* i = Find(useTrue ? index.attributeByTrueParent : index.attributeByParents, key)) {
        record.attribute = m.aNodes_[*i];
        mode = record.attribute->szValue;
        return true;
    }
    return false;
}

bool FindNodeInfo(const std::u16string& name, const xmlInstance& entry, FoundRecord& record,
                  const std::u16string& path) {
    const RecordIndex& index = IndexOf(entry);
    // The name is folded but the path is not, so the path must match in case.
    const std::u16string key = Key(FoldedKey(name), path);
    if (entry.nChild != 0)
        if (const std::size_t* i = Find(index.nodeCaseless, key)) {
            record.node = entry.cNodes_[*i];
            return true;
        }
    if (entry.nAttribs != 0)
        if (const std::size_t* i = Find(index.attributeCaseless, key)) {
            record.attribute = entry.aNodes_[*i];
            return true;
        }
    return false;
}

std::u16string GetStoredValue(const std::u16string& name, std::int16_t n, const std::u16string& path,
                              clssGlobals_& settings) {
    if (!settings.colNodes_ || n < 1 || static_cast<std::size_t>(n) > settings.colNodes_->size()) return {};
    const auto& entry = (*settings.colNodes_)[static_cast<std::size_t>(n) - 1];
    // Starts empty because FindNodeInfo sets one member and leaves the other alone; after true
    // exactly one is set, which the last line relies on.
    FoundRecord record;
    if (!entry || !FindNodeInfo(name, *entry, record, path)) return {};
    return record.node ? record.node->szValue : record.attribute->szValue;
}

void ResetControlCounters(clssGlobals_& s) {
    s.nCtrlTxt = s.nCtrlmTxt = s.nCtrlCb = s.nCtrlCbNS = s.nCtrlChk = s.nCtrlLbl = s.nCtrllst = 0;
    s.nCtrlBtn = s.nCtrlCmdBtn = s.nCtrlMatgrid = s.nCtrlSldr = s.nCtrlLn = s.nCtrlFrm = s.nCtrlPic = 0;
}

bool FindAttributeValue(const xmlInstance& model, const std::u16string& key, const std::u16string& parents,
                        bool useTrueParent, std::u16string& value) {
    const RecordIndex& index = IndexOf(model);
    // Without parents the first attribute of that name wins and useTrueParent has no effect.
    const std::size_t* i = parents.empty()
                               ? Find(index.attributeByName, key)
                               : Find(useTrueParent ? index.attributeByTrueParent : index.attributeByParents,
                                      Key(key, parents));
    if (i == nullptr) return false;
    value = model.aNodes_[*i]->szValue;
    return true;
}

}  // namespace forms
