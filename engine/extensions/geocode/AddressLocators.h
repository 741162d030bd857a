// Address locator files (".loc"): small text files of the geocoding service
// that name the street data sets they search. Three kinds, told apart by the
// first marker found in the text (case-sensitive):
//
//   ".kvo:"       simple: "... = streets.kvo:streets ..." names one data set
//   "CL.Locator"  composite: lists member locators (when ".kvo:" is absent)
//                   CL.Locator<i> = <n>
//                   CL.<n>.Name = <member locator name>      (file <name>.loc)
//                   CL.<n>.LocWks = path="<folder>"; type=local
//                   CL.<n>.Enabled = TRUE
//   "GcType"      a locator whose "src = <name>.kvo" entries name one or
//                 more data sets (when both above are absent)
//
// Keys and markers are searched ignoring case; names and paths keep the case
// they are written in. A copy (WriteTo) rewrites only what names a data set
// (or switches a member off) and keeps the rest of the text and its encoding
// (UTF-8 with or without its byte-order mark, else windows-1252).
#pragma once

#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/extensions/FileHelpers.h"

namespace geocodeext {

class CGCRAddressLocatorI {
public:
    virtual ~CGCRAddressLocatorI() = default;
    virtual int GetSourceCount() const { return static_cast<int>(m_sources.size()); }
    // Data-set name i as the locator writes it; false out of range.
    virtual bool GetSource(int i, std::u16string& out) const;
    // Writes the copy into folder (a trailing "\"), naming the extracted
    // tables prefix + title + suffix + extension.
    virtual bool WriteTo(const std::u16string& folder, const std::u16string& prefix,
                         const std::u16string& suffix) = 0;
    virtual bool IsComposite() const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
    // The locator's file name (no folder).
    const std::u16string& FileName() const { return m_fileName; }

protected:
    bool ReadFile(const std::u16string& path);
    bool WriteCopy(const std::u16string& folder, const std::u16string& prefix, const std::u16string& suffix,
                   const std::u16string& text) const;

    std::u16string m_text;   // as read
    std::u16string m_lower;  // lower-cased, unit for unit
    std::u16string m_fileName;
    ext::TextEncoding m_encoding = ext::TextEncoding::kCodePage;
    std::vector<std::u16string> m_sources;  // the data sets named
};

class CGCRSMSimpleAddressLocator final : public CGCRAddressLocatorI {
public:
    bool Load(const std::u16string& path);
    // Needs exactly one data set s. When its extracted table exists, the one
    // "<title>.kvo:<title>" (ignoring case) becomes "<new>.kvo:<new>"; a
    // text with none or several fails. Nothing is written when the table
    // was not extracted.
    bool WriteTo(const std::u16string& folder, const std::u16string& prefix, const std::u16string& suffix) override;
    bool IsComposite() const override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_unk; }

private:
    CMyUnkMember<CGCRSMSimpleAddressLocator> m_unk{this, FALSE};
};

class CGCRRSAddressLocator final : public CGCRAddressLocatorI {
public:
    bool Load(const std::u16string& path);
    // Every occurrence of each name (ignoring case) becomes prefix + title +
    // suffix + extension.
    bool WriteTo(const std::u16string& folder, const std::u16string& prefix, const std::u16string& suffix) override;
    bool IsComposite() const override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_unk; }

private:
    CMyUnkMember<CGCRRSAddressLocator> m_unk{this, FALSE};
};

class CGCRSMCompositeAddressLocator final : public CGCRAddressLocatorI {
public:
    bool LoadText(const std::u16string& path);
    int GetSourceCount() const override { return 0; }
    bool GetSource(int, std::u16string&) const override { return false; }
    // Switches off (Enabled = FALSE) each member whose copy
    // (folder + prefix + name + suffix + ".loc") does not exist.
    bool WriteTo(const std::u16string& folder, const std::u16string& prefix, const std::u16string& suffix) override;
    bool IsComposite() const override { return true; }
    CMyUnknownI* GetCountedMember() override { return &m_unk; }
    // The member locators' paths (composite folder + workspace + "\" +
    // name + ".loc"); members without an accepted local workspace are
    // skipped. False when a member has no name.
    bool GetMembers(std::vector<std::u16string>& out) const;

private:
    std::vector<std::u16string> MemberIds() const;
    std::u16string m_path;
    CMyUnkMember<CGCRSMCompositeAddressLocator> m_unk{this, FALSE};
};

// Reads the file and makes the locator of its kind; false for a file that
// cannot be read or holds no marker, or a locator that does not load.
bool CreateAddressLocator(const std::u16string& path, CMyUnkPtr<CGCRAddressLocatorI>& out);

}  // namespace geocodeext
