// Automata built token by token and run in push mode: the construction interface, epsilon
// elimination, compact and state forms (compared on random automata against a naive
// simulation), error information, wildcards and the mended faults.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "error_capture.h"
#include "exec_services.h"
#include "quorle/automata.h"
#include "quorle/memory.h"
#include "quorle/regexp.h"

namespace {

// Casts without copying: the pointer is good only as long as the string behind it, which for a
// temporary std::string is the end of the full expression that makes it.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Pushes the tokens and then the end: 1 accepted, 0 not final, negative an error.
int pushAll(xmlRegexpPtr re, const std::vector<std::string> &tokens) {
  // -100 is a value no test expects from the library, so a context that could not be made stands
  // out in a failed comparison. To a caller that asks only for something other than 1 it counts as
  // not accepted.
  xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
  if (exec == nullptr) return -100;
  int ret = 0;
  for (const auto &t : tokens) {
    ret = xmlRegExecPushString(exec, X(t.c_str()), nullptr);
    if (ret < 0) break;
  }
  // The end is pushed only after tokens that were all taken, so the code of the first refusal is
  // what the caller sees. With no tokens ret is still 0 and the end alone decides.
  if (ret >= 0) ret = xmlRegExecPushString(exec, nullptr, nullptr);
  xmlRegFreeExecCtxt(exec);
  return ret;
}

// Relies on the state form answering the empty string with something other than -1, whether it
// matches or not. The tests use this to make sure that a model has the form they mean to exercise.
bool isCompact(xmlRegexpPtr re) {
  // A compact regexp has no states: string matching refuses it.
  return xmlRegexpExec(re, X("")) == -1;
}

// Fault: eliminating epsilons must not change the language.
TEST(Automata, EpsilonEliminationKeepsTheLanguage) {
  // s0 goes by a to s1 and by b to s2, s1 by an epsilon to s2, and s2 by c to s3, with s1 and s3
  // final. The language is a, a c and b c.
  xmlAutomataPtr am = xmlNewAutomata();
  ASSERT_NE(am, nullptr);
  xmlAutomataStatePtr s0 = xmlAutomataGetInitState(am);
  xmlAutomataStatePtr s1 = xmlAutomataNewState(am);
  xmlAutomataStatePtr s2 = xmlAutomataNewState(am);
  xmlAutomataStatePtr s3 = xmlAutomataNewState(am);
  ASSERT_NE(xmlAutomataNewTransition(am, s0, s1, X("a"), nullptr), nullptr);
  ASSERT_NE(xmlAutomataNewEpsilon(am, s1, s2), nullptr);
  ASSERT_NE(xmlAutomataNewTransition(am, s0, s2, X("b"), nullptr), nullptr);
  ASSERT_NE(xmlAutomataNewTransition(am, s2, s3, X("c"), nullptr), nullptr);
  xmlAutomataSetFinalState(am, s1);
  xmlAutomataSetFinalState(am, s3);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(pushAll(re, {"a"}), 1);
  EXPECT_EQ(pushAll(re, {"a", "c"}), 1);
  EXPECT_EQ(pushAll(re, {"b", "c"}), 1);
  // After b the run stands in s2, which is not final. Were s1 and s2 merged across their epsilon,
  // s2 would take over the final mark of s1 and b alone would be accepted.
  EXPECT_NE(pushAll(re, {"b"}), 1);
  EXPECT_NE(pushAll(re, {}), 1);
  xmlRegFreeRegexp(re);
  xmlFreeAutomata(am);
}

// Long epsilon chains are walked without deep recursion; work past the bounds is refused.
TEST(Automata, LongPlainEpsilonChain) {
  xmlAutomataPtr am = xmlNewAutomata();
  xmlAutomataStatePtr state = xmlAutomataGetInitState(am);
  // This state has no way out and is not final, so the epsilons into it add work for the compiler
  // but nothing to the language, which stays the single token end.
  xmlAutomataStatePtr dead = xmlAutomataNewState(am);
  for (int i = 0; i < 60000; i++) {
    xmlAutomataStatePtr next = xmlAutomataNewState(am);
    xmlAutomataNewEpsilon(am, state, next);
    // A second way out keeps each state from being bypassed.
    xmlAutomataNewEpsilon(am, state, dead);
    state = next;
  }
  // A null target makes the call create a state and return it, which is how most tests here get
  // the state they mark final.
  xmlAutomataStatePtr end = xmlAutomataNewTransition(am, state, nullptr, X("end"), nullptr);
  xmlAutomataSetFinalState(am, end);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(pushAll(re, {"end"}), 1);
  EXPECT_NE(pushAll(re, {}), 1);
  xmlRegFreeRegexp(re);
  xmlFreeAutomata(am);
}

TEST(Automata, LongEpsilonChains) {
  for (int length : {100000, 3000}) {
    xmlAutomataPtr am = xmlNewAutomata();
    xmlAutomataStatePtr state = xmlAutomataGetInitState(am);
    xmlAutomataStatePtr dead = xmlAutomataNewState(am);
    for (int i = 0; i < length; i++) {
      xmlAutomataStatePtr next = xmlAutomataNewState(am);
      xmlAutomataNewEpsilon(am, state, next);
      // A second way out keeps each state from being bypassed.
      xmlAutomataNewTransition(am, state, dead, X("x"), nullptr);
      state = next;
    }
    xmlAutomataStatePtr end = xmlAutomataNewTransition(am, state, nullptr, X("end"), nullptr);
    xmlAutomataSetFinalState(am, end);
    // Each state keeps its own way and a skip to the next rather than copies of every later one.
    ErrorCapture capture;
    xmlRegexpPtr re = xmlAutomataCompile(am);
    ASSERT_NE(re, nullptr) << length;
    EXPECT_TRUE(capture.errors().empty());
    // The x transitions all lead to the same dead state, so x still has one target from wherever
    // it is taken, and many equal ways are no ambiguity.
    EXPECT_EQ(xmlRegexpIsDeterminist(re), 1);
    EXPECT_EQ(pushAll(re, {"end"}), 1);
    // x is taken but leads to the dead state, so the input falls short at its end. In the next
    // line end reaches the final state, which has no transition for the x that follows.
    EXPECT_NE(pushAll(re, {"x"}), 1);
    EXPECT_NE(pushAll(re, {"end", "x"}), 1);
    xmlRegFreeRegexp(re);
    xmlFreeAutomata(am);
  }
}

TEST(Automata, StartStateSetFinalAcceptsEmptyInput) {
  xmlAutomataPtr am = xmlNewAutomata();
  xmlAutomataStatePtr start = xmlAutomataGetInitState(am);
  // Gives the start an epsilon to a new state that is not final. The start's own final mark has to
  // outlast the elimination of that epsilon for the empty input to be accepted.
  xmlAutomataNewEpsilon(am, start, nullptr);
  xmlAutomataNewTransition(am, am != nullptr ? xmlAutomataGetInitState(am) : nullptr, nullptr, X("x"), nullptr);
  xmlAutomataSetFinalState(am, start);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  ASSERT_NE(re, nullptr);
  xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
  EXPECT_EQ(xmlRegExecPushString(exec, nullptr, nullptr), 1);
  // Asking for the end a second time has to give the same answer: the end uses up nothing and
  // leaves the context where it stood.
  EXPECT_EQ(xmlRegExecPushString(exec, nullptr, nullptr), 1);
  xmlRegFreeExecCtxt(exec);
  xmlRegFreeRegexp(re);
  xmlFreeAutomata(am);
}

TEST(Automata, ArgumentChecks) {
  xmlAutomataPtr am = xmlNewAutomata();
  xmlAutomataStatePtr s = xmlAutomataGetInitState(am);
  // A maximum of 0 is refused here, and a minimum above the maximum in the next line. A minimum of
  // 0 is fine in itself: the test after this one builds its transition with 0 and 1.
  EXPECT_EQ(xmlAutomataNewCountTrans(am, s, nullptr, X("a"), 0, 0, nullptr), nullptr);
  EXPECT_EQ(xmlAutomataNewCountTrans(am, s, nullptr, X("a"), 3, 2, nullptr), nullptr);
  // The once form is stricter than the counted one: it refuses the minimum of 0 that
  // xmlAutomataNewCountTrans takes with the same maximum of 1.
  EXPECT_EQ(xmlAutomataNewOnceTrans(am, s, nullptr, X("a"), 0, 1, nullptr), nullptr);
  EXPECT_EQ(xmlAutomataNewTransition(am, nullptr, nullptr, X("a"), nullptr), nullptr);
  EXPECT_EQ(xmlAutomataNewTransition(am, s, nullptr, nullptr, nullptr), nullptr);
  // The counter arguments are indexes of counters made earlier by xmlAutomataNewCounter. This
  // automaton was given none that way, so 7 is refused as -1 is.
  EXPECT_EQ(xmlAutomataNewCountedTrans(am, s, nullptr, -1), nullptr);
  EXPECT_EQ(xmlAutomataNewCounterTrans(am, s, nullptr, 7), nullptr);
  EXPECT_EQ(xmlAutomataSetFinalState(am, nullptr), -1);
  EXPECT_EQ(xmlAutomataSetFinalState(nullptr, s), -1);
  EXPECT_EQ(xmlAutomataIsDeterminist(nullptr), -1);
  EXPECT_EQ(xmlAutomataCompile(nullptr), nullptr);
  EXPECT_EQ(xmlAutomataGetInitState(nullptr), nullptr);
  EXPECT_EQ(xmlRegNewExecCtxt(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(xmlRegExecPushString(nullptr, X("a"), nullptr), -1);
  xmlFreeAutomata(am);
  // Both free functions take null, so cleanup code need not test for an object that was not made.
  xmlFreeAutomata(nullptr);
  xmlRegFreeExecCtxt(nullptr);
}

// A compact table has no place for a counter, so even a range as small as 0 to 1 has to keep the
// states. The form is checked first, since the answers alone would not show it.
TEST(Automata, CountedTokensKeepTheStateForm) {
  xmlAutomataPtr am = xmlNewAutomata();
  xmlAutomataStatePtr s = xmlAutomataGetInitState(am);
  xmlAutomataStatePtr end = xmlAutomataNewCountTrans(am, s, nullptr, X("a"), 0, 1, nullptr);
  ASSERT_NE(end, nullptr);
  xmlAutomataSetFinalState(am, end);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  ASSERT_NE(re, nullptr);
  EXPECT_FALSE(isCompact(re));
  // min 0 adds an epsilon: the end is reachable without a token.
  EXPECT_EQ(pushAll(re, {}), 1);
  EXPECT_EQ(pushAll(re, {"a"}), 1);
  xmlRegFreeRegexp(re);
  xmlFreeAutomata(am);
}

// A reset context, whatever it ran before and wherever that stopped, answers every push and the
// next-value query as a new context does; the end pushed with the values on a fall short answers as
// the next-value query before the end and the end do.
TEST(Automata, AResetContextRunsAsANewOne) {
  // One model for each way of running: a table, counters, saved alternatives from the first token
  // on, and saved alternatives after a plain step. A reset that forgets one kind of leftover state
  // shows when a context passes from one model to another.
  xmlRegexpPtr models[4];
  {  // a b* (compact)
    xmlAutomataPtr am = xmlNewAutomata();
    xmlAutomataStatePtr s0 = xmlAutomataGetInitState(am);
    xmlAutomataStatePtr s1 = xmlAutomataNewState(am);
    xmlAutomataNewTransition(am, s0, s1, X("a"), nullptr);
    xmlAutomataNewTransition(am, s1, s1, X("b"), nullptr);
    xmlAutomataSetFinalState(am, s1);
    models[0] = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
  }
  {  // a{2,3} b (counted)
    xmlAutomataPtr am = xmlNewAutomata();
    // The call repeats a two or three times on the way from the start to the state it returns. An
    // a a b is thus accepted, while a fourth a is refused by the counter's maximum.
    xmlAutomataStatePtr s1 = xmlAutomataNewCountTrans(am, xmlAutomataGetInitState(am), nullptr, X("a"), 2, 3, nullptr);
    xmlAutomataStatePtr s2 = xmlAutomataNewState(am);
    xmlAutomataNewTransition(am, s1, s2, X("b"), nullptr);
    xmlAutomataSetFinalState(am, s2);
    models[1] = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
  }
  {  // (a b | a c) d (not deterministic: rollbacks)
    xmlAutomataPtr am = xmlNewAutomata();
    xmlAutomataStatePtr s0 = xmlAutomataGetInitState(am);
    xmlAutomataStatePtr s1 = xmlAutomataNewState(am), s2 = xmlAutomataNewState(am);
    xmlAutomataStatePtr s3 = xmlAutomataNewState(am), s4 = xmlAutomataNewState(am);
    // Both transitions take a, so the context has to pick one and keep the other for later.
    // Whichever it tries first, one of the inputs going on with b or c makes it go back and
    // replace the choice.
    xmlAutomataNewTransition(am, s0, s1, X("a"), nullptr);
    xmlAutomataNewTransition(am, s0, s2, X("a"), nullptr);
    xmlAutomataNewTransition(am, s1, s3, X("b"), nullptr);
    xmlAutomataNewTransition(am, s2, s3, X("c"), nullptr);
    xmlAutomataNewTransition(am, s3, s4, X("d"), nullptr);
    xmlAutomataSetFinalState(am, s4);
    models[2] = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
  }
  {  // x (a b | a c) d: the rollbacks come after a token taken without one
    xmlAutomataPtr am = xmlNewAutomata();
    xmlAutomataStatePtr s0 = xmlAutomataGetInitState(am);
    xmlAutomataStatePtr s1 = xmlAutomataNewState(am), s2 = xmlAutomataNewState(am);
    xmlAutomataStatePtr s3 = xmlAutomataNewState(am), s4 = xmlAutomataNewState(am);
    xmlAutomataStatePtr s5 = xmlAutomataNewState(am);
    xmlAutomataNewTransition(am, s0, s5, X("x"), nullptr);
    xmlAutomataNewTransition(am, s5, s1, X("a"), nullptr);
    xmlAutomataNewTransition(am, s5, s2, X("a"), nullptr);
    xmlAutomataNewTransition(am, s1, s3, X("b"), nullptr);
    xmlAutomataNewTransition(am, s2, s3, X("c"), nullptr);
    xmlAutomataNewTransition(am, s3, s4, X("d"), nullptr);
    xmlAutomataSetFinalState(am, s4);
    models[3] = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
  }
  for (xmlRegexpPtr m : models) ASSERT_NE(m, nullptr);
  ASSERT_TRUE(isCompact(models[0]));
  ASSERT_FALSE(isCompact(models[1]));
  // Each model finds an input it accepts: a b b for the first, a a b for the second, a c d for the
  // third and x a c d for the fourth. The others stop short or are refused, such as x a b, which
  // lacks its d, so the contexts are left in many different conditions.
  const std::vector<std::vector<std::string>> inputs = {
      {}, {"a"}, {"a", "b", "b"}, {"a", "a", "b"}, {"a", "a", "a", "a"}, {"a", "c", "d"}, {"a", "c"}, {"x"}, {"b"},
      {"x", "a", "c", "d"}, {"x", "a", "b"}};
  // Every answer of a run: the pushes, then the next values and the end.
  auto run = [](xmlRegExecCtxtPtr exec, const std::vector<std::string> &tokens) {
    // The pushes go on after a refusal, unlike in pushAll, so that what a context answers once it
    // has failed is compared as well.
    std::vector<std::string> answers;
    for (const auto &t : tokens) answers.push_back(std::to_string(xmlRegExecPushString(exec, X(t.c_str()), nullptr)));
    xmlChar *values[8];
    // nbval goes in as the room in values and comes out as the count of tokens that can be taken;
    // nbneg counts those listed after them in the same array. The query comes before the end is
    // pushed, so that it describes the place the tokens led to.
    int nbval = 8, nbneg = 0, terminal = 0;
    answers.push_back(std::to_string(xmlRegExecNextValues(exec, &nbval, &nbneg, values, &terminal)));
    for (int i = 0; i < nbval + nbneg; i++) answers.push_back(reinterpret_cast<const char *>(values[i]));
    answers.push_back(std::to_string(xmlRegExecPushString(exec, nullptr, nullptr)));
    return answers;
  };
  // 4 models, 11 inputs and 4 models again make 176 reused contexts, and each is compared on the
  // 11 inputs, which is 1936 comparisons with a new context.
  for (xmlRegexpPtr before : models) {
    for (const auto &earlier : inputs) {
      for (xmlRegexpPtr after : models) {
        xmlRegExecCtxtPtr reused = xmlRegNewExecCtxt(before, nullptr, nullptr);
        ASSERT_NE(reused, nullptr);
        run(reused, earlier);
        // The reset may name another regexp than the one the context was made for, so here a
        // context also moves from the compact form to the state form and back.
        ASSERT_EQ(xmlRegExecReset(reused, after, nullptr, nullptr), 0);
        for (const auto &tokens : inputs) {
          xmlRegExecCtxtPtr fresh = xmlRegNewExecCtxt(after, nullptr, nullptr);
          EXPECT_EQ(run(reused, tokens), run(fresh, tokens)) << tokens.size();
          xmlRegFreeExecCtxt(fresh);
          // Without this second reset the next input would carry on from where the last one ended,
          // and the comparison with a new context would mean nothing.
          ASSERT_EQ(xmlRegExecReset(reused, after, nullptr, nullptr), 0);
        }
        xmlRegFreeExecCtxt(reused);
      }
    }
  }
  // The same run with the query and the end joined in one call. The values are read only when the
  // answer is 0 or negative, for the test asks nothing of them after an accepted end.
  auto ended = [](xmlRegExecCtxtPtr exec, const std::vector<std::string> &tokens) {
    std::vector<std::string> answers;
    for (const auto &t : tokens) answers.push_back(std::to_string(xmlRegExecPushString(exec, X(t.c_str()), nullptr)));
    xmlChar *values[8];
    int nbval = 8, nbneg = 0, terminal = 0;
    const int ret = xmlRegExecPushEnd(exec, &nbval, &nbneg, values, &terminal);
    answers.push_back(std::to_string(ret));
    if (ret <= 0)
      for (int i = 0; i < nbval + nbneg; i++) answers.push_back(reinterpret_cast<const char *>(values[i]));
    return answers;
  };
  for (xmlRegexpPtr m : models) {
    for (const auto &tokens : inputs) {
      xmlRegExecCtxtPtr one = xmlRegNewExecCtxt(m, nullptr, nullptr), other = xmlRegNewExecCtxt(m, nullptr, nullptr);
      std::vector<std::string> expected = run(one, tokens);
      const std::string end = expected.back();
      // With the end's answer taken off, expected holds the answers of the pushes, then the
      // query's own return code, then the values it found.
      expected.pop_back();
      // The pushes' answers, the end's, and on a fall short the values found before the end.
      const size_t queried = tokens.size();
      std::vector<std::string> want(expected.begin(), expected.begin() + static_cast<long>(queried));
      want.push_back(end);
      // The code of the query sits at index queried and has no counterpart in the joined call, so
      // it is skipped with the + 1. For the three tokens a a b, the pushes are at 0 to 2, the code
      // at 3 and the values from 4 on.
      if (std::stoi(end) <= 0) want.insert(want.end(), expected.begin() + static_cast<long>(queried) + 1, expected.end());
      EXPECT_EQ(ended(other, tokens), want) << tokens.size();
      xmlRegFreeExecCtxt(one);
      xmlRegFreeExecCtxt(other);
    }
  }
  EXPECT_EQ(xmlRegExecPushEnd(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(models[0], nullptr, nullptr);
  EXPECT_EQ(xmlRegExecReset(exec, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(xmlRegExecReset(nullptr, models[0], nullptr, nullptr), -1);
  xmlRegFreeExecCtxt(exec);
  // The regexps are freed last, once no context runs on them any more: a context is made for a
  // regexp and reads it with each push.
  for (xmlRegexpPtr m : models) xmlRegFreeRegexp(m);
}

// The token named towards an end passes over optional tokens and takes the earlier on ties.
TEST(Automata, TheTokenTowardsAnEndBeginsAShortestWay) {
  // x? (y | z)+ w
  xmlAutomataPtr am = xmlNewAutomata();
  // The epsilon from s0 to s1 makes x optional, and the one from s2 back to s1 repeats the choice
  // of y and z. s3 can be entered only by w.
  xmlAutomataStatePtr s0 = xmlAutomataGetInitState(am);
  xmlAutomataStatePtr s1 = xmlAutomataNewState(am), s2 = xmlAutomataNewState(am), s3 = xmlAutomataNewState(am);
  xmlAutomataNewTransition(am, s0, s1, X("x"), nullptr);
  xmlAutomataNewEpsilon(am, s0, s1);
  xmlAutomataNewTransition(am, s1, s2, X("y"), nullptr);
  xmlAutomataNewTransition(am, s1, s2, X("z"), nullptr);
  xmlAutomataNewEpsilon(am, s2, s1);
  xmlAutomataNewTransition(am, s2, s3, X("w"), nullptr);
  xmlAutomataSetFinalState(am, s3);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  xmlFreeAutomata(am);
  ASSERT_NE(re, nullptr);
  ASSERT_TRUE(isCompact(re));
  // From the start y w is shorter than x y w, so x is not named, and y was added before z; with y
  // skipped the answer is z. After y y with w skipped there is no name at all, although y could
  // still be taken: the skipped token is barred along the whole way, and each way to the end needs
  // w.
  const struct {
    std::vector<std::string> pushed;
    const char *skipped;
    const char *named;
  } cases[] = {
      {{}, nullptr, "y"}, {{}, "y", "z"}, {{"x"}, nullptr, "y"}, {{"x", "z"}, nullptr, "w"}, {{"y", "y"}, "w", nullptr},
  };
  for (const auto &c : cases) {
    xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
    // None of the pushed sequences reaches s3, so each push answers 0: taken, but not at an end.
    for (const auto &t : c.pushed) ASSERT_EQ(xmlRegExecPushString(exec, X(t.c_str()), nullptr), 0);
    const xmlChar *named = xmlRegExecTokenTowardsEnd(exec, c.skipped != nullptr ? X(c.skipped) : nullptr);
    // EXPECT_STREQ takes two null pointers as equal, which is what the last case, with no token to
    // name, relies on.
    EXPECT_STREQ(named != nullptr ? reinterpret_cast<const char *>(named) : nullptr, c.named) << c.pushed.size();
    xmlRegFreeExecCtxt(exec);
  }
  xmlRegFreeRegexp(re);
}

TEST(Automata, CompileTwiceGivesNoStates) {
  xmlAutomataPtr am = xmlNewAutomata();
  xmlAutomataStatePtr end = xmlAutomataNewTransition(am, xmlAutomataGetInitState(am), nullptr, X("a"), nullptr);
  xmlAutomataSetFinalState(am, end);
  xmlRegexpPtr first = xmlAutomataCompile(am);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(isCompact(first));
  // The first compile took the states out of the automaton. The second still returns an object,
  // which has to be freed like the first, but no context can be made for it. A caller that
  // compiles again must not take a result other than null for a usable model.
  xmlRegexpPtr second = xmlAutomataCompile(am);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(xmlRegNewExecCtxt(second, nullptr, nullptr), nullptr);
  xmlRegFreeRegexp(first);
  xmlRegFreeRegexp(second);
  xmlFreeAutomata(am);
}

// What the callback was handed, in the order of the calls. The test passes a pointer to it as the
// context's data, so it has to outlive the context.
struct Seen {
  std::vector<std::string> tokens;
  std::vector<long> data;
};

void recordCallback(void *data, const xmlChar *token, void *transdata, void *inputdata) {
  auto *seen = static_cast<Seen *>(data);
  seen->tokens.push_back(reinterpret_cast<const char *>(token));
  // Packs the data of the transition and that of the push into one number to check their pairing:
  // transition data 1 with input data 7 gives 107. This holds apart as long as the input data
  // stays below 100.
  seen->data.push_back(reinterpret_cast<long>(transdata) * 100 + reinterpret_cast<long>(inputdata));
}

// Both forms: a plain sequence compacts; the same with an unused counter keeps its states.
xmlRegexpPtr buildSequence(bool withCounter) {
  xmlAutomataPtr am = xmlNewAutomata();
  xmlAutomataStatePtr s = xmlAutomataGetInitState(am);
  // The transition data are the small numbers 1 to 3 cast to pointers. They are not to be
  // dereferenced; recordCallback only casts them back.
  xmlAutomataStatePtr a = xmlAutomataNewTransition(am, s, nullptr, X("a"), reinterpret_cast<void *>(1));
  xmlAutomataStatePtr b = xmlAutomataNewTransition2(am, a, nullptr, X("b"), X("ns"), reinterpret_cast<void *>(2));
  xmlAutomataNewTransition2(am, a, b, X("c"), X(""), reinterpret_cast<void *>(3));
  xmlAutomataSetFinalState(am, b);
  // No transition refers to this counter. Its mere presence is enough to keep the automaton out of
  // the compact form, and the tests below use it as their switch between the two forms.
  if (withCounter) xmlAutomataNewCounter(am, 0, 1);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  xmlFreeAutomata(am);
  return re;
}

TEST(PushMode, CallbacksTwoPartTokensAndErrorInfo) {
  for (bool withCounter : {false, true}) {
    xmlRegexpPtr re = buildSequence(withCounter);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(isCompact(re), !withCounter);
    Seen seen;
    xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, recordCallback, &seen);
    EXPECT_EQ(xmlRegExecPushString(exec, X("a"), reinterpret_cast<void *>(7)), 0);
    // The two parts match the model's b and ns as one token. The answer is 1 rather than 0, since
    // the state reached is final, before any end is pushed.
    EXPECT_EQ(xmlRegExecPushString2(exec, X("b"), X("ns"), reinterpret_cast<void *>(8)), 1);
    EXPECT_EQ(xmlRegExecPushString(exec, nullptr, nullptr), 1);
    EXPECT_EQ(seen.tokens.size(), 2u);
    EXPECT_EQ(seen.data, (std::vector<long>{107, 208}));
    xmlRegFreeExecCtxt(exec);

    exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
    EXPECT_EQ(xmlRegExecPushString(exec, X("a"), nullptr), 0);
    EXPECT_EQ(xmlRegExecPushString(exec, X("c"), nullptr), 1);  // an empty second part is left out
    xmlRegFreeExecCtxt(exec);

    exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
    EXPECT_EQ(xmlRegExecPushString(exec, X("a"), nullptr), 0);
    EXPECT_EQ(xmlRegExecPushString(exec, X("z"), nullptr), -1);
    // b with ns would have been right after a, but the context has already failed on z: the
    // refusal stays, and later pushes do not mend it.
    EXPECT_EQ(xmlRegExecPushString(exec, X("b|ns"), nullptr), -1);
    const xmlChar *err = nullptr;
    xmlChar *values[4];
    int nbval = 4;
    int nbneg = 0;
    int terminal = -1;
    EXPECT_EQ(xmlRegExecErrInfo(exec, &err, &nbval, &nbneg, values, &terminal), 0);
    ASSERT_NE(err, nullptr);
    // The token named is z, the first one refused, and not b|ns, which was pushed after it. The
    // tokens listed are likewise those that could have come after a.
    EXPECT_STREQ(reinterpret_cast<const char *>(err), "z");
    ASSERT_EQ(nbval, 2);
    // Compared as a set, so the test does not depend on the order in which the two forms list
    // their tokens.
    std::set<std::string> accepted{reinterpret_cast<char *>(values[0]), reinterpret_cast<char *>(values[1])};
    EXPECT_EQ(accepted, (std::set<std::string>{"b|ns", "c"}));
    EXPECT_EQ(nbneg, 0);
    // With room for one value only one of the two is given, and the call still succeeds. No room
    // at all, as in the next query, is an error instead.
    nbval = 1;
    EXPECT_EQ(xmlRegExecNextValues(exec, &nbval, &nbneg, values, &terminal), 0);
    EXPECT_EQ(nbval, 1);
    nbval = 0;
    EXPECT_EQ(xmlRegExecNextValues(exec, &nbval, &nbneg, values, &terminal), -1);
    xmlRegFreeExecCtxt(exec);
    xmlRegFreeRegexp(re);
  }
}

TEST(PushMode, JoinBufferBoundary) {
  std::string first(74, 'p');
  // The first part and the separator take 75 characters, so the joined tokens have 149, 150 and
  // 475. With the closing zero that is 150, 151 and 476 bytes, which tries lengths next to each
  // other and one far beyond.
  for (size_t second : {74u, 75u, 400u}) {
    std::string name(second, 'n');
    std::string joined = first + "|" + name;
    xmlAutomataPtr am = xmlNewAutomata();
    // The model is given the token already joined, while the push below gives it in two parts.
    // Only the same joining by a bar, with nothing cut off, makes them equal.
    xmlAutomataStatePtr end = xmlAutomataNewTransition(am, xmlAutomataGetInitState(am), nullptr, X(joined.c_str()),
                                                       nullptr);
    xmlAutomataSetFinalState(am, end);
    xmlRegexpPtr re = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
    xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
    EXPECT_EQ(xmlRegExecPushString2(exec, X(first.c_str()), X(name.c_str()), nullptr), 1) << second;
    xmlRegFreeExecCtxt(exec);
    xmlRegFreeRegexp(re);
  }
}

// Fault: a pushed token is data; only the model's tokens carry wildcards.
TEST(PushMode, WildcardsBelongToTheModel) {
  for (bool withCounter : {false, true}) {
    xmlAutomataPtr am = xmlNewAutomata();
    xmlAutomataStatePtr end = xmlAutomataNewTransition2(am, xmlAutomataGetInitState(am), nullptr, X("*"), X("ns"),
                                                        nullptr);
    xmlAutomataStatePtr other = xmlAutomataNewTransition2(am, xmlAutomataGetInitState(am), nullptr, X("a"), X("other"),
                                                          nullptr);
    xmlAutomataSetFinalState(am, end);
    xmlAutomataSetFinalState(am, other);
    if (withCounter) xmlAutomataNewCounter(am, 0, 1);
    xmlRegexpPtr re = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(pushAll(re, {"anything|ns"}), 1);
    EXPECT_EQ(pushAll(re, {"a|other"}), 1);
    // Were the pushed star read as a wildcard, a|* would match the model's a|other. The lone star
    // is refused as well, since the model's *|ns asks for a second part.
    EXPECT_NE(pushAll(re, {"a|*"}), 1);
    EXPECT_NE(pushAll(re, {"*|other2"}), 1);
    EXPECT_NE(pushAll(re, {"*"}), 1);
    xmlRegFreeRegexp(re);
  }
}

// A table whose tokens hold no wildcard takes only a token equal to one: a prefix, a longer token
// or a pushed wildcard is none, with or without a wildcard elsewhere in the table.
TEST(PushMode, TableTokensWithoutWildcardsMatchOnlyTheirEquals) {
  for (bool withWildcard : {false, true}) {
    xmlAutomataPtr am = xmlNewAutomata();
    xmlAutomataStatePtr s = xmlAutomataGetInitState(am);
    // Each token leads to a final state of its own, so a token taken is also a token accepted and
    // the verdict depends on the matching alone.
    xmlAutomataSetFinalState(am, xmlAutomataNewTransition2(am, s, nullptr, X("name"), X("ns"), nullptr));
    xmlAutomataSetFinalState(am, xmlAutomataNewTransition(am, s, nullptr, X("note"), nullptr));
    if (withWildcard) xmlAutomataSetFinalState(am, xmlAutomataNewTransition2(am, s, nullptr, X("*"), X("w"), nullptr));
    xmlRegexpPtr re = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
    ASSERT_TRUE(isCompact(re));
    // not is a prefix of note and notes goes beyond it; name lacks the second part and name|n has
    // only part of it. any|w is accepted in the round that adds *|w and refused in the other, so
    // the wildcard has to work without loosening the match of its neighbours.
    const struct {
      const char *token;
      bool accepted;
    } cases[] = {{"name|ns", true}, {"note", true},    {"not", false},         {"notes", false},
                 {"name", false},   {"name|n", false}, {"*", false},           {"name|*", false},
                 {"*|ns", false},   {"", false},       {"any|w", withWildcard}};
    for (const auto &c : cases)
      EXPECT_EQ(pushAll(re, {c.token}) == 1, c.accepted) << c.token << (withWildcard ? " beside a wildcard" : "");
    xmlRegFreeRegexp(re);
  }
}

TEST(PushMode, NegatedTokensOnlyMatchTwoPartPushes) {
  xmlAutomataPtr am = xmlNewAutomata();
  // Long enough to be cut when the expected tokens are listed: the check at the end of the test
  // finds 199 characters, although the name alone has 300.
  std::string longName(300, 'x');
  xmlAutomataStatePtr end = xmlAutomataNewNegTrans(am, xmlAutomataGetInitState(am), nullptr, X("a"),
                                                   X(longName.c_str()), nullptr);
  xmlAutomataSetFinalState(am, end);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  xmlFreeAutomata(am);
  ASSERT_NE(re, nullptr);
  EXPECT_FALSE(isCompact(re));
  xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
  // The pair differs from the negated one, so it is taken. The same text pushed below as one
  // string, b|ns, is refused: the negated transition answers only to a push made in two parts.
  EXPECT_EQ(xmlRegExecPushString2(exec, X("b"), X("ns"), nullptr), 1);
  xmlRegFreeExecCtxt(exec);
  exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
  EXPECT_EQ(xmlRegExecPushString(exec, X("b|ns"), nullptr), -1);
  xmlChar *values[2];
  int nbval = 2;
  int nbneg = 0;
  // The error token and the terminal flag can be left out by passing null, and the negated
  // transition is counted in nbval.
  xmlRegExecErrInfo(exec, nullptr, &nbval, &nbneg, values, nullptr);
  ASSERT_EQ(nbval, 1);
  EXPECT_EQ(strlen(reinterpret_cast<char *>(values[0])), 199u);
  xmlRegFreeExecCtxt(exec);
  xmlRegFreeRegexp(re);
}

// Fault: no routine writes to the standard streams; internal conditions are reported.
TEST(PushMode, NothingReachesTheStandardStreams) {
  // Text still buffered from earlier tests has to go out now. Flushed after the redirection it
  // would land in the sink and be blamed on the library.
  fflush(stdout);
  fflush(stderr);
  int saved[2] = {dup(1), dup(2)};
  FILE *sink = tmpfile();
  ASSERT_NE(sink, nullptr);
  // Redirecting the descriptors rather than the FILE objects also catches output written directly
  // to 1 or 2. From here to the restoration only EXPECT checks are used, for an ASSERT would
  // return and leave both streams pointing at the sink.
  dup2(fileno(sink), 1);
  dup2(fileno(sink), 2);
  {
    ErrorCapture capture;
    // String matching on a token automaton in state form tests characters against tokens.
    xmlAutomataPtr am = xmlNewAutomata();
    xmlAutomataStatePtr end = xmlAutomataNewTransition(am, xmlAutomataGetInitState(am), nullptr, X("a"), nullptr);
    xmlAutomataSetFinalState(am, end);
    xmlAutomataNewCounter(am, 0, 1);
    xmlRegexpPtr re = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
    // The states hold a string token where string matching has a character to test, which is an
    // internal condition with a code of its own, -4, and not a plain mismatch.
    EXPECT_EQ(xmlRegexpExec(re, X("a")), -4);
    xmlRegFreeRegexp(re);
    EXPECT_EQ(xmlRegexpCompile(X("(a")), nullptr);
  }
  // Flushed before the descriptors are put back, so that anything the library left in a buffer
  // reaches the sink and is counted.
  fflush(stdout);
  fflush(stderr);
  dup2(saved[0], 1);
  dup2(saved[1], 2);
  close(saved[0]);
  close(saved[1]);
  // Descriptors 1 and 2 were copies of the sink's and shared its file offset, so a single byte
  // written through either would move the position from 0.
  EXPECT_EQ(ftell(sink), 0);
  fclose(sink);
}

// A random automaton over the tokens a, b and c, with the naive answer by state sets.
struct RandomAutomaton {
  struct Edge {
    int from;
    int to;
    int token;  // -1 epsilon
  };
  // States are numbered from 0, and 0 is the start both in accepts and in compile. The edges and
  // finals refer to these numbers.
  int states;
  std::vector<Edge> edges;
  std::set<int> finals;

  // Follows the ways at once: the set of states the input so far can lead to, closed under
  // epsilons after each token. A token no state can take empties the set, which then stays empty,
  // and the answer is false.
  bool accepts(const std::vector<int> &input) const {
    std::set<int> cur = closure({0});
    for (int tok : input) {
      std::set<int> next;
      for (const auto &e : edges) {
        if (e.token == tok && cur.count(e.from)) next.insert(e.to);
      }
      cur = closure(next);
    }
    for (int s : cur) {
      if (finals.count(s)) return true;
    }
    return false;
  }

  std::set<int> closure(std::set<int> set) const {
    // Goes over the edges until a pass adds nothing. The set only grows and the states are finite
    // in number, so cycles of epsilons end too.
    bool grew = true;
    while (grew) {
      grew = false;
      for (const auto &e : edges) {
        if (e.token < 0 && set.count(e.from) && !set.count(e.to)) {
          set.insert(e.to);
          grew = true;
        }
      }
    }
    return set;
  }

  // Builds the same automaton through the library. map turns state numbers into the library's
  // states, with the initial one at 0, and forceStates adds the unused counter that keeps the
  // state form.
  xmlRegexpPtr compile(bool forceStates, const std::vector<std::string> &names = {"a", "b", "c"}) const {
    xmlAutomataPtr am = xmlNewAutomata();
    std::vector<xmlAutomataStatePtr> map = {xmlAutomataGetInitState(am)};
    for (int i = 1; i < states; i++) map.push_back(xmlAutomataNewState(am));
    for (const auto &e : edges) {
      if (e.token < 0) {
        xmlAutomataNewEpsilon(am, map[e.from], map[e.to]);
      } else {
        xmlAutomataNewTransition(am, map[e.from], map[e.to], X(names[e.token].c_str()), nullptr);
      }
    }
    for (int f : finals) xmlAutomataSetFinalState(am, map[f]);
    if (forceStates) xmlAutomataNewCounter(am, 0, 1);
    xmlRegexpPtr re = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
    return re;
  }
};

TEST(PushMode, CompactAndStateFormsAgree) {
  static const char *const kTokens[] = {"a", "b", "c"};
  // The fixed seed gives the same automata in each run, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 rng(12345);
  int compacted = 0;
  for (int round = 0; round < 300; round++) {
    RandomAutomaton ra;
    ra.states = 2 + static_cast<int>(rng() % 5);
    int nbEdges = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < nbEdges; i++) {
      // Gives -1 to 2, so about one edge in four is an epsilon. The braces below draw from before
      // to, in the order written, which keeps the sequence of cases fixed.
      int token = static_cast<int>(rng() % 4) - 1;
      ra.edges.push_back({static_cast<int>(rng() % ra.states), static_cast<int>(rng() % ra.states), token});
    }
    ra.finals.insert(static_cast<int>(rng() % ra.states));
    if (rng() % 2) ra.finals.insert(static_cast<int>(rng() % ra.states));
    xmlRegexpPtr compact = ra.compile(false);
    xmlRegexpPtr states = ra.compile(true);
    ASSERT_NE(compact, nullptr);
    ASSERT_NE(states, nullptr);
    ASSERT_FALSE(isCompact(states));
    if (isCompact(compact)) compacted++;
    std::vector<std::vector<int>> inputs = {{}};
    // Extends each input of fewer than 4 tokens by a, b and c while walking the list itself: 1 + 3
    // + 9 + 27 + 81 = 121 inputs, which is every one of up to 4 tokens. The index and the copy
    // matter, as push_back may move the elements a reference would point to.
    for (size_t i = 0; i < inputs.size() && inputs.size() < 121; i++) {
      if (inputs[i].size() < 4) {
        for (int t = 0; t < 3; t++) {
          auto next = inputs[i];
          next.push_back(t);
          inputs.push_back(next);
        }
      }
    }
    for (const auto &input : inputs) {
      std::vector<std::string> tokens;
      for (int t : input) tokens.push_back(kTokens[t]);
      bool expected = ra.accepts(input);
      ASSERT_EQ(pushAll(compact, tokens) == 1, expected) << "round " << round;
      ASSERT_EQ(pushAll(states, tokens) == 1, expected) << "round " << round;
    }
    xmlRegFreeRegexp(compact);
    xmlRegFreeRegexp(states);
  }
  // An ambiguous automaton keeps its states even without the counter. If too few were compact, the
  // test would mostly compare the state form with itself.
  EXPECT_GT(compacted, 30);
}

// States of many transitions find theirs through an index of the tokens: the answers stay those
// of the naive simulation.
TEST(PushMode, StatesOfManyTransitionsAgreeWithTheNaiveAnswer) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; i++) names.push_back("t" + std::to_string(i));
  std::mt19937 rng(777);
  for (int round = 0; round < 60; round++) {
    RandomAutomaton ra;
    ra.states = 2 + static_cast<int>(rng() % 3);
    // From 30 to 69 edges over 2 to 4 states: with 69 edges and 2 states one of them has at least
    // 35, well past the 16 transitions below which xmlRegNewTokenIndex builds no index.
    const int nbEdges = 30 + static_cast<int>(rng() % 40);
    for (int i = 0; i < nbEdges; i++) {
      // Mostly tokens, a few epsilons; repeated tokens make some states ambiguous.
      int token = rng() % 10 == 0 ? -1 : static_cast<int>(rng() % names.size());
      ra.edges.push_back({static_cast<int>(rng() % ra.states), static_cast<int>(rng() % ra.states), token});
    }
    ra.finals.insert(static_cast<int>(rng() % ra.states));
    xmlRegexpPtr re = ra.compile(true, names);
    ASSERT_NE(re, nullptr);
    ASSERT_FALSE(isCompact(re));
    for (int k = 0; k < 150; k++) {
      std::vector<int> input(rng() % 6);
      // Draws 0 to 12 for 12 names. 12 is pushed as other, which no edge carries, so the lookup of
      // a token without transitions is tried as well.
      for (int &t : input) t = static_cast<int>(rng() % (names.size() + 1));  // the last is no token of it
      std::vector<std::string> tokens;
      for (int t : input) tokens.push_back(t < static_cast<int>(names.size()) ? names[t] : "other");
      ASSERT_EQ(pushAll(re, tokens) == 1, ra.accepts(input)) << "round " << round << " input " << k;
    }
    xmlRegFreeRegexp(re);
  }
}

// A chain of positions 0..n over named tokens: each position has its token to the next and, when
// optional, an epsilon to it as well, the last position is final; further edges may be added. Its
// answers are worked out naively, state set by state set.
struct Chain {
  std::vector<std::string> names;  // of the edges' tokens
  int states = 0;
  std::vector<RandomAutomaton::Edge> edges;
  std::vector<std::vector<int>> out;  // edges by their first state

  // n tokens make n + 1 positions, and the last of them is final. The count is set before the body
  // runs because add sizes out by it. At least one token is needed, since out has no entries
  // before the first add.
  Chain(const std::vector<int> &tokens, const std::vector<bool> &optional, std::vector<std::string> tokenNames)
      : names(std::move(tokenNames)), states(static_cast<int>(tokens.size()) + 1) {
    for (size_t i = 0; i < tokens.size(); i++) {
      add(static_cast<int>(i), static_cast<int>(i) + 1, tokens[i]);
      if (optional[i]) add(static_cast<int>(i), static_cast<int>(i) + 1, -1);
    }
  }
  void add(int from, int to, int token) {
    if (out.size() < static_cast<size_t>(states)) out.resize(states);
    // The index is taken before the edge is stored, so it is the place the new edge will have. The
    // two lines have to stay in this order.
    out[from].push_back(static_cast<int>(edges.size()));
    edges.push_back({from, to, token});
  }
  std::set<int> closure(std::set<int> set) const {
    // A state is put on the pending list only when the insertion finds it new, so each is walked
    // once and a loop of epsilons ends. That keeps chains of hundreds of optional positions quick,
    // where RandomAutomaton would pass over the edges again and again.
    std::vector<int> pending(set.begin(), set.end());
    while (!pending.empty()) {
      const int s = pending.back();
      pending.pop_back();
      for (int e : out[s])
        if (edges[e].token < 0 && set.insert(edges[e].to).second) pending.push_back(edges[e].to);
    }
    return set;
  }
  std::set<int> step(const std::set<int> &cur, int token) const {
    std::set<int> next;
    for (int s : cur)
      for (int e : out[s])
        if (edges[e].token == token) next.insert(edges[e].to);
    return closure(next);
  }
  bool accepts(const std::vector<int> &input) const {
    std::set<int> cur = closure({0});
    for (int t : input) cur = step(cur, t);
    return cur.count(states - 1) != 0;
  }
  // The tokens some state of the set may take.
  std::set<std::string> expected(const std::set<int> &cur) const {
    // Expects a set already closed under epsilons, as closure and step return it. Tokens behind
    // optional positions would otherwise be left out.
    std::set<std::string> out_;
    for (int s : cur)
      for (int e : out[s])
        if (edges[e].token >= 0) out_.insert(names[edges[e].token]);
    return out_;
  }
  // Deterministic when from no state reached, a token leads two ways.
  bool deterministic() const {
    // Visits the positions reached by tokens from the start and gathers, over the epsilon closure
    // of each, where every token leads. Two edges with one token and one target are a repetition,
    // not a conflict.
    std::set<int> seen = {0};
    std::vector<int> pending = {0};
    while (!pending.empty()) {
      const int s = pending.back();
      pending.pop_back();
      std::map<int, int> target;
      for (int c : closure({s}))
        for (int e : out[c]) {
          const RandomAutomaton::Edge &edge = edges[e];
          if (edge.token < 0) continue;
          // emplace leaves an entry that is already there alone and reports fresh as false, so
          // at->second is the first target found for the token and can be compared with this one.
          auto [at, fresh] = target.emplace(edge.token, edge.to);
          if (!fresh && at->second != edge.to) return false;
          if (seen.insert(edge.to).second) pending.push_back(edge.to);
        }
    }
    return true;
  }
  xmlRegexpPtr compile() const {
    xmlAutomataPtr am = xmlNewAutomata();
    std::vector<xmlAutomataStatePtr> map = {xmlAutomataGetInitState(am)};
    for (int i = 1; i < states; i++) map.push_back(xmlAutomataNewState(am));
    for (const auto &e : edges) {
      if (e.token < 0) xmlAutomataNewEpsilon(am, map[e.from], map[e.to]);
      else xmlAutomataNewTransition(am, map[e.from], map[e.to], X(names[e.token].c_str()), nullptr);
    }
    xmlAutomataSetFinalState(am, map[states - 1]);
    xmlRegexpPtr re = xmlAutomataCompile(am);
    xmlFreeAutomata(am);
    return re;
  }
};

// The tokens the context refused and would take, as xmlRegExecErrInfo lists them.
std::set<std::string> refusedAt(xmlRegExecCtxtPtr exec) {
  xmlChar *values[4096];
  int nbval = 4096, nbneg = 0, terminal = 0;
  std::set<std::string> out;
  // A query that fails gives a name no chain uses, so the comparison with the expected tokens
  // fails instead of passing for an empty list.
  if (xmlRegExecErrInfo(exec, nullptr, &nbval, &nbneg, values, &terminal) != 0) return {"(none)"};
  for (int i = 0; i < nbval; i++) out.insert(reinterpret_cast<const char *>(values[i]));
  return out;
}

// Long sequences of optional tokens compile with a way from each position to the next rather than
// copies of every later token: answers, the tokens named at a refusal and the determinism verdict
// stay the naive automaton's, for distinct tokens, tokens met twice, and sequences with loops.
TEST(PushMode, OptionalSequencesAgreeWithTheNaiveAnswer) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 40; round++) {
    const int length = 100 + static_cast<int>(rng() % 300);
    // Few names make tokens come twice; as many names as positions keep most chains deterministic.
    const int nbNames = round % 4 == 0 ? 20 : length;
    std::vector<std::string> names;
    for (int i = 0; i < nbNames; i++) names.push_back("t" + std::to_string(i));
    std::vector<int> tokens(length);
    std::vector<bool> optional(length);
    for (int i = 0; i < length; i++) {
      tokens[i] = round % 4 == 0 ? static_cast<int>(rng() % nbNames) : i;
      optional[i] = rng() % 8 != 0;
    }
    Chain chain(tokens, optional, names);
    // The state numbered length is the last one, so this epsilon leads from the end back to the
    // start. The next line instead joins two arbitrary positions by the first token, forwards or
    // backwards, which may make the chain ambiguous.
    if (round % 5 == 1) chain.add(length, 0, -1);  // a repeated sequence
    if (round % 5 == 2) chain.add(static_cast<int>(rng() % length), static_cast<int>(rng() % length), tokens[0]);
    xmlRegexpPtr re = chain.compile();
    ASSERT_NE(re, nullptr) << "round " << round;
    const bool deterministic = chain.deterministic();
    EXPECT_EQ(xmlRegexpIsDeterminist(re), deterministic ? 1 : 0) << "round " << round;
    for (int k = 0; k < 60; k++) {
      // Mostly subsequences of the chain, some with a token out of place.
      std::vector<int> input;
      // Takes about one position in ten, in order. Passing over an optional one is allowed, and
      // about one in eight is required, so inputs both accepted and refused come up.
      for (int i = 0; i < length; i++)
        if (rng() % 10 == 0) input.push_back(tokens[i]);
      if (k % 3 == 0 && !input.empty()) input.insert(input.begin() + rng() % input.size(), tokens[rng() % length]);
      std::vector<std::string> pushed;
      for (int t : input) pushed.push_back(names[t]);
      ASSERT_EQ(pushAll(re, pushed) == 1, chain.accepts(input)) << "round " << round << " input " << k;
      // In a deterministic chain each token leads one way, so the context and the naive set stand
      // at the same place after every push and their lists of tokens can be compared.
      if (!deterministic) continue;
      // At the first token refused, the tokens named are those the naive state set takes.
      xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
      std::set<int> cur = chain.closure({0});
      for (int t : input) {
        std::set<int> next = chain.step(cur, t);
        const int ret = xmlRegExecPushString(exec, X(names[t].c_str()), nullptr);
        // cur keeps the set from before the push until the token is known to be taken, since the
        // tokens to name are those that could have come in its place.
        ASSERT_EQ(ret < 0, next.empty()) << "round " << round << " input " << k;
        if (ret < 0) {
          EXPECT_EQ(refusedAt(exec), chain.expected(cur)) << "round " << round << " input " << k;
          break;
        }
        cur = next;
      }
      xmlRegFreeExecCtxt(exec);
    }
    xmlRegFreeRegexp(re);
  }
}

// Ambiguity through the chain of a sequence of optional tokens is found as among copies.
TEST(Determinism, OptionalSequences) {
  auto names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 400; i++) out.push_back("t" + std::to_string(i));
    return out;
  };
  struct Case {
    const char *what;
    std::vector<std::pair<int, bool>> positions;  // token, optional
    int determinist;
  };
  auto distinct = [](int n) {
    std::vector<std::pair<int, bool>> out;
    for (int i = 0; i < n; i++) out.push_back({i, true});
    return out;
  };
  std::vector<Case> cases = {{"distinct tokens", distinct(300), 1}};
  // The changes through back() apply to the case just added. Here position 150 gets the token of
  // position 10, and with everything between them optional the start can take token 10 to position
  // 11 or 151.
  cases.push_back({"a token twice", distinct(300), 0});
  cases.back().positions[150].first = 10;
  cases.push_back({"a required token after, met in the sequence", distinct(300), 0});
  cases.back().positions.push_back({5, false});
  cases.push_back({"a required token after, new", distinct(300), 1});
  cases.back().positions.push_back({300, false});
  // Position 100 is now required, so an epsilon walk from before it stops there. No place reaches
  // both position 10 and position 250, and the repeated token is no ambiguity.
  cases.push_back({"a token twice, a required token between", distinct(300), 1});
  cases.back().positions[250].first = 10;
  cases.back().positions[100].second = false;
  for (const Case &c : cases) {
    std::vector<int> tokens;
    std::vector<bool> optional;
    for (auto [token, opt] : c.positions) {
      tokens.push_back(token);
      optional.push_back(opt);
    }
    Chain chain(tokens, optional, names());
    // The naive verdict is held against the table too, so a mistake in a case or in the model
    // shows here and not as a fault of the library.
    EXPECT_EQ(chain.deterministic(), c.determinist == 1) << c.what;
    xmlRegexpPtr re = chain.compile();
    ASSERT_NE(re, nullptr) << c.what;
    EXPECT_EQ(xmlRegexpIsDeterminist(re), c.determinist) << c.what;
    xmlRegFreeRegexp(re);
  }
}

