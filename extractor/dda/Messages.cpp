#include "extractor/dda/Messages.h"

#include <string>

namespace dda {

decore::str_t FormatMessageText(const WCHAR* format, std::initializer_list<const WCHAR*> args) {
    std::u16string out;
    if (format) {
        auto next = args.begin();
        for (const WCHAR* p = format; *p; ++p) {
            if (p[0] == u'%' && p[1] == u'%') {
                out += u'%';
                ++p;
            } else if (p[0] == u'%' && p[1] == u's') {
                if (next != args.end()) {
                    if (*next) out += *next;
                    ++next;
                }
                ++p;
            } else {
                out += *p;
            }
        }
    }
    return decore::str_t(out.c_str());
}

decore::str_t MessageText(IDDAMessageMap* map, int id, std::initializer_list<const WCHAR*> args) {
    return FormatMessageText(map ? map->GetMessage(id) : nullptr, args);
}

decore::str_t FormatInteger(int value) {
    std::string digits = std::to_string(value);
    return decore::str_t(digits.c_str());
}

}  // namespace dda
