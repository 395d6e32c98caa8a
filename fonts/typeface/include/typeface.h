/* typeface: font configuration and matching. Reads its configuration files, scans the font directories they
 * name through quillet, and turns a request (a pattern of font properties) into the best font it knows:
 * a pattern naming the file and face index, ready for quillet, with the request's rendering wishes.
 * Patterns and configurations are reference counted; a null configuration stands for the current one,
 * which is loaded on first use. */
#ifndef TYPEFACE_H
#define TYPEFACE_H

#include <stdint.h>

#include "quillet.h"
#include "typeface_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int TfBool;
#define TfFalse 0
#define TfTrue 1

typedef enum TfType {
  TfTypeVoid = 0,
  TfTypeInteger = 1,
  TfTypeDouble = 2,
  TfTypeString = 3,
  TfTypeBool = 4,
  TfTypeGYFace = 5 /* a quillet face, not owned by the pattern */
} TfType;

typedef struct TfValue {
  TfType type;
  union {
    const char *s; /* belongs to the pattern it was read from */
    int i;
    TfBool b;
    double d;
    GY_Face *f;
  } u;
} TfValue;

typedef enum TfResult {
  TfResultMatch = 0,
  TfResultNoMatch = 1, /* no such object (no font at all, for TfFontMatch) */
  TfResultTypeMismatch = 2,
  TfResultNoId = 3, /* the object has no n-th value */
  TfResultOutOfMemory = 4
} TfResult;

typedef enum TfMatchKind { TfMatchPattern = 0, TfMatchFont = 1, TfMatchScan = 2 } TfMatchKind;

/* Pattern objects with their conventional types and values. */
#define TF_FAMILY "family" /* string */
#define TF_STYLE "style" /* string */
#define TF_SLANT "slant" /* integer: TF_SLANT_* */
#define TF_WEIGHT "weight" /* integer: TF_WEIGHT_* */
#define TF_WIDTH "width" /* integer: 50 to 200, 100 normal */
#define TF_SIZE "size" /* double, points */
#define TF_PIXEL_SIZE "pixelsize" /* double */
#define TF_DPI "dpi" /* double */
#define TF_FILE "file" /* string, an absolute path */
#define TF_INDEX "index" /* integer, the face in the file */
#define TF_SCALABLE "scalable" /* bool */
#define TF_GYFACE "gyface" /* a quillet face */
#define TF_ANTIALIAS "antialias" /* bool */
#define TF_HINTING "hinting" /* bool */
#define TF_HINT_STYLE "hintstyle" /* integer: TF_HINT_* */
#define TF_AUTOHINT "autohint" /* bool */
#define TF_EMBEDDED_BITMAP "embeddedbitmap" /* bool */
#define TF_VERTICAL_LAYOUT "verticallayout" /* bool */
#define TF_EMBOLDEN "embolden" /* bool */
#define TF_RGBA "rgba" /* integer: TF_RGBA_* */
#define TF_LANG "lang" /* string */

#define TF_SLANT_ROMAN 0
#define TF_SLANT_ITALIC 100
#define TF_SLANT_OBLIQUE 110
#define TF_WEIGHT_THIN 25
#define TF_WEIGHT_LIGHT 75
#define TF_WEIGHT_MEDIUM 100
#define TF_WEIGHT_DEMIBOLD 150
#define TF_WEIGHT_BOLD 200
#define TF_WEIGHT_BLACK 210
#define TF_RGBA_UNKNOWN 0
#define TF_RGBA_RGB 1
#define TF_RGBA_BGR 2
#define TF_RGBA_VRGB 3
#define TF_RGBA_VBGR 4
#define TF_RGBA_NONE 5
#define TF_HINT_NONE 0
#define TF_HINT_SLIGHT 1
#define TF_HINT_MEDIUM 2
#define TF_HINT_FULL 3

typedef struct TfPattern TfPattern;
typedef struct TfConfig TfConfig;

