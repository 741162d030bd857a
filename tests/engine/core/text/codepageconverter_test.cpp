/*
 * Checks the conversions between UTF-16, code page bytes, UTF-8 and UTF-32, then the stream reader
 * and writer that store texts and numbers as bytes. Most cases convert into a buffer of stated
 * capacity and compare both the result code and the text left behind, since a failure or an
 * overflow also leaves a defined, terminated text. A converter works with a code page of its own
 * or, without one, with the record of its thread, so the order of the SetCodePage calls inside a
 * test matters. The stream tests run over an in-memory source and sink, whose chosen error codes
 * show where a failure began.
 */
#include "engine/core/text/CodePageConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/io/StreamReader.h"
#include "engine/core/runtime/CIMError.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/core/thread_locale.h"

namespace {

using std::u16string;

// Makes failures readable when the bytes are not printable. The loop variable is unsigned because
// a negative char would be widened to int and print as FFFFFFE9 instead of E9. The four bytes of b
// hold two digits, the space and the terminator.
std::string Hex(const std::string& bytes) {
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        s += b;
    }
    return s;
}

TEST(CodePageConverterTest, BoundedConversionResults) {
    CCodePageConverter cp;
    ASSERT_TRUE(cp.SetCodePage("windows-1252"));
    struct Case {
        const char16_t* text;
        int capacity;
        int result;
        const char* bytes;  // destination up to its terminator
    } cases[] = {
        {u"abc", 4, kConvertComplete, "abc"},
        {u"abc", 3, kConvertTruncated, "ab"},
        {u"\u00E9\u20AC", 3, kConvertComplete, "\xE9\x80"},  // e-acute, euro sign
        {u"", 1, kConvertComplete, ""},
        {u"abc", 1, kConvertTruncated, ""},
        {u"a\u4E2Db", 10, kConvertFailed, "???"},  // not in the code page: never replaced silently
        {u"a\u4E2Db", 2, kConvertFailed, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes) + " cap " + std::to_string(c.capacity));
        // One byte more than the converter is told about, filled with X, so that a write past the
        // capacity shows up as a changed last byte.
        std::vector<char> out(static_cast<size_t>(c.capacity) + 1, 'X');
        EXPECT_EQ(cp.ConvertToBytes(out.data(), c.capacity, c.text), c.result);
        EXPECT_EQ(Hex(out.data()), Hex(c.bytes));
        EXPECT_EQ(out[static_cast<size_t>(c.capacity)], 'X');  // nothing past the capacity
    }
    char out[4];
    // A null source still leaves a terminated empty text in the destination, whereas a null
    // destination can only be reported through the result.
    EXPECT_EQ(cp.ConvertToBytes(out, 4, nullptr), kConvertFailed);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(cp.ConvertToBytes(nullptr, 4, u"x"), kConvertFailed);
    // With a length of 2 the other four characters are not part of the source, so this counts as
    // complete and not as truncated. The terminator is still added.
    EXPECT_EQ(cp.ConvertToBytes(out, 4, u"abcdef", 2), kConvertComplete);  // explicit length
    EXPECT_STREQ(out, "ab");

    WCHAR wide[4];
    EXPECT_EQ(cp.ConvertToWide(wide, 4, ""), kConvertComplete);
    EXPECT_EQ(u16string(wide), u"");
    // The literal is split because a hex escape takes every hex digit that follows: written as one
    // literal, the letter a would become part of \x80.
    EXPECT_EQ(cp.ConvertToWide(wide, 4, "\xE9\x80" "a"), kConvertComplete);
    EXPECT_EQ(u16string(wide), u"\u00E9\u20ACa");
    EXPECT_EQ(cp.ConvertToWide(wide, 3, "abcd"), kConvertTruncated);
    EXPECT_EQ(u16string(wide), u"ab");
}

TEST(CodePageConverterTest, CheckedFormsMarkOverflowWithQuestionMarks) {
    CCodePageConverter cp;
    ASSERT_TRUE(cp.SetCodePage("windows-1252"));
    char out[4];
    // Unlike ConvertToBytes, which keeps the part that fits, this form replaces the whole text
    // with marks on overflow, so a cut text can't pass for a real one. It fills the capacity less
    // one for the terminator.
    EXPECT_FALSE(cp.ToBytes(out, 4, u"twelve chars"));
    EXPECT_STREQ(out, "???");
    EXPECT_TRUE(cp.ToBytes(out, 4, u"abc"));
    EXPECT_STREQ(out, "abc");
    // The text form returns the destination even on overflow, so a caller sees the failure only in
    // the marks.
    EXPECT_EQ(cp.ToBytesText(out, 4, u"abcd"), out);
    EXPECT_STREQ(out, "???");
    EXPECT_FALSE(cp.ToBytes(nullptr, 4, u"x"));
    WCHAR wide[3];
    EXPECT_FALSE(cp.ToWide(wide, 3, "xyz"));
    EXPECT_EQ(u16string(wide), u"??");
    EXPECT_EQ(u16string(cp.ToWideText(wide, 3, "xy")), u"xy");
}

