// Small helpers shared by the lookup tests.
#pragma once

#include <cinttypes>
#include <map>
#include <string>

#include "support/mo_file.h"
#include "vernac.h"

namespace motest {

// The host's spelling of each segment a test catalog uses, as the runtime expands them.
inline const std::map<std::string, std::string> &host_segments() {
  static const std::map<std::string, std::string> segments = {{"PRIu64", PRIu64},
                                                              {"PRId32", PRId32},
                                                              {"PRIxMAX", PRIxMAX},
                                                              {"PRIuPTR", PRIuPTR},
                                                              {"PRIuFAST16", PRIuFAST16},
                                                              {"PRIdLEAST8", PRIdLEAST8},
                                                              {"I", "I"}};
  return segments;
}

// Binds domain to dir with UTF-8 output, so results do not depend on the test's own locale.
inline void bind_utf8(const std::string &domain, const std::string &dir) {
  vernac_bindtextdomain(domain.c_str(), dir.c_str());
  vernac_bind_textdomain_codeset(domain.c_str(), "UTF-8");
}

inline std::string lookup(const std::string &domain, const std::string &msgid) {
  return vernac_dgettext(domain.c_str(), msgid.c_str());
}

}  // namespace motest
