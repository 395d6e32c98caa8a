/* streamio: files, streams, converters, network addresses, cancellation and asynchronous I/O on GLib and
 * GObject. Include this header; it brings in every area header under streamio/. Link with pkg-config's
 * streamio (or CMake's suite::streamio). */
#ifndef STREAMIO_H
#define STREAMIO_H

#include "streamio/addresses.h"
#include "streamio/appinfo.h"
#include "streamio/async.h"
#include "streamio/cancellable.h"
#include "streamio/client.h"
#include "streamio/completer.h"
#include "streamio/connection.h"
#include "streamio/contenttype.h"
#include "streamio/converters.h"
#include "streamio/enumtypes.h"
#include "streamio/error.h"
#include "streamio/extension.h"
#include "streamio/file.h"
#include "streamio/fileinfo.h"
#include "streamio/filters.h"
#include "streamio/icons.h"
#include "streamio/initable.h"
#include "streamio/listener.h"
#include "streamio/memory.h"
#include "streamio/monitor.h"
#include "streamio/resolver.h"
#include "streamio/socket.h"
#include "streamio/streams.h"
#include "streamio/types.h"
#include "streamio/volumes.h"

#endif
