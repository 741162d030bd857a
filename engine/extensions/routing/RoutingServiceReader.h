// Reads a routing service (".rs") and translates it into the two settings
// objects of a network build. The file is parsed once; the network and
// driving-directions readers and the translation share the tree.
//
// Field names in the service are qualified by the source id ("streets.X");
// the translation removes the qualifier token by token, and turns the
// numbered road-group fields and other level fields back into their source
// fields.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/network/config/descriptor/DrivingDirectionsDescriptor.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/config/settings/BuildSettings.h"

namespace routingext {

class CRoutingServiceReader {
public:
    // True after a complete load; any failure leaves the reader unloaded
    // and its cause in Error() (code, file and element, cause).
    bool Load(LPCWSTR path, bool* hasBuildParameters = nullptr);
    bool GetSettings(CMyUnkPtr<netcfg::CRoutingBuildSettings>& settings,
                     CMyUnkPtr<netcfg::CDrivingDirectionsSettings>& directions) const;

    // The expression with qualifiers removed and level fields replaced by
    // their source fields; CNotSupportedException when it does not parse.
    std::u16string TranslateExpression(const std::u16string& expression) const;

    struct SError {
        LONG code = 0;
        std::u16string text1, text2;
    };
    const SError& Error() const { return m_error; }

private:
    void Translate(const netcfg::CDescriptorTree& tree, int routing);
    bool FindFieldValue(const char16_t* name, std::u16string& value) const;
    std::u16string GetFieldValue(const char16_t* name) const;
    using TextPairs = std::vector<std::pair<std::u16string, std::u16string>>;
    using TextPairReader = bool (*)(const std::u16string&, TextPairs&);
    // Reads the "net:Tables" entry `id` into rows: false when the service
    // names no such table, a load failure when it cannot be read.
    bool ReadCompanionTable(const char16_t* id, TextPairs& rows, TextPairReader read) const;
    [[noreturn]] void Fail(const char16_t* element, const std::u16string& cause) const;

    bool m_loaded = false;
    std::u16string m_path, m_sourceId, m_prefix;
    netcfg::CNetworkDescriptor m_network;
    netcfg::CDrivingDirectionsDescriptor m_directions;
    CMyUnkPtr<netcfg::CRoutingBuildSettings> m_settings;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> m_dd;
    SError m_error;
};

}  // namespace routingext
