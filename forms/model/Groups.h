// The registries of repeated groups and the list of check messages. A
// document's group registry maps the path of each repeated element to the
// models of its entries; paths compare without regard to letter case.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace forms {

struct xmlInstance;
using InstanceCollection = std::vector<std::shared_ptr<xmlInstance>>;

// The models of one group, in the order of adding.
class clsColNames {
public:
    // The model added last; false, leaving `xmlInst`, when there is none.
    bool getColNew(std::shared_ptr<xmlInstance>& xmlInst) const;
    void addxmlInst(std::shared_ptr<xmlInstance> xmlInst) { colInst_.push_back(std::move(xmlInst)); }
    // The list itself: what a caller adds is the group's.
    InstanceCollection& getColxmlInst() { return colInst_; }

private:
    InstanceCollection colInst_;
};

class clsGrpNames {
public:
    // Appends to the group of the path, creating it (and noting the path)
    // on first use; always true.
    bool addNode(const std::u16string& szPath, std::shared_ptr<xmlInstance> xmlInst);
    // False for an unknown path.
    bool getColGrp(const std::u16string& szPath, std::shared_ptr<clsColNames>& group) const;
    // The groups and their paths, in the order the groups were created.
    const std::vector<std::shared_ptr<clsColNames>>& getColNodes() const { return groups_; }
    const std::vector<std::u16string>& getColxPaths() const { return colPaths_; }

private:
    std::vector<std::shared_ptr<clsColNames>> groups_;
    std::vector<std::u16string> colPaths_;
    std::unordered_map<std::u16string, std::size_t> index_;  // folded path -> position
    std::size_t last_ = static_cast<std::size_t>(-1);  // the group of the last addNode
};

// The messages of one check, each under the decimal count of the messages
// before it ("0", "1", ...).
class clsRptError {
public:
    void AddError(const std::u16string& szError_);
    bool isErrors() const { return !colErr_.empty(); }
    // The list itself; always true.
    bool getErrorList(std::vector<std::pair<std::u16string, std::u16string>>*& colList) {
        colList = &colErr_;
        return true;
    }

private:
    std::vector<std::pair<std::u16string, std::u16string>> colErr_;
};

// The text folded for caseless comparison of keys (Unicode simple case
// folding, the same under every locale).
std::u16string FoldedKey(std::u16string_view text);

}  // namespace forms
