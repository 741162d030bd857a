// The command list of a dialog frame: one entry per command button in the
// order of the layout, bound under an upper-cased key, with the lookup of a
// command by its Alt accelerator. It holds no windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// One command of the bar.
class clsCmdInfo {
public:
    std::u16string szCaption;  // "&" marks the next character as the accelerator
    std::u16string szCmd;      // "OK", "CANCEL", "APPLY", "SAVE", "SAVE_AND_EXIT" or a script keyword
    std::u16string cmdID;      // id of a script command button
    std::int16_t nIndex = -1;  // position in its list; -1 until added

    bool isCmdID() const { return bID_; }
    void setCmdID(bool bID) { bID_ = bID; }

private:
    bool bID_ = false;
};

// Codes of the standard commands an accelerator stands for; script
// commands give kCmdScript.
inline constexpr std::int32_t kCmdScript = -1;
inline constexpr std::int32_t kCmdCancel = 0;
inline constexpr std::int32_t kCmdSaveAndExit = 1;
inline constexpr std::int32_t kCmdOk = 2;
inline constexpr std::int32_t kCmdApply = 3;
inline constexpr std::int32_t kCmdSave = 4;

// The code of a command keyword (compared exactly).
std::int32_t CommandCode(std::u16string_view szCmd);

class clsCmdBar {
public:
    void setWidth(std::int16_t nCX) { nCX_ = nCX; }
    std::int16_t width() const { return nCX_; }
    std::int32_t getCount() const { return static_cast<std::int32_t>(colCmds_.size()); }

    // Gives the command its index (the count before the call) and binds it
    // under szBind upper-cased; false, the list unchanged, when the key is
    // taken (the index is set all the same).
    bool AddCmd(const std::shared_ptr<clsCmdInfo>& objCmdInfo, const std::u16string& szBind);
    // The first command whose caption's first "&" is followed by a
    // character that upper-cased equals cbKey. eCmdIndx: its code, or -1.
    // Not found: false, the out command the last one examined.
    bool GetCmdAtAccel(std::u16string_view cbKey, std::int32_t& eCmdIndx, std::shared_ptr<clsCmdInfo>& cmd) const;
    bool GetCmdAtIndex(std::int16_t nIndex, std::shared_ptr<clsCmdInfo>& cmd) const;
    // Letter case ignored.
    bool GetCmdAtKey(const std::u16string& szKey, std::shared_ptr<clsCmdInfo>& cmd) const;

private:
    std::int16_t nCX_ = 80;
    std::vector<std::pair<std::u16string, std::shared_ptr<clsCmdInfo>>> colCmds_;  // upper-cased key
};

// A key upper-cased by the locale-independent mapping.
std::u16string UpperKey(std::u16string_view key);

}  // namespace forms
