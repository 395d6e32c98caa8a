// Values a networking program defines or passes around: its own control-message class, written out and
// read back through the dispatchers, and service targets as boxed values.
#include "support/streamio_test.h"

#include <sys/socket.h>

#include <cstring>

using namespace streamio_test;

namespace {

// A program's control message: one 32-bit tag at SOL_SOCKET, type 0x7e57.
constexpr int kTagType = 0x7e57;

struct TagMessage {
  // The parent must be the first member; the casts between the base type and this struct rely on
  // the shared address.
  GSocketControlMessage parent_instance;
  guint32 tag;
};
struct TagMessageClass {
  GSocketControlMessageClass parent_class;
};

// Generates tag_message_get_type, which registers the type on its first call, and declares the two
// init functions defined further down.
G_DEFINE_TYPE(TagMessage, tag_message, G_TYPE_SOCKET_CONTROL_MESSAGE)

gsize tag_size(GSocketControlMessage *) { return sizeof(guint32); }
int tag_level(GSocketControlMessage *) { return SOL_SOCKET; }
int tag_type(GSocketControlMessage *) { return kTagType; }
// The caller's buffer must hold at least the bytes that tag_size reports. The copy needs no
// alignment and keeps the host's byte order.
void tag_serialize(GSocketControlMessage *message, gpointer data) {
  std::memcpy(data, &reinterpret_cast<TagMessage *>(message)->tag, sizeof(guint32));
}
GSocketControlMessage *tag_deserialize(int level, int type, gsize size, gpointer data) {
  // Null means "not mine" and leaves the message to other classes. The size is checked before the
  // copy, so a short payload is never read past its end.
  if (level != SOL_SOCKET || type != kTagType || size != sizeof(guint32)) return nullptr;
  auto *message = static_cast<TagMessage *>(g_object_new(tag_message_get_type(), nullptr));
  std::memcpy(&message->tag, data, sizeof(guint32));
  return G_SOCKET_CONTROL_MESSAGE(message);
}

void tag_message_class_init(TagMessageClass *klass) {
  GSocketControlMessageClass *message_class = G_SOCKET_CONTROL_MESSAGE_CLASS(klass);
  message_class->get_size = tag_size;
  message_class->get_level = tag_level;
  message_class->get_type = tag_type;
  message_class->serialize = tag_serialize;
  message_class->deserialize = tag_deserialize;
}

void tag_message_init(TagMessage *) {}

TEST(NetValues, AProgramsControlMessageRoundTrips) {
  // Creating the first instance also registers the class, which the look-up by level and type
  // further down needs in order to find it.
  Ref<GSocketControlMessage> message(G_SOCKET_CONTROL_MESSAGE(g_object_new(tag_message_get_type(), nullptr)));
  reinterpret_cast<TagMessage *>(message.get())->tag = 0xC0FFEE;
  const gsize size = g_socket_control_message_get_size(message);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(g_socket_control_message_get_level(message), SOL_SOCKET);
  EXPECT_EQ(g_socket_control_message_get_msg_type(message), kTagType);
  guint32 payload = 0;
  g_socket_control_message_serialize(message, &payload);
  EXPECT_EQ(payload, 0xC0FFEEu);

  Ref<GSocketControlMessage> back(g_socket_control_message_deserialize(SOL_SOCKET, kTagType, size, &payload));
  ASSERT_NE(back.get(), nullptr);
  ASSERT_EQ(G_OBJECT_TYPE(back.get()), tag_message_get_type());
  EXPECT_EQ(reinterpret_cast<TagMessage *>(back.get())->tag, 0xC0FFEEu);

  // A payload no class knows.
  LogCapture log;
  EXPECT_EQ(g_socket_control_message_deserialize(SOL_SOCKET, 1, size, &payload), nullptr);
  // The number before the colon is the platform's SOL_SOCKET, so a mismatch prints the actual
  // value.
  EXPECT_TRUE(log.contains("unknown control message type 1:1")) << SOL_SOCKET;
}

// Another library in the process may have registered "GSrvTarget" first: streamio's own type must not need it.
TEST(NetValues, ServiceTargetsAsBoxedValues) {
  // The foreign type is registered only when the name is still free, because a type name can be
  // registered just once in a process.
  if (g_type_from_name("GSrvTarget") == 0) {
    GType foreign = g_boxed_type_register_static(
        "GSrvTarget", [](gpointer boxed) { return boxed; }, [](gpointer) {});
    ASSERT_NE(foreign, G_TYPE_INVALID);
  }
  GType type = g_srv_target_get_type();
  ASSERT_NE(type, G_TYPE_INVALID);
  EXPECT_STREQ(g_type_name(type), "StreamioSrvTarget");
  EXPECT_TRUE(G_TYPE_IS_BOXED(type));
  GSrvTarget *target = g_srv_target_new("xmpp.example.org", 5269, 10, 60);
  auto *copy = static_cast<GSrvTarget *>(g_boxed_copy(type, target));
  // The original is freed before the copy is read, so the checks below hold only if the copy owns
  // its own hostname.
  g_srv_target_free(target);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(g_srv_target_get_hostname(copy), "xmpp.example.org");
  EXPECT_EQ(g_srv_target_get_port(copy), 5269);
  EXPECT_EQ(g_srv_target_get_priority(copy), 10);
  EXPECT_EQ(g_srv_target_get_weight(copy), 60);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, type);
  // The value takes over the copy without duplicating it. Unsetting the value frees it, so the
  // copy must not be freed separately or used after that.
  g_value_take_boxed(&value, copy);
  EXPECT_STREQ(g_srv_target_get_hostname(static_cast<GSrvTarget *>(g_value_get_boxed(&value))), "xmpp.example.org");
  g_value_unset(&value);
}

}  // namespace
