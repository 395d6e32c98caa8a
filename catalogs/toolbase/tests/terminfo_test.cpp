// The capability-string language: terminfo operators and conditionals, the termcap escapes, the bound
// of the output buffer, and the delay that tputs skips.
#include <gtest/gtest.h>

#include <string>

#include "streams/terminfo.h"

namespace {

// Passes a string through tparm's integer parameters; %s and %l turn the number back into a
// pointer, so the string must live until the call returns.
long str(const char *s) { return reinterpret_cast<long>(s); }

// tputs hands its callback only a character, so the output gathers in this variable, which must be
// cleared before each call.
std::string sent;
int collect(int c) {
  sent.push_back(static_cast<char>(c));
  return 0;
}

}  // namespace

TEST(Terminfo, Expansion) {
  // The output limit lies between these lengths: 600 characters come back whole, 700 give "OOPS".
  static const std::string fits(600, 'f'), too_long(700, 't');
  struct Case {
    const char *format;
    long p1, p2;
    // Some results traced: "%+ %+!" adds 32 to 1 and 33 to 2, giving characters 33 and 35, "!#".
    // "%>!A%." finds 40 above '!' (33) and adds 65, giving 105, "i". "%B" turns 42 into 4 * 16 + 2
    // = 66.
    std::string want;
  } cases[] = {
      {"\33[3%p1%dm", 4, 0, "\33[34m"},
      {"%p1%p2%+%d", 3, 4, "7"},
      {"%p1%p2%-%d", 3, 4, "-1"},
      {"%p1%{10}%*%d|%p1%{2}%/%d|%p1%{3}%m%d", 5, 0, "50|2|2"},
      {"%p1%{0}%/%d", 5, 0, "0"},
      {"%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", 6, 3, "2 7 5"},
      {"%p1%p2%<%d%p1%p2%>%d%p1%p1%=%d", 1, 2, "101"},
      {"%p1%p2%A%d%p1%p2%O%d%p1%!%d%p1%~%d", 1, 0, "010-2"},
      {"%?%p1%t yes%e no%;", 1, 0, " yes"},
      {"%?%p1%t yes%e no%;", 0, 0, " no"},
      {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", 2, 0, "two"},
      {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", 3, 0, "other"},
      {"%?%p1%t%?%p2%tA%eB%;%eC%;", 1, 0, "B"},
      {"[%p1%s]", str("text"), 0, "[text]"},
      {"%p1%l%d", str("four"), 0, "4"},
      {"%p1%03d|%p1%x|%p1%X|%p1%o|%p1%:-4d|%p1%#x", 255, 0, "255|ff|FF|377|255 |0xff"},
      {"%'A'%c%p1%c", 0, 0, "A"},
      {"%{65}%c", 0, 0, "A"},
      {"%i%p1%d;%p2%d", 1, 2, "2;3"},
      {"%p1%s", str("a$b"), 0, "a\\$b"},
      {"a\\%d", 0, 0, "a\\%d"},
      {"100%%", 0, 0, "100%"},
      {"%p1%s", str(fits.c_str()), 0, fits},
      // termcap escapes
      {"%d;%d", 3, 4, "3;4"},
      {"%2|%3", 5, 6, "05|006"},
      {"%r%d,%d", 1, 2, "2,1"},
      {"%+ %+!", 1, 2, "!#"},
      {"%.", 65, 0, "A"},
      {"%>!A%.", 40, 0, "i"},
      {"%n%d", 1, 0, "97"},
      {"%B%d", 42, 0, "66"},
      {"%f%d", 1, 2, "2"},
      {"%d%b%d", 7, 0, "77"},
      // errors
      {"%p0", 0, 0, "OOPS"},
      {"%{12", 0, 0, "OOPS"},
      {"%p1%+", 0, 0, "OOPS"},
      {"%p1%d%p1%s", 1, 0, "OOPS"},
      {"%p1%s", str(too_long.c_str()), 0, "OOPS"},
      {"%p1%q", 0, 0, "OOPS"},
      {"trailing %", 0, 0, "OOPS"},
      {"%{1}%{2}%{3}%{4}%{5}%{6}%{7}%{8}%{9}%{10}%{11}%{12}%{13}%{14}%{15}%{16}%{17}%{18}%{19}%{20}%{21}"
       "%{22}%{23}%{24}%{25}%{26}%{27}%{28}%{29}%{30}%{31}%{32}%{33}",
       0, 0, "OOPS"},
  };
  for (const auto &c : cases) EXPECT_EQ(std::string(tparm(c.format, c.p1, c.p2)), c.want) << c.format;
  // Variables keep their values from call to call.
  EXPECT_STREQ(tparm("%p1%Pq"), "");
  // %Pq takes the value off the stack and prints nothing. The next call passes no parameters, so
  // its 42 can only come from the variable.
  EXPECT_STREQ(tparm("%p1%Pq", 42), "");
  EXPECT_STREQ(tparm("%gq%d"), "42");
}

TEST(Terminfo, Tputs) {
  struct Case {
    // A delay is a leading number with an optional fraction: "7.x" loses its dot as well, while
    // "x1" keeps its digit.
    const char *in, *want;
  } cases[] = {{"5.5abc", "abc"}, {"12", ""}, {"x1", "x1"}, {"7.x", "x"}, {"\33[m", "\33[m"}, {"", ""}};
  for (const auto &c : cases) {
    sent.clear();
    tputs(c.in, 1, collect);
    EXPECT_EQ(sent, c.want) << c.in;
  }
}