TEST(CodePageConverterTest, CodePageSelection) {
    CCodePageConverter cp;
    EXPECT_FALSE(cp.HasOwnConverter());
    // Copied into a string because the converter changes its code page several times before this
    // name is compared again.
    const std::string threadName = cp.GetCodePageName();
    EXPECT_FALSE(threadName.empty());

    ASSERT_TRUE(cp.SetCodePage("windows-1252"));
    EXPECT_STREQ(cp.GetCodePageName(), "windows-1252");
    EXPECT_TRUE(cp.SetCodePage("WINDOWS-1252"));  // the same name: kept as it is
    EXPECT_STREQ(cp.GetCodePageName(), "windows-1252");
    ASSERT_TRUE(cp.SetCodePage("utf-8"));
    char out[8];
    EXPECT_EQ(cp.ConvertToBytes(out, 8, u"\u00E9"), kConvertComplete);
    EXPECT_STREQ(out, "\xC3\xA9");
    WCHAR wide[4];
    // FF can't occur in UTF-8. One bad byte fails the whole text, so the valid letter is replaced
    // as well: two bytes, two marks.
    EXPECT_EQ(cp.ConvertToWide(wide, 4, "a\xFF"), kConvertFailed);  // invalid UTF-8
    EXPECT_EQ(u16string(wide), u"??");

    // A failed selection does not keep the previous utf-8 converter. It falls back to the code
    // page of the thread, which the next two checks confirm.
    EXPECT_FALSE(cp.SetCodePage("no-such-code-page"));
    EXPECT_FALSE(cp.HasOwnConverter());
    EXPECT_EQ(cp.GetCodePageName(), threadName);
    EXPECT_FALSE(cp.Open(std::string(40, 'x').c_str()));
    ASSERT_TRUE(cp.SetCodePage("utf-8"));
    EXPECT_TRUE(cp.SetCodePage(""));
    EXPECT_FALSE(cp.HasOwnConverter());

    // Starts at a value no length can have, so a call that doesn't store its result is noticed.
    int32_t n = -1;
    ASSERT_TRUE(cp.SetCodePage("utf-8"));
    // Two bytes for e-acute and three for the euro sign make 5; the terminator is not counted.
    EXPECT_TRUE(cp.GetByteLength(u"\u00E9\u20AC", &n));
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(cp.GetByteLength(u"", &n));
    EXPECT_EQ(n, 0);
    // Four UTF-8 bytes become a surrogate pair, hence 2 units for one character.
    EXPECT_TRUE(cp.GetWideLength("\xF0\x9F\x98\x80", &n));  // one supplementary character
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(cp.GetWideLength(nullptr, &n));
}

TEST(CodePageConverterTest, ThreadDefaultOutlivesTheRecord) {
    // A converter without its own code page keeps its thread's record, which
    // may be removed under it: it then finds the record again, and on another
    // thread fails cleanly once its own thread's record is gone.
    std::unique_ptr<CCodePageConverter> cp;
    // The converter is created on this thread so that it is tied to this thread's record, and it
    // is then handed out through cp. The immediate join orders the write to cp before the main
    // thread's use.
    std::thread([&cp] {
        cp = std::make_unique<CCodePageConverter>();
        ASSERT_TRUE(GetThreadStateMap()->Remove(GetCurrentThreadId()));
        char out[8];
        EXPECT_EQ(cp->ConvertToBytes(out, 8, u"abc"), kConvertComplete);
        EXPECT_STREQ(out, "abc");
        EXPECT_STRNE(cp->GetCodePageName(), "");
    }).join();
    char out[8];
    EXPECT_EQ(cp->ConvertToBytes(out, 8, u"abc"), kConvertFailed);
    EXPECT_STREQ(cp->GetCodePageName(), "");
}

