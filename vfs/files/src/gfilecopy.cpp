// Copying and moving files, through an implementation's own operation or generically through streams, and
// loading and replacing whole contents. Kept apart from gfile.cpp, which holds the interface's dispatchers.
#include "glocalfile.h"

#include <sys/sendfile.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// The step between progress reports, and the buffer when the bytes pass through our hands.
constexpr gsize copy_piece = 1u << 20;
// Without anyone to report progress to, the kernel takes larger steps between cancellation checks.
constexpr gsize kernel_piece_unwatched = 8u << 20;
// Both the blocking load and the asynchronous one read at most this much at a time, and each keeps
// this much free room, plus one byte, behind the data it already holds. g_file_replace_contents
// also caps each write with it.
constexpr gsize contents_block = 8192;

}  // namespace

// This one error code is the signal to try another way. Any other error counts as the final answer
// of the implementation that gave it. A null error does not match.
static gboolean not_supported(const GError *error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
}

// Tries one implementation's copy or move slot: TRUE with *done set when it decided (success or a real
// failure), FALSE when it declined.
typedef gboolean (*CopySlot)(GFile *, GFile *, GFileCopyFlags, GCancellable *, GFileProgressCallback, gpointer,
                             GError **);

// Runs one slot with a private error, so that a refusal leaves the caller's error untouched for
// the next attempt. The return value says whether the question is settled; the outcome itself goes
// to *result, which is written only when this returns TRUE.
static gboolean try_slot(CopySlot slot, GFile *source, GFile *destination, GFileCopyFlags flags,
                         GCancellable *cancellable, GFileProgressCallback progress, gpointer progress_data,
                         gboolean *result, GError **error) {
  // An implementation may leave the slot empty, which counts the same as declining.
  if (slot == nullptr) return FALSE;
  GError *local_error = nullptr;
  if (slot(source, destination, flags, cancellable, progress, progress_data, &local_error)) {
    *result = TRUE;
    return TRUE;
  }
  // A real failure, such as a full disk or a cancellation, ends the search here. Trying another
  // way after it could hide the error or repeat work already half done.
  if (!not_supported(local_error)) {
    g_propagate_error(error, local_error);
    *result = FALSE;
    return TRUE;
  }
  // The refusal is dropped rather than reported, because a later attempt may still succeed, and a
  // GError that is already set must not be handed on to another call.
  g_error_free(local_error);
  return FALSE;
}

// The destination's implementation first, then the source's when it is another type; TRUE when one of them
// answered (its answer in result).
static gboolean try_implementations(size_t slot_offset, GFile *source, GFile *destination, GFileCopyFlags flags,
                                    GCancellable *cancellable, GFileProgressCallback progress, gpointer progress_data,
                                    gboolean *result, GError **error) {
  // The slot is found by its byte offset in GFileIface, so one routine serves both copy and move.
  // The offset must name a member with the CopySlot signature, since G_STRUCT_MEMBER casts without
  // checking.
  CopySlot destination_slot = G_STRUCT_MEMBER(CopySlot, G_FILE_GET_IFACE(destination), slot_offset);
  if (try_slot(destination_slot, source, destination, flags, cancellable, progress, progress_data, result, error))
    return TRUE;
  CopySlot source_slot = G_STRUCT_MEMBER(CopySlot, G_FILE_GET_IFACE(source), slot_offset);
  // Two files of the same type share one slot, so a second call would only repeat the refusal.
  // When the types differ, the source's implementation gets its turn with the same arguments in
  // the same order.
  return G_TYPE_FROM_INSTANCE(source) != G_TYPE_FROM_INSTANCE(destination) &&
         try_slot(source_slot, source, destination, flags, cancellable, progress, progress_data, result, error);
}

// The total for progress reports: the stream's size, else the file's, else 0.
static goffset copy_total(GInputStream *in, GFile *source) {
  // -1 marks a size not yet known, which keeps an honest size of 0 from setting off the second
  // query.
  goffset total = -1;
  // The open stream is asked first because it describes the very file being read, while a query by
  // name may meet another file put there since. Errors are ignored: a missing total only makes the
  // reports less useful.
  if (G_IS_FILE_INPUT_STREAM(in)) {
    GFileInfo *info = g_file_input_stream_query_info(G_FILE_INPUT_STREAM(in), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr,
                                                     nullptr);
    if (info != nullptr) {
      if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE)) total = g_file_info_get_size(info);
      g_object_unref(info);
    }
  }
  // Reached when the stream is not a file stream, its query failed, or its answer had no size
  // attribute.
  if (total == -1) {
    GFileInfo *info = g_file_query_info(source, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr,
                                        nullptr);
    if (info != nullptr) {
      if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE)) total = g_file_info_get_size(info);
      g_object_unref(info);
    }
  }
  // Progress callbacks thus see 0 both for an empty source and for one whose size could not be
  // learned.
  return total == -1 ? 0 : total;
}

// How the bytes move, fastest first: within the kernel between two files, within the kernel from a file to
// any descriptor, then through a buffer of ours.
enum class copy_method { file_range, send_file, read_write };

// One kernel step of `method` between the two descriptors, from and advancing their positions.
static ssize_t kernel_step(copy_method method, int in_fd, int out_fd, gsize piece) {
  // Null offsets make the kernel use and advance the descriptors' own positions. The loop in
  // copy_stream_with_progress depends on that: after a change of method, or a seek in skip_hole,
  // the next step carries on from there. Note that sendfile takes the output descriptor first.
  if (method == copy_method::file_range) return copy_file_range(in_fd, nullptr, out_fd, nullptr, piece, 0);
  return sendfile(out_fd, in_fd, nullptr, piece);
}

// Errors that say the kernel cannot move bytes this way between these two descriptors; nothing was copied.
static bool kernel_declined(int saved) {
  // EXDEV, for example, comes from copy_file_range between file systems it cannot bridge, and
  // ENOSYS from a kernel without the call. Some of these codes can also mean a genuine problem; in
  // that case the buffered path runs into it in turn and reports it through the stream.
  return saved == EXDEV || saved == ENOSYS || saved == EINVAL || saved == EOPNOTSUPP || saved == EPERM ||
         saved == EBADF;
}