// Adds up what is asked for and takes nothing off when memory is freed, so it measures the work of
// allocation rather than the memory in use.
size_t requested = 0;
void *countingMalloc(size_t n) {
  requested += n;
  return malloc(n);
}
void *countingRealloc(void *p, size_t n) {
  // Counts the whole new size each time. An array grown in fixed small steps would therefore add
  // up to a quadratic total, which the test below is able to see.
  requested += n;
  return realloc(p, n);
}
char *countingStrdup(const char *s) {
  requested += strlen(s) + 1;
  return strdup(s);
}

// The bytes compiling a sequence of n optional tokens asks for grow as n does: at most 2.6 times a
// doubling.
TEST(Automata, OptionalSequencesCompileInLinearSize) {
  std::vector<size_t> bytes;
  for (int n = 1000; n <= 8000; n *= 2) {
    std::vector<std::string> names;
    std::vector<int> tokens;
    for (int i = 0; i < n; i++) {
      names.push_back("t" + std::to_string(i));
      tokens.push_back(i);
    }
    Chain chain(tokens, std::vector<bool>(n, true), names);
    xmlFreeFunc oldFree;
    xmlMallocFunc oldMalloc;
    xmlReallocFunc oldRealloc;
    xmlStrdupFunc oldStrdup;
    // The former functions are put back right after the compilation, before the first ASSERT can
    // leave the test. The regexp is freed later through the restored function, so the counting
    // ones have to hand out memory it accepts, which they do by passing on to malloc, realloc and
    // strdup.
    xmlMemGet(&oldFree, &oldMalloc, &oldRealloc, &oldStrdup);
    xmlMemSetup(free, countingMalloc, countingRealloc, countingStrdup);
    requested = 0;
    xmlRegexpPtr re = chain.compile();
    bytes.push_back(requested);
    xmlMemSetup(oldFree, oldMalloc, oldRealloc, oldStrdup);
    ASSERT_NE(re, nullptr) << n;
    EXPECT_EQ(xmlRegexpIsDeterminist(re), 1);
    EXPECT_EQ(pushAll(re, {"t0", "t" + std::to_string(n - 1)}), 1);
    xmlRegFreeRegexp(re);
  }
  // Linear growth gives a ratio of about 2 for each of the three doublings, and copying all later
  // tokens into each position would give about 4. The bound of 2.6 leaves room for fixed costs and
  // for buffers that grow by doubling.
  for (size_t i = 1; i < bytes.size(); i++)
    EXPECT_LE(static_cast<double>(bytes[i]), 2.6 * static_cast<double>(bytes[i - 1]))
        << bytes[i - 1] << " bytes, then " << bytes[i];
}

