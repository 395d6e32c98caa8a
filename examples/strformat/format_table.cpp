// Formats a table of a folder's files (name, size, share of the total) with tarn::autosprintf and asprintf;
// the column order of the row format is chosen by positional arguments.
#include <strformat.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

struct entry {
  std::string name;
  long size;
};

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  std::vector<entry> files;
  long total = 0;
  if (DIR *dir = opendir(argv[1])) {
    while (dirent *d = readdir(dir)) {
      struct stat st;
      const std::string path = std::string(argv[1]) + "/" + d->d_name;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        files.push_back({d->d_name, static_cast<long>(st.st_size)});
        total += st.st_size;
      }
    }
    closedir(dir);
  }
  if (files.empty()) {
    std::cerr << argv[1] << ": no files\n";
    return 1;
  }
  std::cout << std::string(tarn::autosprintf("%-32s %10s %7s\n", "file", "bytes", "share"));
  for (const entry &e : files) {
    // Arguments in the order size, name, share; the format puts the name first.
    std::cout << std::string(
        tarn::autosprintf("%2$-32s %1$10ld %3$6.2f%%\n", e.size, e.name.c_str(), 100.0 * e.size / total));
  }
  char *footer = nullptr;
  if (asprintf(&footer, "%zu files, %ld bytes\n", files.size(), total) < 0) return 1;
  std::cout << footer;
  std::free(footer);
  return 0;
}
