// What a client can connect to: the connectable interface, the enumerator of its addresses with a default
// asynchronous step, and the enumerator a plain socket address yields.
#include "gnetworking.h"

STREAMIO_INTERFACE_NAMES(SocketConnectable, Iface)
G_DEFINE_INTERFACE(StreamioSocketConnectable, g_socket_connectable, G_TYPE_OBJECT)

static void g_socket_connectable_default_init(GSocketConnectableIface *) {}

// The returned enumerator belongs to the caller, and both connect forms of the client release it
// when they are done. Each call asks the implementation anew.
GSocketAddressEnumerator *g_socket_connectable_enumerate(GSocketConnectable *connectable) {
  g_return_val_if_fail(G_IS_SOCKET_CONNECTABLE(connectable), NULL);
  return G_SOCKET_CONNECTABLE_GET_IFACE(connectable)->enumerate(connectable);
}

// ---- GSocketAddressEnumerator ----

STREAMIO_TYPE_NAMES(SocketAddressEnumerator)
G_DEFINE_ABSTRACT_TYPE(StreamioSocketAddressEnumerator, g_socket_address_enumerator, G_TYPE_OBJECT)

// The default asynchronous step runs the synchronous one at once and completes in an idle.
static void g_socket_address_enumerator_real_next_async(GSocketAddressEnumerator *enumerator, GCancellable *cancellable,
                                                        GAsyncReadyCallback callback, gpointer user_data) {
  // The function's own address serves as the tag by which the finish function recognises results
  // made here.
  GSimpleAsyncResult *result = g_simple_async_result_new(
      G_OBJECT(enumerator), callback, user_data,
      reinterpret_cast<gpointer>(g_socket_address_enumerator_real_next_async));
  GError *error = nullptr;
  // This runs in the calling thread and takes as long as the synchronous step takes. An enumerator
  // whose step may wait, for instance on a name lookup, needs its own asynchronous pair to keep
  // the main loop free.
  GSocketAddress *address = g_socket_address_enumerator_next(enumerator, cancellable, &error);
  // The error decides, not the address. A null address without an error is the normal end of the
  // list and is passed on as a null payload.
  if (error != nullptr) {
    g_simple_async_result_set_from_error(result, error);
    g_error_free(error);
  } else {
    // There is no destroy function, because the address's reference travels through the result to
    // whoever calls the finish function.
    g_simple_async_result_set_op_res_gpointer(result, address, nullptr);
  }
  // Completing in an idle means that the callback does not run before next_async has returned, so
  // a caller can finish its own bookkeeping first. The idle keeps its own reference to the result.
  g_simple_async_result_complete_in_idle(result);
  g_object_unref(result);
}

static GSocketAddress *g_socket_address_enumerator_real_next_finish(GSocketAddressEnumerator *enumerator,
                                                                    GAsyncResult *result, GError **error) {
  // The result must come from this enumerator and from the default step above. A subclass that
  // replaces next_async with another tag must therefore replace next_finish as well.
  g_return_val_if_fail(
      g_simple_async_result_is_valid(result, G_OBJECT(enumerator),
                                     reinterpret_cast<gpointer>(g_socket_address_enumerator_real_next_async)),
      NULL);
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  if (g_simple_async_result_propagate_error(simple, error)) return nullptr;
  // Hands over the reference stored by the default step. Null with no error means that there are
  // no more addresses.
  return static_cast<GSocketAddress *>(g_simple_async_result_get_op_res_gpointer(simple));
}

// Only the asynchronous pair gets a default. The synchronous next has none, so a concrete subclass
// must supply it, and by doing so it gets a working asynchronous form too.
static void g_socket_address_enumerator_class_init(GSocketAddressEnumeratorClass *klass) {
  klass->next_async = g_socket_address_enumerator_real_next_async;
  klass->next_finish = g_socket_address_enumerator_real_next_finish;
}

static void g_socket_address_enumerator_init(GSocketAddressEnumerator *) {}