// Copies one piece in the kernel: the bytes copied, 0 at the end, -1 when this method cannot copy between the
// two files (the caller tries the next one from the same positions), or -2 for a real failure with error set.
static gssize kernel_copy_piece(copy_method method, int in_fd, int out_fd, gsize piece, GCancellable *cancellable,
                                GError **error) {
  for (;;) {
    // Checked before every attempt, including the retry after an interrupted call, so a
    // cancellation is noticed at the latest when the current kernel step returns.
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -2;
    ssize_t n = kernel_step(method, in_fd, out_fd, piece);
    // The kernel may move fewer bytes than asked. The caller adds up what was really moved, so a
    // short count needs no care here.
    if (n >= 0) return n;
    int saved = errno;
    // A signal arrived before anything was moved, so the same step can simply be repeated.
    if (saved == EINTR) continue;
    if (kernel_declined(saved)) return -1;
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(saved), _("Error writing to file: %s"), g_strerror(saved));
    return -2;
  }
}

// Copies one piece of at most `piece` bytes through `buffer`: the bytes copied, 0 at the end, or -2 for a
// failure with error set.
static gssize buffer_copy_piece(GInputStream *in, GOutputStream *out, char *buffer, gsize piece,
                                GCancellable *cancellable, GError **error) {
  // The cap matters because the buffer holds only copy_piece bytes, while an unwatched copy asks
  // for pieces of up to 8 MiB. Such a request is served as 1 MiB here, and the caller comes back
  // for the rest.
  gssize n_read = g_input_stream_read(in, buffer, MIN(piece, copy_piece), cancellable, error);
  if (n_read <= 0) return n_read == 0 ? 0 : -2;
  // A write may accept only part of the data. If 1000 bytes were read and the first write takes
  // 600, the second starts at buffer + 600 with 400 left. The piece counts as copied only when all
  // of it is written, otherwise bytes already taken from the input would be lost.
  gsize written = 0;
  while (written < static_cast<gsize>(n_read)) {
    gssize n = g_output_stream_write(out, buffer + written, static_cast<gsize>(n_read) - written, cancellable, error);
    if (n == -1) return -2;
    written += static_cast<gsize>(n);
  }
  return n_read;
}

// The size of a source with holes (fewer blocks allocated than its size needs), or -1: such a source is
// copied by its data alone, and its holes stay holes in the copy.
static goffset sparse_size(int fd) {
  struct stat st;
  // Only regular files qualify; for other kinds the block count and size say nothing about holes.
  // A failed fstat is treated as "not sparse", which just leads to a plain copy.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // st_blocks counts units of 512 bytes whatever the file system's block size. A file of 1048576
  // bytes with 8 blocks allocated has 4096 bytes of storage, so it counts as sparse and its size
  // is returned. An empty file gives 0 < 0 and is copied the plain way.
  return st.st_blocks * 512 < st.st_size ? st.st_size : -1;
}

// Moves both descriptors over the hole at `position` to the next data, setting *data_end to where that data
// ends; with no data left, the copy is given the source's size and both ends are at `size`. The new
// position, or -1 with error set.
static goffset skip_hole(int in_fd, int out_fd, goffset position, goffset size, goffset *data_end, GError **error) {
  // SEEK_DATA returns `position` itself when data starts there, so a file that begins with data
  // passes through here without skipping anything.
  off_t data = lseek(in_fd, position, SEEK_DATA);
  // ENXIO is the one expected failure: it means no data lies at or after `position`, either
  // because only a hole remains or because the end was reached.
  if (data < 0 && errno != ENXIO) {
    _g_set_error_from_errno(error, errno, _("Error seeking in file: %s"));
    return -1;
  }
  if (data < 0) {
    // Seeking alone would not lengthen the output, so a trailing hole has to be made by setting
    // the size. Without this, a source ending in a hole would give a copy that stops at its last
    // data byte.
    if (ftruncate(out_fd, size) != 0) {
      _g_set_error_from_errno(error, errno, _("Error truncating file: %s"));
      return -1;
    }
    *data_end = size;
    return size;
  }
  // The end of the file counts as a hole, so this finds an end even for data that runs up to the
  // last byte.
  off_t hole = lseek(in_fd, data, SEEK_HOLE);
  // Both SEEK_DATA and SEEK_HOLE move the input's position, so it is put back to the start of the
  // data. The output moves to the same offset, and the range jumped over is never written, which
  // is what leaves it a hole.
  if (hole < 0 || lseek(in_fd, data, SEEK_SET) < 0 || lseek(out_fd, data, SEEK_SET) < 0) {
    _g_set_error_from_errno(error, errno, _("Error seeking in file: %s"));
    return -1;
  }
  *data_end = hole;
  return data;
}

