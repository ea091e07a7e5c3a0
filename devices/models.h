#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "devices/brevis_module.h"

namespace zevo {

class TDIChannel;
class TAOChannel;

// A model class: its layout and register map come from the model table under its own name. The
// protected constructor lets a derived model (TORNAPeak from TORNAIKBUS) build its own row instead.
// The forty models differ only in data; these macros keep them from being forty near-copies.
#define ZEVO_MODEL_CLASS(Name, Base)                                                         \
    class Name : public Base {                                                               \
    public:                                                                                  \
        explicit Name(TClock& clock = SystemClock()) : Name(clock, *ModelLayout(#Name)) {}     \
                                                                                             \
    protected:                                                                               \
        Name(TClock& clock, const TModelLayout& layout) : Base(clock, layout) {}                   \
    };

// The root of the model classes: builds the layout it is given.
class TModelModule : public TBrevisModule {
protected:
    TModelModule(TClock& clock, const TModelLayout& layout) : TBrevisModule(clock) { BuildModel(layout); }
};

// Discrete-input models: the discrete input by index, as a virtual accessor.
class TCustomORNDIBUS : public TModelModule {
public:
    virtual TDIChannel* Channel(uint8_t index) const;

protected:
    TCustomORNDIBUS(TClock& clock, const TModelLayout& layout) : TModelModule(clock, layout) {}
};

// Analog-output models: the analog output by index, as a virtual accessor.
class TCustomORNAOBUS : public TModelModule {
public:
    virtual TAOChannel* Channel(uint8_t index) const;

protected:
    TCustomORNAOBUS(TClock& clock, const TModelLayout& layout) : TModelModule(clock, layout) {}
};

// The AdLink dialect names the device kind by class; descendants answer their ancestor's code.
#define ZEVO_ADLINK_CODE(code) \
    std::optional<uint16_t> AdLinkSelectCode() const override { return code; }

#define ZEVO_MODEL_CLASS_ADLINK(Name, Base, code)                                            \
    class Name : public Base {                                                               \
    public:                                                                                  \
        explicit Name(TClock& clock = SystemClock()) : Name(clock, *ModelLayout(#Name)) {}     \
        ZEVO_ADLINK_CODE(code)                                                               \
                                                                                             \
    protected:                                                                               \
        Name(TClock& clock, const TModelLayout& layout) : Base(clock, layout) {}                   \
    };

ZEVO_MODEL_CLASS_ADLINK(TORNDIBUS, TCustomORNDIBUS, 10)
ZEVO_MODEL_CLASS(TORNDI14BUS, TCustomORNDIBUS)
ZEVO_MODEL_CLASS_ADLINK(TORNAOBUS, TCustomORNAOBUS, 2)
ZEVO_MODEL_CLASS_ADLINK(TORNAO6BUS, TCustomORNAOBUS, 3)
ZEVO_MODEL_CLASS(TORNAO2Apex, TCustomORNAOBUS)
ZEVO_MODEL_CLASS(TORNAO16Terra, TCustomORNAOBUS)
ZEVO_MODEL_CLASS(TORNMIOTerra, TCustomORNAOBUS)
ZEVO_MODEL_CLASS_ADLINK(TORNAIKBUS, TModelModule, 0)
ZEVO_MODEL_CLASS(TORNAPeak, TORNAIKBUS)
ZEVO_MODEL_CLASS(TORNAI4Apex, TModelModule)
ZEVO_MODEL_CLASS(TORNAIApex, TORNAI4Apex)
ZEVO_MODEL_CLASS(TW720BUS, TModelModule)
ZEVO_MODEL_CLASS(TW721BUS, TW720BUS)
ZEVO_MODEL_CLASS_ADLINK(TORNAI8BUS, TModelModule, 1)
ZEVO_MODEL_CLASS(TORNAIK12BUS, TModelModule)
ZEVO_MODEL_CLASS(TORNAI7Apex, TModelModule)
ZEVO_MODEL_CLASS(TORNAI24Terra, TModelModule)
ZEVO_MODEL_CLASS(TORNAI8Terra, TModelModule)
ZEVO_MODEL_CLASS(TORNAITerra, TModelModule)
ZEVO_MODEL_CLASS(TORNAPeak_EXT, TModelModule)
ZEVO_MODEL_CLASS(TORN2APeak, TModelModule)
ZEVO_MODEL_CLASS(TORN2ARPeak, TModelModule)
ZEVO_MODEL_CLASS(TORN3DPeak, TModelModule)
ZEVO_MODEL_CLASS_ADLINK(TORNTCBUS, TModelModule, 22)
ZEVO_MODEL_CLASS(TORNTCMSBUS, TModelModule)
ZEVO_MODEL_CLASS(TORNTCApex, TModelModule)
ZEVO_MODEL_CLASS(TORNRSBUS, TModelModule)
ZEVO_MODEL_CLASS(TORNRSApex, TModelModule)
ZEVO_MODEL_CLASS(TORNFLAMEBUS, TModelModule)
ZEVO_MODEL_CLASS(TORNFLAMEDETECTORBUS, TModelModule)
ZEVO_MODEL_CLASS_ADLINK(TORNDIOBUS, TModelModule, 6)
ZEVO_MODEL_CLASS(TORNDOBUS, TModelModule)
ZEVO_MODEL_CLASS(TORNDOFBUS, TModelModule)
ZEVO_MODEL_CLASS_ADLINK(TORNDOSBUS, TModelModule, 7)
ZEVO_MODEL_CLASS_ADLINK(TORNDOS12BUS, TModelModule, 17)
ZEVO_MODEL_CLASS_ADLINK(TORNDORBUS, TModelModule, 8)
ZEVO_MODEL_CLASS(TORNDIOApex, TModelModule)
ZEVO_MODEL_CLASS(TORNDIO4Terra, TModelModule)
ZEVO_MODEL_CLASS(TORNDIO24Terra, TModelModule)
ZEVO_MODEL_CLASS(TMIOApex, TModelModule)
ZEVO_MODEL_CLASS(TMIOExApex, TModelModule)
ZEVO_MODEL_CLASS(TN960BUS, TModelModule)
ZEVO_MODEL_CLASS(TORNnHubApex, TModelModule)

#undef ZEVO_MODEL_CLASS
#undef ZEVO_MODEL_CLASS_ADLINK
#undef ZEVO_ADLINK_CODE

// Creates a module object of the named model class; nullptr for an unknown name.
std::unique_ptr<TBrevisModule> CreateModel(std::string_view className, TClock& clock = SystemClock());

// The module class name a device type code selects ("TORNAIKBUS" for 0, 20 and 31); empty for a type
// without a model class.
std::string_view ModelClassOfType(uint16_t typeCode);

// One module object of every model, as the application keeps them: two TORNDIBUS (types 4 and 10),
// one TORNAIKBUS for types 0, 20 and 31, and a spare TORNDOFBUS that no type selects.
class TModuleSet {
public:
    explicit TModuleSet(TClock& clock = SystemClock());
    // The module object a device type selects; nullptr for a type without a model class.
    TBrevisModule* ForType(uint16_t typeCode) const;
    const std::vector<std::unique_ptr<TBrevisModule>>& All() const { return FModules; }
    TBrevisModule* SpareDOF() const { return FSpareDOF; }

private:
    std::vector<std::unique_ptr<TBrevisModule>> FModules;
    std::vector<std::pair<uint16_t, TBrevisModule*>> FByType;
    TBrevisModule* FSpareDOF = nullptr;
};

}  // namespace zevo
