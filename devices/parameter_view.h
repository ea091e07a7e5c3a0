#pragma once
#include <string>

namespace zevo {

// One cached parameter of a module object as the windows and the CLI show it.
struct TParameterView {
    std::string Name;
    std::string Value;
    std::string Unit;
};

}  // namespace zevo
