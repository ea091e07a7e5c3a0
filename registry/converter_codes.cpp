#include "registry/converter_codes.h"

#include <array>

#include "transport/access_point.h"

namespace zevo {

namespace {

constexpr std::array<TConverterRate, 9> SingleRates{{{"br1200", 96},
                                                     {"br2400", 48},
                                                     {"br4800", 24},
                                                     {"br9600", 12},
                                                     {"br14400", 8},
                                                     {"br19200", 6},
                                                     {"br38400", 3},
                                                     {"br57600", 2},
                                                     {"br115200", 1}}};
constexpr std::array<TConverterRate, 9> DoubleRates{{{"br1200", 150},
                                                     {"br2400", 50},
                                                     {"br4800", 36},
                                                     {"br9600", 15},
                                                     {"br14400", 9},
                                                     {"br19200", 7},
                                                     {"br38400", 4},
                                                     {"br57600", 2},
                                                     {"br115200", 1}}};
constexpr std::array<TConverterRate, 9> RepeaterRates{{{"br1200", 192},
                                                       {"br2400", 102},
                                                       {"br4800", 51},
                                                       {"br9600", 25},
                                                       {"br14400", 16},
                                                       {"br19200", 12},
                                                       {"br38400", 5},
                                                       {"br57600", 3},
                                                       {"br115200", 1}}};

}  // namespace

std::span<const TConverterRate> ConverterRates(TConverterKind kind)
{
    switch (kind) {
    case TConverterKind::Double:
        return DoubleRates;
    case TConverterKind::Repeater:
        return RepeaterRates;
    case TConverterKind::Single:
        break;
    }
    return SingleRates;
}

size_t DefaultConverterRateIndex() { return SingleRates.size() - 1; }

const char* ConverterCaption(TConverterKind kind)
{
    switch (kind) {
    case TConverterKind::Double:
        return "ORN-RS232-RS232-RS485-BUS Configurator";
    case TConverterKind::Repeater:
        return "ORN-RS485-RS485-BUS Configurator";
    case TConverterKind::Single:
        break;
    }
    return "ORN-RS232-RS485-BUS Configurator";
}

bool SendConverterCode(TAccessPoint& accessPoint, uint8_t code)
{
    // Sent as the access point's exchanges are (the request shown to its traffic watchers, a refused
    // write tried again), but the converter never answers: no reply, not even an empty one, is
    // reported to the watchers.
    const uint8_t request[1] = {code};
    for (int attempt = 0; attempt < accessPoint.TryCount(); ++attempt) {
        accessPoint.NotifyTraffic(request, sizeof request, tdRequest);
        if (accessPoint.Transfer(request, sizeof request, 0, nullptr)) return true;
    }
    return false;
}

}  // namespace zevo
