// External entities read as resources of their own: each external subset, parameter entity and parsed
// entity is decoded by its own byte order mark or text declaration whatever the document's encoding,
// and relative system identifiers in declarations resolve against the entity that holds them.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "quorle.h"

namespace {

namespace fs = std::filesystem;

// The label and the converter differ where the label alone cannot say how the bytes lie: both
// UTF-16 rows declare the same name, and only the mark in front of the text tells little from big
// endian.
struct Encoding {
  const char *label;  // the name declarations give
  const char *iconv;  // the converter that writes the bytes
  // The mark passes through the same converter as the text, so the three UTF-8 bytes of U+FEFF
  // come out as FF FE for UTF-16LE and FE FF for UTF-16BE. An empty string means that the
  // declaration alone has to identify the encoding.
  const char *bom;  // bytes in front of the converted text, written in UTF-8 before conversion
  const char *word;  // non-ASCII text the encoding can hold
  const char *name;  // a non-ASCII name it can hold
};

// Tests also pick rows by index: 0 must stay the UTF-8 row, and 4, 5 and 6 must stay the rows
// whose words and names are spelled out in a literal below. Add new rows at the end.
const Encoding ENCODINGS[] = {
    {"UTF-8", "UTF-8", "", "ü日本", "名ü"},
    {"UTF-16", "UTF-16LE", "\xEF\xBB\xBF", "ü日本", "名ü"},
    {"UTF-16", "UTF-16BE", "\xEF\xBB\xBF", "ü日本", "名ü"},
    {"ISO-8859-1", "ISO-8859-1", "", "çà", "çé"},
    {"Shift_JIS", "SHIFT_JIS", "", "表示カナ", "表名"},
    {"EUC-JP", "EUC-JP", "", "漢字かな", "漢名"},
    {"ISO-2022-JP", "ISO-2022-JP", "", "日本語", "語名"},
};

std::string convert(const Encoding &enc, const std::string &utf8) {
  std::string text = enc.bom + utf8;
  iconv_t cd = iconv_open(enc.iconv, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << enc.iconv;
  // The output may outgrow the input, and a full buffer would make the conversion fail. ASCII
  // doubles in UTF-16, and a lone kanji between ASCII letters in ISO-2022-JP turns 3 bytes into 8:
  // an escape of 3, the character's 2 and an escape of 3 back.
  std::string out(text.size() * 4 + 16, '\0');
  char *in = text.data();
  size_t in_left = text.size();
  char *o = out.data();
  size_t out_left = out.size();
  // A character the target encoding lacks makes the conversion fail here, so a table row with an
  // unsuitable word or name is reported as such and not as a parser error.
  EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<size_t>(-1)) << enc.iconv;
  iconv(cd, nullptr, nullptr, &o, &out_left);  // back to the initial shift state
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// The document, its external subset, an external parameter entity and an external parsed entity,
// each in its own encoding and each with names and text of that encoding's repertoire. The names
// that cross from one file to another are ASCII.
struct Fileset {
  std::string doc, dtd, pe, ent;
};

// The document takes d, the external subset s, and both the parameter entity and the parsed entity
// take e. Pass write_set the same three in the same order, or labels and bytes disagree.
Fileset fileset(const Encoding &d, const Encoding &s, const Encoding &e) {
  // A text declaration may leave out the version, while the document's XML declaration must have
  // it.
  auto decl = [](const Encoding &x, bool text_decl) {
    return std::string(text_decl ? "<?xml encoding=\"" : "<?xml version=\"1.0\" encoding=\"") + x.label + "\"?>";
  };
  std::string dn = d.name, sn = s.name, en = e.name;
  Fileset f;
  // The attribute refers only to the internal entity, because XML forbids references to external
  // entities in attribute values. The bars separate the replacement texts so that each can be told
  // apart in the dump.
  f.doc = decl(d, false) + "\n<!DOCTYPE " + dn + " SYSTEM \"sub/s.dtd\">\n<" + dn + " " + dn + "a=\"" + d.word +
          " &word;\">" + d.word + "|&ext;|&peword;|&word;<!-- " + d.word + " --><" + dn + "k/></" + dn + ">\n";
  // The parameter entity is referenced right after its declaration, which brings in the peword
  // declaration before the document's content uses it. Both system identifiers are relative to
  // sub/, where the subset lies, and not to the document.
  f.dtd = decl(s, true) + "\n<!-- " + s.word + " -->\n<!ELEMENT " + sn + " (#PCDATA|" + sn + "k)*>\n<!ATTLIST " + sn +
          " " + sn + "a CDATA \"" + s.word + "\">\n<!ENTITY word \"" + s.word +
          "\">\n<!ENTITY ext SYSTEM \"e.ent\">\n" + "<!ENTITY % " + sn + "p SYSTEM \"p.ent\">\n%" + sn + "p;\n";
  f.pe = decl(e, true) + "\n<!ELEMENT " + en + "p ANY>\n<!ENTITY peword \"" + e.word + "\">\n";
  // No line break follows the declaration, since it would count as entity content and show up in
  // the dump before the word.
  f.ent = decl(e, true) + e.word + "<" + en + ">" + e.word + "</" + en + ">";
  return f;
}

// Element names, attributes and text in document order, then the external subset's declarations.
void dump_nodes(const xmlNode *n, std::string &out) {
  for (; n != nullptr; n = n->next) {
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        out += "<" + std::string(reinterpret_cast<const char *>(n->name));
        for (const xmlAttr *a = n->attributes; a != nullptr; a = a->next) {
          xmlChar *v = xmlNodeListGetString(n->doc, a->children, 1);
          out += " " + std::string(reinterpret_cast<const char *>(a->name)) + "=" + reinterpret_cast<const char *>(v);
          xmlFree(v);
        }
        out += ">";
        dump_nodes(n->children, out);
        out += "</>";
        break;
      }
      case XML_TEXT_NODE: out += reinterpret_cast<const char *>(n->content); break;
      case XML_COMMENT_NODE: out += "<!--" + std::string(reinterpret_cast<const char *>(n->content)) + "-->"; break;
      case XML_ELEMENT_DECL:
      // Declarations start with the same common fields as ordinary nodes, so name and next can be
      // read through the node pointer. An entity's content lies beyond those fields and needs the
      // cast below.
      case XML_ATTRIBUTE_DECL: out += "[decl " + std::string(reinterpret_cast<const char *>(n->name)) + "]"; break;
      case XML_ENTITY_DECL: {
        auto *ent = reinterpret_cast<const xmlEntity *>(n);
        out += "[entity " + std::string(reinterpret_cast<const char *>(ent->name)) + "=" +
               (ent->content != nullptr ? reinterpret_cast<const char *>(ent->content) : "") + "]";
        break;
      }
      default: break;
    }
  }
}

