// Child processes: started with posix_spawnp, whose file actions give the child its descriptors 0 to 2
// (the caller's own are never touched, so other threads may go on using them), and collected with
// waitpid. Children registered as slaves get SIGTERM when the caller exits or dies of a fatal signal.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "toolbase.h"
#include "vernac.h"

// Starts child processes with chosen descriptors and signal settings, and turns the way they end
// into an exit code. The pipe functions share create_pipe, which like execute fills a spawn_setup
// and calls its spawn; execute then waits by itself, while callers of the pipe functions must call
// wait_subprocess later. A child started as a slave is entered in a shared list during spawn and
// marked unused in wait_subprocess, so both calls need the same slave_process value. Whatever is
// still marked used when the process ends gets SIGTERM.
extern char **environ;

namespace {

constexpr size_t kStaticSlaves = 32;
constexpr const char *kNullDevice = "/dev/null";

// The slave list is read by a signal handler at any instant: an entry's pid is stored before its used
// flag, the count is raised after both, and a grown array is published before the old one is freed.
struct slave_entry {
  // Nonzero while the child is to be signalled at exit; 0 marks a slot that registration may take
  // again.
  std::atomic<int> used;
  std::atomic<pid_t> child;
};

slave_entry static_slaves[kStaticSlaves];
std::atomic<slave_entry *> slaves{static_slaves};
std::atomic<size_t> slaves_count{0};
// Capacity of the current array, touched only by registration; the signal handler relies on
// slaves_count alone.
size_t slaves_allocated = kStaticSlaves;
bool cleanup_slaves_registered = false;

void cleanup_slaves() {
  for (;;) {
    size_t n = slaves_count.load(std::memory_order_acquire);
    if (n == 0) break;
    // The count is lowered before the signal is sent, so if a fatal signal interrupts this loop
    // and runs it again, the second run goes on with the remaining entries instead of repeating
    // this one.
    slaves_count.store(n - 1, std::memory_order_release);
    slave_entry &e = slaves.load(std::memory_order_acquire)[n - 1];
    if (e.used.load(std::memory_order_acquire)) kill(e.child.load(std::memory_order_relaxed), SIGTERM);
  }
}

// null_stderr silences the caller's message along with the child's own, unless the error is to end
// the program.
void report(bool exit_on_error, bool null_stderr, int errnum, const char *format, const char *progname) {
  if (exit_on_error || !null_stderr) toolbase_error(exit_on_error ? 1 : 0, errnum, vernac_gettext(format), progname);
}

// The child's descriptors and signals; the caller's mask before fatal signals were blocked is restored
// in the child, and an ignored SIGPIPE goes back to its default there.
struct spawn_setup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  sigset_t old_mask;

