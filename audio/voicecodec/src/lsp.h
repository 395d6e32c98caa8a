// LPC analysis (autocorrelation, Levinson-Durbin) and the line spectral pairs the frames carry: conversion,
// interpolation, margins and the multi-stage vector quantisers with their codebooks.
#ifndef VOICECODEC_LSP_H
#define VOICECODEC_LSP_H

#include "voicecodec_bits.h"

namespace voicecodec {

// The encoders' asymmetric analysis window (200 samples) and the lag window of the autocorrelation.
constexpr int kLpcWindowSize = 200;
constexpr int kLagWindowSize = 11;
const float *lpc_window();
extern const float lag_window[kLagWindowSize];

// Per-LSP weights of the quantisers' weighted searches: large where neighbours are close.
void compute_quant_weights(const float *lsp, float *w, int p);

void autocorr(const float *x, float *ac, int lags, int n);
float levinson(float *lpc, const float *ac, int p);
int lpc_to_lsp(const float *a, int p, float *freq, int nb, float delta);
void lsp_to_lpc(const float *freq, float *a, int p);
void lsp_interpolate(const float *old_lsp, const float *new_lsp, float *out, int p, int sub, int n);
void lsp_enforce_margin(float *lsp, int p, float margin);

using LspQuantFn = void (*)(const float *lsp, float *qlsp, int p, speex_bits *bits);
using LspUnquantFn = void (*)(float *lsp, int p, speex_bits *bits);

void lsp_quant_nb(const float *lsp, float *qlsp, int p, speex_bits *bits);
void lsp_unquant_nb(float *lsp, int p, speex_bits *bits);
void lsp_quant_lbr(const float *lsp, float *qlsp, int p, speex_bits *bits);
void lsp_unquant_lbr(float *lsp, int p, speex_bits *bits);

void lsp_quant_high(const float *lsp, float *qlsp, int p, speex_bits *bits);
void lsp_unquant_high(float *lsp, int p, speex_bits *bits);

}  // namespace voicecodec

#endif
