#pragma once
#include <cstdint>
#include <string>

#include "devices/custom_brevis_channel.h"

namespace zevo {

// Analog output channel.
class TAOChannel : public TCustomBrevisChannel {
public:
    TAOChannel(TBrevisModule& owner, uint8_t objectNumber, int index);

    // Selectors: 1 accuracy, 2 current range, 3 range list (items 0, 2 and 3 of each range; item 1
    // never travels), 4 range list (6 items), 15 items 4 and 5 of the ranges already in the list,
    // 14 = 1, 2, 3. A read that throws gives "Channel data reading error!".
    std::string ReadParameters(uint8_t selector);
    std::string WriteParameters(uint8_t selector);

    // Always the current range's picture: an output has no raw mode.
    std::string DisplayFormat() const;

    // The output value travels with the module's ByteOrder. The read gives -1 when the exchange
    // fails; the write updates LastOutput only when it succeeded. Both set ExchangeOk.
    float ReadOutputValue();
    bool WriteOutputValue(float value);

    std::vector<TParameterView> Describe() const;

    float LastOutput = 0;

private:
    template <typename TExchange>
    bool OutputExchange(TExchange exchange);
};

}  // namespace zevo
