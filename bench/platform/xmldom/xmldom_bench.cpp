// The XML document model against Xerces-C's own DOM and xmllint:
//   xmldom_bench [elements]   (10^6 by default: a document of about 50 MB)
// The synthetic document is written into a scratch folder: one root with
// the given number of item elements, each with three attributes, on lines
// of their own. Loads and saves are timed in this process against
// XercesDOMParser (the same hardened set-up) and DOMLSSerializer; the path
// //item[@code='k7'] against `xmllint --xpath` on the same file.
#include <malloc.h>
#include <stdlib.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/paths.h"
#include "platform/xml/HardenedParser.h"
#include "platform/xmldom/dom.h"

namespace {

namespace xc = xercesc;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Heap bytes in use.
long Resident() {
    // uordblks covers blocks taken from the arenas and hblkhd those mapped directly, as large
    // allocations are; leaving out either would hide part of a document. Only the difference of
    // two readings is used.
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteDocument(const std::string& path, long elements) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
    // The fixed text takes 34 characters and the three numbers at most 19 + 3 + 19, so a line
    // fits.
    char line[128];
    for (long i = 0; i < elements; ++i) {
        // Codes repeat every 1,000 items, so k7 stands on items 7, 1007, 2007 and so on: 1,000
        // matches in a document of 10^6 elements.
        std::snprintf(line, sizeof line, "  <item id=\"%ld\" code=\"k%ld\" name=\"n%ld\"/>\n", i, i % 1000, i);
        out << line;
    }
    out << "</root>\n";
}

// Owns its string and frees it once. Pass it by reference: a copy would hold the same pointer and
// free it a second time.
struct Bstr {
    BSTR b;
    explicit Bstr(const std::u16string& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
};

// The VARIANT only borrows the string, so p must outlive it and nobody may call VariantClear on
// it.
VARIANT PathVariant(const Bstr& p) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = p.b;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const long elements = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string folder = (std::filesystem::temp_directory_path() / "xmldom-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so folder holds the real name from here on.
    if (!mkdtemp(folder.data())) return 1;
    const std::string file = folder + "/items.xml";
    WriteDocument(file, elements);
    const double megabytes = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::printf("document: %ld elements, %.1f MB\n", elements, megabytes);
    platformxml::EnsureXerces();
    // With 10^6 elements this is 4,000,001. The line breaks and indents between items are not
    // counted as nodes, though a model that keeps them pays for them in the memory figure.
    const long nodes = 1 + elements * 4;  // root, items and their attributes

    // Xerces-C's DOM: read, parse, serialise.
    double xLoad = 1e9, xSave = 1e9, xMemory = 0;
    // The better time of two runs is kept, while the memory figure is that of the last run. The
    // parser is local to the loop, so each run builds its document from nothing.
    for (int run = 0; run < 2; ++run) {
        const long before = Resident();
        const auto t0 = Clock::now();
        xc::SecurityManager security;
        xc::XercesDOMParser parser;
        platformxml::ThrowingErrors errors;
        platformxml::Harden(parser, security, 100000, &errors);
        {
            // Reading the file belongs to the timed load, but the bytes are freed at the end of
            // this block, before the heap is measured, so that only the document counts.
            const std::string bytes = ReadAll(file);
            platformxml::ParseBytes(parser, bytes.data(), bytes.size(), u"items.xml");
        }
        xLoad = std::min(xLoad, Seconds(t0));
        xMemory = static_cast<double>(Resident() - before) / static_cast<double>(nodes);
        const auto t1 = Clock::now();
        xc::DOMImplementation* impl = xc::DOMImplementationRegistry::getDOMImplementation(u"LS");
        xc::DOMLSSerializer* writer = impl->createLSSerializer();
        xc::DOMLSOutput* output = impl->createLSOutput();
        const std::u16string target = std::u16string(u"") + win32::Utf16FromUtf8(folder + "/xerces.xml");
        xc::LocalFileFormatTarget sink(target.c_str());
        output->setByteStream(&sink);
        writer->write(parser.getDocument(), output);
        // Flushed while the clock still runs, so that the time includes handing the last buffered
        // bytes to the file.
        sink.flush();
        xSave = std::min(xSave, Seconds(t1));
        // Output and serialiser are given back through release() rather than delete; the
        // implementation object belongs to the registry and is left alone.
        output->release();
        writer->release();
    }
    // Each side must have done the whole work before a ratio is printed.
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "xmldom_bench: %s\n", what);
        // The scratch folder goes on a failure as well; each later early return passes through
        // here.
        std::filesystem::remove_all(folder);
        return 1;
    };
    std::error_code ec;
    // On an error file_size returns the largest possible value, which passes the size test, so ec
    // has to be asked too, and after the call that sets it. Half the source's size is a loose
    // floor that leaves room for different formatting: 25 MB for a document of 50 MB.
    if (std::filesystem::file_size(folder + "/xerces.xml", ec) < std::filesystem::file_size(file) / 2 || ec)
        return fail("Xerces' serialiser did not write the document");

