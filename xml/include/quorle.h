/* The whole public interface of quorle in one include. */
#ifndef QUORLE_H
#define QUORLE_H

#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/errors.h"
#include "quorle/threads.h"
#include "quorle/sax_handler.h"
#include "quorle/buffer.h"
#include "quorle/globals.h"
#include "quorle/dict.h"
#include "quorle/hash.h"
#include "quorle/list.h"
#include "quorle/tree.h"
#include "quorle/entities.h"
#include "quorle/uri.h"
#include "quorle/encoding.h"
#include "quorle/io.h"
#include "quorle/nanohttp.h"
#include "quorle/nanoftp.h"
#include "quorle/catalog.h"
#include "quorle/sax2.h"
#include "quorle/legacy.h"
#include "quorle/valid.h"
#include "quorle/parser.h"
#include "quorle/dtd_parser.h"
#include "quorle/save.h"
#include "quorle/html_parser.h"
#include "quorle/html_tree.h"

#endif
