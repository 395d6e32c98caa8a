// Element content made only of plain-named elements, text, empty and the sequence, choice and
// repetition operators becomes an automaton of the core: its transitions are the children's names
// (carrying their element definitions) and "#text". A model is kept only when it is deterministic,
// and none is built for content whose references expand past a bound: shared definitions can make
// an automaton exponential in the schema, and the core's determinism test grows faster than it.
#include <cstdio>

#include "quorle/automata.h"
#include "quorle/hash.h"
#include "quorle/regexp.h"
#include "relaxng/pointer_table.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Walk marks of the compilation.
constexpr short kTesting = -20;
constexpr short kCompiled = -25;
// An element without a model whose content was searched for elements that can have one.
constexpr short kSearched = -30;
// Definitions one model may be built from, references expanded, and the element transitions among
// them: without epsilon moves a repetition of a choice of n elements has n * n transitions. Larger
// content is left to the tree validator. DocBook's largest models take 659 and 35.
constexpr int kMaxModelSteps = 4096;
constexpr int kMaxModelElements = 128;

const char *kindName(int kind) {
  switch (kind) {
    case kExcept: return "except";
    case kAttribute: return "attribute";
    case kInterleave: return "interleave";
    case kData: return "datatype";
    case kList: return "list";
    case kParam: return "param";
    case kValue: return "value";
    default: return "unknown";
  }
}

class Compiler {
 public:
  explicit Compiler(xmlRelaxNGParserCtxtPtr ctxt) : ctxt_(ctxt) {}

  int compileable(xmlRelaxNGDefinePtr def);
  int compile(xmlRelaxNGDefinePtr def);
  int tryCompile(xmlRelaxNGDefinePtr def);

 private:
  // The walks follow references; a chain deeper than the schema nesting bound is left uncompiled.
  struct Depth {
    explicit Depth(xmlRelaxNGParserCtxtPtr c) : ctxt(c) { ctxt->depth++; }
    ~Depth() { ctxt->depth--; }
    bool tooDeep() const { return ctxt->depth > kMaxNesting; }
    xmlRelaxNGParserCtxtPtr ctxt;
  };
  int compileList(xmlRelaxNGDefinePtr list) {
    for (xmlRelaxNGDefinePtr m = list; m != nullptr; m = m->next) {
      int r = compile(m);
      if (r != 0) return r;
    }
    return 0;
  }
  int tryList(xmlRelaxNGDefinePtr list) {
    for (xmlRelaxNGDefinePtr m = list; m != nullptr; m = m->next) {
      int r = tryCompile(m);
      if (r != 0) return r;
    }
    return 0;
  }
  // Builds the own model of a start or an element; an element's is kept only when deterministic.
  int buildModel(xmlRelaxNGDefinePtr def);

  xmlRelaxNGParserCtxtPtr ctxt_;
  // The element definitions of the model being built by name: two definitions of one name make
  // the model ambiguous, as the automaton does not tell their transitions apart.
  xmlHashTablePtr names_ = nullptr;
  bool ambiguous_ = false;
  // The definitions and the element transitions the model being built has taken so far.
  int steps_ = 0;
  int elements_ = 0;
};

int Compiler::compileable(xmlRelaxNGDefinePtr def) {
  if (def == nullptr) return -1;
  Depth depth(ctxt_);
  if (depth.tooDeep()) return 0;
  if (def->type == kElement) {
    if (!(def->dflags & (kMarkCompileable | kMarkNotCompileable)) && def->content != nullptr) {
      int ret = 1;
      for (xmlRelaxNGDefinePtr m = def->content; m != nullptr && ret == 1; m = m->next) ret = compileable(m);
      if (ret == 0) {
        def->dflags = static_cast<short>((def->dflags & ~kMarkCompileable) | kMarkNotCompileable);
      } else if (ret == 1 && !(def->dflags & kMarkNotCompileable)) {
        def->dflags |= kMarkCompileable;
      }
    }
    // As one transition of its parent's model an element needs a plain name.
    return def->name != nullptr && def->nameClass == nullptr ? 1 : 0;
  }
  if (def->dflags & kMarkCompileable) return 1;
  if (def->dflags & kMarkNotCompileable) return 0;
  int ret;
  switch (def->type) {
    case kNoop: ret = compileable(def->content); break;
    case kText:
    case kEmpty:
    case kNotAllowed: ret = 1; break;
    case kRef:
    case kExternalRef:
    case kParentRef:
      if (def->depth == kTesting) return 1;  // a recursion is assumed compileable
      def->depth = kTesting;
      ret = 1;
      for (xmlRelaxNGDefinePtr m = def->content; m != nullptr && ret == 1; m = m->next) ret = compileable(m);
      break;
    case kStart:
    case kOptional:
    case kZeroOrMore:
    case kOneOrMore:
    case kChoice:
    case kGroup:
    case kDefine:
      if (def->content == nullptr) return -1;
      ret = 1;
      for (xmlRelaxNGDefinePtr m = def->content; m != nullptr && ret == 1; m = m->next) ret = compileable(m);
      break;
    default: ret = 0; break;
  }
  if (ret == 0) def->dflags |= kMarkNotCompileable;
  else if (ret == 1) def->dflags |= kMarkCompileable;
  return ret;
}

