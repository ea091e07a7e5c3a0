#include "app/scope/install_oscilloscope.h"

#include "app/dm.h"
#include "app/main_form.h"

namespace zevo {

void InstallOscilloscope(TMainForm& form, TDm& dm)
{
    (void)form;
    (void)dm;
}

}  // namespace zevo
