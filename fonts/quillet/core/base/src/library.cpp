// The library record, its modules and the service lookup through which drivers find each other.
#include "module_classes.h"

namespace {

// Creates a library, fills its module array and takes it apart again. GY_Init_Quillet obtains a
// heap memory record, makes the library on it and registers the default modules in table order;
// GY_Done_Library undoes this in reverse, with the memory record last. The modules array is the
// shared state: GY_Add_Module appends to it, GY_Remove_Module closes the gap, and the lookups by
// name or by service scan it from the front, so registration order decides which module answers
// first.
constexpr int32_t kVersionMajor = 2, kVersionMinor = 0, kVersionPatch = 0;
// Major version in the upper 16 bits, minor in the next 8: 2.0 gives 0x20000. The patch number is
// left out, so it plays no part in the module_requires test.
constexpr GY_Fixed kLibraryVersion = (kVersionMajor << 16) | (kVersionMinor << 8);

// Default modules: the SFNT tables and TrueType first, then the other format drivers (type1, cff, t1cid,
// type42, pfr, winfonts, pcf, bdf), the support modules (psaux, psnames, pshinter), the auto-hinter, and the
// grey and mono renderers. One a line, so that modules arriving on several branches merge cleanly.
const GY_Module_Class *const kDefaultModules[] = {
    // clang-format off
    &gy_sfnt_module_class,
    &gy_tt_driver_class.root,
    &gy_t1_driver_class.root,
    &gy_cff_driver_class.root,
    &gy_t1cid_driver_class.root,
    &gy_t42_driver_class.root,
    &pfr_driver_class.root,
    &gy_winfnt_driver_class.root,
    &gy_pcf_driver_class.root,
    &gy_bdf_driver_class.root,
    &gy_psaux_module_class,
    &gy_psnames_module_class,
    &pshinter_module_class,
    &autofit_module_class,
    &gy_smooth_renderer_class.root,
    &gy_raster_renderer_class.root,
    // clang-format on
};

// Ends a module that has already left the library's array. A driver's faces are closed first,
// while the driver record still exists; the loop rereads the list head every round, so it depends
// on GY_Done_Face taking the face off the list. The module's own module_done hook runs next, and
// the record is freed last.
void destroy_module(GY_Module *module) {
  GY_Memory *memory = module->memory;
  if (module->clazz->module_flags & GY_MODULE_FONT_DRIVER) {
    auto *driver = reinterpret_cast<GY_Driver *>(module);
    while (driver->faces_list.head) GY_Done_Face(static_cast<GY_Face *>(driver->faces_list.head->data));
  }
  if (module->clazz->module_done) module->clazz->module_done(module);
  gy_mem_free(memory, module);
}

}  // namespace

extern "C" {

// Makes an empty library on the caller's memory record, which must supply all three callbacks. The
// result is set to null before anything can fail. gy_mem_alloc clears the block, so num_modules
// and owns_memory start at 0, and the caller keeps ownership of the memory record.
GY_Error GY_New_Library(GY_Memory *memory, GY_Library **alibrary) {
  if (!alibrary) return GY_Err_Invalid_Argument;
  *alibrary = nullptr;
  if (!memory || !memory->alloc || !memory->free || !memory->realloc) return GY_Err_Invalid_Argument;
  GY_Error error;
  auto *library = static_cast<GY_Library *>(gy_mem_alloc(memory, sizeof(GY_Library), &error));
  if (error) return error;
  library->memory = memory;
  library->version_major = kVersionMajor;
  library->version_minor = kVersionMinor;
  library->version_patch = kVersionPatch;
  *alibrary = library;
  return GY_Err_Ok;
}

GY_Error GY_Done_Library(GY_Library *library) {
  if (!library) return GY_Err_Invalid_Argument;
  // Drivers first (they own the faces), then the rest, latest first.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = library->num_modules - 1; i >= 0; --i) {
      // Removing an entry moves the later ones down, so counting down skips none. With driver A,
      // support module B and driver C, the first pass removes C and then A, the second removes B.
      GY_Module *module = library->modules[i];
      bool is_driver = (module->clazz->module_flags & GY_MODULE_FONT_DRIVER) != 0;
      if ((pass == 0) == is_driver) GY_Remove_Module(library, module);
    }
  // Both values are read out before the library that holds them is freed, and the memory record
  // goes last because freeing the library calls through it.
  GY_Memory *memory = library->memory;
  bool owns = library->owns_memory;
  gy_mem_free(memory, library);
  if (owns) gy_done_heap_memory(memory);
  return GY_Err_Ok;
}

GY_Error GY_Init_Quillet(GY_Library **alibrary) {
  if (!alibrary) return GY_Err_Invalid_Argument;
  *alibrary = nullptr;
  GY_Memory *memory = gy_new_heap_memory();
  if (!memory) return GY_Err_Out_Of_Memory;
  GY_Error error = GY_New_Library(memory, alibrary);
  if (error) {
    // No library exists yet to own the record, so it has to be released here by hand.
    gy_done_heap_memory(memory);
    return error;
  }
  (*alibrary)->owns_memory = 1;
  // A library short of a driver would call that driver's fonts an unknown format: it is no library.
  for (const GY_Module_Class *clazz : kDefaultModules)
    if ((error = GY_Add_Module(*alibrary, clazz))) {
      // owns_memory is already set at this point, so this call also releases the memory record
      // along with the modules added so far.
      GY_Done_Library(*alibrary);
      *alibrary = nullptr;
      return error;
    }
  return GY_Err_Ok;
}

GY_Error GY_Done_Quillet(GY_Library *library) { return GY_Done_Library(library); }

