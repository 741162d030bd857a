// Which generated controls belong to which definition name, and the group
// (tab page or repeated group) each was placed in. The engine keeps one
// clsVisibleCtrls per set of controls in the settings' colVisibleCtrls_.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace forms {

class Control;
struct clssGlobals_;

// The controls registered for one name and their group indexes, in the
// same order.
struct clsVInfo {
    std::vector<std::weak_ptr<Control>> colhWnd_;
    std::vector<std::int32_t> colGrpIndx;
};

struct clsNInfo_ {
    std::u16string szName;
    std::u16string szParents;
    std::shared_ptr<clsVInfo> cVInfo_ = std::make_shared<clsVInfo>();
};

class clsVNames {
public:
    std::vector<std::shared_ptr<clsNInfo_>> colNames;
    void AddName(const std::u16string& szName_, const std::u16string& szParents);
};

inline constexpr char16_t kGroupIndexFirst[] = u"set setGrpIndex first before calling AddName";

class clsVisibleCtrls {
public:
    // settings: where the message of AddName before setGrpIndex goes
    // (shown or, while the host allows no message box, recorded); null
    // drops it.
    explicit clsVisibleCtrls(clssGlobals_* settings = nullptr) : settings_(settings) {}

    std::vector<std::shared_ptr<clsVNames>> colNames;

    void setGrpIndex(std::int32_t ngrpIndex_) { grpIndex_ = ngrpIndex_; }
    // Before any setGrpIndex: the message, nothing recorded. A pair added
    // twice gives two entries.
    void AddName(const std::u16string& szName_, const std::u16string& szParents);
    // Appends the control and the current group index to the record of the
    // pair; nothing for a pair never added. Always false.
    bool addCtrl(const std::u16string& szName_, const std::u16string& szParents, Control& objCtrl);
    // The last entry whose name and parents equal the arguments exactly.
    bool srchName(const std::u16string& szName, const std::u16string& szParents,
                  std::shared_ptr<clsVInfo>& clsVInfo_) const;

private:
    clssGlobals_* settings_;
    std::int32_t grpIndex_ = -1;
};

}  // namespace forms
