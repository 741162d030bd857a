// The bytes as a file of spatial references the reference chooser reads
// (a projection file or a list of one reference per line): it is read, and
// the text comes back as its lines, each ended by CR LF, with no other line
// feed in it.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "forms/windows/ContentWindow.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_srs_file) {
    const std::string host = fuzz::PutFile("references.prj", data, size);
    std::u16string text;
    Require(forms::ReadSrsFile(win32::FromHostPath(host), text));
    std::size_t lines = 0, feeds = 0;
    for (std::size_t i = 0; i < size; ++i) feeds += data[i] == '\n';
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find(u"\r\n", at);
        Require(end != std::u16string::npos);
        Require(text.find(u'\n', at) == end + 1);
        ++lines;
        at = end + 2;
    }
    Require(lines == feeds + (size > 0 && data[size - 1] != '\n' ? 1 : 0));
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_srs_file) {
    for (const char* file : {"/shapefiles/nc.prj", "/shapefiles/world.prj", "/ontario/roads.prj"}) {
        std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + file, std::ios::binary);
        w.PutText("forms_srs_file", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    w.PutText("forms_srs_file", "A,B\r\nPROJCS[\"C\"]\n\r\n\nlast");
}
