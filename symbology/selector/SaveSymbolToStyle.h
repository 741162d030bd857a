// The dialog that asks for the name and the category under which the
// symbol selector stores its symbol in the user's style. Both texts are
// empty at first and at most 32 characters; a name of blanks only is
// refused (an empty one is taken). After OK the caller reads them.
#pragma once

#include <string>

#include "platform/pannery/pannery.h"

namespace symbology {

class SaveSymbolToStyleDialog : public CHelpDialog {
public:
    enum : int { kDialog = 2074, kName = 2655, kCategory = 2631 };
    static constexpr int kMaxChars = 32;
    // The message of a name of blanks only (string table).
    static constexpr UINT kNameMissing = 2995;

    explicit SaveSymbolToStyleDialog(CWnd* parent);

    const std::u16string& SymbolName() const { return name_; }
    const std::u16string& Category() const { return category_; }

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    std::u16string name_;
    std::u16string category_;
};

}  // namespace symbology
