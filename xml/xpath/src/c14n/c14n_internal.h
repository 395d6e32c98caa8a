// What canonicalization exposes to the suite's own tests.
#pragma once

#include <cstdint>

namespace quorle::xpath {

// The namespace declarations the calling thread's last canonicalization looked at, lookups included.
uint64_t c14n_namespace_steps();

}  // namespace quorle::xpath