std::string dump(xmlDocPtr doc) {
  if (doc == nullptr) return "(no document)";
  std::string out;
  dump_nodes(doc->children, out);
  if (doc->externalSubset != nullptr) dump_nodes(doc->externalSubset->children, out);
  return out;
}

// Entities are substituted so that their text, not a reference node, reaches the dump. Validation
// is not requested, which lets the root element carry a name the subset does not declare.
constexpr int LOAD = XML_PARSE_LOAD_DTD | XML_PARSE_SUBST_ENTITIES | XML_PARSE_NO_NETWORK;

struct Errors {
  std::vector<int> codes;
  static void sink(void *ctx, xmlErrorPtr err) { static_cast<Errors *>(ctx)->codes.push_back(err->code); }
  bool has(int code) const {
    for (int c : codes)
      if (c == code) return true;
    return false;
  }
};

class ExternalEntities : public ::testing::Test {
 protected:
  fs::path dir;
  Errors errors;
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files.
    dir = fs::path(TEST_BINARY_DIR) / ("external_entities_" + std::to_string(getpid()));
    fs::create_directories(dir / "sub");
    xmlSetStructuredErrorFunc(&errors, Errors::sink);
  }
  void TearDown() override {
    // The handler is global and points into this fixture, so it has to be unset before the fixture
    // is destroyed.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    fs::remove_all(dir);
  }
  std::string write(const std::string &name, const std::string &bytes) {
    fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // path is returned. Binary mode keeps newline translation from breaking UTF-16, and an
    // existing file is overwritten.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string write_set(const Fileset &f, const Encoding &d, const Encoding &s, const Encoding &e) {
    write("sub/s.dtd", convert(s, f.dtd));
    write("sub/p.ent", convert(e, f.pe));
    write("sub/e.ent", convert(e, f.ent));
    return write("doc.xml", convert(d, f.doc));
  }
  std::string pull(const std::string &path) {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, LOAD);
    std::string ret = dump(doc);
    xmlFreeDoc(doc);
    return ret;
  }
  // The document's bytes pushed in chunks of a few bytes; its entities are read from their files.
  std::string push(const std::string &path, size_t chunk) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No bytes are handed over yet, so the encoding has to be detected from the first chunks. The
    // path serves as the base for the document's relative system identifiers.
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, path.c_str());
    xmlCtxtUseOptions(ctxt, LOAD);
    for (size_t i = 0; i < bytes.size(); i += chunk)
      xmlParseChunk(ctxt, bytes.data() + i, static_cast<int>(std::min(chunk, bytes.size() - i)), 0);
    xmlParseChunk(ctxt, nullptr, 0, 1);
    // A push context can hold a partial tree after an error, so the flag decides, not the pointer.
    // Freeing the context does not free the document, hence the separate call.
    std::string ret = ctxt->wellFormed ? dump(ctxt->document) : "(not well formed)";
    xmlFreeDoc(ctxt->document);
    xmlFreeParserCtxt(ctxt);
    return ret;
  }
};

