// The Ontario and Quebec highways (CLASS, ROAD_, TCH, PROV_EN) as a filter
// table, with records that answer by the filter's field list.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/expr/condition/RecordFilter.h"

namespace roads {

// Feeds a record filter from a tab-separated file of roads. Roads() reads the file once and keeps
// the rows; Table describes the four columns to the filter, and Conditions hands it the condition
// text of each class. A Record is built from a filter that already knows its fields, then loaded
// with one road after another and asked for values by the filter's own field positions. Column
// numbers 0 to 3 mean the same in Table and Record, so both change together.
struct Road {
    LONG roadClass;
    std::u16string road;
    LONG tch;
    std::u16string province;
};

inline std::u16string Widen(const std::string& s) {
    std::u16string out;
    // Going through unsigned char keeps a byte above 127 from being sign-extended.
    for (unsigned char c : s) out += static_cast<char16_t>(c);  // the columns are ASCII
    return out;
}

inline const std::vector<Road>& Roads() {
    static const std::vector<Road> rows = [] {
        std::vector<Road> r;
        std::ifstream in(QUILLON_TEST_DATA_DIR "/expr/roads.tsv");
        std::string line;
        // Drops the heading line.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::stringstream ss(line);
            std::string c, road, tch, prov;
            std::getline(ss, c, '\t');
            std::getline(ss, road, '\t');
            std::getline(ss, tch, '\t');
            std::getline(ss, prov, '\t');
            // std::stoi throws on text that does not start with a number, so CLASS and TCH must be
            // filled in each line; the two text columns may be empty.
            r.push_back({std::stoi(c), Widen(road), std::stoi(tch), Widen(prov)});
        }
        return r;
    }();
    return rows;
}

// Field ids are 100 + position, to keep ids and positions apart.
class Table : public expr::CConditionFieldListI {
public:
    // The order fixes the column numbers used by GetType below and by Record.
    static constexpr const char16_t* kNames[4] = {u"CLASS", u"ROAD_", u"TCH", u"PROV_EN"};
    LONG GetCount() override { return 4; }
    bool GetName(LONG p, CWideString& out) override {
        if (p < 0 || p > 3) return false;
        out = kNames[p];
        return true;
    }
    bool GetId(LONG p, LONG& out) override {
        if (p < 0 || p > 3) return false;
        out = 100 + p;
        return true;
    }
    bool GetType(LONG p, LONG& out) override {
        if (p < 0 || p > 3) return false;
        // CLASS and TCH are type 0 and the texts type 1, matching the integer and string values
        // that Record creates.
        out = (p == 0 || p == 2) ? 0 : 1;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<Table> m_member{this, FALSE};
};

// One road's values in the order of the filter's field names.
class Record : public expr::CConditionRecordI {
public:
    // Maps each filter field to its table column by name: if the filter lists TCH first, m_columns
    // starts with 2. The value objects are made once here and refilled by Load, so no row needs
    // new ones.
    explicit Record(const expr::CRecordFilter& filter) {
        for (LONG i = 0; i < filter.GetFieldCount(); ++i) {
            const CWideString& name = filter.GetFieldName(i);
            LONG column = 0;
            while (column < 4 && !(name == Table::kNames[column])) ++column;
            m_columns.push_back(column);
            CFieldValuePtr v;
            if (column == 0 || column == 2)
                CreateCountedValue<CIntFieldValue>(v);
            else
                CreateCountedValue<CStringFieldValue>(v);
            m_values.push_back(v);
        }
    }
    void Load(const Road& road) {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            CFieldValue* v = m_values[i].Object();
            switch (m_columns[i]) {
            // The casts rely on the constructor having picked the value type by the same column
            // numbers.
            case 0: static_cast<CIntFieldValue*>(v)->SetValue(road.roadClass); break;
            case 1: static_cast<CStringFieldValue*>(v)->SetText(road.road.c_str()); break;
            case 2: static_cast<CIntFieldValue*>(v)->SetValue(road.tch); break;
            default: static_cast<CStringFieldValue*>(v)->SetText(road.province.c_str()); break;
            }
        }
    }
    // position counts the filter's fields; it is neither a table column nor a field id.
    bool GetValue(LONG position, CFieldValuePtr& out) override {
        if (position < 0 || static_cast<size_t>(position) >= m_values.size()) return false;
        out = m_values[static_cast<size_t>(position)];
        return true;
    }

private:
    std::vector<int> m_columns;
    std::vector<CFieldValuePtr> m_values;
};

// Condition texts by class.
class Conditions : public expr::CFilterConditionSourceI {
public:
    std::vector<std::pair<LONG, std::u16string>> texts;
    // The first entry of a class wins. A class without one returns false and leaves out untouched.
    bool GetCondition(LONG filterClass, CWideString& out) override {
        for (const auto& t : texts)
            if (t.first == filterClass) {
                out = t.second.c_str();
                return true;
            }
        return false;
    }
};

}  // namespace roads
