/*
 * Parses descriptor XML into a flat array of nodes linked by index, with the document itself as
 * node 0. LoadFile and LoadBytes both end in Parse, which lets the thread's SAX reader drive a
 * CTreeBuilder that fills the caller's array. Reader, builder and file buffer are kept per thread
 * and reused, while a generation number tells readers of the current platform start from older
 * ones. A failed load leaves a node count of 0, whatever had been built before the error.
 */
#include "engine/network/config/descriptor/DescriptorTree.h"

#include <atomic>
#include <memory>

#include "engine/core/runtime/Startup.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/xmlload/XmlModule.h"

namespace netcfg {

namespace {

constexpr unsigned kEntityExpansionLimit = 100;
// Counts elements, not the document node: m_path holds the document and the open ancestors, so an
// element at depth 64 finds 64 entries and passes, and one at depth 65 is refused.
constexpr int kMaxDepth = 64;

constinit CXMLPlatformGuard g_descriptorXml;
std::atomic<unsigned> g_generation{0};

// Builds the tree while the parser reads; every error ends the parse.
class CTreeBuilder final : public platformxml::SaxContent {
public:
    // The count restarts at 0 but the array keeps its nodes, so their strings can be reused.
    // m_path and m_last run in step: for each open node, its index and that of its last child so
    // far, -1 for none.
    void Begin(std::vector<SDescriptorNode>* nodes, std::size_t* count) {
        m_nodes = nodes;
        m_count = count;
        *m_count = 0;
        SDescriptorNode& document = Fresh();
        document.name.assign(u"#document");
        m_path.assign(1, 0);
        m_last.assign(1, -1);
        m_message.clear();
    }

    void StartElement(const char16_t* qname, const platformxml::SaxAttributes& attributes) override {
        if (static_cast<int>(m_path.size()) > kMaxDepth) Fail(u"elements nested too deeply");
        const int index = static_cast<int>(*m_count);
        SDescriptorNode& node = Fresh();
        node.name.assign(qname);
        const std::size_t n = attributes.Count();
        // The attribute array grows but does not shrink; attributeCount marks how many entries
        // belong to this element, and those behind it are left from earlier reads.
        if (node.attributes.size() < n) node.attributes.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            node.attributes[i].first.assign(attributes.QName(i));
            node.attributes[i].second.assign(attributes.Value(i));
        }
        node.attributeCount = n;
        const int parent = m_path.back();
        int& last = m_last.back();
        // The first child hangs on its parent, later ones on the sibling before. For a root a with
        // children b and c, numbered 1, 2 and 3, node 0 gets firstChild 1, node 1 gets firstChild
        // 2 and node 2 gets nextSibling 3.
        if (last < 0)
            (*m_nodes)[static_cast<std::size_t>(parent)].firstChild = index;
        else
            (*m_nodes)[static_cast<std::size_t>(last)].nextSibling = index;
        // Must come before the push_back on m_last, which may move the vector and leave this
        // reference dangling.
        last = index;
        m_path.push_back(index);
        m_last.push_back(-1);
    }

    void EndElement() override {
        m_path.pop_back();
        m_last.pop_back();
    }

    // A document type declaration is refused before its internal subset
    // is read.
    void StartDtd() override { Fail(u"a document type declaration is not allowed"); }
    void StartEntity() override { Fail(u"entities are not allowed"); }

    // Errors and fatal errors end the parse (warnings are not reported).
    void Error(std::uint64_t line, std::uint64_t column, const char16_t* message) override {
        const std::string where = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
        std::u16string text(where.begin(), where.end());
        if (message) text += message;
        m_message = text;
        throw Stop{};
    }

    const std::u16string& Message() const noexcept { return m_message; }

private:
    // The next node, reused when an earlier read left one there.
    SDescriptorNode& Fresh() {
        // Growing the array can move all nodes, so a node reference holds just until the next
        // call; links are indices for that reason. The name is not cleared here, and callers
        // assign it.
        if (*m_count == m_nodes->size()) m_nodes->emplace_back();
        SDescriptorNode& node = (*m_nodes)[(*m_count)++];
        node.attributeCount = 0;
        node.firstChild = -1;
        node.nextSibling = -1;
        return node;
    }

    // Carries no data: the text waits in m_message until Parse catches the exception and fetches
    // it.
    struct Stop {};
    [[noreturn]] void Fail(const char16_t* text) {
        m_message = text;
        throw Stop{};
    }

public:
    using StopType = Stop;

private:
    std::vector<SDescriptorNode>* m_nodes = nullptr;
    std::size_t* m_count = nullptr;
    std::vector<int> m_path;
    std::vector<int> m_last;
    std::u16string m_message;
};

// Plain, so it can be read after the thread's reader is gone at thread exit.
thread_local bool t_readerAlive = false;

// One hardened reader per thread, made on first use.
struct SThreadReader {
    unsigned generation = 0;
    std::unique_ptr<platformxml::SaxReader> reader;
    std::unique_ptr<CTreeBuilder> builder;
    std::vector<char> buffer;

