/*
 * Follows a locator file to the lookup index it stands for, then reproduces that link in another
 * folder. Load goes from the Source element to the data set's path, from there to the descriptor
 * beside the data set, and in it to the entry with the wanted id. The names, id, relative path and
 * raw bytes collected on the way stay in members. WriteTo relies on them, so it needs a successful
 * Load first; it leaves the descriptor changes to CIndexDescriptorEditor.
 */
#include "engine/extensions/geocode/LookupIndexLocator.h"

#include "engine/Bixx/build/XmlForms.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/geocode/IndexFiles.h"
#include "platform/mfc/exceptions.h"

namespace geocodeext {

namespace {

constexpr LONG kMissingItem = -16;

CMyUnkPtr<CXMLElement> Child(const CMyUnkPtr<CXMLElement>& parent, LPCWSTR name) {
    CMyUnkPtr<CXMLElement> out;
    if (!parent || !parent->FindChild(name, out) || !out) ThrowIMException(kMissingItem);
    return out;
}

std::u16string Required(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name) {
    std::u16string value;
    if (!kvo2x0ixx::AttributeText(element, name, &value)) ThrowIMException(kMissingItem);
    return value;
}

// The document's first element.
CMyUnkPtr<CXMLElement> DocumentElement(const CXMLStorage& storage) {
    CMyUnkPtr<CXMLElement> document;
    if (!storage.GetRoot(document) || !document) ThrowIMException(kMissingItem);
    for (int i = 0; i < document->GetChildCount(); ++i) {
        CMyUnkPtr<CXMLElement> c;
        if (document->GetChild(i, c) && c && c->GetKind() == kXMLNodeElement) return c;
    }
    ThrowIMException(kMissingItem);
}

// Only a leading backslash or a colon in second place counts, so Load passes the path through
// ext::Backslashed before asking.
bool IsAbsolute(const std::u16string& path) {
    return (!path.empty() && path[0] == u'\\') || (path.size() > 1 && path[1] == u':');
}

}  // namespace

bool CGCRSMLookupIndexLocator::Load(const std::u16string& path) {
    return ext::Guarded([&] {
        m_fileName = ext::FileNamePart(path);
        // The bytes are kept beside the parsed tree so that WriteTo can write them out unchanged,
        // not as a reserialized tree.
        if (!ext::ReadFileBytes(path, m_bytes) || !m_xml.LoadText(m_bytes.data(), m_bytes.size()))
            ThrowIMException(kMissingItem);
        const CMyUnkPtr<CXMLElement> source = Child(Child(DocumentElement(m_xml), u"LookupDescriptor"), u"Source");
        const std::u16string sourcePath = ext::Backslashed(Required(source, u"path"));
        m_indexId = Required(source, u"indexID");
        m_folder = ext::FolderPart(path);
        m_dataSetPath = IsAbsolute(sourcePath) ? sourcePath : m_folder + sourcePath;

        std::u16string descriptor = m_dataSetPath;
        const std::u16string extension = ext::FileExtension(m_dataSetPath);
        // The step of 4 is the length of ".idi" and moves the search past the inserted text.
        // Without it, a path whose extension already is ".idi" would be matched at the same spot
        // forever. A path without an extension is used as it stands.
        if (!extension.empty())
            for (std::size_t at = descriptor.find(extension); at != std::u16string::npos;
                 at = descriptor.find(extension, at + 4))
                descriptor.replace(at, extension.size(), u".idi");
        m_descriptorName = ext::FileNamePart(descriptor);

        CXMLStorage idi;
        if (!idi.LoadFile(descriptor.c_str())) ThrowIMException(kMissingItem);
        CMyUnkPtr<CXMLElement> root = DocumentElement(idi);
        if (std::u16string_view(root->GetName() ? root->GetName() : u"") != u"KVOINDEXDESCRIPTORFILE")
            ThrowIMException(kMissingItem);
        const CMyUnkPtr<CXMLElement> lookups = Child(root, u"LOOKUPINDEXES");
        bool found = false;
        for (int i = 0; i < lookups->GetChildCount() && !found; ++i) {
            CMyUnkPtr<CXMLElement> entry;
            if (!lookups->GetChild(i, entry) || !entry || entry->GetKind() != kXMLNodeElement) continue;
            // Entries up to the match must have an id, or the load fails; those after it are not
            // looked at.
            if (Required(entry, u"id") != m_indexId) continue;
            m_relativePath = ext::Backslashed(Required(entry, u"path"));
            found = true;
        }
        if (!found) ThrowIMException(kMissingItem);
        // A missing index file is no failure: Load still returns true, with an empty index path.
        // Clearing first keeps a path from an earlier Load from surviving.
        m_indexPath.clear();
        if (ext::FileExists(m_folder + m_relativePath)) m_indexPath = m_folder + m_relativePath;
        return true;
    });
}

bool CGCRSMLookupIndexLocator::WriteTo(const std::u16string& folder) {
    return ext::Guarded([&] {
        // Folder and file name are joined directly, so folder must end with a separator. The
        // locator is written before the descriptor and stays there if a later step fails.
        if (!ext::WriteFileBytes(folder + m_fileName, m_bytes)) ThrowIMException(kMissingItem);
        CIndexDescriptorEditor editor;
        if (!editor.Open(folder + m_descriptorName)) ThrowIMException(kMissingItem);
        if (!editor.AddLookupIndex(m_indexId, m_relativePath)) ThrowIMException(kMissingItem);
        return true;
    });
}

}  // namespace geocodeext
