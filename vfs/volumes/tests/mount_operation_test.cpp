// The mount operation a program hands to a mount: the answers it carries (user, password and how long to keep
// it, domain, anonymous, the chosen entry), each readable back and as its property, and the reply it sends.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Takes one mount operation through its defaults, its setters and its replies. Each answer is
// written once, read back by its getter and, for three of them, as a property as well. The reply
// signal then feeds a handler that appends every result to a vector, so both the number and the
// order of replies can be compared.
struct Replies {
  std::vector<GMountOperationResult> results;
  static void on_reply(GMountOperation *, GMountOperationResult result, gpointer data) {
    static_cast<Replies *>(data)->results.push_back(result);
  }
};

TEST(MountOperation, AnswersAndReplies) {
  Ref<GMountOperation> op(g_mount_operation_new());
  ASSERT_TRUE(G_IS_MOUNT_OPERATION(op.get()));
  EXPECT_TRUE(g_type_is_a(G_TYPE_MOUNT_OPERATION, G_TYPE_OBJECT));
  EXPECT_EQ(g_mount_operation_get_username(op), nullptr);
  EXPECT_EQ(g_mount_operation_get_password(op), nullptr);
  EXPECT_FALSE(g_mount_operation_get_anonymous(op));
  // Unless told otherwise the operation asks for the password not to be kept.
  EXPECT_EQ(g_mount_operation_get_password_save(op), G_PASSWORD_SAVE_NEVER);
  EXPECT_EQ(g_mount_operation_get_choice(op), 0);

  g_mount_operation_set_username(op, "ada");
  g_mount_operation_set_password(op, "secret");
  g_mount_operation_set_domain(op, "WORKGROUP");
  g_mount_operation_set_anonymous(op, TRUE);
  g_mount_operation_set_password_save(op, G_PASSWORD_SAVE_FOR_SESSION);
  g_mount_operation_set_choice(op, 2);
  EXPECT_STREQ(g_mount_operation_get_username(op), "ada");
  EXPECT_STREQ(g_mount_operation_get_password(op), "secret");
  EXPECT_STREQ(g_mount_operation_get_domain(op), "WORKGROUP");
  EXPECT_TRUE(g_mount_operation_get_anonymous(op));
  EXPECT_EQ(g_mount_operation_get_password_save(op), G_PASSWORD_SAVE_FOR_SESSION);
  EXPECT_EQ(g_mount_operation_get_choice(op), 2);

  gchar *user = nullptr, *domain = nullptr;
  // Starts at a value that is neither the default 0 nor the 2 set above, so a property read that
  // writes nothing shows up.
  gint choice = -1;
  g_object_get(op.get(), "username", &user, "domain", &domain, "choice", &choice, nullptr);
  EXPECT_STREQ(user, "ada");
  EXPECT_STREQ(domain, "WORKGROUP");
  EXPECT_EQ(choice, 2);
  // Strings read through g_object_get are copies that belong to the caller.
  g_free(user);
  g_free(domain);

  Replies replies;
  g_signal_connect(op.get(), "reply", G_CALLBACK(Replies::on_reply), &replies);
  g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
  g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
  // Signal emission is synchronous, so both results are already here without running a main loop,
  // and the first reply does not silence the second.
  EXPECT_EQ(replies.results,
            (std::vector<GMountOperationResult>{G_MOUNT_OPERATION_HANDLED, G_MOUNT_OPERATION_ABORTED}));
}

}  // namespace
