#include "app/channels/install_channel_windows.h"

#include "app/dm.h"
#include "app/main_form.h"

namespace zevo {

void InstallChannelWindows(TMainForm& form, TDm& dm)
{
    (void)form;
    (void)dm;
}

}  // namespace zevo
