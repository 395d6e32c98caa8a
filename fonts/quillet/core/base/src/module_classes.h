// The module classes the default library is made of, in the one order GY_Add_Default_Modules adds them.
#pragma once

#include "gy_base.h"

extern "C" {
// Declares, with C linkage, the class records that library.cpp gathers into its default table.
// Drivers and renderers have class types of their own, whose root member is the GY_Module_Class
// that GY_Add_Module takes; the support modules are plain module classes. A declaration here
// registers nothing until the table names it too.
GY_HIDDEN extern const GY_Module_Class gy_sfnt_module_class;
GY_HIDDEN extern const GY_Driver_Class gy_tt_driver_class;
GY_HIDDEN extern const GY_Driver_Class gy_t1_driver_class;
GY_HIDDEN extern const GY_Driver_Class gy_cff_driver_class;
GY_HIDDEN extern const GY_Driver_Class gy_t1cid_driver_class;
GY_HIDDEN extern const GY_Driver_Class gy_t42_driver_class;
GY_HIDDEN extern const GY_Driver_Class pfr_driver_class;
GY_HIDDEN extern const GY_Driver_Class gy_winfnt_driver_class;
GY_HIDDEN extern const GY_Driver_Class gy_pcf_driver_class;
GY_HIDDEN extern const GY_Driver_Class gy_bdf_driver_class;
GY_HIDDEN extern const GY_Module_Class gy_psaux_module_class;
GY_HIDDEN extern const GY_Module_Class gy_psnames_module_class;
GY_HIDDEN extern const GY_Module_Class pshinter_module_class;
GY_HIDDEN extern const GY_Module_Class autofit_module_class;
GY_HIDDEN extern const GY_Renderer_Class gy_smooth_renderer_class;
GY_HIDDEN extern const GY_Renderer_Class gy_raster_renderer_class;
}
