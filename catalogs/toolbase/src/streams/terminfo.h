// Expanding and sending terminal capability strings. Internal: the terminal stream is the only user.
#pragma once

// Expands a parameterised capability into a static buffer reused by every call; "OOPS" on any error,
// also when the expansion does not fit. Numbers and string addresses are both passed as long.
const char *tparm(const char *format, long p1 = 0, long p2 = 0, long p3 = 0, long p4 = 0, long p5 = 0, long p6 = 0,
                  long p7 = 0, long p8 = 0, long p9 = 0);

// The bytes of str after any leading delay specification: what tputs sends.
const char *tputs_text(const char *str);

// Passes the bytes of str, after any leading delay specification, to out one by one. No delay is made.
int tputs(const char *str, int affected_lines, int (*out)(int));
