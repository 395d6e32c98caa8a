// A mount operation: the questions a mount, unmount or eject asks (password, choices, blocking processes)
// and the answers. Unanswered questions complete as unhandled once the main loop runs.
#include "gvolume_internal.h"

#include <cstring>

// Keeps the answers to a mount's questions as GObject properties and carries questions and answers
// as signals. A question signal reaches connected handlers first and then the class handler, which
// queues an unhandled reply for the main loop. Whoever wants to answer must therefore override the
// class handler or stop the emission, store the answers with the setters, and only then call
// g_mount_operation_reply, since reply handlers read the answers from the object. The strings
// belong to the operation, and the password is overwritten with zeros before it is released.
struct _GMountOperationPrivate {
  char *password;
  char *username;
  char *domain;
  gboolean anonymous;
  GPasswordSave password_save;
  int choice;
};

// Indexes into signals; LAST_SIGNAL is the array's size and must stay last.
enum { ASK_PASSWORD, ASK_QUESTION, REPLY, ABORTED, SHOW_PROCESSES, LAST_SIGNAL };
// GObject requires property ids above zero, so PROP_0 only takes up that value.
enum { PROP_0, PROP_USERNAME, PROP_PASSWORD, PROP_ANONYMOUS, PROP_DOMAIN, PROP_PASSWORD_SAVE, PROP_CHOICE };

// Filled in by class_init, which GObject runs before the first instance exists, so the ids are
// valid wherever there is an operation.
static guint signals[LAST_SIGNAL];

STREAMIO_TYPE_NAMES(MountOperation)
STREAMIO_PRIVATE_NAME(MountOperation)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioMountOperation, g_mount_operation, G_TYPE_OBJECT)

