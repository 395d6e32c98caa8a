// The writer's document type declaration and the markup declarations of its internal subset. Names must
// be XML names, and identifiers and entity values may not hold the quote character that delimits them.
#include <stdarg.h>

#include "quorle/errors.h"
#include "quorle/list.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/xmlwriter.h"
#include "writer_internal.h"

using namespace twriter;

namespace {

// Writes a DOCTYPE declaration and the element, attribute-list, entity and notation declarations
// inside it, keeping the writer's stack of open constructs in step with the output. A start
// function checks its arguments, pushes an entry and writes the opening markup; the matching end
// function checks that entry's state, writes the closing markup and pops it. The one-call
// functions chain start, content and end, and the formatted ones build their text first and then
// use a one-call function. Counts are gathered through add, and a failure gives -1 without taking
// back markup already written.
int put(xmlTextWriterPtr writer, const char *text) { return xmlOutputBufferWriteString(writer->out, text); }
int put(xmlTextWriterPtr writer, const xmlChar *text) {
  return xmlOutputBufferWriteString(writer->out, reinterpret_cast<const char *>(text));
}

// Nothing is escaped here, so text holding the active delimiter has to be refused, or it would end
// the literal early. With a double quote as qchar, a"b fails and a'b passes. Null passes because
// an absent identifier is not written.
bool quotable(xmlTextWriterPtr writer, const xmlChar *text) {
  return text == nullptr || xmlStrchr(text, static_cast<xmlChar>(writer->qchar)) == nullptr;
}

// Writes the quote character, the text and the quote character.
bool put_quoted(xmlTextWriterPtr writer, const xmlChar *text, int &sum) {
  // The buffer method takes a terminated string, so the single quote character is given its own
  // terminator. The text goes out unchanged, so callers run quotable first and pass a text that is
  // not null.
  char q[2] = {writer->qchar, 0};
  return add(sum, put(writer, q)) && add(sum, put(writer, text)) && add(sum, put(writer, q));
}

// Opens the internal subset when the declaration is innermost; declarations may also stand alone.
bool open_subset(xmlTextWriterPtr writer, int &sum) {
  // Three cases follow. With an empty stack or a subset already open, there is nothing to write. A
  // DTD entry that is still in its header gets its bracket now. Under another state, such as an
  // element declaration not yet ended, the call is refused before any output.
  StackEntry *p = innermost(writer);
  if (p == nullptr || p->state == kDTDText) return true;
  if (p->state != kDTD) return false;
  if (!add(sum, put(writer, " ["))) return false;
  if (writer->indent && !add(sum, put(writer, "\n"))) return false;
  // Changing the state in place makes the bracket appear once: the next declaration finds kDTDText
  // and writes none, and xmlTextWriterEndDTD knows from it that a closing bracket is due.
  p->state = kDTDText;
  return true;
}

// Shared start of element and attribute-list declarations. It leaves the declaration open after
// the name, with its entry on the stack in the given state, for content and then end_declaration.
// Without indentation, starting element a straight after the DTD header r extends <!DOCTYPE r to
// <!DOCTYPE r [<!ELEMENT a. The oom text lets the report name the public function that was called.
int start_declaration(xmlTextWriterPtr writer, const xmlChar *name, int state, const char *keyword, const char *oom) {
  if (writer == nullptr || name == nullptr || *name == '\0' || !is_name(name)) return -1;
  int sum = 0;
  // This has to come before the push: open_subset looks at the innermost entry, which after the
  // push would be the new declaration instead of the DTD around it.
  if (!open_subset(writer, sum)) return -1;
  if (!push_entry(writer, name, state)) {
    report(writer, XML_ERR_NO_MEMORY, oom);
    return -1;
  }
  if (writer->indent && !add(sum, xmlTextWriterWriteIndent(writer))) return -1;
  if (!add(sum, put(writer, keyword))) return -1;
  if (!add(sum, put(writer, name))) return -1;
  return sum;
}

// The two states are the same declaration before and after it has received content, and either may
// be closed. Under a different innermost state the call returns -1 with output and stack
// untouched, so an inner construct must be ended first.
int end_declaration(xmlTextWriterPtr writer, int first, int second) {
  if (writer == nullptr) return -1;
  StackEntry *p = innermost(writer);
  if (p == nullptr || (p->state != first && p->state != second)) return -1;
  int sum = 0;
  if (!add(sum, put(writer, ">"))) return -1;
  return pop_entry(writer, sum);
}

}  // namespace

