/* Progressive scan parameters, checked the same way by both entropy decoders, and the record of which
 * bits of each coefficient the scans so far have carried (coef_bits). */
#include "brisa_internal.h"

// Raises an error when a scan's spectral range or bit positions are impossible, but only warns
// when the scan does not follow on from earlier ones. It needs the table from
// brisa_alloc_coef_bits, where -1 marks a coefficient not yet seen, and leaves each coefficient's
// current Al there for the next scan's check.
void brisa_check_progression(j_decompress_ptr cinfo) {
  int bad = 0;
  if (cinfo->Ss == 0) {
    if (cinfo->Se != 0) bad = 1;
  } else {
    if (cinfo->Se < cinfo->Ss || cinfo->Se > DCTSIZE2 - 1) bad = 1;
    if (cinfo->comps_in_scan != 1) bad = 1;
  }
  if (cinfo->Ah != 0 && cinfo->Al != cinfo->Ah - 1) bad = 1;
  if (cinfo->Al > 13) bad = 1;
  if (bad) ERREXIT4(cinfo, JERR_BAD_PROGRESSION, cinfo->Ss, cinfo->Se, cinfo->Ah, cinfo->Al);
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    int cindex = cinfo->cur_comp_info[ci]->component_index;
    int *coef_bit_ptr = cinfo->coef_bits[cindex];
    if (cinfo->Ss && coef_bit_ptr[0] < 0) WARNMS2(cinfo, JWRN_BOGUS_PROGRESSION, cindex, 0);
    for (int coefi = cinfo->Ss; coefi <= cinfo->Se; coefi++) {
      // An unseen coefficient expects Ah = 0. After a scan with Al = 2, the next must have Ah = 2,
      // and 1 is then stored.
      int expected = coef_bit_ptr[coefi] < 0 ? 0 : coef_bit_ptr[coefi];
      if (cinfo->Ah != expected) WARNMS2(cinfo, JWRN_BOGUS_PROGRESSION, cindex, coefi);
      coef_bit_ptr[coefi] = cinfo->Al;
    }
  }
}

void brisa_alloc_coef_bits(j_decompress_ptr cinfo) {
  cinfo->coef_bits = (int(*)[DCTSIZE2])cinfo->mem->alloc_small((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                               (size_t)cinfo->num_components * DCTSIZE2 * sizeof(int));
  for (int ci = 0; ci < cinfo->num_components; ci++)
    for (int i = 0; i < DCTSIZE2; i++) cinfo->coef_bits[ci][i] = -1;
}
