#pragma once
#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <vector>

#include "registry/traffic_decoder.h"

// The decoded tree and the device context as JSON, the same for a recording and a listening session.

namespace zevo::cli {

using TJson = nlohmann::ordered_json;

// "01 03 00 00 00 02 C4 0B".
std::string HexBytes(std::span<const uint8_t> bytes);

// [{"label": ..., "first": byte, "count": bytes, "children": [...]}, ...]
TJson TrafficNodesJson(const std::vector<TTrafficNode>& nodes);
// [{"device": ..., "object": ..., "action": ...}, ...]
TJson DeviceContextJson(const std::vector<TDeviceContextRow>& rows);

// One line of JSON; text that is not UTF-8 (a profile from anywhere) is replaced, not thrown at.
std::string JsonLine(const TJson& json);

}  // namespace zevo::cli
