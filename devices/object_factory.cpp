#include "devices/brevis_module.h"
#include "devices/models.h"

namespace zevo {

namespace {
// Placeholder while the channel classes land; replaced by the real kinds.
class TPendingObject final : public TModuleObject {
public:
    using TModuleObject::TModuleObject;
};
}  // namespace

std::unique_ptr<TModuleObject> CreateModuleObject(TObjectKind, TBrevisModule& owner, uint8_t objectNumber, int index)
{
    return std::make_unique<TPendingObject>(owner, objectNumber, index);
}

TDIChannel* TCustomORNDIBUS::Channel(uint8_t) const { return nullptr; }
TAOChannel* TCustomORNAOBUS::Channel(uint8_t) const { return nullptr; }

}  // namespace zevo
