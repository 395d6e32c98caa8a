// Asynchronous construction from a parameter array, as bindings build objects: the properties reach the
// object before its init runs, and a failed init hands its error to the finish.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// An object whose own asynchronous init fails when its "fail" property is set.
struct ArrayInitable {
  // The parent instance has to be the first member: the casts between GObject, GAsyncInitable and
  // ArrayInitable pointers rely on all of them sharing one address.
  GObject parent_instance;
  gboolean fail;
  gboolean fail_at_init;  // what "fail" was when init ran
};
struct ArrayInitableClass {
  GObjectClass parent_class;
};

void array_initable_init_async(GAsyncInitable *initable, int, GCancellable *, GAsyncReadyCallback callback,
                               gpointer user_data) {
  // An interface pointer in GObject is the instance's own address, so the plain cast reaches the
  // fields.
  auto *self = reinterpret_cast<ArrayInitable *>(initable);
  // Copied before anything else, so the test can tell a property set before the init from one set
  // later: a late set would leave FALSE here and TRUE in fail.
  self->fail_at_init = self->fail;
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(initable), callback, user_data, nullptr);
  // The error only travels inside the result here; the caller sees it when init_finish propagates
  // it.
  if (self->fail) g_simple_async_result_set_error(simple, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%s", "refused");
  // Completion is queued on the main loop, so the callback never runs inside init_async. The
  // queued completion holds its own reference, which is why the one from new can be dropped right
  // after.
  g_simple_async_result_complete_in_idle(simple);
  g_object_unref(simple);
}

gboolean array_initable_init_finish(GAsyncInitable *, GAsyncResult *result, GError **error) {
  // Propagating returns TRUE when there was an error to hand over, so the negation gives the
  // TRUE-for-success that init_finish has to return.
  return !g_simple_async_result_propagate_error(G_SIMPLE_ASYNC_RESULT(result), error);
}

void array_initable_iface_init(GAsyncInitableIface *iface) {
  iface->init_async = array_initable_init_async;
  iface->init_finish = array_initable_init_finish;
}

G_DEFINE_TYPE_WITH_CODE(ArrayInitable, array_initable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_ASYNC_INITABLE, array_initable_iface_init))

void array_initable_set_property(GObject *object, guint, const GValue *value, GParamSpec *) {
  // The property id goes unchecked because the class installs just one property.
  reinterpret_cast<ArrayInitable *>(object)->fail = g_value_get_boolean(value);
}

void array_initable_get_property(GObject *object, guint, GValue *value, GParamSpec *) {
  g_value_set_boolean(value, reinterpret_cast<ArrayInitable *>(object)->fail);
}

void array_initable_class_init(ArrayInitableClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = array_initable_set_property;
  gobject_class->get_property = array_initable_get_property;
  // Id 1 is the lowest allowed, as 0 is reserved. Without a construct flag the setter runs only
  // when a caller passes "fail".
  g_object_class_install_property(gobject_class, 1, g_param_spec_boolean("fail", "", "", FALSE, G_PARAM_READWRITE));
}

// Nothing to set: GObject hands out zeroed instances, so both flags start as FALSE.
void array_initable_init(ArrayInitable *) {}

TEST(InitableArray, PropertiesComeBeforeTheInit) {
  for (gboolean fail : {0, 1}) {
    SCOPED_TRACE(fail);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GParameter parameter = {"fail", G_VALUE_INIT};
    g_value_init(&parameter.value, G_TYPE_BOOLEAN);
    g_value_set_boolean(&parameter.value, fail);
    AsyncCapture capture;
    g_async_initable_newv_async(array_initable_get_type(), 1, &parameter, G_PRIORITY_DEFAULT, nullptr,
                                AsyncCapture::callback, &capture);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_value_unset(&parameter.value);
    capture.wait();
    ASSERT_NE(capture.source, nullptr);
    // With fail at 1, an init that ran ahead of the properties would have recorded 0 and also
    // succeeded, so this line and the error check below both depend on the order.
    EXPECT_EQ(reinterpret_cast<ArrayInitable *>(capture.source)->fail_at_init, fail);
    Error error;
    GObject *object = g_async_initable_new_finish(G_ASYNC_INITABLE(capture.source), capture.result, error.out());
    if (fail) {
      EXPECT_EQ(object, nullptr);
      expect_io_error(error, G_IO_ERROR_INVALID_DATA, "refused");
    } else {
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(G_OBJECT_TYPE(object), array_initable_get_type());
      g_object_unref(object);
    }
  }
}

TEST(InitableArray, ATypeThatIsNoAsyncInitableNeverCallsBack) {
  LogCapture log;
  AsyncCapture capture;
  // GObject itself does not implement the interface, so the call stops at its type check, and the
  // warning is the only sign the caller gets.
  g_async_initable_newv_async(G_TYPE_OBJECT, 0, nullptr, G_PRIORITY_DEFAULT, nullptr, AsyncCapture::callback, &capture);
  drain();
  EXPECT_EQ(capture.calls, 0);
  EXPECT_TRUE(log.contains("G_TYPE_IS_ASYNC_INITABLE"));
}

}  // namespace
