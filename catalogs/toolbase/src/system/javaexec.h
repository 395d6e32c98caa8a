// What the Java compiler driver takes from the Java execution driver.
#pragma once

#include <errno.h>
#include <unistd.h>

#include "toolbase.h"
#include "vernac.h"

// JAVA_HOME is kept out of the way while a compiler or VM of the drivers' own choosing runs.
char *saved_java_home_unset();
void restore_java_home(char *saved);

// An executer that stores the program's first output line (a new string) through private_data when
// the program exits with 0; always false.
bool execute_and_read_line(const char *progname, const char *prog_path, char **prog_argv, void *private_data);

// "1.1" to "1.6", from the installed VM's version; computed once.
const char *default_target_version();