// Among many transitions of a state, two of one token or a wildcard meeting a token conflict.
TEST(Determinism, ManyTransitionsOfOneState) {
  struct Case {
    const char *extra;  // a token added after t0..t19, all to distinct states
    // t20 is new and conflicts with nothing. t7 gets a second target, and the star can match any
    // of t0 to t19. The star is not a plain token, so an index of this state reaches it through
    // its skip links and not through a slot.
    int determinist;
  } cases[] = {{"t20", 1}, {"t7", 0}, {"*", 0}, {nullptr, 1}};
  for (const Case &c : cases) {
    xmlAutomataPtr am = xmlNewAutomata();
    xmlAutomataStatePtr s = xmlAutomataGetInitState(am);
    for (int i = 0; i < 20; i++) {
      xmlAutomataStatePtr t = xmlAutomataNewTransition(am, s, nullptr, X(("t" + std::to_string(i)).c_str()), nullptr);
      xmlAutomataSetFinalState(am, t);
    }
    if (c.extra != nullptr) xmlAutomataSetFinalState(am, xmlAutomataNewTransition(am, s, nullptr, X(c.extra), nullptr));
    xmlAutomataNewCounter(am, 0, 1);
    xmlRegexpPtr re = xmlAutomataCompile(am);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(xmlRegexpIsDeterminist(re), c.determinist) << (c.extra ? c.extra : "none");
    // Accepted even in the ambiguous cases, as both ways for t7 lead to a final state. Those
    // states have no transitions, so the second t7 further down is refused.
    EXPECT_EQ(pushAll(re, {"t7"}), 1);
    EXPECT_EQ(pushAll(re, {"t19"}), 1);
    EXPECT_NE(pushAll(re, {"t7", "t7"}), 1);
    xmlRegFreeRegexp(re);
    xmlFreeAutomata(am);
  }
}