int Compiler::buildModel(xmlRelaxNGDefinePtr def) {
  def->depth = kCompiled;
  xmlAutomataPtr savedAm = ctxt_->am;
  xmlAutomataStatePtr savedState = ctxt_->state;
  ctxt_->am = xmlNewAutomata();
  if (ctxt_->am == nullptr) {
    ctxt_->am = savedAm;
    ctxt_->state = savedState;
    return -1;
  }
  ctxt_->state = xmlAutomataGetInitState(ctxt_->am);
  xmlHashTablePtr savedNames = names_;
  bool savedAmbiguous = ambiguous_;
  int savedSteps = steps_;
  int savedElements = elements_;
  names_ = xmlHashCreate(10);
  ambiguous_ = names_ == nullptr;
  steps_ = 0;
  elements_ = 0;
  int ret = compileList(def->content);
  xmlAutomataSetFinalState(ctxt_->am, ctxt_->state);
  xmlRegexpPtr model = ret == 0 && !ambiguous_ ? xmlAutomataCompile(ctxt_->am) : nullptr;
  if (names_ != nullptr) xmlHashFree(names_, nullptr);
  names_ = savedNames;
  ambiguous_ = savedAmbiguous;
  steps_ = savedSteps;
  elements_ = savedElements;
  // A transition fires for one element definition only: where two could take a child, the content
  // is left to the tree validator, for the start as for an element.
  if (model != nullptr && xmlRegexpIsDeterminist(model) != 1) {
    xmlRegFreeRegexp(model);
    model = nullptr;
  }
  def->contModel = model;
  xmlFreeAutomata(ctxt_->am);
  ctxt_->am = savedAm;
  ctxt_->state = savedState;
  return ret;
}

int Compiler::compile(xmlRelaxNGDefinePtr def) {
  if (def == nullptr) return -1;
  Depth depth(ctxt_);
  if (depth.tooDeep()) return -1;
  // A model that will not be kept is built no further; the elements below still get theirs.
  if (!ambiguous_ && ++steps_ > kMaxModelSteps) ambiguous_ = true;
  if (ambiguous_) return tryCompile(def);
  xmlAutomataPtr am = ctxt_->am;
  switch (def->type) {
    case kStart:
      if (compileable(def) == 1 && def->depth != kCompiled) return buildModel(def);
      return 0;
    case kElement: {
      if (am != nullptr && def->name != nullptr) {
        const xmlChar *ns = def->ns != nullptr && def->ns[0] != 0 ? def->ns : nullptr;
        void *known = names_ != nullptr ? xmlHashLookup2(names_, def->name, ns) : nullptr;
        if (known == nullptr && names_ != nullptr && xmlHashAddEntry2(names_, def->name, ns, def) != 0)
          ambiguous_ = true;
        if (known != nullptr && known != def) ambiguous_ = true;
        if (++elements_ > kMaxModelElements) {
          ambiguous_ = true;
          return tryCompile(def);
        }
        ctxt_->state = xmlAutomataNewTransition2(am, ctxt_->state, nullptr, def->name, ns, def);
        if (ctxt_->state == nullptr) return -1;
      }
      xmlAutomataStatePtr state = ctxt_->state;
      int ret = (def->dflags & kMarkCompileable) && def->depth != kCompiled ? buildModel(def) : tryCompile(def);
      ctxt_->am = am;
      ctxt_->state = state;
      return ret;
    }
    case kNoop: return compile(def->content);
    case kOptional: {
      xmlAutomataStatePtr from = ctxt_->state;
      int ret = compileList(def->content);
      xmlAutomataNewEpsilon(am, from, ctxt_->state);
      return ret;
    }
    case kZeroOrMore: {
      ctxt_->state = xmlAutomataNewEpsilon(am, ctxt_->state, nullptr);
      xmlAutomataStatePtr loop = ctxt_->state;
      int ret = compileList(def->content);
      xmlAutomataNewEpsilon(am, ctxt_->state, loop);
      ctxt_->state = xmlAutomataNewEpsilon(am, loop, nullptr);
      return ret;
    }
    case kOneOrMore: {
      int ret = compileList(def->content);
      if (ret != 0) return ret;
      xmlAutomataStatePtr loop = ctxt_->state;
      ret = compileList(def->content);
      xmlAutomataNewEpsilon(am, ctxt_->state, loop);
      ctxt_->state = xmlAutomataNewEpsilon(am, loop, nullptr);
      return ret;
    }
    case kChoice: {
      xmlAutomataStatePtr from = ctxt_->state;
      xmlAutomataStatePtr target = nullptr;
      for (xmlRelaxNGDefinePtr m = def->content; m != nullptr; m = m->next) {
        ctxt_->state = from;
        int ret = compile(m);
        if (ret != 0) return ret;
        if (target == nullptr) target = ctxt_->state;
        else xmlAutomataNewEpsilon(am, ctxt_->state, target);
      }
      ctxt_->state = target != nullptr ? target : from;
      return 0;
    }
    case kRef:
    case kExternalRef:
    case kParentRef:
    case kGroup:
    case kDefine: return compileList(def->content);
    case kText:
      ctxt_->state = xmlAutomataNewEpsilon(am, ctxt_->state, nullptr);
      xmlAutomataNewTransition(am, ctxt_->state, ctxt_->state, X("#text"), nullptr);
      ctxt_->state = xmlAutomataNewEpsilon(am, ctxt_->state, nullptr);
      return 0;
    case kEmpty: ctxt_->state = xmlAutomataNewEpsilon(am, ctxt_->state, nullptr); return 0;
    case kNotAllowed:
      // A state nothing leads to: what follows it cannot match, and a choice keeps its other branches.
      ctxt_->state = xmlAutomataNewState(am);
      return ctxt_->state != nullptr ? 0 : -1;
    default:
      // The compileable test keeps these out of compiled content.
      fprintf(stderr, "RNG internal error trying to compile %s\n", kindName(def->type));
      return 0;
  }
}

