/*
 * Gives a table its attribute indexes and the XML list that names them. BuildAttributeIndex
 * handles one field and adds the index file's name to the caller's list; WriteIndexDescriptor
 * turns that list into the descriptor, so it belongs after the last index. Both cut the table path
 * with Split, which puts their files in the table's own folder.
 */
#include "engine/network/build/indexes/AttributeIndexFiles.h"

#include <string>

#include "engine/Bixx/build/IxxBuildEntry.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CodePageConverter.h"
#include "engine/core/text/str_t.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"
#include "platform/win32/guid.h"

namespace netbuild {

namespace {

const GUID kUintEncoder = {0xDCEBB60F, 0xF55B, 0x45E9, {0xBA, 0x63, 0x98, 0xC2, 0x6B, 0x57, 0xF9, 0x96}};
const GUID kDivCracker = {0x890754E2, 0x48A7, 0x4F70, {0xA1, 0xC4, 0xFB, 0xF2, 0x1F, 0xF4, 0xD6, 0x2F}};

struct SSplitPath {
    std::u16string folder, name, extension;  // folder with its separator
};

// The dot is looked for in the name alone, so a dot in a folder does not count: a\b.c\t gives
// folder a\b.c\, name t and no extension.
SSplitPath Split(const std::u16string& path) {
    SSplitPath s;
    const std::size_t cut = path.find_last_of(u"\\/");
    s.folder = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
    s.name = path.substr(s.folder.size());
    if (const std::size_t dot = s.name.find_last_of(u'.'); dot != std::u16string::npos) {
        s.extension = s.name.substr(dot);
        s.name.resize(dot);
    }
    return s;
}

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// The bytes of a file name in the system's code page (UTF-8), room for 4
// bytes a character.
std::string Narrow(const std::u16string& text) {
    std::string out(4 * text.size() + 1, '\0');
    WideToUtf8(out.data(), static_cast<std::int32_t>(out.size()), text.c_str(), static_cast<std::int32_t>(text.size()));
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

}  // namespace

void BuildAttributeIndex(const std::u16string& table, const std::u16string& field, int flag,
                         const std::u16string& cracker, std::vector<std::u16string>& names) {
    const SSplitPath p = Split(table);
    // Table Roads.dat and field LinkId give roadslinkid.ixx. The folder keeps its case, since only
    // name and field pass through Lower.
    const std::u16string indexName = Lower(p.name + field) + u".ixx";
    const std::u16string indexPath = p.folder + indexName;
    names.push_back(indexName);
    // The index builder opens the table under its ".kvo" name.
    const std::u16string kvo = p.folder + p.name + u".kvo";
    // The paths are compared exactly, so a table ending in .KVO is renamed too. When they are
    // equal neither move runs.
    const bool moved = kvo != table;
    if (moved && !MoveFileExW(table.c_str(), kvo.c_str(), 0)) ThrowIMException(-16);
    const GUID guid = win32::NewGuid();
    const std::u16string encoder = u"<encoder><fields> <field name=\"" + field + u"\" /> </fields><params /></encoder>";
    // Any flag other than zero gives 261, not just 1.
    kvo2x0ixx::GetIxxBuildEntry()->BuildIndex(kvo.c_str(), &kUintEncoder, decore::str_t(encoder.c_str()), &kDivCracker,
                                   decore::str_t(cracker.c_str()), 260u + static_cast<std::uint32_t>(flag != 0), 2,
                                   indexPath.c_str(), &guid, nullptr, nullptr);
    if (moved && !MoveFileExW(kvo.c_str(), table.c_str(), 0)) ThrowIMException(-16);
}

void WriteIndexDescriptor(const std::u16string& table, const std::vector<std::u16string>& names) {
    const SSplitPath p = Split(table);
    std::string text = "<?xml version=\"1.0\"?>\r\n<KVOINDEXDESCRIPTORFILE>\r\n  <ATTRIBUTEINDEXES>\r\n";
    for (const std::u16string& n : names) text += "    <ATTRIBUTEINDEX path=\"" + Narrow(n) + "\"/>\r\n";
    text += "  </ATTRIBUTEINDEXES>\r\n</KVOINDEXDESCRIPTORFILE> ";
    CFile file;
    // On the heap because it is thrown as a pointer, which leaves the deleting to the catcher;
    // once the file is open it is deleted here instead.
    CFileException* error = new CFileException();
    if (!file.Open((p.folder + p.name + u".idi").c_str(), CFile::modeCreate | CFile::modeWrite, error)) throw error;
    error->Delete();
    file.Write(text.data(), static_cast<UINT>(text.size()));
    file.Close();
}

}  // namespace netbuild