TEST(Determinism, DuplicatesAndConflicts) {
  xmlAutomataPtr am = xmlNewAutomata();
  xmlAutomataStatePtr s = xmlAutomataGetInitState(am);
  xmlAutomataStatePtr t = xmlAutomataNewState(am);
  // The same transition twice, with one token and one target. It has to count as one: the
  // automaton stays deterministic and still becomes compact.
  xmlAutomataNewTransition(am, s, t, X("a"), nullptr);
  xmlAutomataNewTransition(am, s, t, X("a"), nullptr);
  xmlAutomataSetFinalState(am, t);
  EXPECT_EQ(xmlAutomataIsDeterminist(am), 1);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  EXPECT_TRUE(isCompact(re));
  EXPECT_EQ(xmlRegexpIsDeterminist(re), 1);
  xmlRegFreeRegexp(re);
  xmlFreeAutomata(am);

  am = xmlNewAutomata();
  s = xmlAutomataGetInitState(am);
  // Now the two transitions on a lead to different states, which is a real conflict. a ends in t1,
  // while a b has to go through t2, so the run needs both ways open to accept both inputs.
  xmlAutomataStatePtr t1 = xmlAutomataNewTransition(am, s, nullptr, X("a"), nullptr);
  xmlAutomataStatePtr t2 = xmlAutomataNewTransition(am, s, nullptr, X("a"), nullptr);
  xmlAutomataNewTransition(am, t2, t1, X("b"), nullptr);
  xmlAutomataSetFinalState(am, t1);
  re = xmlAutomataCompile(am);
  EXPECT_FALSE(isCompact(re));
  EXPECT_EQ(xmlRegexpIsDeterminist(re), 0);
  EXPECT_EQ(pushAll(re, {"a", "b"}), 1);
  EXPECT_EQ(pushAll(re, {"a"}), 1);
  xmlRegFreeRegexp(re);
  xmlFreeAutomata(am);
}

