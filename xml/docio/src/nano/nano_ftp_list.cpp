// Directory listing entries: attributes, link count, owner, group, size, month, day, a time or a year,
// and the name to the end of the line, each text kept to its field's width.
#include "nano_ftp_list.h"

#include <limits.h>
#include <string.h>

namespace quorle::nano {
namespace {

constexpr int kAttribWidth = 10;
constexpr int kOwnerWidth = 10;
constexpr int kGroupWidth = 10;
constexpr int kMonthWidth = 3;
constexpr int kNameWidth = 150;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// A cursor over one line; `end` tells whether the text ran out (no complete entry yet) or the line ended
// before the field was found.
struct Cursor {
  const char *p;
  enum { ok, text_end, line_end } state = ok;

  void skip_spaces() {
    while (*p == ' ') p++;
  }

  // The next field up to a space or the line's end, keeping at most width characters of it.
  void text(char *out, int width) {
    skip_spaces();
    int n = 0;
    while (*p != 0 && *p != ' ' && !is_line_end(*p)) {
      if (n < width) out[n++] = *p;
      p++;
    }
    out[n] = 0;
    stop_at_end();
  }

  // A decimal field; digits beyond the range keep the largest value.
  unsigned long long number(unsigned long long limit, char stop = ' ') {
    skip_spaces();
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      if (value > limit) value = limit;
      p++;
    }
    // Anything else in a numeric field is passed over with it.
    while (*p != 0 && *p != ' ' && *p != stop && !is_line_end(*p)) p++;
    stop_at_end();
    return value;
  }

  void stop_at_end() {
    if (state != ok) return;
    if (*p == 0) state = text_end;
    if (is_line_end(*p)) state = line_end;
  }
};

}  // namespace

int ftp_parse_list_entry(const char *list, xmlNanoFTPListCallback callback, void *userData) {
  const char *p = list;
  if (strncmp(p, "total", 5) == 0) {
    p += 5;
    while (*p != 0 && !is_line_end(*p)) p++;
    if (*p == 0) return 0;
    while (*p == ' ' || is_line_end(*p)) p++;
    return static_cast<int>(p - list);
  }
  if (*p == '+') return 0;
  while (*p == ' ' || is_line_end(*p)) p++;

  char attrib[kAttribWidth + 1], owner[kOwnerWidth + 1], group[kGroupWidth + 1], month[kMonthWidth + 1];
  char name[kNameWidth + 1];
  int year = 0, hour = 0, minute = 0;
  Cursor c{p};
  c.text(attrib, kAttribWidth);
  int links = static_cast<int>(c.number(INT_MAX));
  c.text(owner, kOwnerWidth);
  c.text(group, kGroupWidth);
  auto size = static_cast<unsigned int>(c.number(UINT_MAX));
  c.text(month, kMonthWidth);
  int day = static_cast<int>(c.number(INT_MAX));
  c.skip_spaces();
  if (c.state == Cursor::ok && c.p[0] != 0 && (c.p[1] == ':' || (c.p[1] != 0 && c.p[2] == ':'))) {
    hour = static_cast<int>(c.number(INT_MAX, ':'));
    if (*c.p == ':') c.p++;
    minute = static_cast<int>(c.number(INT_MAX));
  } else {
    year = static_cast<int>(c.number(INT_MAX));
  }
  if (c.state == Cursor::text_end) return 0;
  // The name runs to the end of the line; a line that ended among the fields is passed over whole.
  const char *q = c.p;
  bool complete = c.state == Cursor::ok;
  if (complete) {
    while (*q == ' ') q++;
  }
  int n = 0;
  while (*q != 0 && !is_line_end(*q)) {
    if (complete && n < kNameWidth) name[n++] = *q;
    q++;
  }
  name[n] = 0;
  if (*q == 0) return 0;
  while (is_line_end(*q)) q++;
  if (complete && callback != nullptr)
    callback(userData, name, attrib, owner, group, size, links, year, month, day, hour, minute);
  return static_cast<int>(q - list);
}

}  // namespace quorle::nano
