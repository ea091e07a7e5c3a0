#pragma once
#include <string>
#include <vector>

namespace zevo {

// One cached parameter of a channel as a front end lists it: the window's table and the CLI's
// `params` command print these without knowing the channel's class.
struct TParameterView {
    std::string Name;
    std::string Value;
    std::string Unit;
};

using TParameterViews = std::vector<TParameterView>;

}  // namespace zevo