// Takes over the caller's references to both streams: they are closed and released on success and
// on failure alike, so the caller must not touch them afterwards. The loop picks the way to move
// the bytes, steps down to a slower one when the kernel declines, and skips the holes of a sparse
// source.
static gboolean copy_stream_with_progress(GInputStream *in, GOutputStream *out, GFile *source,
                                          GCancellable *cancellable, GFileProgressCallback progress_callback,
                                          gpointer progress_callback_data, GError **error) {
  // Finding the total may cost up to two queries, so it is done only when someone will see it.
  goffset total = progress_callback != nullptr ? copy_total(in, source) : 0;
  goffset current = 0;
  gboolean ok = TRUE;
  char *buffer = nullptr;

  int in_fd = _g_local_file_input_stream_get_fd(in);
  int out_fd = _g_local_file_output_stream_get_fd(out);
  // The kernel methods need a descriptor on both sides. If either stream has none, the copy
  // starts, and stays, with the buffer.
  copy_method method = in_fd >= 0 && out_fd >= 0 ? copy_method::file_range : copy_method::read_write;
  // Smaller steps give a watched copy a report at least once per MiB moved, at the price of more
  // system calls.
  gsize kernel_piece = progress_callback != nullptr ? copy_piece : kernel_piece_unwatched;
  // Bytes are copied up to data_end, where a hole of a sparse source begins; both files are at `current`.
  goffset size = method == copy_method::file_range ? sparse_size(in_fd) : -1;
  // For a sparse source, 0 equals the starting `current`, so the first pass goes straight to
  // skip_hole to find the first data. Otherwise the limit is out of reach, skip_hole is not
  // called, and the copy ends when a step returns 0.
  goffset data_end = size >= 0 ? 0 : G_MAXINT64;
  for (;;) {
    // Take a source of 1048576 bytes whose only data is at 524288 to 528384. The first pass jumps
    // to 524288 and sets data_end to 528384; one step copies the 4096 bytes; `current` then equals
    // data_end again, skip_hole finds no more data, sets the output's size and returns 1048576,
    // and the loop ends.
    if (current == data_end) {
      goffset next = skip_hole(in_fd, out_fd, current, size, &data_end, error);
      if (next < 0) {
        ok = FALSE;
        break;
      }
      // A skipped hole counts as progress, so that `current` can reach the total, which includes
      // the holes. No report is made when data follows directly.
      if (next > current && progress_callback != nullptr) progress_callback(next, total, progress_callback_data);
      current = next;
      if (current == size) break;
    }
    // A piece must not run past data_end, or the hole behind it would be copied as written zeros.
    // With 4096 bytes of data left the piece is 4096; without holes it is the full kernel_piece.
    gsize piece = static_cast<gsize>(MIN(data_end - current, static_cast<goffset>(kernel_piece)));
    gssize n;
    if (method == copy_method::read_write) {
      // Allocated on first use only, since a copy done entirely by the kernel needs no buffer. It
      // is kept for all later pieces and freed after the loop.
      if (buffer == nullptr) buffer = static_cast<char *>(g_malloc(copy_piece));
      n = buffer_copy_piece(in, out, buffer, piece, cancellable, error);
    } else {
      n = kernel_copy_piece(method, in_fd, out_fd, piece, cancellable, error);
      if (n == -1) {
        // The step is one way, from file_range to send_file to read_write, so at most two refusals
        // can happen in a copy. Nothing was moved by the refused call, so `current` and both
        // positions still agree and the next pass retries the same piece.
        method = method == copy_method::file_range ? copy_method::send_file : copy_method::read_write;
        continue;
      }
    }
    if (n < 0) {
      ok = FALSE;
      break;
    }
    // The source ended. For a sparse source this happens only if it became shorter during the
    // copy, as its normal end is found above.
    if (n == 0) break;
    current += n;
    if (progress_callback != nullptr) progress_callback(current, total, progress_callback_data);
  }
  g_free(buffer);
  // A last report is made whatever the outcome, so even an empty source, for which the loop
  // reports nothing, produces one call. After a copy with data it repeats the last position.
  if (progress_callback != nullptr) progress_callback(current, total, progress_callback_data);

  // The data has been read by now, so an error on closing the input could not change the result
  // and is ignored.
  g_input_stream_close(in, cancellable, nullptr);
  // A copy cut short must not replace the destination (nor a source copied onto itself) with its part.
  if (!ok) _g_local_file_output_stream_discard(out);
  // A close error never replaces the first error.
  if (!g_output_stream_close(out, cancellable, ok ? error : nullptr)) ok = FALSE;
  g_object_unref(in);
  g_object_unref(out);
  return ok;
}

// Makes a new link at the destination holding the same target text; the target is neither opened
// nor required to exist. An existing destination is removed only with G_FILE_COPY_OVERWRITE, and
// only once.
static gboolean copy_symlink(GFile *destination, GFileCopyFlags flags, GCancellable *cancellable, const char *target,
                             GError **error) {
  gboolean tried_delete = FALSE;
  for (;;) {
    GError *local_error = nullptr;
    if (g_file_make_symbolic_link(destination, target, cancellable, &local_error)) return TRUE;
    // tried_delete bounds the loop. If something else creates the name again between the delete
    // and the second attempt, the EXISTS error is reported instead of deleting once more.
    if (g_error_matches(local_error, G_IO_ERROR, G_IO_ERROR_EXISTS) && (flags & G_FILE_COPY_OVERWRITE) &&
        !tried_delete) {
      g_error_free(local_error);
      // The query must not follow links: a link to a directory may be overwritten like a file,
      // while a real directory may not. If the query fails, the delete below is left to report
      // what is wrong.
      GFileInfo *info = g_file_query_info(destination, G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                          G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, nullptr);
      if (info != nullptr) {
        GFileType type = g_file_info_get_file_type(info);
        g_object_unref(info);
        // Deleting can succeed on an empty directory, so without this check a link could silently
        // take a directory's place.
        if (type == G_FILE_TYPE_DIRECTORY) {
          g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_IS_DIRECTORY, _("Can't copy over directory"));
          return FALSE;
        }
      }
      if (!g_file_delete(destination, cancellable, error)) return FALSE;
      tried_delete = TRUE;
      continue;
    }
    g_propagate_error(error, local_error);
    return FALSE;
  }
}

// The error for a directory source, from what the destination is.
static void directory_source_error(GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                                   GError **error) {
  GError *local_error = nullptr;
  GFileInfo *info = g_file_query_info(destination, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                      cancellable, &local_error);
  if (info != nullptr) {
    GFileType type = g_file_info_get_file_type(info);
    g_object_unref(info);
    if (!(flags & G_FILE_COPY_OVERWRITE)) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_EXISTS, _("Target file exists"));
      return;
    }
    if (type == G_FILE_TYPE_DIRECTORY) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_MERGE, _("Can't copy directory over directory"));
      // With overwriting allowed, a destination that exists but is no directory leaves this branch
      // and gets WOULD_RECURSE below, the same as a missing one.
      return;
    }
  } else if (g_error_matches(local_error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
    g_error_free(local_error);
  } else {
    // Any failure other than a missing destination, a cancellation included, leaves its state
    // unknown, so that error is passed on as it is.
    g_propagate_error(error, local_error);
    return;
  }
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_RECURSE, _("Can't recursively copy directory"));
}

// The type of what a link leads to: the read follows it, so a device or FIFO there must be refused as when
// named directly (reading one never ends or never starts). Unknown when the link leads nowhere; the read
// reports that.
static GFileType followed_type(GFile *source, GCancellable *cancellable) {
  GFileInfo *info = g_file_query_info(source, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, cancellable,
                                      nullptr);
  if (info == nullptr) return G_FILE_TYPE_UNKNOWN;
  GFileType type = g_file_info_get_file_type(info);
  g_object_unref(info);
  return type;
}

