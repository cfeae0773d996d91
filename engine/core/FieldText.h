#pragma once
// Equality and text of a record with a field table (FieldTable.h), field by field in
// declaration order, with the record's own rules for comparing and printing one value.
#include <string>
#include <string_view>

namespace Qel::Engine {

// True when same(a.f, b.f) holds for every field f.
template <class Record, class Same> bool FieldsEqual(const Record& a, const Record& b, Same same) {
    bool equal = true;
    Record::VisitFields([&](const char*, auto member) { equal = equal && same(a.*member, b.*member); });
    return equal;
}

// "Title { A = a, B = b }", each value written by text(value).
template <class Record, class Text> std::string FieldsText(const Record& record, std::string_view title, Text text) {
    std::string out(title);
    out += " { ";
    bool first = true;
    Record::VisitFields([&](const char* name, auto member) {
        if (!first) out += ", ";
        first = false;
        out += name;
        out += " = ";
        out += text(record.*member);
    });
    out += " }";
    return out;
}

} // namespace Qel::Engine