extern "C" {

// Leaves the declaration without its closing mark, in state kDTD. What follows decides the rest: a
// first declaration adds the opening bracket through open_subset, while an immediate
// xmlTextWriterEndDTD adds only the closing angle bracket.
int xmlTextWriterStartDTD(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid, const xmlChar *sysid) {
  if (writer == nullptr || name == nullptr || *name == '\0' || !is_name(name)) return -1;
  // Both identifiers are checked before the push and the first write, so a refused quote character
  // leaves the writer as it was.
  if (!quotable(writer, pubid) || !quotable(writer, sysid)) return -1;
  // An open construct of whatever kind rules out a DTD, so a DTD entry is at the bottom of the
  // stack when it is pushed.
  if (innermost(writer) != nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterStartDTD : DTD allowed only in prolog!\n");
    return -1;
  }
  if (!push_entry(writer, name, kDTD)) {
    report(writer, XML_ERR_NO_MEMORY, "xmlTextWriterStartDTD : out of memory!\n");
    return -1;
  }
  int sum = 0;
  if (!add(sum, put(writer, "<!DOCTYPE ")) || !add(sum, put(writer, name))) return -1;
  // Stands between the name and the PUBLIC or SYSTEM keyword, so indented output puts the external
  // identifier on a line of its own.
  const char *separator = writer->indent ? "\n" : " ";
  if (pubid != nullptr) {
    if (sysid == nullptr) {
      report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterStartDTD : system identifier needed!\n");
      return -1;
    }
    if (!add(sum, put(writer, separator)) || !add(sum, put(writer, "PUBLIC ")) || !put_quoted(writer, pubid, sum))
      return -1;
    // With indentation the system identifier lines up under the public one.
    if (!add(sum, put(writer, writer->indent ? "\n       " : " "))) return -1;
  } else if (sysid != nullptr) {
    if (!add(sum, put(writer, separator)) || !add(sum, put(writer, "SYSTEM "))) return -1;
  }
  // Both branches meet here with the space before the system identifier already written, giving
  // PUBLIC "p" "s" or SYSTEM "s". With neither identifier the header ends at the name.
  if (sysid != nullptr && !put_quoted(writer, sysid, sum)) return -1;
  return sum;
}

// Closes whatever is still open inside the DTD, innermost first, and then the DTD itself. With an
// entity value open in the subset, the passes write the closing quote and angle bracket of the
// entity, then ]> for the DTD. With nothing open it returns 0.
int xmlTextWriterEndDTD(xmlTextWriterPtr writer) {
  if (writer == nullptr) return -1;
  int sum = 0;
  // The range test relies on the numeric order of EntryState: 7 to 16 covers the DTD states and
  // comments, while element, processing instruction and CDATA states lie below and stop the loop.
  // A state added inside the range needs its own case. The innermost entry is fetched again on
  // every pass because the previous pass popped one.
  for (StackEntry *p; (p = innermost(writer)) != nullptr && p->state >= kDTD && p->state <= kComment;) {
    int count;
    switch (p->state) {
      case kDTDElem:
      case kDTDElemText: count = xmlTextWriterEndDTDElement(writer); break;
      case kDTDAttl:
      case kDTDAttlText: count = xmlTextWriterEndDTDAttlist(writer); break;
      case kDTDEntity:
      case kDTDPEntity:
      case kDTDEntityText: count = xmlTextWriterEndDTDEntity(writer); break;
      case kComment: count = xmlTextWriterEndComment(writer); break;
      case kDTDText:
      case kDTD:
        count = 0;
        // The state is read before pop_entry removes the entry that p points to. A DTD that never
        // received a declaration is still in kDTD and gets no bracket.
        if (p->state == kDTDText && !add(count, put(writer, "]"))) return -1;
        if (!add(count, put(writer, ">"))) return -1;
        count = pop_entry(writer, count);
        break;
      default: return sum;
    }
    // A failed end call arrives as a negative count and leaves the loop here; going round again
    // would meet the same entry.
    if (!add(sum, count)) return -1;
  }
  return sum;
}

int xmlTextWriterWriteDTD(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid, const xmlChar *sysid,
                          const xmlChar *subset) {
  // The start call is evaluated as an argument, so write_construct receives its result and stops
  // if it is negative. The last argument allows a null subset, which gives a declaration without
  // brackets, such as <!DOCTYPE r>.
  return write_construct(writer, xmlTextWriterStartDTD(writer, name, pubid, sysid), subset, xmlTextWriterEndDTD, true);
}

int xmlTextWriterStartDTDElement(xmlTextWriterPtr writer, const xmlChar *name) {
  return start_declaration(writer, name, kDTDElem, "<!ELEMENT ", "xmlTextWriterStartDTDElement : out of memory!\n");
}

int xmlTextWriterEndDTDElement(xmlTextWriterPtr writer) { return end_declaration(writer, kDTDElem, kDTDElemText); }

int xmlTextWriterWriteDTDElement(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *content) {
  // Refused before the start call, so missing content does not leave a half-written declaration on
  // the stack.
  if (content == nullptr) return -1;
  return write_construct(writer, xmlTextWriterStartDTDElement(writer, name), content, xmlTextWriterEndDTDElement);
}

int xmlTextWriterStartDTDAttlist(xmlTextWriterPtr writer, const xmlChar *name) {
  return start_declaration(writer, name, kDTDAttl, "<!ATTLIST ", "xmlTextWriterStartDTDAttlist : out of memory!\n");
}

int xmlTextWriterEndDTDAttlist(xmlTextWriterPtr writer) { return end_declaration(writer, kDTDAttl, kDTDAttlText); }

int xmlTextWriterWriteDTDAttlist(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *content) {
  if (content == nullptr) return -1;
  return write_construct(writer, xmlTextWriterStartDTDAttlist(writer, name), content, xmlTextWriterEndDTDAttlist);
}

// Repeats the steps of start_declaration because a parameter entity needs a percent sign between
// keyword and name: <!ENTITY % e against <!ENTITY e. The two kinds also get different states,
// which is how xmlTextWriterWriteDTDExternalEntityContents later recognises a parameter entity.
int xmlTextWriterStartDTDEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name) {
  if (writer == nullptr || name == nullptr || *name == '\0' || !is_name(name)) return -1;
  int sum = 0;
  if (!open_subset(writer, sum)) return -1;
  if (!push_entry(writer, name, pe != 0 ? kDTDPEntity : kDTDEntity)) {
    report(writer, XML_ERR_NO_MEMORY, "");
    return -1;
  }
  if (writer->indent && !add(sum, xmlTextWriterWriteIndent(writer))) return -1;
  if (!add(sum, put(writer, "<!ENTITY "))) return -1;
  if (pe != 0 && !add(sum, put(writer, "% "))) return -1;
  if (!add(sum, put(writer, name))) return -1;
  return sum;
}