// The generic copy, used when no implementation took the job. Links are either recreated or
// followed, special files are refused, and all else is read from the source and written to the
// destination. The source is opened before the destination, so an unreadable source leaves the
// destination untouched.
static gboolean file_copy_fallback(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                                   GFileProgressCallback progress_callback, gpointer progress_callback_data,
                                   GError **error) {
  GFileInfo *info = g_file_query_info(source,
                                      G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET,
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, error);
  if (info == nullptr) return FALSE;
  GFileType type = g_file_info_get_file_type(info);
  // A link whose target text is not available is not recreated; it goes on below and is followed
  // like any other source.
  if ((flags & G_FILE_COPY_NOFOLLOW_SYMLINKS) && type == G_FILE_TYPE_SYMBOLIC_LINK) {
    const char *target = g_file_info_get_symlink_target(info);
    if (target != nullptr) {
      // `target` points into `info`, so `info` may be released only after the link has been made.
      gboolean ok = copy_symlink(destination, flags, cancellable, target, error);
      g_object_unref(info);
      if (ok) g_file_copy_attributes(source, destination, flags, cancellable, nullptr);
      return ok;
    }
  }
  g_object_unref(info);
  // `type` describes the link itself up to here, because the query did not follow it. An unknown
  // type passes the check below on purpose, so that g_file_read gives the precise error for a
  // broken link.
  if (type == G_FILE_TYPE_SYMBOLIC_LINK) type = followed_type(source, cancellable);
  if (type == G_FILE_TYPE_SPECIAL) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Can't copy special file"));
    return FALSE;
  }

  GError *local_error = nullptr;
  GFileInputStream *in = g_file_read(source, cancellable, &local_error);
  if (in == nullptr) {
    // A directory shows itself by the error from opening it. That error is then replaced by one
    // that depends on the destination, which is more use to a caller that wants to copy trees.
    if (g_error_matches(local_error, G_IO_ERROR, G_IO_ERROR_IS_DIRECTORY)) {
      g_error_free(local_error);
      directory_source_error(destination, flags, cancellable, error);
    } else {
      g_propagate_error(error, local_error);
    }
    return FALSE;
  }

  GFileOutputStream *out;
  // With overwriting, the new file takes the destination's place instead of being written through
  // a link found there, and a backup is kept only if the flag asks for it. Without it,
  // g_file_create fails if the name exists, so no separate check, with a gap between check and
  // creation, is needed.
  if (flags & G_FILE_COPY_OVERWRITE)
    out = g_file_replace(destination, nullptr, (flags & G_FILE_COPY_BACKUP) != 0, G_FILE_CREATE_REPLACE_DESTINATION,
                         cancellable, error);
  else out = g_file_create(destination, G_FILE_CREATE_NONE, cancellable, error);
  if (out == nullptr) {
    g_object_unref(in);
    return FALSE;
  }
  // Both streams belong to the callee from here on, which is why neither this failure path nor the
  // success path releases them.
  if (!copy_stream_with_progress(G_INPUT_STREAM(in), G_OUTPUT_STREAM(out), source, cancellable, progress_callback,
                                 progress_callback_data, error))
    return FALSE;
  // A failure to copy metadata is not a failure of the copy.
  g_file_copy_attributes(source, destination, flags, cancellable, nullptr);
  return TRUE;
}

// Asks the implementations first and falls back to the generic copy only when each one asked
// declined with NOT_SUPPORTED. Any other failure from them is returned as it stands.
gboolean g_file_copy(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                     GFileProgressCallback progress_callback, gpointer progress_callback_data, GError **error) {
  g_return_val_if_fail(G_IS_FILE(source), FALSE);
  g_return_val_if_fail(G_IS_FILE(destination), FALSE);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  gboolean result = FALSE;
  if (try_implementations(G_STRUCT_OFFSET(GFileIface, copy), source, destination, flags, cancellable, progress_callback,
                          progress_callback_data, &result, error))
    return result;
  return file_copy_fallback(source, destination, flags, cancellable, progress_callback, progress_callback_data, error);
}

// A move through an implementation may be a single operation. The fallback is a copy followed by a
// delete, so for a time both files exist.
gboolean g_file_move(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                     GFileProgressCallback progress_callback, gpointer progress_callback_data, GError **error) {
  g_return_val_if_fail(G_IS_FILE(source), FALSE);
  g_return_val_if_fail(G_IS_FILE(destination), FALSE);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  gboolean result = FALSE;
  if (try_implementations(G_STRUCT_OFFSET(GFileIface, move), source, destination, flags, cancellable, progress_callback,
                          progress_callback_data, &result, error))
    return result;
  // For callers who would rather fail than pay for a full copy. They get the same error code an
  // implementation gives when it declines, and nothing has been changed.
  if (flags & G_FILE_COPY_NO_FALLBACK_FOR_MOVE) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Operation not supported"));
    return FALSE;
  }
  // The added flag travels down to g_file_copy_attributes, where it selects the attributes meant
  // to survive a move rather than the smaller set meant for a copy.
  if (!g_file_copy(source, destination, static_cast<GFileCopyFlags>(flags | G_FILE_COPY_ALL_METADATA), cancellable,
                   progress_callback, progress_callback_data, error))
    return FALSE;
  // The source is deleted only after the copy has succeeded. If the delete fails, the move reports
  // failure although the finished copy remains at the destination.
  return g_file_delete(source, cancellable, error);
}

// Each attribute carries separate marks for being copied and being moved; the one that fits the
// operation decides.
static bool should_copy(const GFileAttributeInfo *info, gboolean as_move) {
  return (info->flags & (as_move ? G_FILE_ATTRIBUTE_INFO_COPY_WHEN_MOVED : G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE)) != 0;
}

