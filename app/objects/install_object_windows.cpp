#include "app/objects/install_object_windows.h"

#include "app/dm.h"
#include "app/main_form.h"

namespace zevo {

void InstallObjectWindows(TMainForm& form, TDm& dm)
{
    (void)form;
    (void)dm;
}

}  // namespace zevo
