#include "engine/network/config/descriptor/DescriptorTree.h"

#include <atomic>
#include <memory>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "engine/core/runtime/Startup.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace xc = xercesc;

namespace netcfg {

namespace {

constexpr unsigned kEntityExpansionLimit = 100;
constexpr int kMaxDepth = 64;

constinit CXMLPlatformGuard g_descriptorXml;
std::atomic<unsigned> g_generation{0};

// Builds the tree while the parser reads; every error ends the parse.
class CTreeBuilder : public xc::DefaultHandler {
public:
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

    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                      const xc::Attributes& attributes) override {
        if (static_cast<int>(m_path.size()) > kMaxDepth) Fail(u"elements nested too deeply");
        const int index = static_cast<int>(*m_count);
        SDescriptorNode& node = Fresh();
        node.name.assign(qname);
        const XMLSize_t n = attributes.getLength();
        if (node.attributes.size() < n) node.attributes.resize(n);
        for (XMLSize_t i = 0; i < n; ++i) {
            node.attributes[i].first.assign(attributes.getQName(i));
            node.attributes[i].second.assign(attributes.getValue(i));
        }
        node.attributeCount = n;
        const int parent = m_path.back();
        int& last = m_last.back();
        if (last < 0)
            (*m_nodes)[static_cast<std::size_t>(parent)].firstChild = index;
        else
            (*m_nodes)[static_cast<std::size_t>(last)].nextSibling = index;
        last = index;
        m_path.push_back(index);
        m_last.push_back(-1);
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
        m_path.pop_back();
        m_last.pop_back();
    }

    // A document type declaration is refused before its internal subset
    // is read.
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
        Fail(u"a document type declaration is not allowed");
    }
    void startEntity(const XMLCh* const) override { Fail(u"entities are not allowed"); }

    void warning(const xc::SAXParseException&) override {}
    void error(const xc::SAXParseException& e) override { Record(e); }
    void fatalError(const xc::SAXParseException& e) override { Record(e); }

    const std::u16string& Message() const noexcept { return m_message; }

private:
    // The next node, reused when an earlier read left one there.
    SDescriptorNode& Fresh() {
        if (*m_count == m_nodes->size()) m_nodes->emplace_back();
        SDescriptorNode& node = (*m_nodes)[(*m_count)++];
        node.attributeCount = 0;
        node.firstChild = -1;
        node.nextSibling = -1;
        return node;
    }

