// The I/O error reporter: its table of messages and the mapping of the C runtime's errno to codes.
#include <errno.h>

#include "base_internal.h"
#include "io_internal.h"

namespace quorle::io {
namespace {

// Indexed by code - 1500.
constexpr const char *kIOErr[] = {
    "Unknown IO error",
    "Permission denied",
    "Resource temporarily unavailable",
    "Bad file descriptor",
    "Bad message",
    "Resource busy",
    "Operation canceled",
    "No child processes",
    "Resource deadlock avoided",
    "Domain error",
    "File exists",
    "Bad address",
    "File too large",
    "Operation in progress",
    "Interrupted function call",
    "Invalid argument",
    "Input/output error",
    "Is a directory",
    "Too many open files",
    "Too many links",
    "Inappropriate message buffer length",
    "Filename too long",
    "Too many open files in system",
    "No such device",
    "No such file or directory",
    "Exec format error",
    "No locks available",
    "Not enough space",
    "No space left on device",
    "Function not implemented",
    "Not a directory",
    "Directory not empty",
    "Not supported",
    "Inappropriate I/O control operation",
    "No such device or address",
    "Operation not permitted",
    "Broken pipe",
    "Result too large",
    "Read-only file system",
    "Invalid seek",
    "No such process",
    "Operation timed out",
    "Improper link",
    "Attempt to load network entity %s",
    "encoder error",
    "flush error",
    "write error",
    "no input",
    "buffer full",
    "loading error",
    "not a socket",
    "already connected",
    "connection refused",
    "unreachable network",
    "adddress in use",
    "already in use",
    "unknown address familly",
};
// Also the bound for the lookup in __xmlIOErr: 57 entries serve the codes 1500 to 1556.
constexpr int kIOErrCount = sizeof kIOErr / sizeof kIOErr[0];
// Stops the build when a row is added or lost, which would shift each later message to the wrong
// code. Swapped rows are not noticed, so the order needs care by hand.
static_assert(kIOErrCount == 57);

// Pairs an errno value of the platform with the library's own code, since errno numbers differ
// between systems and cannot be used as an index.
struct ErrnoCode {
  int error;
  int code;
};

// The second number less 1500 is the row in kIOErr: ENOENT gives 1524 and so row 24, "No such file
// or directory". The gaps, such as 1504 and 1506, are codes that no errno maps to here.
constexpr ErrnoCode kErrnoCodes[] = {
    {EACCES, 1501}, {EAGAIN, 1502},  {EBADF, 1503},     {EBUSY, 1505},  {ECHILD, 1507},       {EDEADLK, 1508},
    {EDOM, 1509},   {EEXIST, 1510},  {EFAULT, 1511},    {EFBIG, 1512},  {EINTR, 1514},        {EINVAL, 1515},
    {EIO, 1516},    {EISDIR, 1517},  {EMFILE, 1518},    {EMLINK, 1519}, {ENAMETOOLONG, 1521}, {ENFILE, 1522},
    {ENODEV, 1523}, {ENOENT, 1524},  {ENOEXEC, 1525},   {ENOLCK, 1526}, {ENOMEM, 1527},       {ENOSPC, 1528},
    {ENOSYS, 1529}, {ENOTDIR, 1530}, {ENOTEMPTY, 1531}, {ENOTTY, 1533}, {ENXIO, 1534},        {EPERM, 1535},
    {EPIPE, 1536},  {ERANGE, 1537},  {EROFS, 1538},     {ESPIPE, 1539}, {ESRCH, 1540},        {EXDEV, 1542},
};

// Scans the table in order; an errno without a row becomes kErrUnknown.
int code_of_errno(int error) {
  for (const ErrnoCode &e : kErrnoCodes)
    if (e.error == error) return e.code;
  return kErrUnknown;
}

}  // namespace
}  // namespace quorle::io

extern "C" {

// Code 0 asks for the reason to be taken from errno, so such a call has to follow the failing
// operation directly, before another call can change errno. If errno is 0 as well, the code stays
// 0.
QUORLE_EXPORT void __xmlIOErr(int domain, int code, const char *extra) {
  using namespace quorle::io;
  if (code == 0 && errno != 0) code = code_of_errno(errno);
  // Codes below the range, 0 among them, and codes past the last row both fall back to the first
  // message. Just the index is corrected; the report still carries the code as given.
  int index = code >= kErrUnknown ? code - kErrUnknown : 0;
  if (index >= kIOErrCount) index = 0;
  __xmlSimpleError(domain, code, nullptr, kIOErr[index], extra);
}

QUORLE_EXPORT void xmlIOErr(int code, const char *extra) { __xmlIOErr(XML_FROM_IO, code, extra); }

QUORLE_EXPORT void xmlIOErrMemory(const char *extra) { quorle::err_memory(XML_FROM_IO, extra); }

}  // extern "C"
