// Applications from the registry's file associations. An application is named by an executable name
// ("Applications\NAME") or by a content type or program identifier; its class key holds the open command,
// which is split into arguments and run with posix_spawn, never through a shell. A file is never run as its
// own handler.
#include "gappinfo_internal.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>

// Builds GAppInfo objects from registry keys, lists them for a content type and starts their
// commands. Lookups gather executable names and program identifiers, and _g_registry_app_info_new
// turns each into an object by resolving its class key and splitting its open command. An object
// keeps the key it was made from, not the command: launching resolves the key and reads the
// command again, then starts one process per file. Lists drop an application whose executable is
// already present, which is how the same program found under several keys appears once.
extern char **environ;

struct GRegistryAppInfo {
  GObject parent_instance;
  char *key;
  gboolean key_is_executable_name;
  char *executable;  // null when unknown
  char *name;
  gboolean hidden_from_open_with;
};

struct GRegistryAppInfoClass {
  GObjectClass parent_class;
};

typedef GRegistryAppInfo StreamioRegistryAppInfo;
typedef GRegistryAppInfoClass StreamioRegistryAppInfoClass;

static void g_registry_app_info_iface_init(GAppInfoIface *iface);

G_DEFINE_TYPE_WITH_CODE(StreamioRegistryAppInfo, _g_registry_app_info, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_APP_INFO, g_registry_app_info_iface_init))

#define G_REGISTRY_APP_INFO(o) (G_TYPE_CHECK_INSTANCE_CAST((o), _g_registry_app_info_get_type(), GRegistryAppInfo))

static void g_registry_app_info_finalize(GObject *object) {
  GRegistryAppInfo *info = G_REGISTRY_APP_INFO(object);
  g_free(info->key);
  g_free(info->executable);
  g_free(info->name);
  G_OBJECT_CLASS(_g_registry_app_info_parent_class)->finalize(object);
}

static void _g_registry_app_info_class_init(GRegistryAppInfoClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_registry_app_info_finalize;
}

static void _g_registry_app_info_init(GRegistryAppInfo *) {}

// ---- Associations ----

static gboolean has_open_command(const char *class_key) {
  char *path = g_strconcat(class_key, "\\shell\\open\\command", nullptr);
  HKEY key = _g_registry_open(HKEY_CLASSES_ROOT, path);
  g_free(path);
  if (key == nullptr) return FALSE;
  RegCloseKey(key);
  return TRUE;
}

// Returns a new string the caller frees, or null when no open command is found. An executable name
// is looked up under "Applications" only. Any other key is tried itself first and then, one step
// further, through the identifier stored as its value: if ".txt" has no command but holds
// "txtfile", the result is "txtfile" when that key has one.
char *_g_registry_class_key(const char *key, gboolean key_is_executable_name) {
  if (key_is_executable_name) {
    char *path = g_strconcat("Applications\\", key, nullptr);
    if (has_open_command(path)) return path;
    g_free(path);
    return nullptr;
  }
  if (has_open_command(key)) return g_strdup(key);
  char *progid = _g_registry_get_string(HKEY_CLASSES_ROOT, key, nullptr);
  if (progid != nullptr && progid[0] != '\0' && has_open_command(progid)) return progid;
  g_free(progid);
  return nullptr;
}

// Splits at spaces and tabs outside double quotes and drops the quotes; a backslash is an ordinary
// character. For example, "/opt/my app/run" --open "%1", quoted as shown, gives the three
// arguments /opt/my app/run, --open and %1. The result is null-terminated and freed with
// g_strfreev; a blank command gives an empty array.
char **_g_split_command(const char *command) {
  GPtrArray *arguments = g_ptr_array_new();
  GString *current = nullptr;
  gboolean quoted = FALSE;
  for (const char *p = command;; p++) {
    // The end of the text closes the last argument even inside an open quote.
    if (*p == '\0' || (!quoted && (*p == ' ' || *p == '\t'))) {
      if (current != nullptr) g_ptr_array_add(arguments, g_string_free(current, FALSE));
      current = nullptr;
      if (*p == '\0') break;
      continue;
    }
    // Created before the quote test, so an empty pair of quotes still produces an empty argument,
    // while a run of blanks produces none.
    if (current == nullptr) current = g_string_new(nullptr);
    if (*p == '"') quoted = !quoted;
    else g_string_append_c(current, *p);
  }
  g_ptr_array_add(arguments, nullptr);
  return reinterpret_cast<char **>(g_ptr_array_free(arguments, FALSE));
}