    struct Stop {};
    [[noreturn]] void Fail(const char16_t* text) {
        m_message = text;
        throw Stop{};
    }
    [[noreturn]] void Record(const xc::SAXParseException& e) {
        const std::string where = "line " + std::to_string(e.getLineNumber()) + ", column " +
                                  std::to_string(e.getColumnNumber()) + ": ";
        std::u16string text(where.begin(), where.end());
        if (e.getMessage()) text += e.getMessage();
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

// The parser's memory of one thread: freed blocks are kept by size class
// (up to a bound) for the next parse, so reading a descriptor again costs
// few allocations.
class CPoolMemoryManager : public xc::MemoryManager {
public:
    ~CPoolMemoryManager() override {
        for (auto& list : m_free)
            for (void* block : list) ::operator delete(block);
    }
    xc::MemoryManager* getExceptionMemoryManager() override { return this; }

    void* allocate(XMLSize_t size) override {
        const std::size_t c = ClassOf(size + kHeader);
        void* block = nullptr;
        if (c < kClasses && !m_free[c].empty()) {
            block = m_free[c].back();
            m_free[c].pop_back();
            m_kept -= ClassBytes(c);
        } else {
            try {
                block = ::operator new(c < kClasses ? ClassBytes(c) : size + kHeader);
            } catch (const std::bad_alloc&) {
                throw xc::OutOfMemoryException();
            }
        }
        *static_cast<std::size_t*>(block) = c;
        return static_cast<char*>(block) + kHeader;
    }

    void deallocate(void* p) override {
        if (!p) return;
        void* block = static_cast<char*>(p) - kHeader;
        const std::size_t c = *static_cast<std::size_t*>(block);
        if (c < kClasses && m_kept + ClassBytes(c) <= kMaxKept) {
            m_free[c].push_back(block);
            m_kept += ClassBytes(c);
            return;
        }
        ::operator delete(block);
    }

private:
    static constexpr std::size_t kHeader = 16;  // keeps the blocks 16-byte aligned
    static constexpr std::size_t kClasses = 17;  // 32 bytes .. 2 MiB
    static constexpr std::size_t kMaxKept = 8u << 20;
    static std::size_t ClassBytes(std::size_t c) { return std::size_t{32} << c; }
    static std::size_t ClassOf(std::size_t bytes) {
        std::size_t c = 0;
        while (c < kClasses && ClassBytes(c) < bytes) ++c;
        return c;
    }
    std::vector<void*> m_free[kClasses];
    std::size_t m_kept = 0;
};

// Plain, so it can be read after the thread's reader is gone at thread exit.
thread_local bool t_readerAlive = false;

// One hardened reader per thread, made on first use.
struct SThreadReader {
    unsigned generation = 0;
    xc::SAX2XMLReader* reader = nullptr;
    std::unique_ptr<xc::SecurityManager> security;
    std::unique_ptr<CTreeBuilder> builder;
    std::unique_ptr<CPoolMemoryManager> memory;
    std::vector<char> buffer;

    ~SThreadReader();

    bool Ready() {
        if (!g_descriptorXml.IsReady()) return false;
        t_readerAlive = true;
        if (reader && generation == g_generation.load()) return true;
        reader = nullptr;
        generation = g_generation.load();
        memory = std::make_unique<CPoolMemoryManager>();
        security = std::make_unique<xc::SecurityManager>();
        security->setEntityExpansionLimit(kEntityExpansionLimit);
        builder = std::make_unique<CTreeBuilder>();
        std::unique_ptr<xc::SAX2XMLReader> made(xc::XMLReaderFactory::createXMLReader(memory.get()));
        made->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
        made->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, false);
        made->setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
        made->setFeature(xc::XMLUni::fgXercesSchema, false);
        made->setFeature(xc::XMLUni::fgXercesLoadSchema, false);
        made->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
        made->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        made->setFeature(xc::XMLUni::fgXercesContinueAfterFatalError, false);
        made->setProperty(xc::XMLUni::fgXercesSecurityManager, security.get());
        made->setContentHandler(builder.get());
        made->setErrorHandler(builder.get());
        made->setLexicalHandler(builder.get());
        reader = made.release();
        return true;
    }
};

thread_local SThreadReader t_reader;

SThreadReader::~SThreadReader() {
    t_readerAlive = false;
    // A reader of an earlier platform start is left alone: its library
    // state is gone.
    if (reader && generation == g_generation.load() && g_descriptorXml.IsReady()) delete reader;
    reader = nullptr;
}

bool StartDescriptorXml() {
    ++g_generation;
    return g_descriptorXml.Start();
}

void StopDescriptorXml() {
    if (t_readerAlive && t_reader.reader && t_reader.generation == g_generation.load()) {
        delete t_reader.reader;
        t_reader.reader = nullptr;
    }
    g_descriptorXml.Stop();
}

QUILLON_STARTUP_STEP(networkDescriptorXml, StartupStage::CoordinateSystems, "network descriptor XML",
                     &StartDescriptorXml, &StopDescriptorXml);

void SetMessage(std::u16string* message, const std::u16string& text) {
    if (message) *message = text;
}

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
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes), size, u"descriptor");
        t_reader.reader->parse(source);
        ok = true;
    } catch (const CTreeBuilder::StopType&) {
        SetMessage(message, builder.Message());
    } catch (const xc::SAXParseException& e) {
        SetMessage(message, e.getMessage() ? e.getMessage() : u"not well-formed XML");
    } catch (const xc::XMLException& e) {
        SetMessage(message, e.getMessage() ? e.getMessage() : u"not well-formed XML");
    } catch (const xc::OutOfMemoryException&) {
        SetMessage(message, u"out of memory");
    }
    if (!ok) count = 0;
    return ok;
}

}  // namespace

bool DescriptorXmlReady() noexcept { return g_descriptorXml.IsReady(); }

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
    while (done < buffer.size()) {
        const UINT n = file.Read(buffer.data() + done, static_cast<UINT>(buffer.size() - done));
        if (n == 0) break;
        done += n;
    }
    file.Close();
    return Parse(m_nodes, m_count, buffer.data(), done, message);
}

}  // namespace netcfg