TEST_F(ExternalEntities, EachIsDecodedByItsOwnEncoding) {
  const Encoding &utf8 = ENCODINGS[0];
  for (const Encoding &d : ENCODINGS) {
    for (const Encoding &s : ENCODINGS) {
      for (const Encoding &e : ENCODINGS) {
        Fileset f = fileset(d, s, e);
        Fileset plain = f;
        // The same text all in UTF-8, labelled so.
        for (std::string *t : {&plain.doc, &plain.dtd, &plain.pe, &plain.ent})
          for (const Encoding &x : {d, s, e}) {
            std::string from = std::string("encoding=\"") + x.label + "\"";
            const std::string to = "encoding=\"UTF-8\"";
            // The search resumes behind the inserted label. For the UTF-8 row the old and new
            // labels are equal, and starting over from the front would never end.
            for (size_t at = t->find(from); at != std::string::npos; at = t->find(from, at + to.size()))
              t->replace(at, from.size(), to);
          }
        // Both sets use the same file names, so the expected dump must be taken before the next
        // write_set replaces the files.
        std::string expected = pull(write_set(plain, utf8, utf8, utf8));
        // Without this check, two failed parses would compare equal and pass.
        ASSERT_NE(expected, "(no document)");
        std::string path = write_set(f, d, s, e);
        SCOPED_TRACE(std::string(d.iconv) + " document, " + s.iconv + " subset, " + e.iconv + " entities");
        EXPECT_EQ(pull(path), expected);
        // Seven is odd, so chunks end inside characters: the first one holds bytes 0 to 6 and
        // splits the UTF-16 unit at bytes 6 and 7.
        EXPECT_EQ(push(path, 7), expected);
      }
    }
  }
  EXPECT_TRUE(errors.codes.empty());
}

// The expected text names the declared values and the entity texts of each file in its own encoding.
TEST_F(ExternalEntities, TheUtf8CopyHoldsEveryFilesText) {
  std::string got = pull(
      write_set(fileset(ENCODINGS[4], ENCODINGS[5], ENCODINGS[6]), ENCODINGS[4], ENCODINGS[5], ENCODINGS[6]));
  EXPECT_NE(got.find("<表名 表名a=表示カナ 漢字かな>表示カナ|日本語<語名>日本語</>|日本語|漢字かな"), std::string::npos)
      << got;
  EXPECT_NE(got.find("[entity peword=日本語]"), std::string::npos) << got;
}

TEST_F(ExternalEntities, AnEncodingNoConverterReadsIsTheEncodingError) {
  const Encoding &utf8 = ENCODINGS[0];
  const std::string unknown = "<?xml encoding=\"x-no-such-encoding\"?>\n";
  struct Case {
    const char *what;
    std::string dtd, pe, ent;
  };
  Fileset base = fileset(utf8, utf8, utf8);
  const Case cases[] = {
      {"external subset", unknown + "<!ENTITY word \"w\">", base.pe, base.ent},
      {"parameter entity", base.dtd, unknown + "<!ENTITY peword \"p\">", base.ent},
      {"parsed entity", base.dtd, base.pe, unknown + "text"},
  };
  // Each case swaps one file of a good set. The parsed entity is reached only through the
  // reference in the document's content, the other two while the DTD is read, and any of them must
  // fail the whole document.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    errors.codes.clear();
    Fileset f{base.doc, c.dtd, c.pe, c.ent};
    EXPECT_EQ(pull(write_set(f, utf8, utf8, utf8)), "(no document)");
    EXPECT_TRUE(errors.has(XML_ERR_UNSUPPORTED_ENCODING));
  }
}

