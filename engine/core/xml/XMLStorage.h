// In-memory XML documents: a tree of counted element nodes with attributes
// and one text each, loaded from a file through the XML parser and saved by
// the writer below.
//
// Nodes are shared: handles from GetRoot, GetChild, FindChild or
// SelectChildren refer to the nodes of the tree, and a node lives while any
// handle holds it. A document loaded from a file has a root of kind 1 named
// "#document"; a tree built in memory may have any element as its root.
//
// Saved layout (UTF-8, no byte-order mark, lines ended by a line feed, d tab
// characters of indentation at depth d):
//
//   <?xml version="1.0" encoding="utf-8" standalone="yes" ?>
//   <name a = "v"/>                      no children, empty text
//   <name a = "v">                       otherwise
//       ...the children, at depth d + 1
//   text                                 when not empty
//   </name>
//
// A node of kind 1 writes only its children, at its own depth; an element
// named "xml" is skipped with its subtree. Texts and values escape
// > < & ' " as entities and carriage returns as "&#xD;"; attribute values
// also escape tabs and line feeds, which attribute parsing would fold into
// spaces. A tree holding other control characters is written as version
// 1.1, which can carry them as character references (C1 controls and
// U+2028 are then references too).
//
// Loading: the text of an element is its last run of character data (text
// and CDATA sections together, up to the next child element). When that run
// closes the element, the layout is undone: a run of "\n" and d tabs alone
// is no text, and a run framed by "\n" and d tabs on both sides gives the
// text between. So a saved tree loads as the same tree (an attribute saved
// without a value comes back with the empty value). Processing
// instructions, comments and the document type make no nodes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "platform/win32/types.h"

class CXMLAttribute;
class CXMLNodeFilter;

enum : LONG {
    kXMLNodeDocument = 1,
    kXMLNodeElement = 2,
};

class CXMLElement {
public:
    // No name, no text, kind 2.
    CXMLElement();
    CXMLElement(LPCWSTR name, LONG kind);
    virtual ~CXMLElement();
    CXMLElement(const CXMLElement&) = delete;
    CXMLElement& operator=(const CXMLElement&) = delete;

    virtual LONG GetKind() const;
    // Never null: an empty text when there is no name.
    virtual LPCWSTR GetName() const;
    virtual void SetKind(LONG kind);
    // A copy; null removes the name.
    virtual void SetName(LPCWSTR name);
    virtual LPCWSTR GetText() const;
    virtual void SetText(LPCWSTR text);
    // First non-empty child whose name equals `name` (case-sensitive).
    // Absence: false, `out` unchanged.
    virtual bool FindChild(LPCWSTR name, CMyUnkPtr<CXMLElement>& out) const;
    virtual bool GetChild(int index, CMyUnkPtr<CXMLElement>& out) const;
    // A new "#document" node (kind 1) holding the matching children, in
    // order (the same nodes). An empty filter handle matches every child.
    virtual bool SelectChildren(const CMyUnkPtr<CXMLNodeFilter>& filter, CMyUnkPtr<CXMLElement>& out) const;
    // Appends; the new child's index.
    virtual int AddChild(const CMyUnkPtr<CXMLElement>& child);
    virtual void RemoveChildren(const CMyUnkPtr<CXMLNodeFilter>& filter);
    virtual bool GetAttribute(int index, CMyUnkPtr<CXMLAttribute>& out) const;
    virtual bool FindAttribute(LPCWSTR name, CMyUnkPtr<CXMLAttribute>& out) const;
    // When an attribute of the same name (or the same object) is present,
    // nothing is added and 1 is returned; otherwise the new index.
    virtual int AddAttribute(const CMyUnkPtr<CXMLAttribute>& attribute);
    // Removes the attribute of the same name (or the same object).
    virtual void RemoveAttribute(const CMyUnkPtr<CXMLAttribute>& attribute);
    // Valid children named `name`.
    virtual bool CountChildren(LPCWSTR name, int* count) const;
    virtual int GetChildCount() const;
    virtual int GetAttributeCount() const;
    // Children and attributes removed, name freed, kind 2; the text stays.
    virtual void Clear();
    virtual void RemoveAllAttributes();
    virtual void RemoveAllChildren();
    // A name is set and the kind is not 0.
    virtual bool IsValid() const;
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

    // The filter's name (when not empty) equals the name, and each condition
    // is met by an attribute of that name whose value equals the condition's.
    bool Matches(const CMyUnkPtr<CXMLNodeFilter>& filter) const;
    bool HasName() const noexcept { return m_name.has_value(); }

private:
    CMyUnkMember<CXMLElement> m_member;
    std::optional<std::u16string> m_name;
    std::optional<std::u16string> m_text;
    LONG m_kind;
    CMyUnkPtrArray<CXMLElement> m_children;
    CMyUnkPtrArray<CXMLAttribute> m_attributes;
};

