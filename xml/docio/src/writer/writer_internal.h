// The writer's internal operations shared by its files.
#pragma once

#include <stdarg.h>

#include "quorle/xmlwriter.h"

extern "C" {
int xmlTextWriterHandleStateDependencies(xmlTextWriterPtr writer, void *entry);
int xmlTextWriterOutputNSDecl(xmlTextWriterPtr writer);
int xmlTextWriterWriteIndent(xmlTextWriterPtr writer);
xmlChar *xmlTextWriterVSprintf(const char *format, va_list argptr);
}