// Declarations two and three parameter-entity levels deep, in other directories than the document,
// with relative system identifiers; one more inside an internal parameter entity declared down there.
class RelativeSystemIds : public ExternalEntities {
 protected:
  std::string doc;
  void SetUp() override {
    ExternalEntities::SetUp();
    doc = write("doc.xml", "<!DOCTYPE doc SYSTEM \"dtd/main.dtd\">\n<doc>&e1;|&e2;|&e3;|&e4;</doc>\n");
    // The e1 declaration follows the parameter entity reference on purpose: its base must be dtd/
    // again once a.mod, which lies in dtd/mod/, has ended. In a.mod, e2 follows %b; for the same
    // check one level down.
    write("dtd/main.dtd",
          "<!ELEMENT doc (#PCDATA)>\n<!ENTITY % a SYSTEM \"mod/a.mod\">\n%a;\n<!ENTITY e1 SYSTEM \"e1.txt\">\n");
    write("dtd/e1.txt", "one");
    // The internal entity has no location of its own, so e4 inside it resolves against a.mod, the
    // file that declares it, giving dtd/mod/e4.txt.
    write("dtd/mod/a.mod",
          "<!ENTITY % b SYSTEM \"deep/b.mod\">\n%b;\n<!ENTITY e2 SYSTEM \"e2.txt\">\n"
          "<!ENTITY % inner '<!ENTITY e4 SYSTEM \"e4.txt\">'>\n%inner;\n");
    write("dtd/mod/e2.txt", "two");
    write("dtd/mod/e4.txt", "four");
    write("dtd/mod/deep/b.mod", "<!ENTITY e3 SYSTEM \"e3.txt\">\n");
    write("dtd/mod/deep/e3.txt", "three");
    // Decoys beside the document and the subset: a wrong resolution reads these.
    for (const char *decoy : {"e2.txt", "e3.txt", "e4.txt", "dtd/e2.txt", "dtd/e3.txt", "dtd/e4.txt"})
      write(decoy, "wrong");
  }
  // Takes ownership of the document and frees it, so a parse call can be passed in directly; null
  // yields the fixed text.
  std::string content(xmlDocPtr d) {
    std::string ret = "(no document)";
    if (d != nullptr) {
      xmlChar *c = xmlNodeGetContent(xmlDocGetRootElement(d));
      ret = reinterpret_cast<const char *>(c);
      xmlFree(c);
    }
    xmlFreeDoc(d);
    return ret;
  }
};

TEST_F(RelativeSystemIds, ResolveAgainstTheEntityHoldingTheDeclaration) {
  EXPECT_EQ(content(xmlReadFile(doc.c_str(), nullptr, LOAD)), "one|two|three|four");
  std::ifstream in(doc, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Bytes in memory have no location, so the path passed along is what the relative identifiers
  // start from.
  EXPECT_EQ(content(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), doc.c_str(), nullptr, LOAD)),
            "one|two|three|four");
  xmlExternalEntityLoader saved = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  EXPECT_EQ(content(xmlReadFile(doc.c_str(), nullptr, LOAD)), "one|two|three|four");
  xmlSetExternalEntityLoader(saved);
  EXPECT_TRUE(errors.codes.empty());
}

// A caller's loader sees every resolved name and hands back inputs it leaves unnamed.
std::vector<std::string> asked;
// The loader's signature has no slot for user data, so the names go to a global that a test must
// clear first. A file that cannot be opened yields null, meaning no input.
xmlParserInputPtr memory_loader(const char *url, const char *, xmlParserCtxtPtr ctxt) {
  asked.push_back(url);
  std::ifstream in(url, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(bytes.data(), static_cast<int>(bytes.size()),
                                                              CHAR_ENC_NONE);
  // The input carries no file name, so nested identifiers such as deep/b.mod resolve only if the
  // parser keeps the requested name as the base.
  return xmlNewIOInputStream(ctxt, buf, CHAR_ENC_NONE);
}

TEST_F(RelativeSystemIds, ACallersLoaderSeesTheResolvedNames) {
  xmlExternalEntityLoader saved = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(memory_loader);
  asked.clear();
  std::string got = content(xmlReadFile(doc.c_str(), nullptr, LOAD));
  xmlSetExternalEntityLoader(saved);
  EXPECT_EQ(got, "one|two|three|four");
  std::string d = dir.string() + "/";
  // The document itself comes first, then the subset and its parameter entities, depth first as
  // they are referenced. The parsed entities follow in the order of the content's references, not
  // of their declarations: e3 is declared first but asked for third. The internal entity inner
  // causes no request.
  std::vector<std::string> expected = {doc,
                                       d + "dtd/main.dtd",
                                       d + "dtd/mod/a.mod",
                                       d + "dtd/mod/deep/b.mod",
                                       d + "dtd/e1.txt",
                                       d + "dtd/mod/e2.txt",
                                       d + "dtd/mod/deep/e3.txt",
                                       d + "dtd/mod/e4.txt"};
  EXPECT_EQ(asked, expected);
}

}  // namespace