// Fault: when push execution runs out of saves it says so instead of answering wrongly.
TEST(PushMode, SaveLimitIsReported) {
  // Two ways through every token keep a save per token on the stack.
  xmlAutomataPtr am = xmlNewAutomata();
  xmlAutomataStatePtr s = xmlAutomataGetInitState(am);
  // The number of ways through n tokens grows as 2, 3, 5, 8 and so on, each the sum of the two
  // before. For 40 tokens it is 267914296, far more than can be tried one after another.
  xmlAutomataNewTransition(am, s, s, X("a"), nullptr);
  xmlAutomataStatePtr t = xmlAutomataNewTransition(am, s, nullptr, X("a"), nullptr);
  xmlAutomataNewTransition(am, t, s, X("a"), nullptr);
  xmlAutomataSetFinalState(am, t);
  xmlRegexpPtr re = xmlAutomataCompile(am);
  xmlFreeAutomata(am);
  ASSERT_NE(re, nullptr);
  ErrorCapture capture;
  xmlRegExecCtxtPtr exec = xmlRegNewExecCtxt(re, nullptr, nullptr);
  int ret = 0;
  for (int i = 0; i < 40 && ret >= 0; i++) ret = xmlRegExecPushString(exec, X("a"), nullptr);
  ASSERT_GE(ret, 0);
  // A token nothing accepts makes the search go back over every way through the 40 tokens.
  ret = xmlRegExecPushString(exec, X("b"), nullptr);
  // The search was given up before its ways were exhausted. -5 keeps this apart from -1, which
  // would state that the token had been refused.
  EXPECT_EQ(ret, -5);
  ASSERT_FALSE(capture.errors().empty());
  EXPECT_EQ(capture.errors().back().domain, XML_FROM_REGEXP);
  // The failure stays with the context: pushing the end afterwards gives the same code rather than
  // a verdict.
  EXPECT_EQ(xmlRegExecPushString(exec, nullptr, nullptr), -5);
  xmlRegFreeExecCtxt(exec);
  xmlRegFreeRegexp(re);
}

}  // namespace
