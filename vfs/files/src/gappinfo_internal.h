// The registry's applications, shared by the interface's module functions and their implementation.
#pragma once

#include "gcontenttype_internal.h"

// An application for an executable name ("Applications\NAME") or for a content type or program identifier.
GAppInfo *_g_registry_app_info_new(const char *key, gboolean key_is_executable_name);
// The key that holds the open command of an association key, or null.
char *_g_registry_class_key(const char *key, gboolean key_is_executable_name);
// A command line split at spaces and tabs, double quotes grouping (the quotes themselves dropped).
char **_g_split_command(const char *command);
// The arguments that open path with command.
char **_g_command_arguments(const char *command, const char *path);
