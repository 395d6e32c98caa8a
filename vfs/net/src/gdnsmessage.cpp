// The reader of DNS answer messages (RFC 1035, section 4) for SRV records (RFC 2782). The message comes from
// the network: every offset and length is checked against it, a compressed name may only point before the
// run of labels it ends, so names cannot loop, and nothing is allocated from a count the message states.
#include "gresolver_internal.h"

namespace {

constexpr gsize HEADER_SIZE = 12;
constexpr gsize MAX_WIRE_NAME = 255;  // octets of a name on the wire, length bytes included
constexpr guint8 POINTER_BITS = 0xC0;
constexpr guint16 TYPE_SRV = 33;
constexpr gsize SRV_FIXED = 6;  // priority, weight and port before the target name

// The longest text a name can take: every octet escaped as \DDD, the dots, and the terminator.
constexpr gsize MAX_NAME_TEXT = MAX_WIRE_NAME * 4 + 1;

struct Message {
  const guint8 *data;
  gsize length;

  bool u16(gsize pos, guint16 *value) const {
    if (pos > length || length - pos < 2) return false;
    *value = static_cast<guint16>((data[pos] << 8) | data[pos + 1]);
    return true;
  }
};

// Appends one label octet to text as its dotted form shows it: dots and backslashes escaped, octets outside
// printable ASCII as \DDD.
void append_octet(char *text, gsize *used, guint8 octet) {
  if (octet == '.' || octet == '\\') {
    text[(*used)++] = '\\';
    text[(*used)++] = static_cast<char>(octet);
  } else if (octet > 0x20 && octet < 0x7F) {
    text[(*used)++] = static_cast<char>(octet);
  } else {
    text[(*used)++] = '\\';
    text[(*used)++] = static_cast<char>('0' + octet / 100);
    text[(*used)++] = static_cast<char>('0' + octet / 10 % 10);
    text[(*used)++] = static_cast<char>('0' + octet % 10);
  }
}

// Reads the name at *pos. *pos moves past the name's own octets (up to and including the first pointer). text,
// of MAX_NAME_TEXT bytes, receives the dotted name ("." for the root) when not null.
bool read_name(const Message &message, gsize *pos, char *text) {
  gsize at = *pos;
  gsize run_start = at;  // where the current run of labels began; a pointer must point before it
  gsize wire = 0;
  gsize used = 0;
  bool jumped = false;
  for (;;) {
    if (at >= message.length) return false;
    guint8 length = message.data[at];
    if ((length & POINTER_BITS) == POINTER_BITS) {
      if (message.length - at < 2) return false;
      gsize target = static_cast<gsize>(((length & ~POINTER_BITS) << 8) | message.data[at + 1]);
      if (target >= run_start) return false;
      if (!jumped) *pos = at + 2;
      jumped = true;
      at = run_start = target;
      continue;
    }
    if ((length & POINTER_BITS) != 0) return false;  // the extended label types are not in use
    wire += length + 1u;
    if (wire > MAX_WIRE_NAME) return false;
    if (length == 0) {
      if (!jumped) *pos = at + 1;
      break;
    }
    if (message.length - at - 1 < length) return false;
    if (text != nullptr) {
      if (used > 0) text[used++] = '.';
      for (guint8 i = 0; i < length; i++) append_octet(text, &used, message.data[at + 1 + i]);
    }
    at += length + 1u;
  }
  if (text != nullptr) {
    if (used == 0) text[used++] = '.';
    text[used] = '\0';
  }
  return true;
}

}  // namespace

gboolean _g_dns_read_srv_answer(const guint8 *data, gsize length, GList **targets) {
  *targets = nullptr;
  Message message = {data, length};
  guint16 questions, answers;
  if (!message.u16(4, &questions) || !message.u16(6, &answers) || length < HEADER_SIZE) return FALSE;

  gsize pos = HEADER_SIZE;
  for (guint16 i = 0; i < questions; i++) {
    if (!read_name(message, &pos, nullptr) || length - pos < 4) return FALSE;
    pos += 4;  // type and class
  }

  GList *list = nullptr;
  char name[MAX_NAME_TEXT];
  // Each record takes at least eleven octets, so a hostile count ends with the message.
  for (guint16 i = 0; i < answers; i++) {
    guint16 type, rdlength;
    if (!read_name(message, &pos, nullptr) || !message.u16(pos, &type) || !message.u16(pos + 8, &rdlength) ||
        length - (pos + 10) < rdlength)
      goto malformed;
    pos += 10;
    if (type == TYPE_SRV) {
      guint16 priority, weight, port;
      gsize name_pos = pos + SRV_FIXED;
      if (rdlength < SRV_FIXED + 1 || !message.u16(pos, &priority) || !message.u16(pos + 2, &weight) ||
          !message.u16(pos + 4, &port) || !read_name(message, &name_pos, name) || name_pos > pos + rdlength)
        goto malformed;
      list = g_list_prepend(list, g_srv_target_new(name, port, priority, weight));
    }
    pos += rdlength;
  }
  *targets = list;
  return TRUE;

malformed:
  g_resolver_free_targets(list);
  return FALSE;
}