// Asks the destination what it can store, builds one query string from that, reads those
// attributes from the source and sets them on the destination. Failing to learn or read them
// counts as success, since there is then nothing to set; only the final setting step can return
// FALSE.
gboolean g_file_copy_attributes(GFile *source, GFile *destination, GFileCopyFlags flags, GCancellable *cancellable,
                                GError **error) {
  g_return_val_if_fail(G_IS_FILE(source), FALSE);
  g_return_val_if_fail(G_IS_FILE(destination), FALSE);
  gboolean as_move = (flags & G_FILE_COPY_ALL_METADATA) != 0;
  GFileAttributeInfoList *attributes = g_file_query_settable_attributes(destination, cancellable, nullptr);
  GFileAttributeInfoList *namespaces = g_file_query_writable_namespaces(destination, cancellable, nullptr);
  if (attributes == nullptr && namespaces == nullptr) return TRUE;

  GString *list = g_string_new(nullptr);
  // Either list may be missing on its own, so the null test is part of the loop condition.
  for (int i = 0; attributes != nullptr && i < attributes->n_infos; i++) {
    const GFileAttributeInfo *info = &attributes->infos[i];
    if (!should_copy(info, as_move)) continue;
    // Leaving the mode out of the query is enough to let the destination keep the permissions it
    // was created with, since only queried attributes are set later.
    if ((flags & G_FILE_COPY_TARGET_DEFAULT_PERMS) && strcmp(info->name, G_FILE_ATTRIBUTE_UNIX_MODE) == 0) continue;
    if (list->len != 0) g_string_append_c(list, ',');
    g_string_append(list, info->name);
  }
  for (int i = 0; namespaces != nullptr && i < namespaces->n_infos; i++) {
    const GFileAttributeInfo *info = &namespaces->infos[i];
    if (!should_copy(info, as_move)) continue;
    if (list->len != 0) g_string_append_c(list, ',');
    // A writable namespace accepts names not known beforehand, so it is requested whole. An
    // attribute unix::mode and a namespace xattr, for example, give the string
    // unix::mode,xattr::*.
    g_string_append_printf(list, "%s::*", info->name);
  }
  if (attributes != nullptr) g_file_attribute_info_list_unref(attributes);
  if (namespaces != nullptr) g_file_attribute_info_list_unref(namespaces);

  // With the flag, the attributes are those of the link itself and not of the file it leads to, to
  // match a link that was recreated as a link.
  GFileQueryInfoFlags query_flags = (flags & G_FILE_COPY_NOFOLLOW_SYMLINKS) ? G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS
                                                                            : G_FILE_QUERY_INFO_NONE;
  GFileInfo *info = g_file_query_info(source, list->str, query_flags, cancellable, nullptr);
  g_string_free(list, TRUE);
  if (info == nullptr) return TRUE;
  // Links are not followed at the destination in either case, so a link there never passes the
  // change on to its target.
  gboolean ok = g_file_set_attributes_from_info(destination, info, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable,
                                                error);
  g_object_unref(info);
  return ok;
}

// ---- The default copy_async: the whole copy on a scheduler job ----

namespace {

// Lives as long as the async result that owns it through copy_async_free. It holds references to
// both files, because the caller may drop its own while the job runs. `job` is borrowed, is filled
// in when the job starts and is valid only while it runs.
struct CopyAsync {
  GFile *source;
  GFile *destination;
  GFileCopyFlags flags;
  GFileProgressCallback progress_cb;
  gpointer progress_cb_data;
  GIOSchedulerJob *job;
};

// One report on its way from the worker thread to the main context. `data` is borrowed;
// copy_async_job keeps it valid by waiting for all reports before it completes the result.
struct ProgressReport {
  CopyAsync *data;
  goffset current;
  goffset total;
};

}  // namespace

static void copy_async_free(gpointer data) {
  auto *copy = static_cast<CopyAsync *>(data);
  g_object_unref(copy->source);
  g_object_unref(copy->destination);
  g_free(copy);
}

// Runs in the main context, so the caller's progress callback is never entered from the worker
// thread. Returning FALSE makes the source run once.
static gboolean deliver_progress(gpointer user_data) {
  auto *report = static_cast<ProgressReport *>(user_data);
  report->data->progress_cb(report->current, report->total, report->data->progress_cb_data);
  return FALSE;
}

// Called by g_file_copy on the worker thread. It does not wait for the main context, so a slow
// callback does not hold up the copying. Each report has its own allocation because several may be
// queued at once; g_free releases it after delivery.
static void forward_progress(goffset current, goffset total, gpointer user_data) {
  auto *copy = static_cast<CopyAsync *>(user_data);
  auto *report = g_new(ProgressReport, 1);
  *report = {copy, current, total};
  g_io_scheduler_job_send_to_mainloop_async(copy->job, deliver_progress, report, g_free);
}

// Does no work; what counts is that the job waits for it to run. Sent after the reports, it comes
// out of the main context only when they have been delivered.
static gboolean nothing(gpointer) { return FALSE; }

// Runs the blocking g_file_copy on a scheduler thread and brings its outcome back to the main
// context. The job does not own `res` through a local reference: the scheduler drops it with
// g_object_unref once the job is over.
static gboolean copy_async_job(GIOSchedulerJob *job, GCancellable *cancellable, gpointer user_data) {
  auto *res = G_SIMPLE_ASYNC_RESULT(user_data);
  auto *copy = static_cast<CopyAsync *>(g_simple_async_result_get_op_res_gpointer(res));
  // Must be set before the copy starts, since forward_progress sends its reports through it.
  copy->job = job;
  GError *error = nullptr;
  // Without a callback, null is passed on rather than the forwarder, so the copy skips looking up
  // the total and may use the larger kernel steps.
  gboolean ok = g_file_copy(copy->source, copy->destination, copy->flags, cancellable,
                            copy->progress_cb != nullptr ? forward_progress : nullptr, copy, &error);
  // Every progress report reaches the main context before the completion.
  if (copy->progress_cb != nullptr) g_io_scheduler_job_send_to_mainloop(job, nothing, nullptr, nullptr);
  if (!ok) _g_simple_async_result_take_error(res, error);
  // Completion is put off to the main context, where callers expect their callback. The pending
  // completion holds its own reference to the result, so the scheduler may release its one first.
  g_simple_async_result_complete_in_idle(res);
  // FALSE tells the scheduler that the job is finished and must not be run again.
  return FALSE;
}