static char *open_command(const char *class_key) {
  char *path = g_strconcat(class_key, "\\shell\\open\\command", nullptr);
  char *command = _g_registry_get_string(HKEY_CLASSES_ROOT, path, nullptr);
  g_free(path);
  return command;
}

// Returns an object even when the key leads to no open command; executable then stays null and the
// key serves as the name.
GAppInfo *_g_registry_app_info_new(const char *key, gboolean key_is_executable_name) {
  GRegistryAppInfo *info = G_REGISTRY_APP_INFO(g_object_new(_g_registry_app_info_get_type(), nullptr));
  info->key = g_strdup(key);
  info->key_is_executable_name = key_is_executable_name;
  char *class_key = _g_registry_class_key(key, key_is_executable_name);
  if (class_key != nullptr) {
    char *command = open_command(class_key);
    if (command != nullptr) {
      char **arguments = _g_split_command(command);
      // A blank command splits into nothing, which leaves the executable unknown.
      if (arguments[0] != nullptr) info->executable = g_strdup(arguments[0]);
      g_strfreev(arguments);
      g_free(command);
    }
    info->name = _g_registry_get_string(HKEY_CLASSES_ROOT, class_key, "FriendlyAppName");
    HKEY handle = _g_registry_open(HKEY_CLASSES_ROOT, class_key);
    if (handle != nullptr) {
      WCHAR *value = _g_utf8_to_wide("NoOpenWith");
      // Only the presence of the value counts, so neither its type nor its data is asked for.
      info->hidden_from_open_with = RegQueryValueExW(handle, value, nullptr, nullptr, nullptr, nullptr) ==
                                    ERROR_SUCCESS;
      g_free(value);
      RegCloseKey(handle);
    }
    g_free(class_key);
  }
  // Without a friendly name the executable's base name is shown, so "/usr/bin/view" becomes
  // "view".
  if (info->name == nullptr || info->name[0] == '\0') {
    g_free(info->name);
    info->name = info->executable != nullptr ? g_path_get_basename(info->executable) : g_strdup(key);
  }
  return G_APP_INFO(info);
}

// ---- Slots ----

static GAppInfo *g_registry_app_info_dup(GAppInfo *appinfo) {
  GRegistryAppInfo *info = G_REGISTRY_APP_INFO(appinfo);
  GRegistryAppInfo *copy = G_REGISTRY_APP_INFO(g_object_new(_g_registry_app_info_get_type(), nullptr));
  copy->key = g_strdup(info->key);
  copy->key_is_executable_name = info->key_is_executable_name;
  copy->executable = g_strdup(info->executable);
  copy->name = g_strdup(info->name);
  copy->hidden_from_open_with = info->hidden_from_open_with;
  return G_APP_INFO(copy);
}

// Compares executables, not keys, so two keys that open with the same program are equal. Objects
// with an unknown executable equal nothing, themselves included, and are therefore not merged in
// lists.
static gboolean g_registry_app_info_equal(GAppInfo *appinfo1, GAppInfo *appinfo2) {
  const char *a = G_REGISTRY_APP_INFO(appinfo1)->executable;
  const char *b = G_REGISTRY_APP_INFO(appinfo2)->executable;
  return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

static const char *g_registry_app_info_get_id(GAppInfo *appinfo) { return G_REGISTRY_APP_INFO(appinfo)->key; }

static const char *g_registry_app_info_get_name(GAppInfo *appinfo) {
  const char *name = G_REGISTRY_APP_INFO(appinfo)->name;
  return name != nullptr ? name : _("Unnamed");
}

static const char *g_registry_app_info_get_description(GAppInfo *) { return nullptr; }

static const char *g_registry_app_info_get_executable(GAppInfo *appinfo) {
  return G_REGISTRY_APP_INFO(appinfo)->executable;
}

static GIcon *g_registry_app_info_get_icon(GAppInfo *) { return nullptr; }

static gboolean g_registry_app_info_supports_uris(GAppInfo *) { return FALSE; }

static gboolean g_registry_app_info_supports_files(GAppInfo *) { return TRUE; }

static gboolean g_registry_app_info_should_show(GAppInfo *appinfo) {
  return !G_REGISTRY_APP_INFO(appinfo)->hidden_from_open_with;
}

// Matches supports_uris, which answers FALSE: only the file-based launch can start a program.
static gboolean g_registry_app_info_launch_uris(GAppInfo *, GList *, GAppLaunchContext *, GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("URIs not supported"));
  return FALSE;
}

