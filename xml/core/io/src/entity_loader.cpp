// The external entity loader through which the parser opens every external resource: catalog
// resolution, the no-network rule, the loader's error report and the check of HTTP inputs.
#include <string.h>

#include "io_internal.h"
#include "quorle/catalog.h"
#include "quorle/nanohttp.h"
#include "quorle/parser.h"
#include "quorle/uri.h"

namespace quorle::io {
namespace {

// Opens an external resource through a replaceable loader and hands back a parser input that
// carries a name. A request enters at xmlLoadExternalEntity, which canonicalizes names that are
// not existing files and calls the current loader. The default loader resolves the name through
// the catalogs, refuses special files and opens the rest. With XML_PARSE_NO_NETWORK set it first
// detours through the no-network loader, which calls it back once the name has passed. Text from
// the catalog step is owned here and freed on the way out.
constexpr int kHttpFailure = 400;

// Declared ahead of its definition because the loader pointer below starts out holding it.
xmlParserInputPtr xmlDefaultExternalEntityLoader(const char *URL, const char *ID, xmlParserCtxtPtr ctxt);

// Process-wide and unlocked: set before parsing starts.
xmlExternalEntityLoader xmlCurrentExternalEntityLoader = xmlDefaultExternalEntityLoader;

const xmlChar *as_xml(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

bool is_local_file(const xmlChar *name) { return xmlNoNetExists(reinterpret_cast<const char *>(name)) != 0; }

// A new text naming the resource for URL and ID through the catalogs, or none.
xmlChar *resolve_from_catalog(const char *URL, const char *ID, xmlParserCtxtPtr ctxt) {
  // The setting picks the catalogs: DOCUMENT allows just those held by the context, GLOBAL just
  // the shared ones, ALL tries the context's first and then the shared ones.
  int allow = xmlCatalogGetDefaults();
  const bool use_local = ctxt != nullptr && ctxt->catalogs != nullptr &&
                         (allow == XML_CATA_ALLOW_DOCUMENT || allow == XML_CATA_ALLOW_ALL);
  const bool use_global = allow == XML_CATA_ALLOW_GLOBAL || allow == XML_CATA_ALLOW_ALL;
  // A URL that already exists as a file is never remapped. Callers read a null result as "use the
  // URL as given", so this case, a failed copy and a disabled catalog end the same way.
  if (allow == XML_CATA_ALLOW_NONE || is_local_file(as_xml(URL))) return nullptr;
  xmlChar *resource = nullptr;
  if (use_local) resource = xmlCatalogLocalResolve(ctxt->catalogs, as_xml(ID), as_xml(URL));
  if (resource == nullptr && use_global) resource = xmlCatalogResolve(as_xml(ID), as_xml(URL));
  if (resource == nullptr) {
    if (URL == nullptr) return nullptr;
    // With no catalog entry the URL itself is copied, so the result is always a text the caller
    // must free, and the URI lookup below still gets its chance.
    resource = xmlStrdup(as_xml(URL));
    if (resource == nullptr) return nullptr;
  }
  // A second lookup by URI maps the name once more, unless the first step already led to an
  // existing file. The old text is freed just when a replacement was found.
  if (!is_local_file(resource)) {
    xmlChar *found = use_local ? xmlCatalogLocalResolveURI(ctxt->catalogs, resource) : nullptr;
    if (found == nullptr && use_global) found = xmlCatalogResolveURI(resource);
    if (found != nullptr) {
      xmlFree(resource);
      resource = found;
    }
  }
  return resource;
}

bool is_network_name(const xmlChar *name) {
  return xmlStrncasecmp(name, as_xml("ftp://"), 6) == 0 || xmlStrncasecmp(name, as_xml("http://"), 7) == 0;
}

xmlParserInputPtr xmlDefaultExternalEntityLoader(const char *URL, const char *ID, xmlParserCtxtPtr ctxt) {
  if (ctxt != nullptr && (ctxt->options & XML_PARSE_NO_NETWORK) != 0) {
    int options = ctxt->options;
    // The flag is cleared while the no-network loader runs, since that loader calls back into this
    // function and would otherwise recurse without end. The saved options are put back afterwards,
    // so later loads on the same context take the same detour.
    ctxt->options &= ~XML_PARSE_NO_NETWORK;
    xmlParserInputPtr ret = xmlNoNetExternalEntityLoader(URL, ID, ctxt);
    ctxt->options = options;
    return ret;
  }
  xmlChar *resource = resolve_from_catalog(URL, ID, ctxt);
  // The name may point into resource, which therefore has to stay allocated until the open or the
  // error report is done.
  const char *name = resource != nullptr ? reinterpret_cast<const char *>(resource) : URL;
  // Reached without a URL when the catalogs gave nothing for the ID either, so the ID is the one
  // thing left to report.
  if (name == nullptr) {
    __xmlLoaderErr(ctxt, "failed to load external entity \"%s\"\n", ID != nullptr ? ID : "NULL");
    return nullptr;
  }
  // Reading a pipe or a device a document names could block the parse for ever or never end: such a
  // file is refused like one that cannot be opened, whatever names it (a DTD, an entity, an inclusion,
  // a schema document).
  if (names_special_file(name)) {
    __xmlLoaderErr(ctxt, "failed to load external entity \"%s\"\n", name);
    if (resource != nullptr) xmlFree(resource);
    return nullptr;
  }
  xmlParserInputPtr ret = xmlNewInputFromFile(ctxt, name);
  if (resource != nullptr) xmlFree(resource);
  return ret;
}

// An input a loader left unnamed is named after the resource it was asked for: relative system
// identifiers inside it resolve against that name.
xmlParserInputPtr name_input(xmlParserInputPtr input, const char *url) {
  // The input gets its own copy, because the caller may free url straight after this call. A name
  // the loader has set itself is kept.
  if (input != nullptr && input->filename == nullptr && url != nullptr) input->filename = xmlMemStrdup(url);
  return input;
}

}  // namespace

int xmlNoNetExists(const char *URL) {
  if (URL == nullptr) return 0;
  return xmlCheckFilename(strip_file_prefix(URL, false));
}

}  // namespace quorle::io

using namespace quorle::io;

extern "C" {

// Null is stored as it is and does not bring back the default: every later xmlLoadExternalEntity
// call then returns null.
QUORLE_EXPORT void xmlSetExternalEntityLoader(xmlExternalEntityLoader f) { xmlCurrentExternalEntityLoader = f; }

QUORLE_EXPORT xmlExternalEntityLoader xmlGetExternalEntityLoader(void) { return xmlCurrentExternalEntityLoader; }

QUORLE_EXPORT xmlParserInputPtr xmlLoadExternalEntity(const char *URL, const char *ID, xmlParserCtxtPtr ctxt) {
  if (xmlCurrentExternalEntityLoader == nullptr) return nullptr;
  // The name of an existing file goes to the loader unchanged; other names are put into canonical
  // form first, and that form also names the input.
  if (URL != nullptr && xmlNoNetExists(URL) == 0) {
    xmlChar *canonic = xmlCanonicPath(as_xml(URL));
    if (canonic == nullptr) {
      xmlIOErrMemory("building canonical path\n");
      return nullptr;
    }
    xmlParserInputPtr ret = name_input(
        xmlCurrentExternalEntityLoader(reinterpret_cast<const char *>(canonic), ID, ctxt),
        reinterpret_cast<const char *>(canonic));
    // Freed after name_input has run, which took a copy if it needed the text.
    xmlFree(canonic);
    return ret;
  }
  return name_input(xmlCurrentExternalEntityLoader(URL, ID, ctxt), URL);
}

QUORLE_EXPORT xmlParserInputPtr xmlNoNetExternalEntityLoader(const char *URL, const char *ID, xmlParserCtxtPtr ctxt) {
  xmlChar *resource = resolve_from_catalog(URL, ID, ctxt);
  const xmlChar *name = resource != nullptr ? resource : as_xml(URL);
  // The test runs on the resolved name, not the requested one: a network URL that a catalog maps
  // to a local file is let through, and a name mapped to a network address is refused.
  if (name != nullptr && is_network_name(name)) {
    __xmlIOErr(XML_FROM_IO, kErrNetworkAttempt, reinterpret_cast<const char *>(name));
    if (resource != nullptr) xmlFree(resource);
    return nullptr;
  }
  // A null name is passed on too, and the default loader then reports the ID.
  xmlParserInputPtr ret = xmlDefaultExternalEntityLoader(reinterpret_cast<const char *>(name), ID, ctxt);
  if (resource != nullptr) xmlFree(resource);
  return ret;
}

QUORLE_EXPORT void __xmlLoaderErr(void *ctx, const char *msg, const char *filename) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  xmlStructuredErrorFunc schannel = nullptr;
  xmlGenericErrorFunc channel = nullptr;
  void *data = nullptr;
  xmlErrorLevel level = XML_ERR_ERROR;
  // A context that has been stopped and has reached its end gets no further load reports.
  if (ctxt != nullptr && ctxt->disableSax != 0 && ctxt->state == XML_PARSER_END) return;
  if (ctxt != nullptr && ctxt->saxHandler != nullptr) {
    // A failed load is an error for a validating parse and a warning otherwise; the handler and
    // the level have to change together.
    if (ctxt->validate != 0) {
      channel = ctxt->saxHandler->error;
    } else {
      channel = ctxt->saxHandler->warning;
      level = XML_ERR_WARNING;
    }
    // The structured handler is read just when the magic value marks the SAX table as having that
    // field.
    if (ctxt->saxHandler->initialized == XML_SAX2_MAGIC) schannel = ctxt->saxHandler->serror;
    data = ctxt->userData;
  }
  // filename is passed twice, once as data of the error record and once as the argument for the
  // "%s" in msg.
  __xmlRaiseError(schannel, channel, data, ctxt, nullptr, XML_FROM_IO, kErrLoad, level, nullptr, 0, filename, nullptr,
                  nullptr, 0, 0, msg, filename);
}

QUORLE_EXPORT xmlParserInputPtr xmlCheckHTTPInput(xmlParserCtxtPtr ctxt, xmlParserInputPtr ret) {
  if (ret == nullptr) return nullptr;
  // The read callback tells whether the context is an HTTP one. Other inputs must leave here,
  // before the context is handed to the HTTP functions.
  if (ret->buf == nullptr || ret->buf->readCallback != xmlIOHTTPRead || ret->buf->context == nullptr) return ret;
  void *http = ret->buf->context;
  // Takes over ret on failure: a status of 404 frees the input and returns null, so the caller
  // must go on with the returned pointer. 399 and below continue.
  if (xmlNanoHTTPReturnCode(http) >= kHttpFailure) {
    if (ret->filename != nullptr) __xmlLoaderErr(ctxt, "failed to load HTTP resource \"%s\"\n", ret->filename);
    else __xmlLoaderErr(ctxt, "failed to load HTTP resource\n", nullptr);
    xmlFreeInputStream(ret);
    return nullptr;
  }
  const char *mime = xmlNanoHTTPMimeType(http);
  const char *encoding = xmlNanoHTTPEncoding(http);
  // The encoding from the reply counts just for XML media types: "text/xml" and "image/svg+xml"
  // match, "text/html" does not.
  if (mime != nullptr && (strstr(mime, "/xml") != nullptr || strstr(mime, "+xml") != nullptr) && encoding != nullptr) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    if (handler != nullptr) xmlSwitchInputEncoding(ctxt, ret, handler);
    else __xmlErrEncoding(ctxt, XML_ERR_UNKNOWN_ENCODING, "Unknown encoding %s", as_xml(encoding), nullptr);
    // Recorded even when no handler was found, but an encoding already set on the input wins.
    if (ret->encoding == nullptr) ret->encoding = xmlStrdup(as_xml(encoding));
  }
  const char *redirected = xmlNanoHTTPRedir(http);
  if (redirected != nullptr) {
    char *copy = xmlMemStrdup(redirected);
    // The old names are released once the copy exists, so a failed allocation leaves the input
    // with its former name. The directory belonged to the old name and is cleared with it.
    if (copy != nullptr) {
      if (ret->filename != nullptr) xmlFree(const_cast<char *>(ret->filename));
      if (ret->directory != nullptr) xmlFree(const_cast<char *>(ret->directory));
      ret->filename = copy;
      ret->directory = nullptr;
    }
  }
  return ret;
}

}  // extern "C"
