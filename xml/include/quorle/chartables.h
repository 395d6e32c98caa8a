/* The character classes of XML 1.0 (Char, BaseChar, Ideographic, CombiningChar, Digit, Extender,
   PubidChar) as constant range tables, the range search over them and one predicate per class. */
#ifndef QUORLE_CHARTABLES_H
#define QUORLE_CHARTABLES_H

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A range of code points within U+0000-U+FFFF. */
typedef struct _xmlChSRange {
  unsigned short low;
  unsigned short high;
} xmlChSRange;
typedef xmlChSRange *xmlChSRangePtr;

/* A range of code points from U+10000 on. */
typedef struct _xmlChLRange {
  unsigned int low;
  unsigned int high;
} xmlChLRange;
typedef xmlChLRange *xmlChLRangePtr;

/* Ascending, disjoint ranges: the short list first, then the long one. */
typedef struct _xmlChRangeGroup {
  int nbShortRange;
  int nbLongRange;
  const xmlChSRange *shortRange;
  const xmlChLRange *longRange;
} xmlChRangeGroup;
typedef xmlChRangeGroup *xmlChRangeGroupPtr;

QUORLE_EXPORT int xmlCharInRange(unsigned int val, const xmlChRangeGroup *group);

QUORLE_EXPORT extern const xmlChRangeGroup xmlIsBaseCharGroup;
QUORLE_EXPORT extern const xmlChRangeGroup xmlIsCharGroup;
QUORLE_EXPORT extern const xmlChRangeGroup xmlIsCombiningGroup;
QUORLE_EXPORT extern const xmlChRangeGroup xmlIsDigitGroup;
QUORLE_EXPORT extern const xmlChRangeGroup xmlIsExtenderGroup;
QUORLE_EXPORT extern const xmlChRangeGroup xmlIsIdeographicGroup;
QUORLE_EXPORT extern const unsigned char xmlIsPubidChar_tab[256];

QUORLE_EXPORT int xmlIsBaseChar(unsigned int ch);
QUORLE_EXPORT int xmlIsBlank(unsigned int ch);
QUORLE_EXPORT int xmlIsChar(unsigned int ch);
QUORLE_EXPORT int xmlIsCombining(unsigned int ch);
QUORLE_EXPORT int xmlIsDigit(unsigned int ch);
QUORLE_EXPORT int xmlIsExtender(unsigned int ch);
QUORLE_EXPORT int xmlIsIdeographic(unsigned int ch);
QUORLE_EXPORT int xmlIsPubidChar(unsigned int ch);

#ifdef __cplusplus
}
#endif

#endif