static gboolean g_registry_app_info_set_as_default_for_type(GAppInfo *, const char *, GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("association changes not supported on win32"));
  return FALSE;
}

// ---- Launching ----

// The command's arguments for one file: "%1" and "%L" stand for the path, which stays one argument; a command
// without either gets the path at the end.
char **_g_command_arguments(const char *command, const char *path) {
  // The command is split before the path is put in, so blanks or quotes in the path cannot create
  // further arguments. With the path "/tmp/a b", the word --file=%1 becomes the single argument
  // --file=/tmp/a b.
  char **words = _g_split_command(command);
  GPtrArray *arguments = g_ptr_array_new();
  gboolean placed = FALSE;
  for (char **word = words; *word != nullptr; word++) {
    GString *argument = g_string_new(nullptr);
    for (const char *p = *word; *p != '\0'; p++) {
      // Reading p[1] stays within the string, because after a final "%" it is the terminator. A
      // lowercase "%l" is accepted as well, and other "%" sequences are copied unchanged.
      if (p[0] == '%' && (p[1] == '1' || p[1] == 'L' || p[1] == 'l')) {
        g_string_append(argument, path);
        placed = TRUE;
        // Skips the second character of the placeholder; the loop's own step skips the "%".
        p++;
      } else {
        g_string_append_c(argument, *p);
      }
    }
    g_ptr_array_add(arguments, g_string_free(argument, FALSE));
  }
  g_strfreev(words);
  // A command with no words gets no path appended, since the path would then take the first
  // position, which names the program to run.
  if (!placed && arguments->len > 0) g_ptr_array_add(arguments, g_strdup(path));
  g_ptr_array_add(arguments, nullptr);
  return reinterpret_cast<char **>(g_ptr_array_free(arguments, FALSE));
}

// The program posix_spawnp would run for name.
static char *program_path(const char *name) {
  // A name with a slash is used as it is, and others are searched for in PATH; null means not
  // found.
  return strchr(name, '/') != nullptr ? g_strdup(name) : g_find_program_in_path(name);
}

// Compares device and inode, so different spellings, symbolic links and hard links of one file
// match. A null path or a failed stat counts as different.
static gboolean same_file(const char *a, const char *b) {
  struct stat sa, sb;
  return a != nullptr && b != nullptr && stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The launched program is waited for in the background so it leaves no zombie.
static gpointer reap(gpointer data) {
  pid_t pid = static_cast<pid_t>(GPOINTER_TO_INT(data));
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

static gboolean launch_one(char **arguments, const char *path, GError **error) {
  char *program = program_path(arguments[0]);
  // A command such as "%1" expands to the file itself, which would execute the file instead of
  // opening it. A program that was not found is null and passes this test; posix_spawnp then
  // reports the failure.
  if (same_file(program, path)) {
    g_free(program);
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, _("Error launching application: %s"),
                _("the file to open is the program that would open it"));
    return FALSE;
  }
  g_free(program);
  pid_t pid;
  // posix_spawnp reports a failed exec itself: it returns once the program has started.
  int status = posix_spawnp(&pid, arguments[0], nullptr, nullptr, arguments, environ);
  if (status != 0) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Error launching application: %s"), g_strerror(status));
    return FALSE;
  }
  // Dropping the thread reference does not stop the thread; it only means nobody joins it. The
  // process id travels inside the pointer argument, so there is nothing to free.
  g_thread_unref(g_thread_new("streamio-reaper", reap, GINT_TO_POINTER(pid)));
  return TRUE;
}

