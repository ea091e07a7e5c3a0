/*
 * Maps an object's type and its device's type to the class name of the window that configures that
 * object, and decides which object rows carry a line-integrity mark and which controller each such
 * row reads. Every function is a stateless lookup written as branches on the two codes, so callers
 * may use them in any order. An empty string or -1 means there is no window or no controller.
 */
#include "app/device/channel_dispatch.h"

#include <initializer_list>

namespace zevo {

namespace {

// Linear scan of a short literal list; for example OneOf(44, {21, 44}) is true after two
// comparisons, and OneOf(18, {21, 44}) is false.
bool OneOf(uint16_t value, std::initializer_list<uint16_t> values)
{
    for (uint16_t v : values)
        if (v == value) return true;
    return false;
}

}  // namespace

// No device type appears in two of these lists, so the order of the tests never decides between
// names; for example 44 gives the W720 window and 18 falls through to empty.
std::string IntegrityWindowClassName(uint16_t deviceType)
{
    if (OneOf(deviceType, {2, 3, 34, 66, 69})) return "TIntactnessControllerAODlg";
    if (OneOf(deviceType, {5, 7})) return "TIntactnessControllerDOSDlg";
    if (deviceType == 6) return "TIntactnessControllerDIODlg";
    if (deviceType == 8) return "TIntactnessControllerDORDlg";
    if (OneOf(deviceType, {17, 33})) return "TIntactnessControllerDOS12Dlg";
    if (deviceType == 19) return "TIntactnessControllerDOFDlg";
    if (OneOf(deviceType, {21, 44})) return "TIntactnessControllerW720Dlg";
    if (OneOf(deviceType, {38, 43})) return "TICMIOApexDlg";
    if (OneOf(deviceType, {39, 64, 67})) return "TICDIO24TerraDlg";
    return {};
}

// Object type 13, and any type above 28, reach the default and get no window; types 2 and 3 share
// one form.
std::string ChannelWindowClassName(uint8_t objectType, uint16_t deviceType)
{
    switch (objectType) {
        case 1: return AIObjectPropertiesWindow;
        case 2:
        case 3: return "TORN_AO_ChannelForm";
        case 4: return "TORN_DI_ChannelForm";
        case 5: return deviceType == 18 ? "TDIDCDialog" : "TORN_DI_DC_ChannelForm";
        // For example (6, 44) opens TDOChannelDlg, and (6, 5) opens TORN_DO_ChannelForm.
        case 6: return OneOf(deviceType, {21, 27, 33, 44}) ? "TDOChannelDlg" : "TORN_DO_ChannelForm";
        case 7: return "TORN_DOS_ChannelForm";
        case 8: return "TORN_DOR_ChannelForm";
        case 9: return "TAIKChannelSelector";
        case 10: return "TORN_AIK_Heat_ChannelForm";
        case 11: return "TORN_AI8_ChannelForm";
        // For example (12, 43) gives the extended manager, and (12, 21) gives the plain one.
        case 12: return OneOf(deviceType, {18, 39, 43, 64, 67, 69}) ? "TDIOManagerExtDlg" : "TDIOManagerForm";
        case 14: return "TORN_A_Peak_Form";
        case 15: return "TORN_FREQ_DLG";
        case 16: return "TFileMgrDlg";
        case 17: return deviceType == 22 ? "TOrnTcDlg" : "TORN_TCMS_BUSDlg";
        case 18: return "TOrnRsDlg";
        case 19: return "TFlameChannelForm";
        case 20: return "TFotoSensorChannelForm";
        // The integrity window depends only on the device, so this inherits the empty result for
        // devices that IntegrityWindowClassName does not list.
        case 21: return IntegrityWindowClassName(deviceType);
        // Mode 1 of the window; object type 28 opens it in mode 0.
        case 22: return "TAIK12Dlg";
        // Only device types 25 and 0 have a data-stream window; for every other device the row
        // opens nothing.
        case 23:
            if (deviceType == 25) return "TAIK12DataStreamControllerDlg";
            if (deviceType == 0) return "TAIKDataStreamControllerDlg";
            return {};
        case 24: return "TORN_TCMS_BUSDlg";
        case 25: return "TSMDlg";
        case 26: return deviceType == 69 ? "TICDIO24TerraDlg" : std::string();
        case 27: return "TUMMCDlg";
        case 28: return deviceType == 25 ? "TAIK12Dlg" : std::string();
        default: return {};
    }
}

// True exactly when IntegrityChannelIndex gives 0 or 1.
bool IsIntegrityObject(uint8_t objectType, uint16_t deviceType)
{
    return IntegrityChannelIndex(objectType, deviceType) >= 0;
}

// The type-21 device list is the same nineteen types for which IntegrityWindowClassName returns a
// name, so every marked type-21 row also has a window. For example (21, 44) gives 0, (26, 69)
// gives 1, and (26, 18) or (21, 18) give -1.
int IntegrityChannelIndex(uint8_t objectType, uint16_t deviceType)
{
    if (objectType == 21 && OneOf(deviceType, {2, 3, 5, 6, 7, 8, 17, 19, 21, 33, 34, 38, 39, 43, 44, 64, 66, 67, 69}))
        return 0;
    if (objectType == 26 && deviceType == 69) return 1;
    return -1;
}

}  // namespace zevo
