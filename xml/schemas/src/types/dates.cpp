// Dates, times and durations: their lexical forms, the move to UTC, and their partial orders.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "types/lexical_internal.h"

namespace quorle::schemas {

namespace {

// Stored in the value's signed 12-bit tzo field, which holds -2048..2047, so an offset within this
// limit always fits.
constexpr int kMaxOffset = 839;  // minutes: 14 hours less one minute
constexpr int64_t kSecondsPerDay = 86400;

constexpr bool isDigit(xmlChar c) { return c >= '0' && c <= '9'; }

// Two digits into *out, or false.
bool twoDigits(const xmlChar *&p, unsigned *out) {
  // The second byte is read only when the first is a digit, so a text ending here is not read past
  // its end. On failure the cursor stays where it was.
  if (!isDigit(p[0]) || !isDigit(p[1])) return false;
  *out = static_cast<unsigned>((p[0] - '0') * 10 + (p[1] - '0'));
  p += 2;
  return true;
}

// The parts of a date value while they are read; narrowed into the value's fields at the end.
struct DateParts {
  // Wider than the value's 32-bit year, so that a move to UTC can step past the range and be
  // noticed before the year is narrowed.
  int64_t year = 0;
  unsigned mon = 0;
  unsigned day = 0;
  unsigned hour = 0;
  unsigned min = 0;
  double sec = 0;
  bool tz = false;
  int tzo = 0;
};

// Returns 1 for a malformed text and 2 for a number out of range, as the other part parsers do. On
// 2 the cursor has already passed the digits, so a caller that wants to try another reading must
// restore it.
int parseGDay(const xmlChar *&p, DateParts &d) {
  unsigned day = 0;
  if (!twoDigits(p, &day)) return 1;
  if (day < 1 || day > 31) return 2;
  d.day = day;
  return 0;
}

int parseMonth(const xmlChar *&p, DateParts &d) {
  unsigned mon = 0;
  if (!twoDigits(p, &mon)) return 1;
  if (mon < 1 || mon > 12) return 2;
  d.mon = mon;
  return 0;
}

int parseTime(const xmlChar *&p, DateParts &d) {
  // Reads through its own cursor: p and the parts change only once the whole time has been
  // accepted, so a failed attempt leaves nothing half written.
  const xmlChar *q = p;
  unsigned hour = 0, min = 0, whole = 0;
  if (!twoDigits(q, &hour)) return 1;
  if (*q != ':') return 1;
  if (hour > 23) return 2;
  q++;
  if (!twoDigits(q, &min)) return 1;
  if (min > 59) return 2;
  if (*q != ':') return 1;
  q++;
  const xmlChar *secStart = q;
  if (!twoDigits(q, &whole)) return 1;
  // Whole seconds are exact as they stand; only a fraction needs the conversion.
  double sec = whole;
  if (*q == '.') {
    q++;
    if (!isDigit(*q)) return 1;
    while (isDigit(*q)) q++;
    // Parses again from the first digit of the seconds, so whole part and fraction are converted
    // together: 07.25 gives 7.25, not a sum of two roundings.
    std::from_chars(reinterpret_cast<const char *>(secStart), reinterpret_cast<const char *>(q), sec);
  }
  // Two digits can give up to 99, which is refused here; written as a negated range so that a NaN
  // would be refused too.
  if (!(sec >= 0 && sec < 60)) return 2;
  if (d.tzo < -kMaxOffset || d.tzo > kMaxOffset) return 2;
  d.hour = hour;
  d.min = min;
  d.sec = sec;
  p = q;
  return 0;
}

int parseTimeZone(const xmlChar *&p, DateParts &d) {
  // The end of the text counts as success with no zone. Callers therefore need no separate case
  // for an absent zone, but must still check that nothing follows one that was read.
  if (*p == 0) {
    d.tz = false;
    d.tzo = 0;
    return 0;
  }
  if (*p == 'Z') {
    d.tz = true;
    d.tzo = 0;
    p++;
    return 0;
  }
  if (*p != '+' && *p != '-') return 1;
  const bool negative = *p == '-';
  const xmlChar *q = p + 1;
  unsigned hours = 0, minutes = 0;
  if (!twoDigits(q, &hours)) return 1;
  if (hours > 23) return 2;
  if (*q != ':') return 1;
  q++;
  if (!twoDigits(q, &minutes)) return 1;
  if (minutes > 59) return 2;
  // The offset is kept in minutes with the sign applied last: +05:30 gives 5 * 60 + 30 = 330, and
  // -05:30 gives -330.
  int offset = static_cast<int>(hours * 60 + minutes);
  if (offset > kMaxOffset) return 2;
  d.tz = true;
  d.tzo = negative ? -offset : offset;
  p = q;
  return 0;
}

bool zoneMayFollow(xmlChar c) { return c == 0 || c == 'Z' || c == '+' || c == '-'; }

// A time zone where one may stand, leaving the cursor in place when none parses.
void tryTimeZone(const xmlChar *&p, DateParts &d) {
  if (!zoneMayFollow(*p)) return;
  // Both cursor and parts are tried on copies because a '-' may begin a zone or the next field. In
  // 2000-05 the missing colon makes the zone fail and the dash is left for the month, while
  // 2000-05:00 is a year with an offset of -300 minutes.
  const xmlChar *q = p;
  DateParts trial = d;
  if (parseTimeZone(q, trial) == 0) {
    d = trial;
    p = q;
  }
}

// At least four digits, no leading zero past four, never year 0; refused beyond the signed 32-bit range,
// whose negative end is one further out than its positive one.
int parseYear(const xmlChar *&p, DateParts &d) {
  const xmlChar *q = p;
  bool negative = false;
  if (*q == '-') {
    negative = true;
    q++;
  }
  // The magnitude is checked before the sign is applied, so the negative side needs its own limit:
  // -2147483648 is accepted and 2147483648 is refused.
  const int64_t largest = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  const xmlChar *first = q;
  int64_t year = 0;
  while (isDigit(*q)) {
    year = year * 10 + (*q - '0');
    // Tested after each digit, so the 64-bit accumulator cannot overflow however many digits the
    // text has.
    if (year > largest) return 2;
    q++;
  }
  const auto n = q - first;
  if (n < 4) return 1;
  if (n > 4 && *first == '0') return 1;
  if (year == 0) return 2;
  d.year = negative ? -year : year;
  p = q;
  return 0;
}

bool validDateTime(const DateParts &d) {
  // The month must be tested before daysInMonth, which uses it as a table index without a check of
  // its own.
  return d.mon >= 1 && d.mon <= 12 && d.day >= 1 && d.day <= daysInMonth(d.year, d.mon) && d.hour < 24 && d.min < 60 &&
         d.sec >= 0 && d.sec < 60 && d.tzo >= -kMaxOffset && d.tzo <= kMaxOffset;
}

// The form found, or unknown when the text is none of them.
xmlSchemaValType parseDateForm(const xmlChar *text, DateParts &d) {
  // Tells the forms apart by their opening characters: three dashes for a day, two for a month or
  // month and day, two digits and a colon for a time, and otherwise a year that grows field by
  // field. The parts may be partly filled when the answer is unknown, so they are to be used only
  // with a known form.
  const xmlChar *p = text;
  while (isBlank(*p)) p++;
  if (p[0] == '-' && p[1] == '-') {
    if (p[2] == '-') {
      p += 3;
      if (parseGDay(p, d) != 0) return XML_SCHEMAS_UNKNOWN;
      if (!zoneMayFollow(*p) || parseTimeZone(p, d) != 0 || *p != 0) return XML_SCHEMAS_UNKNOWN;
      return XML_SCHEMAS_GDAY;
    }
    p += 2;
    if (parseMonth(p, d) != 0) return XML_SCHEMAS_UNKNOWN;
    if (*p == '-') {
      const xmlChar *dash = p;
      p++;
      DateParts trial = d;
      // After the month a dash may start a day or a negative offset. In --05-12:00 the 12 reads as
      // a day, but the colon after it shows that it is the hour of a zone, so this branch is left.
      if (parseGDay(p, trial) == 0 && *p != ':') {
        // There is no year to decide on, so February is allowed its leap length: --02-29 passes
        // and --02-30 does not.
        if (trial.day > kDaysInMonthLeap[trial.mon - 1]) return XML_SCHEMAS_UNKNOWN;
        if (!zoneMayFollow(*p) || parseTimeZone(p, trial) != 0 || *p != 0) return XML_SCHEMAS_UNKNOWN;
        d = trial;
        return XML_SCHEMAS_GMONTHDAY;
      }
      // Goes back to the dash so that the zone parser sees its sign; parseGDay may have moved the
      // cursor over the digits.
      p = dash;
    }
    if (!zoneMayFollow(*p) || parseTimeZone(p, d) != 0 || *p != 0) return XML_SCHEMAS_UNKNOWN;
    return XML_SCHEMAS_GMONTH;
  }
  // A time starts with its hour and a colon, a year with at least four digits.
  if (isDigit(p[0]) && isDigit(p[1]) && p[2] == ':') {
    const xmlChar *q = p;
    DateParts trial;
    // When this fails the text goes on to parseYear, which refuses it for having only two digits
    // before the colon, so the answer is still unknown.
    if (parseTime(q, trial) == 0 && zoneMayFollow(*q) && parseTimeZone(q, trial) == 0) {
      if (*q != 0) return XML_SCHEMAS_UNKNOWN;
      d = trial;
      return XML_SCHEMAS_TIME;
    }
  }
  if (parseYear(p, d) != 0) return XML_SCHEMAS_UNKNOWN;
  tryTimeZone(p, d);
  if (*p == 0) return XML_SCHEMAS_GYEAR;
  if (*p != '-') return XML_SCHEMAS_UNKNOWN;
  p++;
  if (parseMonth(p, d) != 0) return XML_SCHEMAS_UNKNOWN;
  tryTimeZone(p, d);
  if (*p == 0) return XML_SCHEMAS_GYEARMONTH;
  if (*p != '-') return XML_SCHEMAS_UNKNOWN;
  p++;
  // The day is checked against the real year, unlike a month and day alone: 2000-02-29 passes and
  // 1900-02-29 is refused.
  if (parseGDay(p, d) != 0 || d.day > daysInMonth(d.year, d.mon)) return XML_SCHEMAS_UNKNOWN;
  tryTimeZone(p, d);
  if (*p == 0) return XML_SCHEMAS_DATE;
  if (*p != 'T') return XML_SCHEMAS_UNKNOWN;
  p++;
  if (parseTime(p, d) != 0) return XML_SCHEMAS_UNKNOWN;
  if (parseTimeZone(p, d) != 0) return XML_SCHEMAS_UNKNOWN;
  while (isBlank(*p)) p++;
  if (*p != 0 || !validDateTime(d)) return XML_SCHEMAS_UNKNOWN;
  return XML_SCHEMAS_DATETIME;
}

void storeDate(xmlSchemaValPtr v, const DateParts &d) {
  // The cast loses nothing as long as the year came from parseYear or from a moveToUtc that
  // returned true, since both keep it within 32 bits.
  v->value.date.year = static_cast<int32_t>(d.year);
  v->value.date.mon = d.mon;
  v->value.date.day = d.day;
  v->value.date.hour = d.hour;
  v->value.date.min = d.min;
  v->value.date.sec = d.sec;
  v->value.date.tz_flag = d.tz ? 1 : 0;
  v->value.date.tzo = d.tzo;
}

DateParts loadDate(const xmlSchemaVal *v) {
  DateParts d;
  d.year = v->value.date.year;
  d.mon = v->value.date.mon;
  d.day = v->value.date.day;
  d.hour = v->value.date.hour;
  d.min = v->value.date.min;
  d.sec = v->value.date.sec;
  d.tz = v->value.date.tz_flag != 0;
  d.tzo = v->value.date.tzo;
  return d;
}

// Rounds toward minus infinity, where plain division rounds toward zero. For -30 minutes,
// floorDiv(-30, 60) is -1, and taking the carry back out leaves 30, a valid minute.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days before the year and month of a date, plus its day.
int64_t daysOf(const DateParts &d) {
  // An absent month or day counts as the first, so every kind of date gets a day number on the
  // same scale.
  const unsigned mon = d.mon == 0 ? 1 : d.mon;
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  static constexpr int kBeforeLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  const int64_t y = d.year;
  int64_t days = 0;
  // The count has no year 0: -0001-12-31 gives -365 + 334 + 31 = 0 and 0001-01-01 gives 0 + 0 + 1
  // = 1, so the two are neighbours. Years before 1 need their own formula for that.
  if (y > 0) days = (y - 1) * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400;
  else days = y * 365 + (y + 1) / 4 - (y + 1) / 100 + (y + 1) / 400;
  days += isLeapYear(y) ? kBeforeLeap[mon - 1] : kBefore[mon - 1];
  return days + (d.day == 0 ? 1 : d.day);
}

double secondsOf(const DateParts &d) { return d.hour * 3600.0 + d.min * 60.0 + d.tzo * 60.0 + d.sec; }

// Moves a date back by its offset; false when the year leaves the value's range.
bool moveToUtc(DateParts &d) {
  // A time has neither month nor day; it is placed on the first of January so that the carry below
  // has a valid date to work on.
  if (d.mon == 0) d.mon = 1;
  if (d.day == 0) d.day = 1;
  // The offset is whole minutes: moving the minutes leaves the seconds, fraction and all, as written.
  int64_t min = static_cast<int64_t>(d.min) - d.tzo;
  // 00:30 at +01:00 gives -30 minutes: carry -1 and minute 30, then hour -1, which in turn becomes
  // hour 23 with a carry of -1 day.
  int64_t carry = floorDiv(min, 60);
  min -= carry * 60;
  int64_t hour = d.hour + carry;
  carry = floorDiv(hour, 24);
  hour -= carry * 24;
  int64_t year = d.year;
  int64_t mon = d.mon;
  int64_t day = d.day;
  if (day > daysInMonth(year, static_cast<unsigned>(mon))) day = daysInMonth(year, static_cast<unsigned>(mon));
  day += carry;
  // With offsets under a day the carry is at most one day either way, so one turn is enough. From
  // 2000-03-01 a carry of -1 gives day 0, then month 2 and day 0 + 29 = 29.
  while (day < 1 || day > daysInMonth(year, static_cast<unsigned>(mon))) {
    if (day < 1) {
      mon--;
      if (mon < 1) {
        mon = 12;
        year--;
        // Keeps to the calendar without a year 0 that daysOf counts in: the day before 0001-01-01
        // falls in year -1.
        if (year == 0) year = -1;
      }
      day += daysInMonth(year, static_cast<unsigned>(mon));
    } else {
      day -= daysInMonth(year, static_cast<unsigned>(mon));
      mon++;
      if (mon > 12) {
        mon = 1;
        year++;
        if (year == 0) year = 1;
      }
    }
  }
  // Checked before the fields are written back, so the year stored in the parts is always one that
  // the value can hold.
  if (year > INT32_MAX || year < INT32_MIN) return false;
  d.year = year;
  d.mon = static_cast<unsigned>(mon);
  d.day = static_cast<unsigned>(day);
  d.hour = static_cast<unsigned>(hour);
  d.min = static_cast<unsigned>(min);
  // The offset has been used up and must not be applied twice. The zone flag stays set, so the
  // date still counts as one with a zone.
  d.tzo = 0;
  return true;
}

int sign(double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

// One bit for each field, so that compareDates can find the fields two kinds share with an AND and
// those only one has with an XOR.
constexpr int kFieldYear = 1, kFieldMonth = 2, kFieldDay = 4, kFieldTime = 8;

int fieldMask(int kind) {
  switch (kind) {
    case XML_SCHEMAS_TIME: return kFieldTime;
    case XML_SCHEMAS_GDAY: return kFieldDay;
    case XML_SCHEMAS_GMONTH: return kFieldMonth;
    case XML_SCHEMAS_GMONTHDAY: return kFieldMonth | kFieldDay;
    case XML_SCHEMAS_GYEAR: return kFieldYear;
    case XML_SCHEMAS_GYEARMONTH: return kFieldYear | kFieldMonth;
    case XML_SCHEMAS_DATE: return kFieldYear | kFieldMonth | kFieldDay;
    default: return kFieldYear | kFieldMonth | kFieldDay | kFieldTime;
  }
}

// Only these three kinds are moved. The others keep their fields as written, even with an offset,
// and an offset of 0 needs no move.
bool normalizes(const xmlSchemaVal *v) {
  return (v->type == XML_SCHEMAS_TIME || v->type == XML_SCHEMAS_DATE || v->type == XML_SCHEMAS_DATETIME) &&
         v->value.date.tzo != 0;
}

DateParts utcParts(const xmlSchemaVal *v, bool *ok) {
  DateParts d = loadDate(v);
  *ok = !normalizes(v) || moveToUtc(d);
  return d;
}

}  // namespace

// Both results are written even when the answer is false, so the caller must test the answer
// before using them.
bool dateInstant(const xmlSchemaVal *v, int64_t *days, double *seconds) {
  bool ok = true;
  const DateParts d = utcParts(v, &ok);
  *days = daysOf(d);
  *seconds = secondsOf(d);
  return ok;
}

int checkDate(xmlSchemaValType type, const xmlChar *text, const ValueOut &val) {
  DateParts d;
  xmlSchemaValType found = parseDateForm(text, d);
  // A text in another valid date form is still refused: 2000-01-01 is a date and so no dateTime.
  // Returns 1 for a bad text and -1 when no value could be made.
  if (found == XML_SCHEMAS_UNKNOWN || found != type) return 1;
  if (!val.wanted()) return 0;
  xmlSchemaValPtr v = val.make(found);
  if (v == nullptr) return -1;
  storeDate(v, d);
  val.set(v);
  return 0;
}

int checkDuration(const xmlChar *text, const ValueOut &val) {
  // M stands here twice, at 1 for months and at 4 for minutes; the position in this table, which T
  // moves to 3, decides which is meant.
  static constexpr char kDesignators[] = "YMDHMS";
  static constexpr double kUnitSeconds[] = {0, 0, 86400, 3600, 60, 1};
  const xmlChar *p = text;
  while (isBlank(*p)) p++;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  if (*p != 'P') return 1;
  p++;
  if (*p == 0) return 1;
  int64_t months = 0;
  double seconds = 0;
  int pos = 0;
  bool fractionSeen = false;
  while (*p != 0) {
    if (pos >= 6) return 1;
    if (*p == 'T') {
      if (pos > 3) return 1;
      pos = 3;
      // Position 3 is reached by T or after the days, so anything that follows the days must start
      // with T.
      p++;
    } else if (pos == 3) {
      return 1;
    }
    if (!isDigit(*p)) return 1;
    const xmlChar *numStart = p;
    int64_t whole = 0;
    while (isDigit(*p)) {
      whole = whole * 10 + (*p - '0');
      // Every component must fit the value's 32-bit fields.
      if (whole > INT32_MAX) return 1;
      p++;
    }
    bool fractional = false;
    if (*p == '.' && !fractionSeen) {
      p++;
      if (!isDigit(*p)) return 1;
      while (isDigit(*p)) p++;
      fractional = true;
      fractionSeen = true;
    }
    if (*p == 0) return 1;
    double number = static_cast<double>(whole);
    if (fractional)
      std::from_chars(reinterpret_cast<const char *>(numStart), reinterpret_cast<const char *>(p), number);
    while (kDesignators[pos] != static_cast<char>(*p)) {
      // Skips units left out. P1H runs from Y to position 3 and is refused for want of T, while
      // PT5M starts at 3, passes H and matches at 4.
      pos++;
      if (pos == 3 || pos == 6) return 1;
    }
    if (fractional && pos != 5) return 1;
    if (pos == 0) {
      // Tested in 64 bits: 178956970 years make 2147483640 months and fit, one year more does not.
      if (whole * 12 > INT32_MAX) return 1;
      months = whole * 12;
    } else if (pos == 1) {
      if (months + whole > INT32_MAX) return 1;
      months += whole;
    } else {
      // Days and smaller units are summed as seconds, so P1DT1H30M gives 86400 + 3600 + 1800 =
      // 91800. Months stay apart because their length varies.
      seconds += number * kUnitSeconds[pos];
      pos++;
    }
    p++;
    while (isBlank(*p)) p++;
  }
  if (!val.wanted()) return 0;
  xmlSchemaValPtr v = val.make(XML_SCHEMAS_DURATION);
  if (v == nullptr) return -1;
  v->value.dur.mon = static_cast<int32_t>(negative ? -months : months);
  v->value.dur.sec = negative ? -seconds : seconds;
  val.set(v);
  return 0;
}

xmlSchemaValPtr normalizeDate(const xmlSchemaVal *v) {
  // The result is a new value that the caller must free, also when nothing had to be moved. Null
  // means either that the copy failed or that the move left the range of years.
  xmlSchemaValPtr copy = dupValue(v);
  if (copy == nullptr || !normalizes(v)) return copy;
  DateParts d = loadDate(v);
  if (!moveToUtc(d)) {
    xmlSchemaFreeValue(copy);
    return nullptr;
  }
  storeDate(copy, d);
  // A date moved by an offset gains a time of day and so changes kind: 2000-01-01+05:00 becomes
  // the dateTime 1999-12-31 at 19:00.
  if (d.hour != 0 || d.min != 0 || d.sec != 0) copy->type = XML_SCHEMAS_DATETIME;
  else if (d.mon != 1 && d.day != 1 && copy->type != XML_SCHEMAS_DATETIME) copy->type = XML_SCHEMAS_DATE;
  else if (d.mon != 1 && copy->type != XML_SCHEMAS_DATETIME && copy->type != XML_SCHEMAS_DATE)
    copy->type = XML_SCHEMAS_GYEARMONTH;
  return copy;
}

int compareDates(const xmlSchemaVal *x, const xmlSchemaVal *y) {
  const bool xtz = x->value.date.tz_flag != 0;
  const bool ytz = y->value.date.tz_flag != 0;
  if (xtz != ytz) {
    bool ok = true;
    DateParts a = xtz ? utcParts(x, &ok) : loadDate(x);
    if (!ok) return -2;
    DateParts b = ytz ? utcParts(y, &ok) : loadDate(y);
    if (!ok) return -2;
    int64_t da = daysOf(a), db = daysOf(b);
    if (da < db) return -1;
    if (da == db) {
      int s = sign(secondsOf(a) - secondsOf(b));
      // With a zone on one side only, equal readings do not prove equal instants: 12:00:00Z
      // against 12:00:00 is indeterminate, not 0.
      return s == 0 ? 2 : s;
    }
  }
  if (x->type == y->type) {
    int64_t da = 0, db = 0;
    double sa = 0, sb = 0;
    // Equal instants compare equal whatever their offsets: 13:00:00+01:00 and 12:00:00Z both come
    // to 12:00 in UTC.
    if (!dateInstant(x, &da, &sa) || !dateInstant(y, &db, &sb)) return -2;
    if (da != db) return da < db ? -1 : 1;
    return sign(sa - sb);
  }
  const int mx = fieldMask(x->type), my = fieldMask(y->type);
  const int differ = mx ^ my, both = mx & my;
  const DateParts a = loadDate(x), b = loadDate(y);
  // Different kinds are compared field by field from the year down, and the first field only one
  // side has ends it as indeterminate. The year 1999 is before the date 2000-05-01, but the year
  // 2000 against that date gives 2.
  if (differ & kFieldYear) return 2;
  if ((both & kFieldYear) && a.year != b.year) return a.year < b.year ? -1 : 1;
  if (differ & kFieldMonth) return 2;
  if ((both & kFieldMonth) && a.mon != b.mon) return a.mon < b.mon ? -1 : 1;
  if (differ & kFieldDay) return 2;
  if ((both & kFieldDay) && a.day != b.day) return a.day < b.day ? -1 : 1;
  if (differ & kFieldTime) return 2;
  if (both & kFieldTime) {
    if (a.hour != b.hour) return a.hour < b.hour ? -1 : 1;
    if (a.min != b.min) return a.min < b.min ? -1 : 1;
    if (a.sec != b.sec) return a.sec < b.sec ? -1 : 1;
  }
  return 0;
}

int compareDurations(const xmlSchemaVal *x, const xmlSchemaVal *y) {
  // The fewest and most days that so many months in a row can span: one month has 28 to 31, two
  // have 59 to 62.
  static constexpr int64_t kFewestDays[12] = {0, 28, 59, 89, 120, 150, 181, 212, 242, 273, 303, 334};
  static constexpr int64_t kMostDays[12] = {0, 31, 62, 92, 123, 153, 184, 215, 245, 276, 306, 337};
  const double diff = x->value.dur.sec - y->value.dur.sec;
  // Truncation leaves the remaining seconds with the sign of the difference: -90000 seconds become
  // -1 day and -3600 seconds. The sign tests below rely on that.
  const int64_t carry = static_cast<int64_t>(std::trunc(diff / kSecondsPerDay));
  const int64_t dm = static_cast<int64_t>(x->value.dur.mon) - y->value.dur.mon;
  const double ds = diff - static_cast<double>(carry) * kSecondsPerDay;
  const int64_t dd = static_cast<int64_t>(x->value.dur.day) - y->value.dur.day + carry;
  int64_t months = 0, days = 0;
  int direction = 1;
  if (dm == 0) {
    if (dd == 0) return sign(ds);
    return dd < 0 ? -1 : 1;
  }
  if (dm > 0) {
    if (dd >= 0 && ds >= 0) return 1;
    // Here the months point one way and the days the other. Both are made positive, and direction
    // keeps which side had more months.
    months = dm;
    days = -dd;
  } else {
    if (dd <= 0 && ds <= 0) return -1;
    months = -dm;
    days = dd;
    direction = -1;
  }
  const int64_t years = months / 12;
  int64_t most = 0, fewest = 0;
  if (years != 0) {
    most = 366 * ((years + 3) / 4) + 365 * ((years - 1) % 4);
    fewest = most - 1;
  }
  fewest += kFewestDays[months % 12];
  most += kMostDays[months % 12];
  if (days == most && days == fewest) return 0;
  // P1M against P32D gives -1, since 31 days at most are fewer than 32; against P27D it gives 1,
  // since 28 at least are more; against P30D neither test holds and the order is indeterminate.
  if (most < days) return -direction;
  if (fewest > days) return direction;
  return 2;
}

}  // namespace quorle::schemas