static gboolean g_registry_app_info_launch(GAppInfo *appinfo, GList *files, GAppLaunchContext *, GError **error) {
  GRegistryAppInfo *info = G_REGISTRY_APP_INFO(appinfo);
  // The command is read anew for each launch, so a registry change made after the object was
  // created takes effect.
  char *class_key = _g_registry_class_key(info->key, info->key_is_executable_name);
  char *command = class_key != nullptr ? open_command(class_key) : nullptr;
  g_free(class_key);
  if (command == nullptr || command[0] == '\0') {
    g_free(command);
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Can't find application"));
    return FALSE;
  }
  gboolean ok = TRUE;
  // Each file gets its own process. The first failure ends the loop and sets the error, while
  // programs already started for earlier files keep running. An empty list starts nothing and
  // returns TRUE.
  for (GList *l = files; l != nullptr && ok; l = l->next) {
    char *path = g_file_get_path(G_FILE(l->data));
    if (path == nullptr) {
      // A file without a local path cannot be handed to a program.
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("URIs not supported"));
      ok = FALSE;
    } else {
      char **arguments = _g_command_arguments(command, path);
      ok = launch_one(arguments, path, error);
      g_strfreev(arguments);
    }
    g_free(path);
  }
  g_free(command);
  return ok;
}

static void g_registry_app_info_iface_init(GAppInfoIface *iface) {
  iface->dup = g_registry_app_info_dup;
  iface->equal = g_registry_app_info_equal;
  iface->get_id = g_registry_app_info_get_id;
  iface->get_name = g_registry_app_info_get_name;
  iface->get_description = g_registry_app_info_get_description;
  iface->get_executable = g_registry_app_info_get_executable;
  iface->get_icon = g_registry_app_info_get_icon;
  iface->launch = g_registry_app_info_launch;
  iface->supports_uris = g_registry_app_info_supports_uris;
  iface->supports_files = g_registry_app_info_supports_files;
  iface->launch_uris = g_registry_app_info_launch_uris;
  iface->should_show = g_registry_app_info_should_show;
  iface->set_as_default_for_type = g_registry_app_info_set_as_default_for_type;
}

// ---- Looking applications up ----

