/*
 * Keeps the command buttons in one vector whose order gives each command its index, so the lookups
 * by key and accelerator are linear scans. Adding and finding by key use the same upper-casing,
 * which makes the match caseless. The accelerator lookup reads captions instead and turns the
 * matching command's keyword into a code.
 */
#include "forms/model/CmdBar.h"

#include <unicode/uchar.h>

namespace forms {

namespace {
char16_t UpperUnit(char16_t c) {
    // Surrogate halves pass unchanged because u_toupper takes a whole code point; one unit gives
    // one unit, so a key keeps its length.
    return c < 0xD800 || c > 0xDFFF ? static_cast<char16_t>(u_toupper(c)) : c;
}
}  // namespace

std::u16string UpperKey(std::u16string_view key) {
    std::u16string k(key);
    for (char16_t& c : k) c = UpperUnit(c);
    return k;
}

std::int32_t CommandCode(std::u16string_view szCmd) {
    if (szCmd == u"CANCEL") return kCmdCancel;
    if (szCmd == u"SAVE_AND_EXIT") return kCmdSaveAndExit;
    if (szCmd == u"OK") return kCmdOk;
    if (szCmd == u"APPLY") return kCmdApply;
    if (szCmd == u"SAVE") return kCmdSave;
    return kCmdScript;
}

bool clsCmdBar::AddCmd(const std::shared_ptr<clsCmdInfo>& objCmdInfo, const std::u16string& szBind) {
    if (!objCmdInfo) return false;
    objCmdInfo->nIndex = static_cast<std::int16_t>(colCmds_.size());
    std::u16string key = UpperKey(szBind);
    for (const auto& entry : colCmds_)
        if (entry.first == key) return false;
    colCmds_.emplace_back(std::move(key), objCmdInfo);
    return true;
}

bool clsCmdBar::GetCmdAtAccel(std::u16string_view cbKey, std::int32_t& eCmdIndx,
                              std::shared_ptr<clsCmdInfo>& cmd) const {
    // Set before the scan, so a failed search also reports -1.
    eCmdIndx = kCmdScript;
    for (const auto& entry : colCmds_) {
        cmd = entry.second;
        const std::u16string& caption = cmd->szCaption;
        const std::size_t p = caption.find(u'&');
        if (p == std::u16string::npos || p + 1 >= caption.size()) continue;
        // For "E&xit" p is 1 and the "x" at 2 is compared as "X". cbKey itself is not upper-cased,
        // so it must arrive as a single upper-case unit.
        if (cbKey.size() == 1 && UpperUnit(caption[p + 1]) == cbKey[0]) {
            eCmdIndx = CommandCode(cmd->szCmd);
            return true;
        }
    }
    return false;
}

bool clsCmdBar::GetCmdAtIndex(std::int16_t nIndex, std::shared_ptr<clsCmdInfo>& cmd) const {
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= colCmds_.size()) return false;
    cmd = colCmds_[static_cast<std::size_t>(nIndex)].second;
    return true;
}

bool clsCmdBar::GetCmdAtKey(const std::u16string& szKey, std::shared_ptr<clsCmdInfo>& cmd) const {
    const std::u16string key = UpperKey(szKey);
    for (const auto& entry : colCmds_)
        if (entry.first == key) {
            cmd = entry.second;
            return true;
        }
    return false;
}

}  // namespace forms