static void g_mount_operation_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  // Goes through the public setters, so that wiping the old password, the change tests and the
  // notifications work the same for g_object_set as for direct calls.
  GMountOperation *op = G_MOUNT_OPERATION(object);
  switch (prop_id) {
    case PROP_USERNAME: g_mount_operation_set_username(op, g_value_get_string(value)); break;
    case PROP_PASSWORD: g_mount_operation_set_password(op, g_value_get_string(value)); break;
    case PROP_ANONYMOUS: g_mount_operation_set_anonymous(op, g_value_get_boolean(value)); break;
    case PROP_DOMAIN: g_mount_operation_set_domain(op, g_value_get_string(value)); break;
    case PROP_PASSWORD_SAVE:
      g_mount_operation_set_password_save(op, static_cast<GPasswordSave>(g_value_get_enum(value)));
      break;
    case PROP_CHOICE: g_mount_operation_set_choice(op, g_value_get_int(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_mount_operation_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GMountOperationPrivate *priv = G_MOUNT_OPERATION(object)->priv;
  switch (prop_id) {
    // g_value_set_string makes a copy, so the value stays valid after the operation changes or
    // goes away.
    case PROP_USERNAME: g_value_set_string(value, priv->username); break;
    case PROP_PASSWORD: g_value_set_string(value, priv->password); break;
    case PROP_ANONYMOUS: g_value_set_boolean(value, priv->anonymous); break;
    case PROP_DOMAIN: g_value_set_string(value, priv->domain); break;
    case PROP_PASSWORD_SAVE: g_value_set_enum(value, priv->password_save); break;
    case PROP_CHOICE: g_value_set_int(value, priv->choice); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_mount_operation_finalize(GObject *object) {
  GMountOperationPrivate *priv = G_MOUNT_OPERATION(object)->priv;
  // The password is wiped before its memory goes back.
  if (priv->password != nullptr) memset(priv->password, 0, strlen(priv->password));
  g_free(priv->password);
  g_free(priv->username);
  g_free(priv->domain);
  // Chaining up comes last, once the fields of this class are released.
  G_OBJECT_CLASS(g_mount_operation_parent_class)->finalize(object);
}

// Idle callback; returning FALSE removes the source, so each scheduled reply is sent once.
static gboolean reply_unhandled(gpointer data) {
  g_mount_operation_reply(G_MOUNT_OPERATION(data), G_MOUNT_OPERATION_UNHANDLED);
  return FALSE;
}

// Replies later instead of at once, so that the question's emission has finished before its answer
// arrives. Nothing is sent until the default main context is run.
static void schedule_unhandled(GMountOperation *op) {
  // The source holds a reference to the operation and drops it through g_object_unref when
  // removed, so the operation survives even if its owner lets go before the reply.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, reply_unhandled, g_object_ref(op), g_object_unref);
}

// The arguments are ignored: without a user interface there is nobody to show them to, and the two
// handlers below do the same.
static void g_mount_operation_real_ask_password(GMountOperation *op, const char *, const char *, const char *,
                                                GAskPasswordFlags) {
  schedule_unhandled(op);
}

static void g_mount_operation_real_ask_question(GMountOperation *op, const char *, const char *[]) {
  schedule_unhandled(op);
}

static void g_mount_operation_real_show_processes(GMountOperation *op, const gchar *, GArray *, const gchar *[]) {
  schedule_unhandled(op);
}

static void g_mount_operation_class_init(GMountOperationClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_mount_operation_set_property;
  gobject_class->get_property = g_mount_operation_get_property;
  gobject_class->finalize = g_mount_operation_finalize;
  // Only the three questions get a default handler; the reply and aborted slots are left as
  // inherited.
  klass->ask_password = g_mount_operation_real_ask_password;
  klass->ask_question = g_mount_operation_real_ask_question;
  klass->show_processes = g_mount_operation_real_show_processes;

  GType type = G_TYPE_FROM_CLASS(klass);
  // G_SIGNAL_RUN_LAST puts the class handler after normally connected ones, which gives them the
  // chance to stop the emission before the unhandled reply is queued. The argument types must
  // match the ask_password slot in number and order.
  signals[ASK_PASSWORD] = g_signal_new(g_intern_static_string("ask-password"), type, G_SIGNAL_RUN_LAST,
                                       G_STRUCT_OFFSET(GMountOperationClass, ask_password), nullptr, nullptr, nullptr,
                                       G_TYPE_NONE, 4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                       G_TYPE_ASK_PASSWORD_FLAGS);
  // The choices travel as a string vector, which ends with a null pointer and so needs no count.
  signals[ASK_QUESTION] = g_signal_new(g_intern_static_string("ask-question"), type, G_SIGNAL_RUN_LAST,
                                       G_STRUCT_OFFSET(GMountOperationClass, ask_question), nullptr, nullptr, nullptr,
                                       G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_STRV);
  // The one argument is the result given to g_mount_operation_reply; the answers themselves are
  // not part of the signal.
  signals[REPLY] = g_signal_new(g_intern_static_string("reply"), type, G_SIGNAL_RUN_LAST,
                                G_STRUCT_OFFSET(GMountOperationClass, reply), nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
                                G_TYPE_MOUNT_OPERATION_RESULT);
  signals[ABORTED] = g_signal_new(g_intern_static_string("aborted"), type, G_SIGNAL_RUN_LAST,
                                  G_STRUCT_OFFSET(GMountOperationClass, aborted), nullptr, nullptr, nullptr,
                                  G_TYPE_NONE, 0);
  // The processes come as a GArray, and the choices again as a null-terminated vector.
  signals[SHOW_PROCESSES] = g_signal_new(g_intern_static_string("show-processes"), type, G_SIGNAL_RUN_LAST,
                                         G_STRUCT_OFFSET(GMountOperationClass, show_processes), nullptr, nullptr,
                                         nullptr, G_TYPE_NONE, 3, G_TYPE_STRING, G_TYPE_ARRAY, G_TYPE_STRV);

  // G_PARAM_STATIC_STRINGS lets GObject keep the literals without copying them. As
  // G_PARAM_EXPLICIT_NOTIFY is absent, g_object_set notifies by itself, even when the setter finds
  // the value unchanged.
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(gobject_class, PROP_USERNAME,
                                  g_param_spec_string("username", "Username", "The user name", nullptr, flags));
  g_object_class_install_property(gobject_class, PROP_PASSWORD,
                                  g_param_spec_string("password", "Password", "The password", nullptr, flags));
  g_object_class_install_property(
      gobject_class, PROP_ANONYMOUS,
      g_param_spec_boolean("anonymous", "Anonymous", "Whether to use an anonymous user", FALSE, flags));
  g_object_class_install_property(
      gobject_class, PROP_DOMAIN,
      g_param_spec_string("domain", "Domain", "The domain of the mount operation", nullptr, flags));
  // The default agrees with the zero-filled private data, as G_PASSWORD_SAVE_NEVER is 0; GObject
  // does not write defaults into the fields itself.
  g_object_class_install_property(gobject_class, PROP_PASSWORD_SAVE,
                                  g_param_spec_enum("password-save", "Password save", "How passwords should be saved",
                                                    G_TYPE_PASSWORD_SAVE, G_PASSWORD_SAVE_NEVER, flags));
  g_object_class_install_property(gobject_class, PROP_CHOICE,
                                  g_param_spec_int("choice", "Choice", "The users choice", 0, G_MAXINT, 0, flags));
}

static void g_mount_operation_init(GMountOperation *op) {
  // The private data arrives zero-filled: no strings, not anonymous, choice 0. The pointer is kept
  // because all accessors go through op->priv.
  op->priv = static_cast<GMountOperationPrivate *>(g_mount_operation_get_instance_private(op));
}

GMountOperation *g_mount_operation_new(void) {
  return G_MOUNT_OPERATION(g_object_new(G_TYPE_MOUNT_OPERATION, nullptr));
}

// String setters always notify; the others only on a change.
static void set_string(GMountOperation *op, char **field, const char *value, const char *property) {
  // The old string is freed only after the new one is copied, so a user name or domain may be set
  // to the very pointer its getter returned. A null value clears the field, as g_strdup passes
  // null through.
  char *old = *field;
  *field = g_strdup(value);
  g_free(old);
  g_object_notify(G_OBJECT(op), property);
}

// The result is borrowed: it is valid until the next set or the end of the operation. The password
// and domain getters follow the same rule.
const char *g_mount_operation_get_username(GMountOperation *op) {
  g_return_val_if_fail(G_IS_MOUNT_OPERATION(op), NULL);
  return op->priv->username;
}

void g_mount_operation_set_username(GMountOperation *op, const char *username) {
  g_return_if_fail(G_IS_MOUNT_OPERATION(op));
  set_string(op, &op->priv->username, username, "username");
}

const char *g_mount_operation_get_password(GMountOperation *op) {
  g_return_val_if_fail(G_IS_MOUNT_OPERATION(op), NULL);
  return op->priv->password;
}

void g_mount_operation_set_password(GMountOperation *op, const char *password) {
  g_return_if_fail(G_IS_MOUNT_OPERATION(op));
  // The wipe has to happen before set_string, which frees the old buffer.
  if (op->priv->password != nullptr) memset(op->priv->password, 0, strlen(op->priv->password));
  set_string(op, &op->priv->password, password, "password");
}

gboolean g_mount_operation_get_anonymous(GMountOperation *op) {
  g_return_val_if_fail(G_IS_MOUNT_OPERATION(op), FALSE);
  return op->priv->anonymous;
}

void g_mount_operation_set_anonymous(GMountOperation *op, gboolean anonymous) {
  g_return_if_fail(G_IS_MOUNT_OPERATION(op));
  // Reduces any non-zero value to 1. Without this, setting 5 over a stored TRUE would count as a
  // change and notify.
  anonymous = anonymous != FALSE;
  if (op->priv->anonymous == anonymous) return;
  op->priv->anonymous = anonymous;
  g_object_notify(G_OBJECT(op), "anonymous");
}

const char *g_mount_operation_get_domain(GMountOperation *op) {
  g_return_val_if_fail(G_IS_MOUNT_OPERATION(op), NULL);
  return op->priv->domain;
}

void g_mount_operation_set_domain(GMountOperation *op, const char *domain) {
  g_return_if_fail(G_IS_MOUNT_OPERATION(op));
  set_string(op, &op->priv->domain, domain, "domain");
}

GPasswordSave g_mount_operation_get_password_save(GMountOperation *op) {
  g_return_val_if_fail(G_IS_MOUNT_OPERATION(op), G_PASSWORD_SAVE_NEVER);
  return op->priv->password_save;
}

void g_mount_operation_set_password_save(GMountOperation *op, GPasswordSave save) {
  g_return_if_fail(G_IS_MOUNT_OPERATION(op));
  // Returning early on an equal value keeps a handler that sets the same value again from looping.
  if (op->priv->password_save == save) return;
  op->priv->password_save = save;
  g_object_notify(G_OBJECT(op), "password-save");
}

int g_mount_operation_get_choice(GMountOperation *op) {
  g_return_val_if_fail(G_IS_MOUNT_OPERATION(op), 0);
  return op->priv->choice;
}

void g_mount_operation_set_choice(GMountOperation *op, int choice) {
  g_return_if_fail(G_IS_MOUNT_OPERATION(op));
  if (op->priv->choice == choice) return;
  op->priv->choice = choice;
  g_object_notify(G_OBJECT(op), "choice");
}

// Emission is synchronous, so the handlers have run by the time this returns. Nothing records that
// a reply was sent: each call emits again.
void g_mount_operation_reply(GMountOperation *op, GMountOperationResult result) {
  g_return_if_fail(G_IS_MOUNT_OPERATION(op));
  g_signal_emit(op, signals[REPLY], 0, result);
}
