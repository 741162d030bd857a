/*
 * Turns numbered parameter sections into a two-column table file. ReadRouteDirections gathers the
 * pairs, WriteRouteDirectionRows sizes the columns and fills the writer, and
 * WriteRouteDirectionTable runs both and turns class-library exceptions into false. The file is
 * written only after all rows have been accepted.
 */
#include "engine/network/build/tables/RouteDirections.h"

#include <algorithm>
#include <string>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace netbuild {

void ReadRouteDirections(RouteDirections& out) {
    // Numbering must have no gaps: with sections 1, 2 and 4, the fourth is never reached.
    for (int i = 1;; ++i) {
        const std::string name = "RouteDir" + std::to_string(i);
        // Widening char by char is enough because the name holds only ASCII letters and digits.
        const std::u16string section(name.begin(), name.end());
        std::u16string code, text;
        if (!GetBuildParamText(section.c_str(), u"Code", code)) return;
        // Tested before the empty code is skipped, so a section with an empty code still needs its
        // text.
        if (!GetBuildParamText(section.c_str(), u"Text", text)) AfxThrowArchiveException(CArchiveException::badIndex);
        if (!code.empty()) out.emplace_back(code, text);
    }
}

void WriteRouteDirectionRows(const RouteDirections& pairs, const std::u16string& tablePath) {
    std::size_t codeWidth = 1, textWidth = 1;
    for (const auto& [code, text] : pairs) {
        codeWidth = std::max(codeWidth, code.size() + 1);
        textWidth = std::max(textWidth, text.size());
    }
    // Takes effect when there are no pairs or only empty codes, leaving the "*" row the same one
    // spare character. Codes of 1 and 2 characters give 3.
    codeWidth = std::max<std::size_t>(codeWidth, 2);
    auto check = [](bool ok) {
        if (!ok) AfxThrowNotSupportedException();
    };
    kvcodec::CKviWriter writer;
    check(writer.AddItem(2));
    kvcodec::SKviFieldDesc value, display;
    value.name = u"VALUE";
    value.type = 3;
    value.width = static_cast<std::uint32_t>(codeWidth);
    display.name = u"TEXT";
    display.type = 3;
    display.width = static_cast<std::uint32_t>(textWidth);
    check(writer.RegisterItem(0, value));
    check(writer.RegisterItem(1, display));
    // One row more than the pairs: two pairs fill rows 0 and 1, and the catch-all goes into row 2.
    const int rows = static_cast<int>(pairs.size()) + 1;
    check(writer.BeginRecord(rows));
    for (int j = 0; j + 1 < rows; ++j) {
        check(writer.AddToIndex(0, j, pairs[static_cast<std::size_t>(j)].first));
        check(writer.AddToIndex(1, j, pairs[static_cast<std::size_t>(j)].second));
    }
    check(writer.AddToIndex(0, rows - 1, std::u16string(u"*")));
    check(writer.AddToIndex(1, rows - 1, std::u16string()));
    check(writer.EndRecord());
    const std::string host = win32::HostPath(tablePath);
    // An empty host path counts as a refusal, and the writer is then not asked to write.
    check(!host.empty() && writer.Write(host));
}

bool WriteRouteDirectionTable(const std::u16string& tablePath) {
    try {
        RouteDirections pairs;
        ReadRouteDirections(pairs);
        WriteRouteDirectionRows(pairs, tablePath);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

}  // namespace netbuild
