// Garvath as a caller sees it: loaded by path, one export that makes an
// application whose first extension is the extractor extension.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "extractor/dda/DDA.h"

namespace {

TEST(GarvathExports, CreateApplicationThroughTheExport) {
    void* library = dlopen(GARVATH_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Create = dda::IDDAApplication* (*)();
    auto create = reinterpret_cast<Create>(dlsym(library, "CreateApplicationQO"));
    ASSERT_NE(create, nullptr);
    dda::IDDAApplication* application = create();
    ASSERT_NE(application, nullptr);
    dda::IDDAExtension* extension = application->GetExtension(u"ExtractorExtension");
    ASSERT_NE(extension, nullptr);
    extension->Release();
    application->Release();
    dlclose(library);
}

}  // namespace
