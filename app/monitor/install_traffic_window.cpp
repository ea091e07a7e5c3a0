#include "app/monitor/install_traffic_window.h"

#include "app/dm.h"
#include "app/main_form.h"

namespace zevo {

void InstallTrafficWindow(TMainForm& form, TDm& dm)
{
    (void)form;
    (void)dm;
}

}  // namespace zevo
