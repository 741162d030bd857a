/*
 * Runs one script of writes, seeks, reads and truncation against a memory stream and a file
 * stream, so that callers can use either. The script leaves "hello" behind, which each half then
 * checks by its own means: the memory stream's bytes, or the file on disk. The file is then
 * reopened read-only to check refused writes.
 */
#include "platform/com/stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/ptr.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

// Expects an empty stream at position 0.
void StreamBehaviour(IStream* s) {
    ULONG n = 0;
    ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);
    LARGE_INTEGER to{};
    to.QuadPart = -5;
    ULARGE_INTEGER at{};
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_END, &at), S_OK);
    // Five back from the end of 11 bytes is 6, the "w".
    EXPECT_EQ(at.QuadPart, 6u);
    char buffer[16] = {};
    EXPECT_EQ(s->Read(buffer, 16, &n), S_FALSE);  // fewer at the end
    EXPECT_EQ(std::string(buffer, n), "world");
    to.QuadPart = -1;
    EXPECT_EQ(s->Seek(to, STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);  // before the start
    STATSTG st{};
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 11u);
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
    ULARGE_INTEGER size{};
    size.QuadPart = 5;
    ASSERT_EQ(s->SetSize(size), S_OK);
    to.QuadPart = 0;
    s->Seek(to, STREAM_SEEK_SET, nullptr);
    std::string all;
    ASSERT_EQ(com::ReadWholeStream(s, all, 100), S_OK);
    EXPECT_EQ(all, "hello");
    s->Seek(to, STREAM_SEEK_SET, nullptr);
    // The third argument caps the size: five bytes are left, three are allowed.
    EXPECT_EQ(com::ReadWholeStream(s, all, 3), E_OUTOFMEMORY);
}

TEST(Streams, MemoryAndFileAlike) {
    IStream* raw = nullptr;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &raw), S_OK);
    // The false takes over the reference from creation without another AddRef.
    _com_ptr_t<IStream> memory(raw, false);
    StreamBehaviour(memory);
    std::string bytes;
    ASSERT_EQ(com::MemoryStreamBytes(memory, bytes), S_OK);
    EXPECT_EQ(bytes, "hello");

    testsupport::TempDir dir("com-stream");
    ASSERT_EQ(com::CreateFileStream(dir.Win("s.bin"), true, &raw), S_OK);
    _com_ptr_t<IStream> file(raw, false);
    StreamBehaviour(file);
    EXPECT_EQ(com::MemoryStreamBytes(file, bytes), E_NOINTERFACE);
    // Dropping the only reference closes the stream before the file is read back.
    file = nullptr;
    EXPECT_EQ(dir.Read("s.bin"), "hello");
    ASSERT_EQ(com::CreateFileStream(dir.Win("s.bin"), false, &raw), S_OK);
    _com_ptr_t<IStream> readOnly(raw, false);
    ULONG n = 0;
    EXPECT_EQ(readOnly->Write("x", 1, &n), STG_E_ACCESSDENIED);
    EXPECT_NE(com::CreateFileStream(dir.Win("missing.bin"), false, &raw), S_OK);
    // Interfaces of the chain.
    ISequentialStream* sequential = nullptr;
    ASSERT_EQ(readOnly->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential)), S_OK);
    sequential->Release();
}

}  // namespace
