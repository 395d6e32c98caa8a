// What the width and line-breaking code share.
#pragma once

// One of the encodings under which ambiguous characters are wide and break like ideographs.
bool is_cjk_encoding(const char *encoding);
