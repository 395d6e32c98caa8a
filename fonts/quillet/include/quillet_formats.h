/* quillet's format-specific calls: the properties and charset of X11 bitmap fonts (BDF and PCF). Each call
 * reaches the face's driver through a service and fails with error 6 when the face's format lacks it. */
#ifndef QUILLET_FORMATS_H
#define QUILLET_FORMATS_H

#include "quillet.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- BDF and PCF ---- */

#define GY_BDF_PROPERTY_TYPE_NONE 0
#define GY_BDF_PROPERTY_TYPE_ATOM 1
#define GY_BDF_PROPERTY_TYPE_INTEGER 2
#define GY_BDF_PROPERTY_TYPE_CARDINAL 3

/* A font property; an atom's text belongs to the face (null for an empty value). */
typedef struct GY_BDF_Property_ {
  int32_t type;
  union {
    const char *atom;
    int32_t integer;
    uint32_t cardinal;
  } u;
} GY_BDF_Property;

/* The CHARSET_ENCODING and CHARSET_REGISTRY values (null when the font lacks them). */
QUILLET_EXPORT GY_Error GY_Get_BDF_Charset_ID(GY_Face *face, const char **acharset_encoding,
                                              const char **acharset_registry);
/* The property of that name; error 6 when the font has none. */
QUILLET_EXPORT GY_Error GY_Get_BDF_Property(GY_Face *face, const char *prop_name, GY_BDF_Property *aproperty);

/* ---- Services behind these calls ---- */

#define GY_SERVICE_ID_BDF "bdf"

typedef struct GY_Service_BDF_ {
  GY_Error (*get_charset_id)(GY_Face *face, const char **acharset_encoding, const char **acharset_registry);
  GY_Error (*get_property)(GY_Face *face, const char *prop_name, GY_BDF_Property *aproperty);
} GY_Service_BDF;

#ifdef __cplusplus
}
#endif

#endif