  spawn_setup() {
    if (posix_spawn_file_actions_init(&actions) != 0 || posix_spawnattr_init(&attr) != 0) xalloc_die();
    // With a null new set this only reads the mask. It must happen before spawn blocks the fatal
    // signals, or the child would start with them blocked.
    sigprocmask(SIG_SETMASK, nullptr, &old_mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &old_mask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these two flags posix_spawnp ignores the mask and the default set stored above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~spawn_setup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  void open(int fd, const char *name, int flags) {
    if (posix_spawn_file_actions_addopen(&actions, fd, name, flags, 0) != 0) xalloc_die();
  }
  void dup2(int from, int to) {
    if (posix_spawn_file_actions_adddup2(&actions, from, to) != 0) xalloc_die();
  }
  // The child's pid, or -1 with errno.
  pid_t spawn(const char *prog_path, char **argv, bool slave_process) {
    // Fatal signals stay blocked from before the child exists until it is in the list; one
    // arriving in between would otherwise end the caller and leave the child running.
    if (slave_process) block_fatal_signals();
    pid_t child;
    int err = posix_spawnp(&child, prog_path, &actions, &attr, argv, environ);
    if (err == 0 && slave_process) register_slave_subprocess(child);
    if (slave_process) unblock_fatal_signals();
    if (err != 0) {
      // posix_spawnp returns its error instead of setting errno. It is stored only after the
      // signals are unblocked, so that call cannot overwrite it.
      errno = err;
      return -1;
    }
    return child;
  }
};

// Common base of the three pipe functions. From the caller's side, fd[0] is for reading and fd[1]
// for writing; an end that was not asked for, or a failed start, leaves its element untouched.
int create_pipe(const char *progname, const char *prog_path, char **prog_argv, bool pipe_stdin, bool pipe_stdout,
                const char *prog_stdin, const char *prog_stdout, bool null_stderr, bool slave_process,
                bool exit_on_error, int fd[2]) {
  int ifd[2] = {-1, -1};  // the child's standard output, read by the caller
  int ofd[2] = {-1, -1};  // the child's standard input, written by the caller
  // Close-on-exec keeps the original pipe descriptors out of the child, leaving it the copies made
  // by dup2. If it kept the write end of its own standard input, it would never see end of file
  // there.
  if ((pipe_stdout && pipe2(ifd, O_CLOEXEC) < 0) || (pipe_stdin && pipe2(ofd, O_CLOEXEC) < 0))
    toolbase_error(1, errno, "%s", vernac_gettext("cannot create pipe"));
  spawn_setup setup;
  if (pipe_stdin) setup.dup2(ofd[0], STDIN_FILENO);
  if (pipe_stdout) setup.dup2(ifd[1], STDOUT_FILENO);
  if (null_stderr) setup.open(STDERR_FILENO, kNullDevice, O_RDWR);
  if (prog_stdin != nullptr && !pipe_stdin) setup.open(STDIN_FILENO, prog_stdin, O_RDONLY);
  if (prog_stdout != nullptr && !pipe_stdout) setup.open(STDOUT_FILENO, prog_stdout, O_WRONLY);
  pid_t child = setup.spawn(prog_path, prog_argv, slave_process);
  // The close calls below may change errno, so the reason for a failed start is kept first.
  int saved_errno = errno;
  // The child holds its own copies of these ends.
  if (pipe_stdin) close(ofd[0]);
  // While the caller held this write end open, its reads would never reach end of file, even after
  // the child had exited.
  if (pipe_stdout) close(ifd[1]);
  if (child == -1) {
    if (pipe_stdout) close(ifd[0]);
    if (pipe_stdin) close(ofd[1]);
    report(exit_on_error, null_stderr, saved_errno, "%s subprocess failed", progname);
    return -1;
  }
  if (pipe_stdout) fd[0] = ifd[0];
  if (pipe_stdin) fd[1] = ofd[1];
  return child;
}

}  // namespace

extern "C" {

// Slots of finished children are reused first, so the array grows only when more children are
// alive at once than it has room for.
TOOLBASE_EXPORT void register_slave_subprocess(pid_t child) {
  if (!cleanup_slaves_registered) {
    atexit(cleanup_slaves);
    at_fatal_signal(cleanup_slaves);
    cleanup_slaves_registered = true;
  }
  size_t count = slaves_count.load(std::memory_order_relaxed);
  slave_entry *list = slaves.load(std::memory_order_relaxed);
  for (size_t i = 0; i < count; i++)
    if (!list[i].used.load(std::memory_order_relaxed)) {
      // The pid goes in before the flag is raised; in the other order the handler could signal the
      // slot's former pid.
      list[i].child.store(child, std::memory_order_relaxed);
      list[i].used.store(1, std::memory_order_release);
      return;
    }
  if (count == slaves_allocated) {
    size_t grown = 2 * slaves_allocated;
    // Capacity doubles, from 32 to 64 the first time; the division checks that the byte count does
    // not overflow size_t.
    auto *bigger = grown <= SIZE_MAX / sizeof(slave_entry)
                       ? static_cast<slave_entry *>(rpl_malloc(grown * sizeof(slave_entry)))
                       : nullptr;
    if (bigger == nullptr) {
      // A child that cannot be recorded would escape the clean-up, so it is stopped here.
      kill(child, SIGTERM);
      xalloc_die();
    }
    for (size_t i = 0; i < grown; i++) {
      // Memory from malloc holds no atomic objects yet, so each is constructed in place; those
      // from count upwards start out unused.
      new (&bigger[i].used) std::atomic<int>(i < count ? list[i].used.load() : 0);
      new (&bigger[i].child) std::atomic<pid_t>(i < count ? list[i].child.load() : 0);
    }
    slaves.store(bigger, std::memory_order_release);
    slaves_allocated = grown;
    // The first array is static and must not be passed to free.
    if (list != static_slaves) free(list);
    list = bigger;
  }
  list[count].child.store(child, std::memory_order_relaxed);
  list[count].used.store(1, std::memory_order_release);
  slaves_count.store(count + 1, std::memory_order_release);
}

// Returns the child's exit code, or 127 when waiting failed or a signal killed it. Codes from 1 to
// 126 are returned without a message, so reporting them is up to the caller.
TOOLBASE_EXPORT int wait_subprocess(pid_t child, const char *progname, bool ignore_sigpipe, bool null_stderr,
                                    bool slave_process, bool exit_on_error) {
  int status;
  pid_t got;
  // A signal handled by the caller can interrupt waitpid before the child has ended; the wait is
  // then simply repeated.
  do got = waitpid(child, &status, 0);
  while (got < 0 && errno == EINTR);
  if (got != child) {
    report(exit_on_error, null_stderr, errno, "%s subprocess", progname);
    return 127;
  }
  if (slave_process) {
    // So that the clean-up never sends a signal to whatever process gets this pid next.
    slave_entry *list = slaves.load(std::memory_order_acquire);
    size_t count = slaves_count.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; i++)
      if (list[i].used.load() && list[i].child.load() == child) list[i].used.store(0, std::memory_order_release);
  }
  if (WIFSIGNALED(status)) {
    // A child writing to a pipe whose reader has stopped early dies of SIGPIPE; with
    // ignore_sigpipe that counts as success.
    if (ignore_sigpipe && WTERMSIG(status) == SIGPIPE) return 0;
    if (exit_on_error || !null_stderr)
      toolbase_error(exit_on_error ? 1 : 0, 0, vernac_gettext("%s subprocess got fatal signal %d"), progname,
                     WTERMSIG(status));
    return 127;
  }
  int code = WEXITSTATUS(status);
  // 127 is the customary code for a command that could not be run, so it is reported as a failed
  // start, even if the program itself chose that value.
  if (code == 127) {
    report(exit_on_error, null_stderr, 0, "%s subprocess failed", progname);
    return 127;
  }
  return code;
}

// Runs a program to its end. Descriptors without a null flag are shared with the caller, and a
// failed start gives 127, just as a failed wait does.
TOOLBASE_EXPORT int execute(const char *progname, const char *prog_path, char **prog_argv, bool ignore_sigpipe,
                            bool null_stdin, bool null_stdout, bool null_stderr, bool slave_process,
                            bool exit_on_error) {
  spawn_setup setup;
  if (null_stdin) setup.open(STDIN_FILENO, kNullDevice, O_RDONLY);
  if (null_stdout) setup.open(STDOUT_FILENO, kNullDevice, O_RDWR);
  if (null_stderr) setup.open(STDERR_FILENO, kNullDevice, O_RDWR);
  pid_t child = setup.spawn(prog_path, prog_argv, slave_process);
  if (child == -1) {
    report(exit_on_error, null_stderr, errno, "%s subprocess failed", progname);
    return 127;
  }
  return wait_subprocess(child, progname, ignore_sigpipe, null_stderr, slave_process, exit_on_error);
}

TOOLBASE_EXPORT pid_t create_pipe_out(const char *progname, const char *prog_path, char **prog_argv,
                                      const char *prog_stdout, bool null_stderr, bool slave_process, bool exit_on_error,
                                      int fd[1]) {
  int both[2];
  pid_t child = create_pipe(progname, prog_path, prog_argv, true, false, nullptr, prog_stdout, null_stderr,
                            slave_process, exit_on_error, both);
  // The caller's only descriptor is the write end, element 1 in create_pipe, but callers of this
  // function find it in fd[0]. Closing it is what gives the child end of file.
  if (child != -1) fd[0] = both[1];
  return child;
}

TOOLBASE_EXPORT pid_t create_pipe_in(const char *progname, const char *prog_path, char **prog_argv,
                                     const char *prog_stdin, bool null_stderr, bool slave_process, bool exit_on_error,
                                     int fd[1]) {
  int both[2];
  pid_t child = create_pipe(progname, prog_path, prog_argv, false, true, prog_stdin, nullptr, null_stderr,
                            slave_process, exit_on_error, both);
  if (child != -1) fd[0] = both[0];
  return child;
}

// The caller has to keep reading while it writes: if both pipes fill up, caller and child each
// block waiting for the other.
TOOLBASE_EXPORT pid_t create_pipe_bidi(const char *progname, const char *prog_path, char **prog_argv, bool null_stderr,
                                       bool slave_process, bool exit_on_error, int fd[2]) {
  return create_pipe(progname, prog_path, prog_argv, true, true, nullptr, nullptr, null_stderr, slave_process,
                     exit_on_error, fd);
}

}  // extern "C"
