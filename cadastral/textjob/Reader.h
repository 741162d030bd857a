// The frame of the text job file: sections of records, records of
// name=value attributes, the attribute parsers, the error collection and the
// error box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cadastral/store/Job.h"
#include "platform/win32/types.h"

namespace cadastral {

struct Mstr;

struct Attribute {
    char16_t* name = nullptr;
    char16_t* value = nullptr;
};

struct SectionReader;
// 0 when the record was taken, nonzero when refused (with a message).
using SectionHandler = int (*)(CadastralJob* job, SectionReader& reader);

struct SectionEntry {
    const char16_t* header;
    SectionHandler handler;
};

struct SectionReader {
    HWND ownerWindow = nullptr;
    std::u16string path;
    int merge = 0;
    int collectErrors = 1;
    int32_t referenceOffset = 0;
    int import = 0;
    int32_t objectIdOffset = 0;
    int wholeJob = 0;
    const SectionEntry* table = nullptr;
    long lineNumber = 0;
    int abort = 0;
    std::u16string logical;
    Mstr* errors = nullptr;
    int errorCount = 0;
    const SectionEntry* current = nullptr;
    std::vector<Attribute> attributes;  // of the current record, ended by an empty entry
    int64_t fileSize = 0;
    int64_t position = 0;

    // The file's characters (bytes 0..255) and the read position.
    std::u16string content;
    std::size_t cursor = 0;
    // Refused records, and the failure of a read the user stopped:
    // "path:line: errors" of the record the user did not go on from.
    int refused = 0;
    bool stopped = false;
    std::u16string failure;
    std::vector<std::u16string> refusals;  // "path:line: messages" of every refused record
    std::vector<std::u16string> recordErrors;  // messages of the current record
    // The parcel this read appended last: the next one goes behind it
    // without a walk of the parcel list (nothing else changes the list
    // while a file is read).
    ParcelRecord* parcelTail = nullptr;
    // The current logical line ends the file without its line end, or
    // inside a continuation.
    bool cut = false;
};

// Reads the file's bytes as characters 0..255; false when it cannot be read.
bool ReadFileChars(const std::u16string& path, std::u16string& content);

// 0 when the file was read to its end, 1 when it could not be read, 2 when
// the user stopped the read at a refused record (reader.failure names the
// file, line and errors).
int ReadTextJobSections(CadastralJob* job, SectionReader& reader);

// Refuses the line at r.lineNumber with one error, as a refused record is:
// "path:line: why" in r.refusals and the error box, whose No or Cancel sets
// r.stopped.
void RefuseLine(SectionReader& r, const char16_t* why);

// Line steps, exposed for tests.
std::u16string CleanJobLine(std::u16string_view line);
// Splits a logical line into attributes in place; the list is ended by an
// empty entry.
void SplitAttributes(std::u16string& line, std::vector<Attribute>& attributes);

void AddReadError(SectionReader& reader, const char16_t* format, ...);
bool AttributeIs(const Attribute& attribute, const char16_t* key);

int ReadTextAttribute(SectionReader& r, const char16_t*& out, const Attribute& a);
int ReadIntAttribute(SectionReader& r, int32_t& out, const Attribute& a, int32_t defaultValue);
int ReadRealAttribute(SectionReader& r, double& out, const Attribute& a, double defaultValue);
int ReadObjectIdAttribute(CadastralJob* job, SectionReader& r, int32_t& out, const Attribute& a, int32_t defaultValue);
int ReadBoolAttribute(SectionReader& r, int& out, const Attribute& a, int defaultValue);
int ReadColourAttribute(SectionReader& r, uint32_t& out, const Attribute& a, uint32_t defaultValue);
int ReadBearingAttribute(SectionReader& r, double& out, const Attribute* a, double defaultValue);
int ReadAngleAttribute(SectionReader& r, double& out, const Attribute* a, double defaultValue);
// A decimal real filling the first 23 characters (trailing blanks removed).
bool ReadNumberText(const char16_t* text, double& value);
bool ReadWholeNumberText(const char16_t* text, int32_t& value);

// The plain line reader: the file's lines without their line ends.
std::vector<std::u16string> ReadPlainLines(const std::u16string& content);

}  // namespace cadastral