static void g_file_real_copy_async(GFile *source, GFile *destination, GFileCopyFlags flags, int io_priority,
                                   GCancellable *cancellable, GFileProgressCallback progress_callback,
                                   gpointer progress_callback_data, GAsyncReadyCallback callback, gpointer user_data) {
  auto *copy = g_new0(CopyAsync, 1);
  copy->source = G_FILE(g_object_ref(source));
  copy->destination = G_FILE(g_object_ref(destination));
  copy->flags = flags;
  copy->progress_cb = progress_callback;
  copy->progress_cb_data = progress_callback_data;
  GSimpleAsyncResult *res = g_simple_async_result_new(G_OBJECT(source), callback, user_data,
                                                      STREAMIO_TAG(g_file_real_copy_async));
  // From here the result owns `copy`, so the files are released when the last reference to the
  // result goes, whichever thread that happens on.
  g_simple_async_result_set_op_res_gpointer(res, copy, copy_async_free);
  g_io_scheduler_push_job(copy_async_job, res, g_object_unref, io_priority, cancellable);
}

// Has nothing left to find out: g_file_copy_finish has already returned any stored error before it
// calls this.
static gboolean g_file_real_copy_finish(GFile *, GAsyncResult *, GError **) { return TRUE; }

// Fills in the asynchronous pair together. An implementation that replaces copy_async with its own
// must see that copy_finish understands the result it produces.
void _g_file_install_copy_defaults(GFileIface *iface) {
  iface->copy_async = g_file_real_copy_async;
  iface->copy_finish = g_file_real_copy_finish;
}

void g_file_copy_async(GFile *source, GFile *destination, GFileCopyFlags flags, int io_priority,
                       GCancellable *cancellable, GFileProgressCallback progress_callback,
                       gpointer progress_callback_data, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(source));
  g_return_if_fail(G_IS_FILE(destination));
  // The source's implementation alone is chosen here, so the finish call must be given that same
  // source file to reach the matching copy_finish.
  G_FILE_GET_IFACE(source)->copy_async(source, destination, flags, io_priority, cancellable, progress_callback,
                                       progress_callback_data, callback, user_data);
}

gboolean g_file_copy_finish(GFile *file, GAsyncResult *res, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(res), FALSE);
  // Errors stored in the result are handled here for every implementation, before its own
  // copy_finish is asked.
  if (_g_async_result_propagate(res, error)) return FALSE;
  return G_FILE_GET_IFACE(file)->copy_finish(file, res, error);
}

// ---- Whole contents ----

gboolean g_file_load_contents(GFile *file, GCancellable *cancellable, char **contents, gsize *length, char **etag_out,
                              GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(contents != NULL, FALSE);
  GFileInputStream *in = g_file_read(file, cancellable, error);
  if (in == nullptr) return FALSE;
  gsize pos = 0;
  // The buffer has room for one full block and a terminator behind `pos` at every read. For a file
  // of 10000 bytes, reads of 8192 and 1808 would grow it from 8193 to 16385 and then 18193 bytes,
  // and the next read returns 0.
  auto *buffer = static_cast<char *>(g_malloc(contents_block + 1));
  gssize n;
  while ((n = g_input_stream_read(G_INPUT_STREAM(in), buffer + pos, contents_block, cancellable, error)) > 0) {
    pos += static_cast<gsize>(n);
    buffer = static_cast<char *>(g_realloc(buffer, pos + contents_block + 1));
  }
  if (etag_out != nullptr) {
    *etag_out = nullptr;
    // The etag is taken from the open stream after the last read, so it has to come before the
    // close. Its failure is ignored and leaves *etag_out null.
    GFileInfo *info = g_file_input_stream_query_info(in, G_FILE_ATTRIBUTE_ETAG_VALUE, cancellable, nullptr);
    if (info != nullptr) {
      *etag_out = g_strdup(g_file_info_get_etag(info));
      g_object_unref(info);
    }
  }
  g_input_stream_close(G_INPUT_STREAM(in), cancellable, nullptr);
  g_object_unref(in);
  // The read result is looked at only now so that the stream is closed and released on both paths.
  // The steps in between pass no error pointer, so the read's error is still the one in `error`.
  if (n < 0) {
    g_free(buffer);
    return FALSE;
  }
  // The terminator is not counted in *length. It lets text be used as a C string, but contents
  // with embedded zero bytes need the length.
  buffer[pos] = '\0';
  if (length != nullptr) *length = pos;
  *contents = buffer;
  return TRUE;
}

namespace {

// State carried through the chain of callbacks: open, read until done, query the etag, close,
// complete. One operation is pending at a time, so it needs no locking. `error` holds only a read
// failure; a failure to open goes directly into the result.
struct LoadContents {
  GFile *file;
  GError *error;
  GCancellable *cancellable;
  GFileReadMoreCallback read_more_callback;
  GAsyncReadyCallback callback;
  gpointer user_data;
  char *content;  // pos bytes read, room for one more block and a terminator
  gsize pos;
  char *etag;
};

}  // namespace

static void load_contents_free(gpointer data) {
  auto *load = static_cast<LoadContents *>(data);
  if (load->error != nullptr) g_error_free(load->error);
  if (load->cancellable != nullptr) g_object_unref(load->cancellable);
  g_free(load->content);
  g_free(load->etag);
  g_object_unref(load->file);
  g_free(load);
}

// The last step of every path. The result takes over `load`, and completing it runs the caller's
// callback at once, in which the finish function moves the contents out. The unref then frees what
// is left, unless the callback kept a reference to the result.
static void load_complete(LoadContents *load, GError *open_error) {
  GSimpleAsyncResult *res = g_simple_async_result_new(G_OBJECT(load->file), load->callback, load->user_data,
                                                      STREAMIO_TAG(g_file_load_contents_async));
  if (open_error != nullptr) _g_simple_async_result_take_error(res, open_error);
  g_simple_async_result_set_op_res_gpointer(res, load, load_contents_free);
  g_simple_async_result_complete(res);
  g_object_unref(res);
}

static void load_closed(GObject *object, GAsyncResult *res, gpointer user_data) {
  g_input_stream_close_finish(G_INPUT_STREAM(object), res, nullptr);
  // Drops the reference obtained from g_file_read_finish, which was held through the whole chain
  // of reads.
  g_object_unref(object);
  load_complete(static_cast<LoadContents *>(user_data), nullptr);
}

