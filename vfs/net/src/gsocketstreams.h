// The input and output streams of a socket connection; each holds a reference to the socket and never closes it.
#pragma once

#include "streamio_internal.h"

GInputStream *_g_socket_input_stream_new(GSocket *socket);
GOutputStream *_g_socket_output_stream_new(GSocket *socket);
