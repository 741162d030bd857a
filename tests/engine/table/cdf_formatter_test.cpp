// Logical field records of the formatters: name, then specInfo.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/values/Guid.h"
#include "engine/table/Formatters.h"

namespace {

using namespace kvodb_utils;

struct Releaser {
    void operator()(ICdfFormatter9x0* f) const {
        if (f) f->Release();
    }
};

// A field without a name writes a record of its specInfo alone; one with a
// name writes the name's bytes in front of it.
TEST(CdfFormatter, EmptyFieldNameWritesTheSpecInfoAlone) {
    const GUID type = ParseGuidText("{83C74306-B871-433E-AFE0-9F904D44C555}");
    const std::vector<BYTE> names[] = {{}, {'A', 0, 'B', 0}};
    for (const std::vector<BYTE>& name : names) {
        std::unique_ptr<ICdfFormatter9x0, Releaser> f(CreateCdfFormatterByType(0x900, &type, 1252));
        ASSERT_NE(f, nullptr);
        f->SetName(name.empty() ? nullptr : name.data(), static_cast<int>(name.size()));
        const int spec = f->GetSpecInfoSize();
        ASSERT_EQ(f->GetRecordSize(), static_cast<int>(name.size()) + spec);
        std::vector<BYTE> buffer(static_cast<std::size_t>(f->GetRecordSize()));
        CLogicalRecord r;
        f->WriteRecord(&r, buffer.data());
        EXPECT_EQ(r.nameLength, static_cast<int>(name.size()));
        EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + r.nameLength), name);
        EXPECT_EQ(r.specInfo, buffer.data() + name.size());
        EXPECT_EQ(r.specInfoSize, spec);
    }
}

}  // namespace