int Compiler::tryCompile(xmlRelaxNGDefinePtr def) {
  if (def == nullptr) return 0;
  Depth depth(ctxt_);
  if (depth.tooDeep()) return 0;
  if (def->type == kStart || def->type == kElement) {
    compileable(def);
    if ((def->dflags & kMarkCompileable) && def->depth != kCompiled) return buildModel(def);
  }
  switch (def->type) {
    case kNoop: return tryCompile(def->content);
    case kElement:
      // An element without a model may still hold elements that can have one: they are searched
      // once, so that the tree validator finds their models.
      if (def->depth == kCompiled || def->depth == kSearched) return 0;
      def->depth = kSearched;
      return tryList(def->content);
    case kDefine:
      // Shared by many references: searched once.
      if (def->depth == kSearched) return 0;
      def->depth = kSearched;
      return tryList(def->content);
    case kOptional:
    case kZeroOrMore:
    case kOneOrMore:
    case kChoice:
    case kGroup:
    case kStart:
    case kRef:
    case kExternalRef:
    case kParentRef: return tryList(def->content);
    default: return 0;
  }
}

}  // namespace

void compileContentModels(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGDefinePtr start) {
  Compiler compiler(ctxt);
  ctxt->am = nullptr;
  compiler.tryCompile(start);
}

namespace {
// The definition a reference or a define of one member leads to; any other is its own.
xmlRelaxNGDefinePtr stepThrough(xmlRelaxNGDefinePtr def) {
  static_assert(kRef == kDefine + 1 && kExternalRef == kDefine + 2 && kParentRef == kDefine + 3);
  xmlRelaxNGDefinePtr to = def->content;
  bool leads = to != nullptr && static_cast<unsigned>(def->type - kDefine) <= 3 &&
               (def->type != kDefine || to->next == nullptr);
  return leads ? to : def;
}
}  // namespace

xmlRelaxNGDefinePtr throughReferences(xmlRelaxNGDefinePtr def) {
  for (xmlRelaxNGDefinePtr to = stepThrough(def); to != def; to = stepThrough(def)) def = to;
  return def;
}

void linkReferences(xmlRelaxNGParserCtxtPtr ctxt) {
  for (int i = 0; i < ctxt->defNr; i++) {
    // References in a cycle no walk reaches (walks that reach one are refused) lead nowhere.
    xmlRelaxNGDefinePtr def = ctxt->defTab[i];
    for (int hops = 0; hops < kMaxNesting; hops++) {
      xmlRelaxNGDefinePtr to = stepThrough(def);
      if (to == def) {
        ctxt->defTab[i]->reached = def;
        break;
      }
      def = to;
    }
  }
  for (int i = 0; i < ctxt->defNr; i++) {
    xmlRelaxNGDefinePtr def = ctxt->defTab[i];
    if (def->type != kOptional && def->type != kZeroOrMore && def->type != kOneOrMore) continue;
    def->lead = contentLead(def);
    def->dflags |= kMarkLeadKnown;
  }
  // A branch that leads where an earlier one of its choice does would only repeat that one's walk:
  // shared definitions chosen twice, level under level, would otherwise be walked once per way
  // down. Without memory for the table a branch is simply walked again.
  PointerTable earlier;
  for (int i = 0; i < ctxt->defNr; i++) {
    xmlRelaxNGDefinePtr def = ctxt->defTab[i];
    if (def->type != kChoice) continue;
    for (xmlRelaxNGDefinePtr branch = def->content; branch != nullptr; branch = branch->next) {
      TableKey key{0, def, branch->reached, nullptr};
      if (branch->reached == nullptr) continue;
      if (earlier.find(key) != nullptr) branch->dflags |= kMarkRepeatsBranch;
      else if (!earlier.insert(key, branch)) return;
    }
  }
}

}  // namespace quorle::relaxng
