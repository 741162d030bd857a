// Arbitrary bytes as the files of the geocoding rebuild: an address locator
// (".loc", read and copied), a lookup-index locator (".ls", over a fixed
// descriptor and over the bytes as its descriptor), a descriptor (".idi",
// entries added) and a build-parameter file (read and written back). The
// first byte chooses the file.
#include <filesystem>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/Startup.h"
#include "engine/extensions/geocode/AddressLocators.h"
#include "engine/extensions/geocode/IndexFiles.h"
#include "engine/extensions/geocode/LookupIndexLocator.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

// Runs the input through one of four readers, picked by the first byte modulo four, and then
// through the matching writer or editor. The rest of the input is saved under a name that reader
// expects, in a folder emptied for each run, and copies go to its "out" folder. A reader that
// refuses its file skips the writing, and a CException ends the input. The descriptor here is the
// valid partner that the second kind needs beside a fuzzed locator.
constexpr const char kDescriptor[] =
    "<KVOINDEXDESCRIPTORFILE><LOOKUPINDEXES><LOOKUPINDEX id=\"S\" path=\"s.lix\"/></LOOKUPINDEXES>"
    "</KVOINDEXDESCRIPTORFILE>";

// The kind is the raw byte 0 to 3, not a digit; the count-and-character constructor keeps a zero
// byte that a C string would lose.
std::string Seed(char kind, const std::string& text) { return std::string(1, kind) + text; }

}  // namespace

QUILLON_FUZZ_SEEDS(locator) {
    w.PutText("locator", Seed(0, "[Locator]\r\nSource = streets.kvo:streets\r\n"));
    w.PutText("locator", Seed(0, "GcType = RS\r\nsrc = Streets.kvo\r\nsrc =\r\nx.kvo\r\n"));
    w.PutText("locator", Seed(0, "CL.Locator0 = A\r\nCL.A.Name = first\r\nCL.A.LocWks = path=\".\"; type=local\r\n"
                                 "CL.A.Enabled = TRUE"));
    w.PutText("locator", Seed(1, "<L><LookupDescriptor><Source path=\"s.kvo\" indexID=\"S\"/></LookupDescriptor></L>"));
    w.PutText("locator", Seed(2, kDescriptor));
    w.PutText("locator",
              Seed(3, "<build:BuildParameters xmlns:build=\"urn:quillon:attribute-index-build\">"
                      "<build:Encoder GUID=\"01234567-89ab-cdef-0123-456789abcdef\">"
                      "<build:Param name=\"Formula Build\" value=\"a &amp; b\"/></build:Encoder>"
                      "<build:Cracker GUID=\"01234567-89ab-cdef-0123-456789abcdef\">"
                      "<build:Param name=\"BaseValue\" value=\"256\"/></build:Cracker>"
                      "<build:Flags value=\"4\"/></build:BuildParameters>"));
}

QUILLON_FUZZ_TARGET(locator) {
    // The XML platform is acquired once per process and the answer kept; without it no input is
    // read.
    static const bool xml = AcquireXmlPlatform();
    if (!xml || size == 0) return 0;
    const std::uint8_t kind = data[0] % 4;
    ++data;
    --size;
    const std::filesystem::path folder = std::filesystem::path(fuzz::ScratchFolder()) / "locator";
    std::error_code ec;
    // Emptying the folder keeps a file or copy from the previous input from being found by this
    // one. Creating "out" also recreates its parent, which the later writes need.
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder / "out", ec);
    // The closing backslash lets file names be appended directly.
    const std::u16string in = win32::FromHostPath(folder.string()) + u"\\";
    const std::u16string out = in + u"out\\";
    try {
        switch (kind) {
        case 0: {
            fuzz::PutFile("locator/x.loc", data, size);
            // A size of zero makes an empty streets.kvo, so that name is already taken in the
            // output folder when WriteTo runs.
            fuzz::PutFile("locator/out/streets.kvo", data, 0);
            CMyUnkPtr<geocodeext::CGCRAddressLocatorI> locator;
            if (!geocodeext::CreateAddressLocator(in + u"x.loc", locator)) break;
            std::u16string source;
            for (int i = 0; i < locator->GetSourceCount(); ++i) locator->GetSource(i, source);
            // The static_cast is not checked at run time, so it depends wholly on IsComposite
            // being true for this class alone.
            if (locator->IsComposite()) {
                std::vector<std::u16string> members;
                static_cast<geocodeext::CGCRSMCompositeAddressLocator*>(locator.Object())->GetMembers(members);
            }
            locator->WriteTo(out, u"p_", u"_s");
            break;
        }
        case 1: {
            fuzz::PutFile("locator/s.ls", data, size);
            // The descriptor shares the locator's base name, s. Subtracting one leaves the
            // literal's terminating zero out of the file.
            fuzz::PutFile("locator/s.idi", reinterpret_cast<const std::uint8_t*>(kDescriptor), sizeof kDescriptor - 1);
            geocodeext::CGCRSMLookupIndexLocator locator;
            if (locator.Load(in + u"s.ls")) locator.WriteTo(out);
            // The bytes as the descriptor of a fixed locator.
            const std::string ls = "<L><LookupDescriptor><Source path=\"t.kvo\" indexID=\"S\"/></LookupDescriptor></L>";
            fuzz::PutFile("locator/t.ls", reinterpret_cast<const std::uint8_t*>(ls.data()), ls.size());
            fuzz::PutFile("locator/t.idi", data, size);
            // A second object is used so that nothing from the first Load carries over into this
            // one.
            geocodeext::CGCRSMLookupIndexLocator other;
            if (other.Load(in + u"t.ls")) other.WriteTo(out);
            break;
        }
        case 2: {
            fuzz::PutFile("locator/d.idi", data, size);
            geocodeext::CIndexDescriptorEditor editor;
            if (!editor.Open(in + u"d.idi")) break;
            // The entries added are the same each time, so only the document they go into varies.
            editor.AddAttributeIndex(u".\\d.idx\\a.ixx", u"[A] & \"x\"", GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
            editor.AddLookupIndex(u"S", u"d.lix");
            break;
        }
        default: {
            fuzz::PutFile("locator/p.xml", data, size);
            geocodeext::CIXXMetaParser parser;
            // The result goes into "out", so the parsed p.xml is not overwritten.
            if (parser.Parse(in + u"p.xml")) parser.Write(out + u"p.xml");
            break;
        }
        }
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