int xmlTextWriterEndDTDEntity(xmlTextWriterPtr writer) {
  if (writer == nullptr) return -1;
  StackEntry *p = innermost(writer);
  if (p == nullptr) return -1;
  int sum = 0;
  switch (p->state) {
    // In this state the value's literal is still open, so its quote has to be closed before the
    // angle bracket. The other two states have no open literal and go straight to the bracket.
    case kDTDEntityText: {
      char q[2] = {writer->qchar, 0};
      if (!add(sum, put(writer, q))) return -1;
      [[fallthrough]];
    }
    case kDTDEntity:
    case kDTDPEntity:
      if (!add(sum, put(writer, ">"))) return -1;
      break;
    default: return -1;
  }
  return pop_entry(writer, sum);
}

int xmlTextWriterWriteDTDInternalEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name, const xmlChar *content) {
  if (name == nullptr || *name == '\0' || content == nullptr) return -1;
  // The value is checked before the start call writes anything. A null writer is let through here
  // because the start call turns it into -1.
  if (writer != nullptr && !quotable(writer, content)) return -1;
  return write_construct(writer, xmlTextWriterStartDTDEntity(writer, pe, name), content, xmlTextWriterEndDTDEntity);
}

// Writes only the identifiers and the notation name into an entity that
// xmlTextWriterStartDTDEntity has opened. It neither changes the state nor pops the entry, so
// xmlTextWriterEndDTDEntity must still follow.
int xmlTextWriterWriteDTDExternalEntityContents(xmlTextWriterPtr writer, const xmlChar *pubid, const xmlChar *sysid,
                                                const xmlChar *ndataid) {
  if (writer == nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR, "xmlTextWriterWriteDTDExternalEntityContents: xmlTextWriterPtr invalid!\n");
    return -1;
  }
  StackEntry *p = innermost(writer);
  // An empty stack is treated as kNone, which the state test below rejects like any other wrong
  // place.
  int state = p != nullptr ? p->state : kNone;
  if (state == kDTDPEntity && ndataid != nullptr) {
    report(writer, XML_ERR_INTERNAL_ERROR,
           "xmlTextWriterWriteDTDExternalEntityContents: notation not allowed with parameter entities!\n");
    return -1;
  }
  if (state != kDTDEntity && state != kDTDPEntity) {
    report(writer, XML_ERR_INTERNAL_ERROR,
           "xmlTextWriterWriteDTDExternalEntityContents: you must call xmlTextWriterStartDTDEntity before the "
           "call to this function!\n");
    return -1;
  }
  if (!quotable(writer, pubid) || !quotable(writer, sysid) || (ndataid != nullptr && !is_name(ndataid))) return -1;
  int sum = 0;
  if (pubid != nullptr) {
    if (sysid == nullptr) {
      report(writer, XML_ERR_INTERNAL_ERROR,
             "xmlTextWriterWriteDTDExternalEntityContents: system identifier needed!\n");
      return -1;
    }
    if (!add(sum, put(writer, " PUBLIC ")) || !put_quoted(writer, pubid, sum)) return -1;
  } else if (sysid != nullptr && !add(sum, put(writer, " SYSTEM"))) {
    return -1;
  }
  if (sysid != nullptr && (!add(sum, put(writer, " ")) || !put_quoted(writer, sysid, sum))) return -1;
  if (ndataid != nullptr && (!add(sum, put(writer, " NDATA ")) || !add(sum, put(writer, ndataid)))) return -1;
  return sum;
}

int xmlTextWriterWriteDTDExternalEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name, const xmlChar *pubid,
                                        const xmlChar *sysid, const xmlChar *ndataid) {
  // An external entity needs at least one identifier, and a parameter entity cannot have a
  // notation. Testing this before the start call keeps such a request from producing output.
  if ((pubid == nullptr && sysid == nullptr) || (pe != 0 && ndataid != nullptr)) return -1;
  if (writer != nullptr && (!quotable(writer, pubid) || !quotable(writer, sysid))) return -1;
  int sum = 0;
  if (!add(sum, xmlTextWriterStartDTDEntity(writer, pe, name))) return -1;
  if (!add(sum, xmlTextWriterWriteDTDExternalEntityContents(writer, pubid, sysid, ndataid))) return -1;
  if (!add(sum, xmlTextWriterEndDTDEntity(writer))) return -1;
  return sum;
}

int xmlTextWriterWriteDTDEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name, const xmlChar *pubid,
                                const xmlChar *sysid, const xmlChar *ndataid, const xmlChar *content) {
  if ((content == nullptr && pubid == nullptr && sysid == nullptr) || (pe != 0 && ndataid != nullptr)) return -1;
  // Identifiers take precedence: the internal form is used only when both are null. If a system
  // identifier and content are both given, the content is ignored.
  if (pubid == nullptr && sysid == nullptr) return xmlTextWriterWriteDTDInternalEntity(writer, pe, name, content);
  return xmlTextWriterWriteDTDExternalEntity(writer, pe, name, pubid, sysid, ndataid);
}