TEST(CodePageConverterTest, CharSizes) {
    EXPECT_EQ(GetCodePageMaxCharSize("windows-1252"), 1);
    EXPECT_EQ(GetCodePageMinCharSize("windows-1252"), 1);
    EXPECT_EQ(GetCodePageMinCharSize("utf-8"), 1);
    EXPECT_GE(GetCodePageMaxCharSize("utf-8"), 3);
    // An unknown name gives 4 for the minimum as well as for the maximum.
    EXPECT_EQ(GetCodePageMaxCharSize("no-such-code-page"), 4);
    EXPECT_EQ(GetCodePageMinCharSize("no-such-code-page"), 4);
}

TEST(CodePageConverterTest, UnicodeForms) {
    WCHAR wide[8];
    // Seven bytes become four units: one for a, one for e-acute and two for the supplementary
    // character.
    EXPECT_EQ(Utf8ToWide(wide, 8, "a\xC3\xA9\xF0\x9F\x98\x80"), kConvertComplete);
    EXPECT_EQ(u16string(wide), u"a\u00E9\U0001F600");
    EXPECT_EQ(Utf8ToWide(wide, 3, "abcd"), kConvertTruncated);
    EXPECT_EQ(u16string(wide), u"ab");
    // The text ends after the first byte of a two-byte sequence. That is an error and not a
    // truncation, so all three bytes turn into marks.
    EXPECT_EQ(Utf8ToWide(wide, 8, "ab\xC3"), kConvertFailed);
    EXPECT_EQ(u16string(wide), u"???");

    char utf8[8];
    EXPECT_EQ(WideToUtf8(utf8, 8, u"\u20AC!"), kConvertComplete);
    EXPECT_STREQ(utf8, "\xE2\x82\xAC!");
    // The euro sign needs three bytes plus the terminator, one more than there is room for.
    EXPECT_EQ(WideToUtf8(utf8, 3, u"\u20AC"), kConvertTruncated);  // a character is never cut
    EXPECT_EQ(std::strlen(utf8), 0u);

    UChar32 utf32[4];
    EXPECT_EQ(WideToUtf32(utf32, 4, u"x\U0001F600"), kConvertComplete);
    EXPECT_EQ(utf32[0], U'x');
    EXPECT_EQ(utf32[1], 0x1F600);
    EXPECT_EQ(utf32[2], 0);
    EXPECT_EQ(Utf32ToWide(wide, 8, utf32), kConvertComplete);
    EXPECT_EQ(u16string(wide), u"x\U0001F600");
    // 0x110000 is one past the last Unicode code point, 0x10FFFF.
    const UChar32 bad[] = {0x110000, 0};
    EXPECT_EQ(Utf32ToWide(wide, 8, bad), kConvertFailed);
    EXPECT_EQ(u16string(wide), u"?");
}

TEST(CodePageConverterTest, DecimalSeparatorOfThreadLocale) {
    for (const PinnedLocale& l : kPinnedLocales) {
        ScopedThreadLocale locale(l.language, l.country);
        EXPECT_EQ(GetLocaleDecimalSeparator(), l.decimal) << l.language;
    }
}

// A byte source over a string, failing with a record once its bytes run out
// when failAtEnd is set.
class StringSource : public IByteSource {
public:
    explicit StringSource(std::string bytes, bool failAtEnd = false) : bytes_(std::move(bytes)), fail_(failAtEnd) {}
    // Hands out at most what is left and reports a short count as success, so noticing the end is
    // up to the caller. With failAtEnd, a request for 4 bytes with 3 left returns false, takes
    // nothing and leaves the count unset.
    bool Read(void* buffer, ULONG count, ULONG* read, CIMErrorInfo* error) override {
        const size_t n = std::min<size_t>(count, bytes_.size() - pos_);
        if (n < count && fail_) {
            error->SetCode(-7);
            error->SetText1(u"source");
            return false;
        }
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        *read = static_cast<ULONG>(n);
        return true;
    }
    bool Seek(LONGLONG, UINT, ULONGLONG*, CIMErrorInfo*) override { return false; }

private:
    std::string bytes_;
    bool fail_;
    size_t pos_ = 0;
};

// Collects the written bytes in order. A test can set fail between two writes to make the next one
// report an error.
class StringSink : public IByteSink {
public:
    bool Write(const void* buffer, ULONG count, CIMErrorInfo* error) override {
        if (fail) {
            error->SetCode(-9);
            return false;
        }
        bytes.append(static_cast<const char*>(buffer), count);
        return true;
    }
    bool Seek(LONGLONG, UINT, ULONGLONG*, CIMErrorInfo*) override { return false; }
    bool Flush(CIMErrorInfo*) override { return true; }
    std::string bytes;
    bool fail = false;
};