    // Members are destroyed in reverse order, builder before reader, so the destructor has to
    // dispose of the reader itself while the builder it reports to still exists.
    ~SThreadReader();

    bool Ready() {
        if (!g_descriptorXml.IsReady() || !StartXmlParsing()) return false;
        t_readerAlive = true;
        // Reuse needs a reader from the current start. If creating one throws below, the pointer
        // stays null and the next call tries again.
        if (reader && generation == g_generation.load()) return true;
        // A reader of an earlier platform start is left alone: its library
        // state is gone.
        (void)reader.release();
        generation = g_generation.load();
        builder = std::make_unique<CTreeBuilder>();
        reader = platformxml::Module().NewSaxReader(*builder, kEntityExpansionLimit);
        return true;
    }
};

thread_local SThreadReader t_reader;

SThreadReader::~SThreadReader() {
    t_readerAlive = false;
    // A reader of an earlier platform start is left alone: its library
    // state is gone.
    if (reader && !(generation == g_generation.load() && g_descriptorXml.IsReady())) (void)reader.release();
    reader.reset();
}

// The generation moves on before the platform starts, so readers kept by any thread from an
// earlier start no longer match.
bool StartDescriptorXml() {
    ++g_generation;
    return g_descriptorXml.Start();
}

void StopDescriptorXml() {
    // The flag is tested first because t_reader may already be destroyed on this thread. A current
    // reader must be freed before the platform stops; readers of other threads are out of reach
    // here and are dealt with by their own destructors.
    if (t_readerAlive && t_reader.reader && t_reader.generation == g_generation.load()) {
        t_reader.reader.reset();
    }
    g_descriptorXml.Stop();
}

QUILLON_STARTUP_STEP(networkDescriptorXml, StartupStage::CoordinateSystems, "network descriptor XML",
                     &StartDescriptorXml, &StopDescriptorXml);

void SetMessage(std::u16string* message, const std::u16string& text) {
    if (message) *message = text;
}

// Gives true for a complete parse. Failures arrive in two ways: as an outcome reported by the
// reader, or as the builder's Stop exception.
bool Parse(std::vector<SDescriptorNode>& nodes, std::size_t& count, const char* bytes, std::size_t size,
           std::u16string* message) {
    count = 0;
    if (!t_reader.Ready()) {
        SetMessage(message, u"the XML platform is not ready");
        return false;
    }
    if (size > CDescriptorTree::kMaxFileBytes) {
        SetMessage(message, u"file too large");
        return false;
    }
    CTreeBuilder& builder = *t_reader.builder;
    builder.Begin(&nodes, &count);
    bool ok = false;
    try {
        const platformxml::ParseOutcome outcome = t_reader.reader->Parse(bytes, size, u"descriptor");
        if (!outcome.thrown)
            ok = true;
        else if (outcome.outOfMemory)
            SetMessage(message, u"out of memory");
        else
            SetMessage(message, outcome.thrownMessage.value_or(u"not well-formed XML"));
    } catch (const CTreeBuilder::StopType&) {
        SetMessage(message, builder.Message());
    }
    // The builder has been counting nodes through the pointer during the parse, so a partial tree
    // has to be discarded here.
    if (!ok) count = 0;
    return ok;
}

}  // namespace

bool DescriptorXmlReady() noexcept { return g_descriptorXml.IsReady(); }

// Takes the exact qualified name and gives null for a negative index or a missing attribute. The
// pointer leads into the tree, whose strings the next load overwrites.
const std::u16string* CDescriptorTree::Attribute(int index, const char16_t* name) const {
    if (index < 0) return nullptr;
    const SDescriptorNode& node = Node(index);
    for (std::size_t i = 0; i < node.attributeCount; ++i)
        if (node.attributes[i].first == name) return &node.attributes[i].second;
    return nullptr;
}

bool CDescriptorTree::LoadBytes(const char* bytes, std::size_t size, std::u16string* message) {
    return Parse(m_nodes, m_count, bytes, size, message);
}

bool CDescriptorTree::LoadFile(LPCWSTR path, std::u16string* message) {
    // Cleared before anything can fail, so an unreadable file, or an exception from reading it,
    // does not leave the previous tree in place.
    m_count = 0;
    std::vector<char>& buffer = t_reader.buffer;
    CFile file;
    CFileException error;
    if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) {
        SetMessage(message, u"the file cannot be read");
        return false;
    }
    const ULONGLONG length = file.GetLength();
    if (length > kMaxFileBytes) {
        SetMessage(message, u"file too large");
        return false;
    }
    buffer.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    // A read may deliver less than asked, so it repeats until the buffer is full or the file ends
    // early; the parser is then given the bytes that arrived, not the buffer size.
    while (done < buffer.size()) {
        const UINT n = file.Read(buffer.data() + done, static_cast<UINT>(buffer.size() - done));
        if (n == 0) break;
        done += n;
    }
    file.Close();
    return Parse(m_nodes, m_count, buffer.data(), done, message);
}

}  // namespace netcfg
