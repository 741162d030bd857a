/*
 * Files models under the path of their repeated element. Groups and their paths sit in two
 * parallel vectors, and a hash map leads from the folded path to the position in both; groups are
 * not removed, so positions stay valid.
 */
#include "forms/model/Groups.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace forms {

std::u16string FoldedKey(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        // U16_NEXT moves i by one or two units, hence the loop head has no increment. An unpaired
        // surrogate comes back as itself and is stored as one unit.
        U16_NEXT(text.data(), i, text.size(), c);
        const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        if (U_IS_BMP(f)) {
            out.push_back(static_cast<char16_t>(f));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(f)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(f)));
        }
    }
    return out;
}

bool clsColNames::getColNew(std::shared_ptr<xmlInstance>& xmlInst) const {
    if (colInst_.empty()) return false;
    xmlInst = colInst_.back();
    return true;
}

bool clsGrpNames::addNode(const std::u16string& szPath, std::shared_ptr<xmlInstance> xmlInst) {
    // Entries of one group come in a row: the path of the last call needs no folding.
    if (last_ < colPaths_.size() && colPaths_[last_] == szPath) {
        groups_[last_]->addxmlInst(std::move(xmlInst));
        return true;
    }
    // groups_.size() is the position a new group is about to get; a known path keeps its stored
    // one. Adding "A/b" and then "a/B" fills one group, noted as "A/b".
    auto [it, fresh] = index_.try_emplace(FoldedKey(szPath), groups_.size());
    if (fresh) {
        groups_.push_back(std::make_shared<clsColNames>());
        colPaths_.push_back(szPath);
    }
    last_ = it->second;
    groups_[it->second]->addxmlInst(std::move(xmlInst));
    return true;
}

bool clsGrpNames::getColGrp(const std::u16string& szPath, std::shared_ptr<clsColNames>& group) const {
    const auto it = index_.find(FoldedKey(szPath));
    if (it == index_.end()) return false;
    group = groups_[it->second];
    return true;
}

void clsRptError::AddError(const std::u16string& szError_) {
    const std::string key = std::to_string(colErr_.size());
    colErr_.emplace_back(std::u16string(key.begin(), key.end()), szError_);
}

}  // namespace forms