class CXMLAttribute {
public:
    CXMLAttribute();
    // Copies; null leaves the part unset.
    CXMLAttribute(LPCWSTR name, LPCWSTR value);
    virtual ~CXMLAttribute();
    CXMLAttribute(const CXMLAttribute&) = delete;
    CXMLAttribute& operator=(const CXMLAttribute&) = delete;

    virtual LPCWSTR GetName() const;
    virtual void SetName(LPCWSTR name);
    // The value (valid while the attribute lives and is not changed); without
    // one, the empty text and false.
    virtual bool GetValue(LPCWSTR* value) const;
    virtual void SetValue(LPCWSTR value);
    // Frees name and value.
    virtual void Clear();
    // A name is set.
    virtual bool IsValid() const;
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

    // The same object, or both named with equal names.
    bool HasSameName(const CXMLAttribute& other) const;
    bool HasName() const noexcept { return m_name.has_value(); }
    bool HasValue() const noexcept { return m_value.has_value(); }

private:
    CMyUnkMember<CXMLAttribute> m_member;
    std::optional<std::u16string> m_name;
    std::optional<std::u16string> m_value;
};

// Which children SelectChildren and RemoveChildren take: a name (null or
// empty matches every name) and {attribute name, value} conditions.
class CXMLNodeFilter {
public:
    CXMLNodeFilter();
    explicit CXMLNodeFilter(LPCWSTR name);
    virtual ~CXMLNodeFilter();
    CXMLNodeFilter(const CXMLNodeFilter&) = delete;
    CXMLNodeFilter& operator=(const CXMLNodeFilter&) = delete;

    void SetName(LPCWSTR name) { m_name = name ? name : u""; }
    void AddCondition(LPCWSTR attributeName, LPCWSTR value);
    const std::u16string& Name() const noexcept { return m_name; }
    const std::vector<std::pair<std::u16string, std::u16string>>& Conditions() const noexcept {
        return m_conditions;
    }
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CXMLNodeFilter> m_member;
    std::u16string m_name;
    std::vector<std::pair<std::u16string, std::u16string>> m_conditions;
};

class CXMLStorage {
public:
    // Empty. deleteOnLastRelease: the last release through a handle deletes
    // the storage (else its owner does).
    explicit CXMLStorage(bool deleteOnLastRelease = false);
    virtual ~CXMLStorage();
    CXMLStorage(const CXMLStorage&) = delete;
    CXMLStorage& operator=(const CXMLStorage&) = delete;

    // Writes the tree to `path` (created or truncated) in the layout above.
    // False, with the file untouched, when the storage is empty or the tree
    // cannot be written as XML (an element or attribute without a valid XML
    // name, two attributes of one name, a text holding a lone surrogate,
    // U+FFFE or U+FFFF); false also when the file cannot be written.
    virtual bool SaveFile(LPCWSTR path);
    // Parses `path` and makes its "#document" node the root. False, with the
    // storage unchanged, when the XML platform is not ready, the file cannot
    // be read or is not well-formed XML. Never throws.
    virtual bool LoadFile(LPCWSTR path);
    // LoadFile for the document held in bytes[0..size).
    bool LoadText(const char* bytes, std::size_t size);
    // Absence: false, `out` unchanged.
    virtual bool GetRoot(CMyUnkPtr<CXMLElement>& out) const;
    virtual bool SetRoot(const CMyUnkPtr<CXMLElement>& root);
    virtual bool Clear();
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

    // Adds a new attribute {name, value} to the element (AddAttribute rules).
    static int AddAttribute(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name, LPCWSTR value);

    // The bytes SaveFile writes for the tree, or false as SaveFile.
    static bool Serialize(const CMyUnkPtr<CXMLElement>& root, std::string* bytes);

private:
    CMyUnkMember<CXMLStorage> m_member;
    CMyUnkPtr<CXMLElement> m_root;
};

// A new element or attribute held by `out` (which releases what it held).
CXMLElement* CreateXMLElement(CMyUnkPtr<CXMLElement>& out, LPCWSTR name, LONG kind = kXMLNodeElement);
CXMLAttribute* CreateXMLAttribute(CMyUnkPtr<CXMLAttribute>& out, LPCWSTR name, LPCWSTR value);
CXMLNodeFilter* CreateXMLNodeFilter(CMyUnkPtr<CXMLNodeFilter>& out, LPCWSTR name = nullptr);