// The caller owns the returned address. Null with error set means failure and null without it
// means the end, so callers have to pass an error location to tell the two apart.
GSocketAddress *g_socket_address_enumerator_next(GSocketAddressEnumerator *enumerator, GCancellable *cancellable,
                                                 GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_ADDRESS_ENUMERATOR(enumerator), NULL);
  return G_SOCKET_ADDRESS_ENUMERATOR_GET_CLASS(enumerator)->next(enumerator, cancellable, error);
}

void g_socket_address_enumerator_next_async(GSocketAddressEnumerator *enumerator, GCancellable *cancellable,
                                            GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_SOCKET_ADDRESS_ENUMERATOR(enumerator));
  G_SOCKET_ADDRESS_ENUMERATOR_GET_CLASS(enumerator)->next_async(enumerator, cancellable, callback, user_data);
}

// Must be called on the enumerator that started the step, since the class of this one chooses the
// matching finish.
GSocketAddress *g_socket_address_enumerator_next_finish(GSocketAddressEnumerator *enumerator, GAsyncResult *result,
                                                        GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_ADDRESS_ENUMERATOR(enumerator), NULL);
  return G_SOCKET_ADDRESS_ENUMERATOR_GET_CLASS(enumerator)->next_finish(enumerator, result, error);
}

// ---- the enumerator of one socket address ----

struct GSocketAddressAddressEnumerator {
  // The parent comes first, so that a pointer to this struct is also a pointer to the parent type,
  // which the casts below depend on.
  GSocketAddressEnumerator parent_instance;
  GSocketAddress *address;  // null once handed out
};

struct GSocketAddressAddressEnumeratorClass {
  GSocketAddressEnumeratorClass parent_class;
};

STREAMIO_TYPE_NAMES(SocketAddressAddressEnumerator)
G_DEFINE_TYPE(StreamioSocketAddressAddressEnumerator, _g_socket_address_address_enumerator,
              G_TYPE_SOCKET_ADDRESS_ENUMERATOR)

static GSocketAddress *_g_socket_address_address_enumerator_next(GSocketAddressEnumerator *enumerator, GCancellable *,
                                                                 GError **) {
  auto *self = reinterpret_cast<GSocketAddressAddressEnumerator *>(enumerator);
  // The stored reference moves to the caller and the field is emptied. The first call gives the
  // address; the second finds null and returns it with no error set, which the client reads as the
  // end of the list.
  GSocketAddress *address = self->address;
  self->address = nullptr;
  return address;
}

static void _g_socket_address_address_enumerator_finalize(GObject *object) {
  auto *self = reinterpret_cast<GSocketAddressAddressEnumerator *>(object);
  // An address is left here only if the enumerator is dropped before its first step.
  if (self->address != nullptr) g_object_unref(self->address);
  G_OBJECT_CLASS(_g_socket_address_address_enumerator_parent_class)->finalize(object);
}

// Only the synchronous step is supplied. The inherited asynchronous default suits it, because this
// step has nothing to wait for.
static void _g_socket_address_address_enumerator_class_init(GSocketAddressAddressEnumeratorClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = _g_socket_address_address_enumerator_finalize;
  G_SOCKET_ADDRESS_ENUMERATOR_CLASS(klass)->next = _g_socket_address_address_enumerator_next;
}

static void _g_socket_address_address_enumerator_init(GSocketAddressAddressEnumerator *) {}

GSocketAddressEnumerator *_g_socket_address_address_enumerator_new(GSocketConnectable *address) {
  auto *self = static_cast<GSocketAddressAddressEnumerator *>(
      g_object_new(_g_socket_address_address_enumerator_get_type(), nullptr));
  // The argument must be a socket address, although its static type is the interface. The
  // enumerator takes its own reference, so the caller may release the address while the
  // enumeration is still open.
  self->address = G_SOCKET_ADDRESS(g_object_ref(address));
  return G_SOCKET_ADDRESS_ENUMERATOR(self);
}