GList *g_app_info_get_all(void) {
  HKEY applications = _g_registry_open(HKEY_CLASSES_ROOT, "Applications");
  if (applications == nullptr) return NULL;
  GList *infos = nullptr;
  WCHAR name[256];
  for (DWORD index = 0;; index++) {
    // The call overwrites length with the number of characters it stored, so the full capacity
    // must be set again for each entry.
    DWORD length = G_N_ELEMENTS(name);
    if (RegEnumKeyExW(applications, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    char *utf8 = _g_wide_to_utf8(name, static_cast<glong>(length));
    if (utf8 != nullptr) infos = g_list_prepend(infos, _g_registry_app_info_new(utf8, TRUE));
    g_free(utf8);
  }
  RegCloseKey(applications);
  // Prepending avoids walking the list for each entry; the reversal restores the registry's order.
  return g_list_reverse(infos);
}

// The executable names and program identifiers one association key lists.
static void collect_from(HKEY root, const char *path, GPtrArray *applications, GPtrArray *progids) {
  char *list_path = g_strconcat(path, "\\OpenWithList", nullptr);
  HKEY list = _g_registry_open(root, list_path);
  g_free(list_path);
  WCHAR name[256];
  if (list != nullptr) {
    for (DWORD index = 0;; index++) {
      DWORD length = G_N_ELEMENTS(name);
      WCHAR data[256];
      // One character of the buffer is held back for the terminator written below, as registry
      // strings need not be stored with one.
      DWORD size = sizeof data - sizeof(WCHAR), type = 0;
      LONG status = RegEnumValueW(list, index, name, &length, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
      if (status != ERROR_SUCCESS) break;
      // Among the values, those with a one-character name carry an executable name as their data;
      // others are skipped.
      if (length == 1 && type == REG_SZ) {
        // size now holds the bytes received. With two-byte characters, "vi" stored without a
        // terminator has size 4, so index 2 is set to zero.
        data[size / sizeof(WCHAR)] = 0;
        char *utf8 = _g_wide_to_utf8(data, -1);
        if (utf8 != nullptr && utf8[0] != '\0') g_ptr_array_add(applications, utf8);
        else g_free(utf8);
      }
    }
    // Subkeys of the same list name the executable directly, so here the key's name is taken
    // rather than any data.
    for (DWORD index = 0;; index++) {
      DWORD length = G_N_ELEMENTS(name);
      if (RegEnumKeyExW(list, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      char *utf8 = _g_wide_to_utf8(name, static_cast<glong>(length));
      if (utf8 != nullptr) g_ptr_array_add(applications, utf8);
    }
    RegCloseKey(list);
  }
  char *progids_path = g_strconcat(path, "\\OpenWithProgids", nullptr);
  HKEY progid_key = _g_registry_open(root, progids_path);
  g_free(progids_path);
  if (progid_key != nullptr) {
    for (DWORD index = 0;; index++) {
      DWORD length = G_N_ELEMENTS(name);
      // The value names are the program identifiers, so type and data are not requested.
      if (RegEnumValueW(progid_key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      char *utf8 = _g_wide_to_utf8(name, static_cast<glong>(length));
      if (utf8 != nullptr) g_ptr_array_add(progids, utf8);
    }
    RegCloseKey(progid_key);
  }
}

// Takes over the caller's reference to info: it goes into the list or is released when an equal
// entry is already there. The earlier entry stays, so the order of calls decides which key
// represents a program.
static void add_unless_present(GList **infos, GAppInfo *info) {
  for (GList *l = *infos; l != nullptr; l = l->next) {
    if (g_app_info_equal(G_APP_INFO(l->data), info)) {
      g_object_unref(info);
      return;
    }
  }
  *infos = g_list_append(*infos, info);
}

// Gathers from the type's own key, then its perceived type, then the current user's settings. The
// caller owns the returned list and its objects.
GList *g_app_info_get_all_for_type(const char *content_type) {
  g_return_val_if_fail(content_type != NULL, NULL);
  GPtrArray *applications = g_ptr_array_new_with_free_func(g_free);
  GPtrArray *progids = g_ptr_array_new_with_free_func(g_free);
  collect_from(HKEY_CLASSES_ROOT, content_type, applications, progids);
  char *perceived = _g_registry_get_string(HKEY_CLASSES_ROOT, content_type, "PerceivedType");
  if (perceived != nullptr && strlen(perceived) <= 128) {
    char *path = g_strconcat("SystemFileAssociations\\", perceived, nullptr);
    collect_from(HKEY_CLASSES_ROOT, path, applications, progids);
    g_free(path);
  }
  g_free(perceived);
  char *user_path = g_strconcat("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\", content_type,
                                nullptr);
  collect_from(HKEY_CURRENT_USER, user_path, applications, progids);
  g_free(user_path);

  GList *infos = nullptr;
  // Walking backwards puts the sources collected last, the user's, at the front and lets them win
  // over duplicates: names collected as a, b are offered as b, a. Counting from len down to 1 also
  // keeps the unsigned index from wrapping when the array is empty.
  for (guint i = applications->len; i > 0; i--)
    add_unless_present(&infos, _g_registry_app_info_new(static_cast<char *>(applications->pdata[i - 1]), TRUE));
  // Identifiers come after all executable names, so one that resolves to an executable already
  // listed is dropped.
  for (guint i = progids->len; i > 0; i--)
    add_unless_present(&infos, _g_registry_app_info_new(static_cast<char *>(progids->pdata[i - 1]), FALSE));
  g_ptr_array_unref(applications);
  g_ptr_array_unref(progids);
  return infos;
}

GAppInfo *g_app_info_get_default_for_type(const char *content_type, gboolean) {
  g_return_val_if_fail(content_type != NULL, NULL);
  char *class_key = _g_registry_class_key(content_type, FALSE);
  if (class_key == nullptr) return NULL;
  // The command is read only to confirm that it exists; a command key without a string gives no
  // default application.
  char *command = open_command(class_key);
  g_free(class_key);
  if (command == nullptr) return NULL;
  g_free(command);
  // The object is keyed by the content type, not by the class key found above, so each launch
  // follows the association as it stands then.
  return _g_registry_app_info_new(content_type, FALSE);
}
