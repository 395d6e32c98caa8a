// psaux as a module: no operations of its own, only the interface record the PostScript drivers call
// through (tables, parser, charstring builder and decoder, decryption, character maps, AFM parser).
#include "t1decode.h"

extern "C" {

const PSAux_Interface psaux_interface = {&ps_table_funcs, &ps_parser_funcs, &t1_builder_funcs, &t1_decoder_funcs,
                                         t1_decrypt,      &t1_cmap_classes, &afm_parser_funcs};

const GY_Module_Class gy_psaux_module_class = {
    0, sizeof(GY_Module), "psaux", 0x20000, 0x20000, &psaux_interface, nullptr, nullptr, nullptr,
};

}  // extern "C"
