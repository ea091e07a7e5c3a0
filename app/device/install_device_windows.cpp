#include "app/device/install_device_windows.h"

#include "app/dm.h"
#include "app/main_form.h"

namespace zevo {

void InstallDeviceWindows(TMainForm& form, TDm& dm)
{
    (void)form;
    (void)dm;
}

}  // namespace zevo
