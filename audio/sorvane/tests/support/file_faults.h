// Test-side interposer of fopen and rename: makes the next opening of a file for update fail with a chosen
// error number, or the next rename fail, so that the editors' answers to those failures can be watched.
#pragma once

namespace sorvane_test {

void fail_next_update_open(int error_number);  // "r+b" openings only
void fail_next_rename(int error_number);

}  // namespace sorvane_test
