/*
 * Keeps the widest label in two levels: containers under their upper-cased path, then columns
 * under the left position. addNodePath creates what is missing and measures, while getPadLen only
 * reads. The device context must be set before labels are added, because without one a label
 * counts as 0 wide.
 */
#include "forms/model/LabelWidths.h"

#include <algorithm>

#include "forms/model/CmdBar.h"
#include "forms/modules/Text.h"
#include "platform/gdi/gdi.h"

namespace forms {

namespace {
std::u16string LeftKey(std::int16_t nLeft) {
    const std::string digits = std::to_string(nLeft);
    return std::u16string(digits.begin(), digits.end());
}
}  // namespace

std::int16_t MeasureLabel(HDC hdc, const std::u16string& text) {
    if (!hdc) return 0;
    SIZE size{};
    if (!GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size)) return 0;
    // Clamped before narrowing: a width of 40000 is stored as 32767 instead of wrapping to a
    // negative number.
    return static_cast<std::int16_t>(std::clamp<LONG>(size.cx, 0, INT16_MAX));
}

bool clsxfdfrmtInfo::getXPad(std::int16_t nLeft, std::int16_t& nRet) const {
    const std::u16string key = LeftKey(nLeft);
    for (const auto& column : columns_)
        if (column.first == key) {
            nRet = column.second.nMax;
            return true;
        }
    return false;
}

void clsxfdfrmtInfo::addLocLeft(std::int16_t nLeft, const std::u16string& szPathStr) {
    std::vector<std::u16string> lines;
    SplitAtLineMarks(szPathStr, lines);
    const std::u16string* longest = &szPathStr;
    if (!lines.empty()) {
        longest = &lines.front();
        // The longest line is picked by its number of code units, and only that one is measured:
        // of "Name" and "Address" it is "Address", 7 against 4. On a tie the earlier line stays.
        for (const std::u16string& line : lines)
            if (line.size() > longest->size()) longest = &line;
    }
    const std::int16_t width = MeasureLabel(hDC_, *longest);
    const std::u16string key = LeftKey(nLeft);
    for (auto& column : columns_)
        if (column.first == key) {
            // A column only grows: widths 40, 65 and 50 leave 65.
            column.second.nMax = std::max(column.second.nMax, width);
            return;
        }
    columns_.emplace_back(key, clsxfdInfo{width});
}

clsxfdfrmtInfo* clsxfdfrmt::Find(const std::u16string& szPath) const {
    const std::u16string key = UpperKey(szPath);
    for (const auto& container : containers_)
        if (container.first == key) return container.second.get();
    return nullptr;
}

bool clsxfdfrmt::getPadLen(const std::u16string& szPath, std::int16_t nLeft, std::int16_t& nPadLen) const {
    const clsxfdfrmtInfo* info = Find(szPath);
    return info && info->getXPad(nLeft, nPadLen);
}

void clsxfdfrmt::addNodePath(const std::u16string& szPath, std::int16_t nLeft, const std::u16string& szPathStr) {
    clsxfdfrmtInfo* info = Find(szPath);
    if (!info) {
        containers_.emplace_back(UpperKey(szPath), std::make_unique<clsxfdfrmtInfo>());
        info = containers_.back().second.get();
    }
    // Each container holds its own copy of the context, so it is renewed on every call; a later
    // setHDC would not reach it otherwise.
    info->setDC(hDC_);
    info->addLocLeft(nLeft, szPathStr);
}

}  // namespace forms