/* Patterns: objects (named by strings) holding ordered lists of typed values. */
TYPEFACE_EXPORT TfPattern *TfPatternCreate(void);
TYPEFACE_EXPORT void TfPatternReference(TfPattern *p);
TYPEFACE_EXPORT void TfPatternDestroy(TfPattern *p);
/* Append a value; false when out of memory or an argument is null. The string is copied. */
TYPEFACE_EXPORT TfBool TfPatternAddString(TfPattern *p, const char *object, const char *s);
TYPEFACE_EXPORT TfBool TfPatternAddInteger(TfPattern *p, const char *object, int i);
TYPEFACE_EXPORT TfBool TfPatternAddDouble(TfPattern *p, const char *object, double d);
TYPEFACE_EXPORT TfBool TfPatternAddBool(TfPattern *p, const char *object, TfBool b);
TYPEFACE_EXPORT TfBool TfPatternAddGYFace(TfPattern *p, const char *object, GY_Face *face);
/* Removes every value of the object; whether there was one. */
TYPEFACE_EXPORT TfBool TfPatternDel(TfPattern *p, const char *object);
/* The n-th value of the object (from 0): TfResultMatch, TfResultNoMatch (no such object) or TfResultNoId. */
TYPEFACE_EXPORT TfResult TfPatternGet(const TfPattern *p, const char *object, int n, TfValue *v);
/* Typed getters: as TfPatternGet, and TfResultTypeMismatch for a value of another type. The integer getter
 * also takes a double, truncated toward zero and saturated (NaN gives 0); the double getter takes an
 * integer. */
TYPEFACE_EXPORT TfResult TfPatternGetInteger(const TfPattern *p, const char *object, int n, int *i);
TYPEFACE_EXPORT TfResult TfPatternGetDouble(const TfPattern *p, const char *object, int n, double *d);
TYPEFACE_EXPORT TfResult TfPatternGetString(const TfPattern *p, const char *object, int n, const char **s);
TYPEFACE_EXPORT TfResult TfPatternGetBool(const TfPattern *p, const char *object, int n, TfBool *b);
TYPEFACE_EXPORT TfResult TfPatternGetGYFace(const TfPattern *p, const char *object, int n, GY_Face **face);

/* Configurations. A new one is empty: TfConfigLoadFile adds a file's directories and aliases, and the fonts
 * of its directories are scanned at its next match. */
TYPEFACE_EXPORT TfConfig *TfConfigCreate(void);
TYPEFACE_EXPORT TfConfig *TfConfigReference(TfConfig *config);
TYPEFACE_EXPORT void TfConfigDestroy(TfConfig *config);
/* file: an absolute path, or a name looked up in the TYPEFACE_PATH directories and then the built-in
 * configuration directory; null for TYPEFACE_FILE (default "fonts.conf"). False when the file cannot be
 * read or parsed (a warning says why), or config is null: the current configuration never changes. */
TYPEFACE_EXPORT TfBool TfConfigLoadFile(TfConfig *config, const char *file);
/* Makes config the current configuration (it takes a reference) and scans its fonts; false for null. */
TYPEFACE_EXPORT TfBool TfConfigSetCurrent(TfConfig *config);

/* Applies the configuration's aliases to the request's families (kind TfMatchPattern; other kinds answer
 * false). */
TYPEFACE_EXPORT TfBool TfConfigSubstitute(TfConfig *config, TfPattern *p, TfMatchKind kind);
/* Adds the defaults a request lacks: rendering wishes, weight, slant, width, size, dpi, pixel size, lang. */
TYPEFACE_EXPORT void TfDefaultSubstitute(TfPattern *p);
/* The best font for the request: a new pattern (the font's properties and the request's objects the font
 * lacks), owned by the caller; null when there is no font at all or memory ran out (see *result). */
TYPEFACE_EXPORT TfPattern *TfFontMatch(TfConfig *config, TfPattern *p, TfResult *result);

/* The glyph index of a character through the face's Unicode map (or its symbol map), 0 when it has none. */
TYPEFACE_EXPORT unsigned int TfQuilletCharIndex(GY_Face *face, uint32_t ucs4);

#ifdef __cplusplus
}
#endif

#endif