static void load_close(GInputStream *stream, LoadContents *load) {
  g_input_stream_close_async(stream, 0, load->cancellable, load_closed, load);
}

static void load_got_etag(GObject *object, GAsyncResult *res, gpointer user_data) {
  auto *load = static_cast<LoadContents *>(user_data);
  GFileInfo *info = g_file_input_stream_query_info_finish(G_FILE_INPUT_STREAM(object), res, nullptr);
  if (info != nullptr) {
    load->etag = g_strdup(g_file_info_get_etag(info));
    g_object_unref(info);
  }
  load_close(G_INPUT_STREAM(object), load);
}

static void load_read_more(GInputStream *stream, LoadContents *load);

// Decides the next step after each read: an error goes directly to the close, new data leads to
// another read unless the caller's callback says stop, and the end of the file leads to the etag
// query.
static void load_got_data(GObject *object, GAsyncResult *res, gpointer user_data) {
  auto *load = static_cast<LoadContents *>(user_data);
  GInputStream *stream = G_INPUT_STREAM(object);
  gssize n = g_input_stream_read_finish(stream, res, &load->error);
  // The error already sits in load->error, where it waits for the finish function; the stream must
  // still be closed before the caller hears of it.
  if (n < 0) {
    load_close(stream, load);
    return;
  }
  if (n > 0) {
    load->pos += static_cast<gsize>(n);
    // Done before the callback and the next read, and it may move the block. A pointer the
    // callback was given is therefore good only during that call.
    load->content = static_cast<char *>(g_realloc(load->content, load->pos + contents_block + 1));
    // The callback sees everything read so far, not just the newest piece, and the data is not
    // terminated yet. When it returns FALSE, loading stops early and still counts as a success
    // with the bytes read up to then.
    if (load->read_more_callback == nullptr ||
        load->read_more_callback(load->content, static_cast<goffset>(load->pos), load->user_data)) {
      load_read_more(stream, load);
      return;
    }
  }
  g_file_input_stream_query_info_async(G_FILE_INPUT_STREAM(stream), G_FILE_ATTRIBUTE_ETAG_VALUE, 0, load->cancellable,
                                       load_got_etag, load);
}

static void load_read_more(GInputStream *stream, LoadContents *load) {
  // Reads behind the data already held; load_opened and load_got_data have made sure a full block
  // fits there.
  g_input_stream_read_async(stream, load->content + load->pos, contents_block, 0, load->cancellable, load_got_data,
                            load);
}

static void load_opened(GObject *object, GAsyncResult *res, gpointer user_data) {
  auto *load = static_cast<LoadContents *>(user_data);
  GError *error = nullptr;
  GFileInputStream *stream = g_file_read_finish(G_FILE(object), res, &error);
  if (stream == nullptr) {
    load_complete(load, error);
    return;
  }
  // `content` is still null and `pos` is 0, so this is the first allocation, of contents_block + 1
  // bytes.
  load->content = static_cast<char *>(g_realloc(load->content, load->pos + contents_block + 1));
  load_read_more(G_INPUT_STREAM(stream), load);
}

// user_data is handed to both callbacks, the one asking for more and the final one. The file and
// the cancellable are referenced here because the caller may release them before the chain ends.
void g_file_load_partial_contents_async(GFile *file, GCancellable *cancellable,
                                        GFileReadMoreCallback read_more_callback, GAsyncReadyCallback callback,
                                        gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  auto *load = g_new0(LoadContents, 1);
  load->file = G_FILE(g_object_ref(file));
  load->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  load->read_more_callback = read_more_callback;
  load->callback = callback;
  load->user_data = user_data;
  g_file_read_async(file, 0, cancellable, load_opened, load);
}

void g_file_load_contents_async(GFile *file, GCancellable *cancellable, GAsyncReadyCallback callback,
                                gpointer user_data) {
  // A full load is a partial load with no callback to stop it.
  g_file_load_partial_contents_async(file, cancellable, nullptr, callback, user_data);
}

gboolean g_file_load_partial_contents_finish(GFile *file, GAsyncResult *res, char **contents, gsize *length,
                                             char **etag_out, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(G_IS_SIMPLE_ASYNC_RESULT(res), FALSE);
  g_return_val_if_fail(contents != NULL, FALSE);
  if (_g_async_result_propagate(res, error)) return FALSE;
  auto *load = static_cast<LoadContents *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(res)));
  if (load->error != nullptr) {
    g_propagate_error(error, load->error);
    // Ownership has passed to the caller. Without clearing the field, load_contents_free would
    // free the same error a second time.
    load->error = nullptr;
    *contents = nullptr;
    if (length != nullptr) *length = 0;
    return FALSE;
  }
  if (length != nullptr) *length = load->pos;
  if (etag_out != nullptr) {
    *etag_out = load->etag;
    // Cleared for the same reason as the error. When the caller does not want the etag, it stays
    // in `load` and is freed with it.
    load->etag = nullptr;
  }
  // Gives back the spare block and keeps one byte for the terminator, so 10000 bytes read end up
  // in a block of 10001. An empty file yields a valid block of one byte.
  load->content = static_cast<char *>(g_realloc(load->content, load->pos + 1));
  load->content[load->pos] = '\0';
  *contents = load->content;
  load->content = nullptr;
  return TRUE;
}

gboolean g_file_load_contents_finish(GFile *file, GAsyncResult *res, char **contents, gsize *length, char **etag_out,
                                     GError **error) {
  return g_file_load_partial_contents_finish(file, res, contents, length, etag_out, error);
}