    // Ours: load from the file, save through a temporary file.
    double oLoad = 1e9, oSave = 1e9, oMemory = 0, oPath = 1e9;
    long matches = 0;
    const Bstr path(win32::FromHostPath(file));
    const Bstr saved(win32::FromHostPath(folder + "/ours.xml"));
    const Bstr query(u"//item[@code='k7']");
    for (int run = 0; run < 2; ++run) {
        IXMLDOMDocument* doc = nullptr;
        xmldom::CreateDocument(&doc);
        // Read after the empty document was created, so the figure holds only what the load adds.
        const long before = Resident();
        const auto t0 = Clock::now();
        VARIANT_BOOL ok = VARIANT_FALSE;
        doc->load(PathVariant(path), &ok);
        oLoad = std::min(oLoad, Seconds(t0));
        oMemory = static_cast<double>(Resident() - before) / static_cast<double>(nodes);
        // Checked after both readings, so the test costs no measured time; a failed load ends the
        // run before its numbers can be printed.
        if (ok != VARIANT_TRUE) return fail("our load failed");
        const auto t1 = Clock::now();
        if (doc->save(PathVariant(saved)) != S_OK) return fail("our save failed");
        oSave = std::min(oSave, Seconds(t1));
        const auto t2 = Clock::now();
        IXMLDOMNodeList* list = nullptr;
        doc->selectNodes(query.b, &list);
        // The clock stops once the list is handed back; its length is asked for afterwards and
        // stays outside the path's time.
        oPath = std::min(oPath, Seconds(t2));
        LONG n = 0;
        list->get_length(&n);
        matches = n;
        list->Release();
        doc->Release();
    }

    // xmllint: the same path over the same file (its parse included).
    const auto t3 = Clock::now();
    // count() makes xmllint print one number instead of the nodes themselves, so the measured time
    // holds no output of 1,000 elements and the answer can be compared as text.
    const std::string command = "xmllint --xpath \"count(//item[@code='k7'])\" " + file;
    std::string answer;
    int status = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, p)) answer += buffer;
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
        // status stays -1 if the command could not be started, so the check below rejects that
        // case as well as a non-zero exit.
        status = pclose(p);
    }
    const double lint = Seconds(t3);
    if (std::filesystem::file_size(folder + "/ours.xml", ec) < std::filesystem::file_size(file) / 2 || ec)
        return fail("our save did not write the document");
    // The answer had its trailing newline and blanks removed, so it must equal the decimal count
    // exactly. A document of fewer than 8 elements has no k7 and cannot pass.
    if (status != 0 || matches == 0 || answer != std::to_string(matches))
        return fail("xmllint failed or found other nodes than the path did");

    std::printf("load: ours %.3f s, Xerces DOM %.3f s, ratio %.2f\n", oLoad, xLoad, oLoad / xLoad);
    std::printf("save: ours %.3f s, Xerces DOMLSSerializer %.3f s, ratio %.2f\n", oSave, xSave, oSave / xSave);
    std::printf("memory per node (elements and attributes): ours %.0f bytes, Xerces DOM %.0f bytes\n", oMemory,
                xMemory);
    // xmllint has to parse the file before it can search, so the first ratio sets our bare path
    // against its parse and path together; the second adds our load and compares like with like.
    std::printf("path //item[@code='k7']: %ld nodes; ours %.3f s (load and path %.3f s), xmllint %.3f s (%s matches), "
                "ratio %.2f (with our load %.2f)\n",
                matches, oPath, oLoad + oPath, lint, answer.c_str(), oPath / lint, (oLoad + oPath) / lint);
    std::filesystem::remove_all(folder);
    return 0;
}
