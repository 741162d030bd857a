// Label column widths: the pixel width of the widest label text per
// container and left position, measured in the device context the engine
// gives (the content window's), so that the controls of a column start
// after its widest label.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace forms {

struct clsxfdInfo {
    std::int16_t nMax = 0;
};

// The columns of one container, keyed by the decimal text of a left
// position.
class clsxfdfrmtInfo {
public:
    void setDC(HDC hWndDC) { hDC_ = hWndDC; }
    // nRet = the column's widest label; false, nRet unchanged, for a left
    // position without a label.
    bool getXPad(std::int16_t nLeft, std::int16_t& nRet) const;
    // Measures the longest line of the text (lines at backslash-n marks)
    // and widens the column of the left position to it.
    void addLocLeft(std::int16_t nLeft, const std::u16string& szPathStr);

private:
    HDC hDC_ = nullptr;
    std::vector<std::pair<std::u16string, clsxfdInfo>> columns_;
};

class clsxfdfrmt {
public:
    void setHDC(HDC hDC) { hDC_ = hDC; }
    // The number of container paths recorded.
    std::int32_t Entries() const { return static_cast<std::int32_t>(containers_.size()); }
    // nPadLen = the widest label at the left position of the container;
    // false, nPadLen unchanged, when either has no record.
    bool getPadLen(const std::u16string& szPath, std::int16_t nLeft, std::int16_t& nPadLen) const;
    void addNodePath(const std::u16string& szPath, std::int16_t nLeft, const std::u16string& szPathStr);

private:
    clsxfdfrmtInfo* Find(const std::u16string& szPath) const;
    HDC hDC_ = nullptr;
    std::vector<std::pair<std::u16string, std::unique_ptr<clsxfdfrmtInfo>>> containers_;  // upper-cased key
};

// The pixel width of the text in the DC's font; 0 when it cannot be
// measured (no DC).
std::int16_t MeasureLabel(HDC hdc, const std::u16string& text);

}  // namespace forms