// Builds a stored text: its byte count as four bytes, lowest first, then the bytes themselves.
// "abc" gives 03 00 00 00 61 62 63. A leading byte order mark is part of the count.
std::string Record(const std::string& text) {
    const auto n = static_cast<uint32_t>(text.size());
    std::string r(4, '\0');
    for (int i = 0; i < 4; ++i) r[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
    return r + text;
}

// The code of the CIMExceptionEx f throws; 1 for another kind, 2 for none.
template <class F>
LONG IMCode(F&& f) {
    try {
        f();
    } catch (CException* e) {
        auto* im = dynamic_cast<CIMExceptionEx*>(e);
        // Read before Delete, which ends the life of the exception object.
        const LONG code = im ? im->Code() : 1;
        e->Delete();
        return code;
    }
    return 2;
}

TEST(CodePageConverterStreamTest, ReadsLengthPrefixedTexts) {
    // The first three bytes decide the encoding: the full mark EF BB BF selects UTF-8 and is
    // dropped from the text. Only two of its bytes are ordinary windows-1252 characters.
    struct Case {
        std::string record;
        const char16_t* text;
    } cases[] = {
        {Record(""), u""},
        {Record("\xEF\xBB\xBF"), u""},
        {Record("\xEF\xBB\xBF" "\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9"},
        {Record("\xE9t\xE9\x80"), u"\u00E9t\u00E9\u20AC"},  // windows-1252 without the mark
        {Record("\xEF\xBB"), u"\u00EF\u00BB"},
        {Record("\xEF\xBB\xBF" "a\xFF"), u"??"},  // invalid UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.record));
        // The extra bytes after the record must not reach the text, and the old content of out
        // must be replaced, not extended.
        StringSource source(c.record + "rest");
        CWideString out(u"old");
        CStreamReader::ReadString(source, out);
        EXPECT_EQ(u16string(out.GetString()), c.text);
    }

    CWideString out;
    // Read as a signed 32-bit count this is -1, which is reported as an archive error and not as a
    // short read.
    StringSource negative("\xFF\xFF\xFF\xFF");
    try {
        CStreamReader::ReadString(negative, out);
        ADD_FAILURE() << "nothing thrown";
    } catch (CException* e) {
        auto* ae = dynamic_cast<CArchiveException*>(e);
        ASSERT_NE(ae, nullptr);
        EXPECT_EQ(ae->m_cause, CArchiveException::badIndex);
        e->Delete();
    }
    // Six of the seven bytes: the count promises three characters and two follow.
    StringSource shortText(Record("abc").substr(0, 6));
    EXPECT_EQ(IMCode([&] { CStreamReader::ReadString(shortText, out); }), -1);
    // A huge count is read in bounded chunks and ends in a short read.
    StringSource bogus(std::string("\xFF\xFF\xFF\x7F", 4) + "abc");
    EXPECT_EQ(IMCode([&] { CStreamReader::ReadString(bogus, out); }), -1);
    // Here the source itself fails, and its own code -7 must come through instead of the -1 of a
    // short read.
    StringSource failing(Record("abc").substr(0, 5), true);
    EXPECT_EQ(IMCode([&] { CStreamReader::ReadString(failing, out); }), -7);
}

TEST(CodePageConverterStreamTest, LittleEndianNumbers) {
    StringSink sink;
    CStreamWriter::WriteDouble(sink, 1.5);
    // 1.5 is 3FF8000000000000 as an IEEE double, written lowest byte first.
    EXPECT_EQ(Hex(sink.bytes), "00 00 00 00 00 00 F8 3F ");
    // Thirteen bytes: four for the integer, eight for the double and one left over, so the third
    // read comes up short.
    StringSource source(std::string("\x78\x56\x34\x12", 4) + sink.bytes + "\x01");
    LONG i = 0;
    CStreamReader::ReadInt32(source, &i);
    EXPECT_EQ(i, 0x12345678);
    double d = 0;
    CStreamReader::ReadDouble(source, &d);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(IMCode([&] { CStreamReader::ReadInt32(source, &i); }), -1);  // one byte left
    StringSource failing("", true);
    EXPECT_EQ(IMCode([&] { CStreamReader::ReadDouble(failing, &d); }), -7);
    sink.fail = true;
    EXPECT_EQ(IMCode([&] { CStreamWriter::WriteDouble(sink, 2.0); }), -9);
}

}  // namespace
