// Clean-up actions run when an interrupt, termination or hang-up arrives, before the process dies of
// that signal. A signal handler reads the action list at any instant, so an action is stored before the
// count that makes it visible is raised, and a grown array is published before the old one is freed.
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "toolbase.h"

namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kStaticActions = 32;

using action_t = void (*)(void);

action_t static_actions[kStaticActions];
std::atomic<action_t *> actions{static_actions};
size_t actions_allocated = kStaticActions;
std::atomic<size_t> actions_count{0};
bool handler_installed = false;

void fatal_signal_handler(int sig) {
  // Each action runs at most once, last registered first, even if a second signal interrupts one.
  for (;;) {
    size_t n = actions_count.load(std::memory_order_acquire);
    if (n == 0) break;
    actions_count.store(n - 1, std::memory_order_release);
    actions.load(std::memory_order_acquire)[n - 1]();
  }
  for (int s : kFatalSignals) signal(s, SIG_DFL);
  raise(sig);
}

void fatal_signal_set(sigset_t *set) {
  sigemptyset(set);
  for (int s : kFatalSignals) sigaddset(set, s);
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT void at_fatal_signal(void (*action)(void)) {
  if (!handler_installed) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = fatal_signal_handler;
    sigemptyset(&sa.sa_mask);
    // A second fatal signal may interrupt the clean-up; the actions already taken stay taken.
    sa.sa_flags = SA_NODEFER;
    for (int s : kFatalSignals) sigaction(s, &sa, nullptr);
    handler_installed = true;
  }
  size_t count = actions_count.load(std::memory_order_relaxed);
  if (count == actions_allocated) {
    if (actions_allocated > SIZE_MAX / 2 / sizeof(action_t)) xalloc_die();
    auto *grown = static_cast<action_t *>(xmalloc(2 * actions_allocated * sizeof(action_t)));
    action_t *old = actions.load(std::memory_order_relaxed);
    for (size_t i = 0; i < count; i++) grown[i] = old[i];
    actions.store(grown, std::memory_order_release);
    actions_allocated *= 2;
    if (old != static_actions) free(old);
  }
  actions.load(std::memory_order_relaxed)[count] = action;
  actions_count.store(count + 1, std::memory_order_release);
}

TOOLBASE_EXPORT void block_fatal_signals(void) {
  sigset_t set;
  fatal_signal_set(&set);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

TOOLBASE_EXPORT void unblock_fatal_signals(void) {
  sigset_t set;
  fatal_signal_set(&set);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // extern "C"