// Writes the contents in blocks to the stream from g_file_replace and then closes it. The etag, if
// given, is passed along so that the replacement can be refused when the file is no longer the one
// the caller knows.
gboolean g_file_replace_contents(GFile *file, const char *contents, gsize length, const char *etag,
                                 gboolean make_backup, GFileCreateFlags flags, char **new_etag,
                                 GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(contents != NULL, FALSE);
  GFileOutputStream *out = g_file_replace(file, etag, make_backup, flags, cancellable, error);
  if (out == nullptr) return FALSE;
  while (length > 0) {
    // A write may take less than asked, so the pointer and the remaining length move by what was
    // taken. For 10000 bytes, the requests are 8192 and then 1808 if each is accepted in full.
    gssize n = g_output_stream_write(G_OUTPUT_STREAM(out), contents, MIN(length, contents_block), cancellable, error);
    if (n < 0) {
      g_output_stream_close(G_OUTPUT_STREAM(out), cancellable, nullptr);
      g_object_unref(out);
      return FALSE;
    }
    if (n == 0) break;
    contents += n;
    length -= static_cast<gsize>(n);
  }
  gboolean ok = g_output_stream_close(G_OUTPUT_STREAM(out), cancellable, error);
  // Read after the close, when the file has its final state, but before the last reference to the
  // stream is dropped.
  if (new_etag != nullptr) *new_etag = g_file_output_stream_get_etag(out);
  g_object_unref(out);
  return ok;
}

namespace {

// The counterpart of LoadContents for writing. `pos` counts the bytes the stream has accepted, and
// `error` keeps a write failure until the finish function hands it out.
struct ReplaceContents {
  GFile *file;
  GError *error;
  GCancellable *cancellable;
  GAsyncReadyCallback callback;
  gpointer user_data;
  const char *content;  // the caller's, kept alive by the caller until the callback
  gsize length;
  gsize pos;
  char *etag;
};

}  // namespace

static void replace_contents_free(gpointer data) {
  auto *replace = static_cast<ReplaceContents *>(data);
  if (replace->error != nullptr) g_error_free(replace->error);
  if (replace->cancellable != nullptr) g_object_unref(replace->cancellable);
  g_free(replace->etag);
  g_object_unref(replace->file);
  g_free(replace);
}

// Works like load_complete: the result becomes the owner of `replace`, and the caller's callback
// runs inside the complete call, before the unref.
static void replace_complete(ReplaceContents *replace, GError *open_error) {
  GSimpleAsyncResult *res = g_simple_async_result_new(G_OBJECT(replace->file), replace->callback, replace->user_data,
                                                      STREAMIO_TAG(g_file_replace_contents_async));
  if (open_error != nullptr) _g_simple_async_result_take_error(res, open_error);
  g_simple_async_result_set_op_res_gpointer(res, replace, replace_contents_free);
  g_simple_async_result_complete(res);
  g_object_unref(res);
}

static void replace_closed(GObject *object, GAsyncResult *res, gpointer user_data) {
  auto *replace = static_cast<ReplaceContents *>(user_data);
  g_output_stream_close_finish(G_OUTPUT_STREAM(object), res, nullptr);
  // The etag belongs to the closed file, so it is fetched here and not earlier, while the stream
  // is still referenced.
  replace->etag = g_file_output_stream_get_etag(G_FILE_OUTPUT_STREAM(object));
  g_object_unref(object);
  replace_complete(replace, nullptr);
}

static void replace_write_more(GOutputStream *stream, ReplaceContents *replace);

static void replace_wrote(GObject *object, GAsyncResult *res, gpointer user_data) {
  auto *replace = static_cast<ReplaceContents *>(user_data);
  GOutputStream *stream = G_OUTPUT_STREAM(object);
  gssize n = g_output_stream_write_finish(stream, res, &replace->error);
  // A short write leads to another one from the new `pos`. When all bytes are out, or the write
  // failed, control falls through to the close, so the stream is closed on either path before
  // completion.
  if (n > 0) {
    replace->pos += static_cast<gsize>(n);
    if (replace->pos < replace->length) {
      replace_write_more(stream, replace);
      return;
    }
  }
  g_output_stream_close_async(stream, 0, replace->cancellable, replace_closed, replace);
}

static void replace_write_more(GOutputStream *stream, ReplaceContents *replace) {
  // Asks for all that remains in one request, unlike the blocking version; replace_wrote deals
  // with however much is taken.
  g_output_stream_write_async(stream, replace->content + replace->pos, replace->length - replace->pos, 0,
                              replace->cancellable, replace_wrote, replace);
}

static void replace_opened(GObject *object, GAsyncResult *res, gpointer user_data) {
  auto *replace = static_cast<ReplaceContents *>(user_data);
  GError *error = nullptr;
  GFileOutputStream *stream = g_file_replace_finish(G_FILE(object), res, &error);
  if (stream == nullptr) {
    // No stream exists to be closed, so the chain ends here and the error goes into the result
    // itself.
    replace_complete(replace, error);
    return;
  }
  // With nothing to write, the chain goes straight to the close, which still leaves the file
  // replaced by an empty one.
  if (replace->length == 0)
    g_output_stream_close_async(G_OUTPUT_STREAM(stream), 0, replace->cancellable, replace_closed, replace);
  else replace_write_more(G_OUTPUT_STREAM(stream), replace);
}

void g_file_replace_contents_async(GFile *file, const char *contents, gsize length, const char *etag,
                                   gboolean make_backup, GFileCreateFlags flags, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_FILE(file));
  g_return_if_fail(contents != NULL);
  auto *replace = g_new0(ReplaceContents, 1);
  replace->file = G_FILE(g_object_ref(file));
  replace->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  replace->callback = callback;
  replace->user_data = user_data;
  // Only the pointer is kept, so no memory is spent on a second copy of the contents.
  replace->content = contents;
  replace->length = length;
  g_file_replace_async(file, etag, make_backup, flags, 0, cancellable, replace_opened, replace);
}

gboolean g_file_replace_contents_finish(GFile *file, GAsyncResult *res, char **new_etag, GError **error) {
  g_return_val_if_fail(G_IS_FILE(file), FALSE);
  g_return_val_if_fail(G_IS_SIMPLE_ASYNC_RESULT(res), FALSE);
  // Covers a failure to open; a failure while writing is found in replace->error below.
  if (_g_async_result_propagate(res, error)) return FALSE;
  auto *replace = static_cast<ReplaceContents *>(g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(res)));
  if (replace->error != nullptr) {
    g_propagate_error(error, replace->error);
    replace->error = nullptr;
    return FALSE;
  }
  if (new_etag != nullptr) {
    *new_etag = replace->etag;
    // The caller now owns the string, so it is cleared here to keep replace_contents_free from
    // freeing it.
    replace->etag = nullptr;
  }
  return TRUE;
}
