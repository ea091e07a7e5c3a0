#include "cli/traffic_json.h"

#include <fmt/format.h>

namespace zevo::cli {

std::string HexBytes(std::span<const uint8_t> bytes)
{
    std::string text;
    for (const uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += fmt::format("{:02X}", byte);
    }
    return text;
}

TJson TrafficNodesJson(const std::vector<TTrafficNode>& nodes)
{
    TJson out = TJson::array();
    for (const TTrafficNode& node : nodes) {
        TJson item = {{"label", node.Label}, {"first", node.First}, {"count", node.Count}};
        if (!node.Children.empty()) item["children"] = TrafficNodesJson(node.Children);
        out.push_back(std::move(item));
    }
    return out;
}

TJson DeviceContextJson(const std::vector<TDeviceContextRow>& rows)
{
    TJson out = TJson::array();
    for (const TDeviceContextRow& row : rows)
        out.push_back({{"device", row.Device}, {"object", row.Object}, {"action", row.Action}});
    return out;
}

std::string JsonLine(const TJson& json) { return json.dump(-1, ' ', false, TJson::error_handler_t::replace); }

}  // namespace zevo::cli