// Registers the defaults in a library the caller made. Results are dropped: a module whose name is
// already registered is refused and the loop moves on, whereas GY_Init_Quillet gives up at the
// first error.
void GY_Add_Default_Modules(GY_Library *library) {
  if (!library) return;
  for (const GY_Module_Class *clazz : kDefaultModules) GY_Add_Module(library, clazz);
}

void GY_Library_Version(GY_Library *library, int32_t *major, int32_t *minor, int32_t *patch) {
  if (major) *major = library ? library->version_major : 0;
  if (minor) *minor = library ? library->version_minor : 0;
  if (patch) *patch = library ? library->version_patch : 0;
}

GY_Memory *GY_Library_Memory(GY_Library *library) { return library ? library->memory : nullptr; }

// Checks the class, allocates a cleared record, fills in the links and runs module_init. The
// module joins the array only after module_init succeeds, so a failed one leaves the library
// unchanged, and during its own module_init a module can't yet be found by name.
GY_Error GY_Add_Module(GY_Library *library, const GY_Module_Class *clazz) {
  if (!library || !clazz || !clazz->module_name) return GY_Err_Invalid_Argument;
  // A class asking for 0x20001 or more is refused by a 0x20000 library.
  if (clazz->module_requires > kLibraryVersion) return GY_Err_Invalid_Argument;
  if (GY_Get_Module(library, clazz->module_name)) return GY_Err_Invalid_Argument;
  if (library->num_modules >= GY_MAX_MODULES) return GY_Err_Array_Too_Large;
  long size = clazz->module_size;
  // The code below writes the driver and renderer fields itself, so a class declaring too small a
  // module_size still gets a record large enough to hold them.
  long least = sizeof(GY_Module);
  if (clazz->module_flags & GY_MODULE_FONT_DRIVER) least = sizeof(GY_Driver);
  if (clazz->module_flags & GY_MODULE_RENDERER) least = sizeof(GY_Renderer);
  if (size < least) size = least;
  GY_Error error;
  auto *module = static_cast<GY_Module *>(gy_mem_alloc(library->memory, size, &error));
  if (error) return error;
  // These links are set before module_init, which may need the library or its memory.
  module->clazz = clazz;
  module->library = library;
  module->memory = library->memory;
  // Callers pass the address of the class's root member; the cast back to the full driver class
  // relies on root being its first member. The renderer case works the same way.
  if (clazz->module_flags & GY_MODULE_FONT_DRIVER)
    reinterpret_cast<GY_Driver *>(module)->clazz = reinterpret_cast<const GY_Driver_Class *>(clazz);
  if (clazz->module_flags & GY_MODULE_RENDERER)
    reinterpret_cast<GY_Renderer *>(module)->clazz = reinterpret_cast<const GY_Renderer_Class *>(clazz);
  if (clazz->module_init && (error = clazz->module_init(module))) {
    // module_done isn't called after a failed module_init, so the hook must release whatever it
    // took itself.
    gy_mem_free(library->memory, module);
    return error;
  }
  library->modules[library->num_modules++] = module;
  // The first hinter registered keeps the post; a later one is added as an ordinary module.
  if ((clazz->module_flags & GY_MODULE_HINTER) && !library->auto_hinter) library->auto_hinter = module;
  return GY_Err_Ok;
}

// Takes the module out of the array, and out of the auto_hinter field, before destroying it, so
// lookups made while it shuts down no longer find it. No other hinter is promoted in its place. A
// module that isn't in this library is left untouched and reported as an invalid argument.
GY_Error GY_Remove_Module(GY_Library *library, GY_Module *module) {
  if (!library || !module) return GY_Err_Invalid_Argument;
  for (int i = 0; i < library->num_modules; ++i) {
    if (library->modules[i] != module) continue;
    for (int j = i; j + 1 < library->num_modules; ++j) library->modules[j] = library->modules[j + 1];
    --library->num_modules;
    if (library->auto_hinter == module) library->auto_hinter = nullptr;
    destroy_module(module);
    return GY_Err_Ok;
  }
  return GY_Err_Invalid_Argument;
}

GY_Module *GY_Get_Module(GY_Library *library, const char *module_name) {
  if (!library || !module_name) return nullptr;
  for (int i = 0; i < library->num_modules; ++i)
    if (std::strcmp(library->modules[i]->clazz->module_name, module_name) == 0) return library->modules[i];
  return nullptr;
}

const void *GY_Get_Module_Interface(GY_Library *library, const char *module_name) {
  GY_Module *module = GY_Get_Module(library, module_name);
  return module ? module->clazz->module_interface : nullptr;
}

// The list ends at the first entry with a null serv_id; a null list simply has no services.
const void *gy_service_list_lookup(const GY_ServiceDesc *list, const char *service_id) {
  for (; list && list->serv_id; ++list)
    if (std::strcmp(list->serv_id, service_id) == 0) return list->serv_data;
  return nullptr;
}

// Asks the given module first, then the others in registration order, and returns the first
// non-null answer. Thus a module can override a service that another one also offers.
const void *gy_module_get_service(GY_Module *module, const char *service_id) {
  if (!module || !service_id) return nullptr;
  if (module->clazz->get_interface)
    if (const void *service = module->clazz->get_interface(module, service_id)) return service;
  GY_Library *library = module->library;
  for (int i = 0; i < library->num_modules; ++i) {
    GY_Module *other = library->modules[i];
    if (other == module || !other->clazz->get_interface) continue;
    if (const void *service = other->clazz->get_interface(other, service_id)) return service;
  }
  return nullptr;
}

const void *gy_face_get_service(GY_Face *face, const char *service_id) {
  if (!face || !face->driver) return nullptr;
  // The driver's own services only: another module's answer would be about another format.
  GY_Module *module = &face->driver->root;
  return module->clazz->get_interface ? module->clazz->get_interface(module, service_id) : nullptr;
}

}  // extern "C"
