/*
 * Builds index files for one field of an output table and writes the XML descriptor that lists
 * them. Both index calls derive the index name from the table path and go through one helper,
 * which renames the table, runs the builder, renames the table back and only then looks at the
 * outcome. The general call adds its index name to the caller's list, from which the caller can
 * write the descriptor later; the EID call writes a descriptor with its single name at once.
 */
#include "engine/network/build/outputs/AttributeIndexes.h"

#include <string>
#include <vector>

#include "engine/Bixx/build/IxxBuildEntry.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/encoders/KeyEncoder.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CodePageConverter.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"
#include "platform/win32/guid.h"

namespace netbuild {
namespace {

constexpr char kHeader[] = "<?xml version=\"1.0\"?>\r\n<KVOINDEXDESCRIPTORFILE>\r\n  <ATTRIBUTEINDEXES>\r\n";
constexpr char kFooter[] = "  </ATTRIBUTEINDEXES>\r\n</KVOINDEXDESCRIPTORFILE> ";

struct SPathParts {
    std::u16string folder;  // drive and folder, separator kept
    std::u16string name;    // file name without extension
};

// Cuts at the last slash, backslash or colon and then at the last dot of the remainder, so a dot
// in a folder name does not matter. "C:\out.1\net.v2.tbl" gives the folder "C:\out.1\" and the
// name "net.v2".
SPathParts SplitTablePath(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\/:");
    SPathParts parts;
    parts.folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
    std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.find_last_of(u'.');
    parts.name = dot == std::u16string::npos ? file : file.substr(0, dot);
    return parts;
}

// Changes A to Z only; other letters keep their case whatever the locale.
std::u16string LowerAscii(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Collects the builder's error messages.
class CErrorCollector final : public kvo2x0ixx::IBuildMessages {
public:
    void Message(const std::u16string& text, int level) override {
        // The first error text is kept, and later ones do not replace it.
        if (level >= kvo2x0ixx::kError && m_error.empty()) m_error = text;
    }
    const std::u16string& Error() const { return m_error; }

private:
    std::u16string m_error;
};

// A free hidden ".kvo" name in the table's folder.
std::u16string HiddenTableName(const SPathParts& parts) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint32_t tag = win32::NewGuid().Data1;
        std::u16string hex(8, u'0');
        // Fills the eight digits from the right, four bits at a time: 0x1A2B becomes "00001a2b".
        for (int i = 7; i >= 0; --i, tag >>= 4) hex[static_cast<std::size_t>(i)] = u"0123456789abcdef"[tag & 15];
        std::u16string candidate = parts.folder + u"." + parts.name + u"-" + hex + u".kvo";
        if (!Exists(candidate)) return candidate;
    }
    ThrowIMException(-16, parts.name.c_str());
}

// Builds one index of an unsigned integer field on the table, which is moved
// to a hidden ".kvo" name for the build and moved back in every case.
void BuildIndexOnTable(const std::u16string& tablePath, const std::u16string& field, const std::u16string& crackerText,
                       std::uint32_t flags, const std::u16string& indexPath) {
    const SPathParts parts = SplitTablePath(tablePath);
    const GUID guid = win32::NewGuid();
    const std::u16string hidden = HiddenTableName(parts);
    // With flags of 0 the move fails if a file has taken the hidden name since it was checked.
    if (!MoveFileExW(tablePath.c_str(), hidden.c_str(), 0)) ThrowIMException(-16, tablePath.c_str());
    const std::u16string encoderText = u"<encoder><fields> <field name=\"" + field + u"\" /> </fields><params /></encoder>";
    CErrorCollector errors;
    const kvo2x0ixx::BuildStatusPair pair{&errors, nullptr};
    kvo2x0ixx::GetIxxBuildEntry()->BuildIndex(hidden.c_str(), &kvo2x0ixx::UintEncoder::kClassId, encoderText.c_str(),
                                              &kvo2x0ixx::DivCracker::kClassId, crackerText.c_str(), flags, 2,
                                              indexPath.c_str(), &guid, &pair, nullptr);
    // The table gets its name back before the errors are examined, so a reported build error still
    // leaves it in place. If this move fails, the exception carries both names, as the table is
    // then still under the hidden one.
    if (!MoveFileExW(hidden.c_str(), tablePath.c_str(), 0)) ThrowIMException(-16, tablePath.c_str(), hidden.c_str());
    if (!errors.Error().empty()) ThrowIMException(-16, indexPath.c_str(), errors.Error().c_str());
    // Catches a build that reported no error but left no index.
    if (!Exists(indexPath)) ThrowIMException(-16, indexPath.c_str());
}

}  // namespace

void BuildAttributeIndex(const std::u16string& tablePath, const std::u16string& field, int flag,
                         const std::u16string& crackerText, std::vector<std::u16string>& names) {
    const SPathParts parts = SplitTablePath(tablePath);
    const std::u16string name = LowerAscii(parts.name + field) + u".ixx";
    // Added before the build, so the name stays in the list even if the build raises.
    names.push_back(name);
    // A flag of 0 gives 260, any other value 261.
    BuildIndexOnTable(tablePath, field, crackerText, 260u + (flag != 0 ? 1u : 0u), parts.folder + name);
}

void BuildEidIndex(const std::u16string& tablePath) {
    const SPathParts parts = SplitTablePath(tablePath);
    const std::u16string name = parts.name + u".ixx";
    BuildIndexOnTable(tablePath, u"EID", u"256", 1797, parts.folder + name);
    // Reached only when the index exists, since the build raises otherwise.
    WriteIndexDescriptor(tablePath, {name});
}

std::string IndexDescriptorText(const std::vector<std::u16string>& names) {
    std::string text = kHeader;
    CCodePageConverter converter;
    converter.SetCodePage("");
    for (const std::u16string& name : names) {
        // Four bytes for each UTF-16 unit and one for the terminator; the buffer starts zeroed and
        // is appended as a C string.
        std::vector<char> bytes(name.size() * 4 + 1);
        if (converter.ConvertToBytes(bytes.data(), static_cast<int32_t>(bytes.size()), name.c_str(),
                                     static_cast<int32_t>(name.size())) != kConvertComplete)
            ThrowIMException(-16, name.c_str());
        text += "    <ATTRIBUTEINDEX path=\"";
        text += bytes.data();
        text += "\"/>\r\n";
    }
    return text + kFooter;
}

void WriteIndexDescriptor(const std::u16string& tablePath, const std::vector<std::u16string>& names,
                          const IndexProgress& progress) {
    const SPathParts parts = SplitTablePath(tablePath);
    const std::u16string path = parts.folder + parts.name + u".idi";
    const std::string text = IndexDescriptorText(names);
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, path.c_str());
    try {
        file.Write(text.data(), static_cast<UINT>(text.size()));
        // Three names report 33, 66 and 100, and the call after the file is closed reports 100
        // again. Without names the loop and its division do not run.
        if (progress)
            for (std::size_t k = 0; k < names.size(); ++k)
                progress(static_cast<int>((k + 1) * 100 / names.size()));
        file.Close();
    } catch (CException*) {
        // Abort closes the handle without raising, so the incomplete descriptor can be deleted
        // before the exception goes on.
        file.Abort();
        DeleteFileW(path.c_str());
        throw;
    }
    if (progress) progress(100);
}

}  // namespace netbuild
