// Calls both libraries through their installed headers.
#include <cstdio>

#include "engine/quillon/Exports.h"
#include "extractor/dda/DDA.h"
#include "extractor/garvath/Exports.h"

int main() {
    dda::IDDAExtension* extension = reinterpret_cast<dda::IDDAExtension*>(1);
    if (GetDDARoutingExtension(&extension) || extension != nullptr) return 1;
    dda::IDDAApplication* application = CreateApplicationQO();
    if (!application) return 2;
    dda::IDDAExtension* extractor = application->GetExtension(u"ExtractorExtension");
    if (!extractor) return 3;
    extractor->Release();
    application->Release();
    std::puts("ok");
    return 0;
}