// Complete in one call, so no stack entry is pushed and there is no matching end function. Unlike
// the DTD header and external entities, a public identifier may stand alone here, as in <!NOTATION
// n PUBLIC "p">.
int xmlTextWriterWriteDTDNotation(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid,
                                  const xmlChar *sysid) {
  if (writer == nullptr || name == nullptr || *name == '\0' || !is_name(name)) return -1;
  if (!quotable(writer, pubid) || !quotable(writer, sysid)) return -1;
  int sum = 0;
  if (!open_subset(writer, sum)) return -1;
  if (writer->indent && !add(sum, xmlTextWriterWriteIndent(writer))) return -1;
  if (!add(sum, put(writer, "<!NOTATION ")) || !add(sum, put(writer, name))) return -1;
  if (pubid != nullptr && (!add(sum, put(writer, " PUBLIC ")) || !put_quoted(writer, pubid, sum))) return -1;
  if (sysid != nullptr) {
    if (pubid == nullptr && !add(sum, put(writer, " SYSTEM"))) return -1;
    if (!add(sum, put(writer, " ")) || !put_quoted(writer, sysid, sum)) return -1;
  }
  if (!add(sum, put(writer, ">"))) return -1;
  return sum;
}

int xmlTextWriterWriteVFormatDTD(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid,
                                 const xmlChar *sysid, const char *format, va_list argptr) {
  if (writer == nullptr) return -1;
  // The operation runs inside with_formatted, while the formatted text exists; the text is freed
  // on return. It is never null there, so a DTD without a subset has to be requested through
  // xmlTextWriterWriteDTD, as a null format gives -1.
  return with_formatted(format, argptr,
                        [&](const xmlChar *t) { return xmlTextWriterWriteDTD(writer, name, pubid, sysid, t); });
}

int xmlTextWriterWriteVFormatDTDElement(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                        va_list argptr) {
  if (writer == nullptr) return -1;
  return with_formatted(format, argptr,
                        [&](const xmlChar *t) { return xmlTextWriterWriteDTDElement(writer, name, t); });
}

int xmlTextWriterWriteVFormatDTDAttlist(xmlTextWriterPtr writer, const xmlChar *name, const char *format,
                                        va_list argptr) {
  if (writer == nullptr) return -1;
  return with_formatted(format, argptr,
                        [&](const xmlChar *t) { return xmlTextWriterWriteDTDAttlist(writer, name, t); });
}

int xmlTextWriterWriteVFormatDTDInternalEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name, const char *format,
                                               va_list argptr) {
  if (writer == nullptr) return -1;
  // The quote check in the called function sees the finished text, so a delimiter brought in by an
  // argument is refused just like one in the format.
  return with_formatted(format, argptr,
                        [&](const xmlChar *t) { return xmlTextWriterWriteDTDInternalEntity(writer, pe, name, t); });
}

int xmlTextWriterWriteFormatDTD(xmlTextWriterPtr writer, const xmlChar *name, const xmlChar *pubid,
                                const xmlChar *sysid, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  // The callee consumes ap, so afterwards it may only be passed to va_end, which must run in this
  // function before it returns.
  int rc = xmlTextWriterWriteVFormatDTD(writer, name, pubid, sysid, format, ap);
  va_end(ap);
  return rc;
}

int xmlTextWriterWriteFormatDTDElement(xmlTextWriterPtr writer, const xmlChar *name, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int rc = xmlTextWriterWriteVFormatDTDElement(writer, name, format, ap);
  va_end(ap);
  return rc;
}

int xmlTextWriterWriteFormatDTDAttlist(xmlTextWriterPtr writer, const xmlChar *name, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int rc = xmlTextWriterWriteVFormatDTDAttlist(writer, name, format, ap);
  va_end(ap);
  return rc;
}

int xmlTextWriterWriteFormatDTDInternalEntity(xmlTextWriterPtr writer, int pe, const xmlChar *name, const char *format,
                                              ...) {
  va_list ap;
  va_start(ap, format);
  int rc = xmlTextWriterWriteVFormatDTDInternalEntity(writer, pe, name, format, ap);
  va_end(ap);
  return rc;
}

}  // extern "C"
