// The base of ancillary socket messages. No kind of control message exists, so deserialising always ends in
// the warning below; subclasses registered by an application are asked in type order.
#include "streamio_internal.h"

STREAMIO_TYPE_NAMES(SocketControlMessage)
G_DEFINE_ABSTRACT_TYPE(StreamioSocketControlMessage, g_socket_control_message, G_TYPE_OBJECT)

static void g_socket_control_message_class_init(GSocketControlMessageClass *) {}

static void g_socket_control_message_init(GSocketControlMessage *) {}

gsize g_socket_control_message_get_size(GSocketControlMessage *message) {
  g_return_val_if_fail(G_IS_SOCKET_CONTROL_MESSAGE(message), 0);
  return G_SOCKET_CONTROL_MESSAGE_GET_CLASS(message)->get_size(message);
}

int g_socket_control_message_get_level(GSocketControlMessage *message) {
  g_return_val_if_fail(G_IS_SOCKET_CONTROL_MESSAGE(message), 0);
  return G_SOCKET_CONTROL_MESSAGE_GET_CLASS(message)->get_level(message);
}

int g_socket_control_message_get_msg_type(GSocketControlMessage *message) {
  g_return_val_if_fail(G_IS_SOCKET_CONTROL_MESSAGE(message), 0);
  return G_SOCKET_CONTROL_MESSAGE_GET_CLASS(message)->get_type(message);
}

void g_socket_control_message_serialize(GSocketControlMessage *message, gpointer data) {
  g_return_if_fail(G_IS_SOCKET_CONTROL_MESSAGE(message));
  G_SOCKET_CONTROL_MESSAGE_GET_CLASS(message)->serialize(message, data);
}

GSocketControlMessage *g_socket_control_message_deserialize(int level, int type, gsize size, gpointer data) {
  guint count = 0;
  GType *children = g_type_children(G_TYPE_SOCKET_CONTROL_MESSAGE, &count);
  GSocketControlMessage *message = nullptr;
  for (guint i = 0; i < count && message == nullptr; i++) {
    auto *klass = static_cast<GSocketControlMessageClass *>(g_type_class_ref(children[i]));
    if (klass->deserialize != nullptr) message = klass->deserialize(level, type, size, data);
    g_type_class_unref(klass);
  }
  g_free(children);
  if (message == nullptr) g_warning("unknown control message type %d:%d", level, type);
  return message;
}
