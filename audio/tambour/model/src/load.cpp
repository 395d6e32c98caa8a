// The loader list and the loading pipeline: find the format, let its loader fill `of`, copy it into a new
// module, lay the voices, load the samples and prepare the player.
#include <cstring>

#include "core.h"
#include "model.h"
#include "sample_lists.h"

extern "C" {
// Turns a stream into a playable module, or just its title, through a linked list of loaders tried
// in order. The loader that accepts the stream reads it through `modreader` and builds into `of`,
// which is then moved into a heap module. Both are process-wide, so one load runs at a time under
// the locks taken by the public functions; the _internal ones expect the caller to hold them. The
// path and memory entry points wrap their source in a reader and end in the same generic
// functions.
Tambour_Module of;
Tambour_Reader *modreader = nullptr;
}

namespace tambour {
namespace {

Tambour_Loader *first_loader = nullptr;

// The first loader whose Test accepts the stream, each tried from position 0.
Tambour_Loader *find_loader(Tambour_Reader *reader) {
  // List order decides between loaders that would accept the same stream. The rewind is needed
  // because the previous Test may have moved the position.
  for (Tambour_Loader *l = first_loader; l != nullptr; l = l->next) {
    reader->Seek(reader, 0, SEEK_SET);
    if (l->Test()) return l;
  }
  return nullptr;
}

void rewind_and_revert(Tambour_Reader *reader) {
  reader->Seek(reader, 0, SEEK_SET);
  _tb_iobase_revert(reader);
}

// Left and right in the pattern 0, 255, 255, 0 ..., with the given extremes.
uint16_t alternating(size_t channel, uint16_t left, uint16_t right) { return ((channel + 1) & 2) ? right : left; }

// Zeroing first leaves array pointers null, so a load that stops halfway can still be released.
// The fields set afterwards are defaults a loader may overwrite.
void prepare_build_record() {
  std::memset(&of, 0, sizeof of);
  of.tempo_threshold = 33;
  of.initial_volume = 128;
  for (size_t i = 0; i < 64; ++i) {
    of.channel_volume[i] = 64;
    of.channel_panning[i] = alternating(i, TAMBOUR_PAN_LEFT, TAMBOUR_PAN_RIGHT);
  }
}

int music_voices(const Tambour_Module *m, int maximum) {
  int voices;
  // Without MODULE_NNA one voice per channel is enough: 4 channels with a maximum of 64 take 4
  // voices. Otherwise the maximum applies, lowered to the module's own voice_count when that is
  // set and smaller.
  if (!(m->flags & MODULE_NNA) && m->channel_count < maximum) {
    voices = m->channel_count;
  } else {
    voices = maximum;
    if (m->voice_count != 0 && m->voice_count < voices) voices = m->voice_count;
  }
  return voices;
}

}  // namespace

void release_module_contents(Tambour_Module *m) {
  Tambour_free(m->title);
  Tambour_free(m->comment);
  Tambour_free(m->format_description);
  Tambour_free(m->positions);
  Tambour_free(m->patterns);
  Tambour_free(m->pattern_rows);
  // The entries go before the array that holds their pointers, and the counts must still match the
  // arrays. The same order holds for instruments and samples below.
  if (m->tracks != nullptr)
    for (uint16_t t = 0; t < m->track_count; ++t) Tambour_free(m->tracks[t]);
  Tambour_free(m->tracks);
  if (m->instruments != nullptr)
    for (uint16_t i = 0; i < m->instrument_count; ++i) Tambour_free(m->instruments[i].name);
  Tambour_free(m->instruments);
  if (m->samples != nullptr) {
    for (uint16_t s = 0; s < m->sample_count; ++s) {
      Tambour_Sample &sample = m->samples[s];
      if (sample.length != 0 && sample.handle >= 0) MD_SampleUnload(sample.handle);
      Tambour_free(sample.name);
    }
  }
  Tambour_free(m->samples);
  // Clearing the pointers and counts lets `of` be released again without freeing anything twice.
  std::memset(m, 0, sizeof *m);
}

}  // namespace tambour

using namespace tambour;

extern "C" {

void _tb_registerloader(Tambour_Loader *loader) {
  if (loader == nullptr) return;
  // Walks the links themselves, so an empty list needs no special case, and stops at a loader
  // already present. The loader is linked in, not copied, so it must outlive the list.
  Tambour_Loader **tail = &first_loader;
  for (; *tail != nullptr; tail = &(*tail)->next)
    if (*tail == loader) return;
  loader->next = nullptr;
  *tail = loader;
}

void Tambour_RegisterLoader(Tambour_Loader *loader) {
  scoped_lock guard(lock_name::lists);
  _tb_registerloader(loader);
}

void Tambour_RegisterAllLoaders_internal(void) {
  // The 15-instrument format has no signature, so it is tried last.
  Tambour_Loader *order[] = {&load_669, &load_amf, &load_asy, &load_dsm, &load_far, &load_gdm, &load_gt2,
                             &load_it,  &load_imf, &load_mod, &load_med, &load_mtm, &load_okt, &load_s3m,
                             &load_stm, &load_stx, &load_ult, &load_uni, &load_xm,  &load_m15};
  // Calling this again adds nothing, because registered loaders are skipped. A loader registered
  // afterwards is tried after load_m15.
  for (Tambour_Loader *l : order) _tb_registerloader(l);
}

void Tambour_RegisterAllLoaders(void) {
  scoped_lock guard(lock_name::lists);
  Tambour_RegisterAllLoaders_internal();
}

char *Tambour_InfoLoader(void) {
  scoped_lock guard(lock_name::lists);
  size_t bytes = 0;
  // One extra byte per version covers the newline between neighbours and leaves room at the end:
  // lengths 3 and 4 reserve 9 bytes.
  for (Tambour_Loader *l = first_loader; l != nullptr; l = l->next) bytes += std::strlen(l->version) + 1;
  if (bytes == 0) return nullptr;
  auto *text = static_cast<char *>(Tambour_malloc(bytes));
  if (text == nullptr) return nullptr;
  char *out = text;
  for (Tambour_Loader *l = first_loader; l != nullptr; l = l->next) {
    if (out != text) *out++ = '\n';
    size_t n = std::strlen(l->version);
    std::memcpy(out, l->version, n);
    out += n;
  }
  return text;
}

Tambour_Module *Player_LoadGeneric_internal(Tambour_Reader *reader, int maximum_voices, int curious) {
  if (reader == nullptr) return nullptr;
  modreader = reader;
  Tambour_errno = 0;
  Tambour_critical = 0;
  _tb_iobase_setcur(reader);

  Tambour_Loader *loader = find_loader(reader);
  if (loader == nullptr) {
    record_error(TAMBOUR_ERR_NOT_A_MODULE);
    rewind_and_revert(reader);
    return nullptr;
  }
  // The track writer must be ready before Load, which builds tracks with it. UniDup hands out
  // separate copies, so UniCleanup can drop the writer's buffer afterwards.
  if (!UniInit()) {
    call_error_handler();
    rewind_and_revert(reader);
    return nullptr;
  }
  prepare_build_record();
  bool loaded = loader->Init == nullptr || loader->Init() != 0;
  if (loaded) {
    // Test and Init may have read from the stream, so Load gets it from the start.
    reader->Seek(reader, 0, SEEK_SET);
    loaded = loader->Load(curious) != 0;
  }
  // A loader that leaves disk_flags at 0 means the data is stored in the same format as flags
  // describes.
  if (loaded && of.samples != nullptr) {
    for (uint16_t s = 0; s < of.sample_count; ++s)
      if (of.samples[s].disk_flags == 0) of.samples[s].disk_flags = of.samples[s].flags;
  }
  // Runs after failure as well, even when Init itself failed, so a loader's Cleanup must cope with
  // partly set up state.
  if (loader->Cleanup != nullptr) loader->Cleanup();
  UniCleanup();
  if (!loaded) {
    release_module_contents(&of);
    call_error_handler();
    rewind_and_revert(reader);
    return nullptr;
  }

  if (of.samples != nullptr) {
    for (uint16_t s = 0; s < of.sample_count; ++s) {
      if (of.samples[s].length != 0 && SL_RegisterSample(&of.samples[s], 0, reader) == nullptr) {
        // The registrations were given addresses inside of.samples, so they are dropped before
        // that array is freed.
        discard_sample_registrations();
        release_module_contents(&of);
        record_error(TAMBOUR_ERR_OUT_OF_MEMORY);
        rewind_and_revert(reader);
        return nullptr;
      }
    }
  }
  auto *module = static_cast<Tambour_Module *>(Tambour_malloc(sizeof(Tambour_Module)));
  if (module == nullptr) {
    discard_sample_registrations();
    release_module_contents(&of);
    rewind_and_revert(reader);
    call_error_handler();
    return nullptr;
  }
  // Modules without their own panning get a milder spread than the initial extremes: 64, 192, 192,
  // 64 and so on.
  if (!(of.flags & MODULE_PANNING))
    for (size_t i = 0; i < of.channel_count; ++i) of.channel_panning[i] = alternating(i, 64, 192);
  // A shallow copy: the arrays keep their addresses, so sample pointers registered above stay
  // valid. Clearing `of` afterwards leaves the module as sole owner.
  std::memcpy(module, &of, sizeof of);
  // `of` no longer owns what the module now holds.
  std::memset(&of, 0, sizeof of);

  if (maximum_voices > 0) {
    int voices = music_voices(module, maximum_voices);
    // With 32 channels and 16 voices, channels can no longer map one to one onto voices, so the
    // module is flagged.
    if (voices < module->channel_count) module->flags |= MODULE_NNA;
    if (Tambour_SetNumVoices_internal(voices, -1) != 0) {
      discard_sample_registrations();
      _tb_iobase_revert(reader);
      Player_Free_internal(module);
      return nullptr;
    }
  }
  if (SL_LoadSamples() != 0) {
    _tb_iobase_revert(reader);
    Player_Free_internal(module);
    return nullptr;
  }
  if (Player_Init(module) != 0) {
    Player_Exit_internal(module);
    release_module_contents(module);
    Tambour_free(module);
    _tb_iobase_revert(reader);
    return nullptr;
  }
  _tb_iobase_revert(reader);
  return module;
}

Tambour_Module *Player_LoadGeneric(Tambour_Reader *reader, int maximum_voices, int curious) {
  scoped_both_locks guard;
  return Player_LoadGeneric_internal(reader, maximum_voices, curious);
}

Tambour_Module *Player_LoadFP(FILE *file, int maximum_voices, int curious) {
  if (file == nullptr) return nullptr;
  Tambour_Reader *reader = _tb_new_file_reader(file);
  if (reader == nullptr) return nullptr;
  Tambour_Module *m = Player_LoadGeneric(reader, maximum_voices, curious);
  // The reader goes once loading ends, but the file stays open and belongs to the caller.
  _tb_delete_file_reader(reader);
  return m;
}

Tambour_Module *Player_LoadMem(const void *buffer, int length, int maximum_voices, int curious) {
  if (buffer == nullptr || length <= 0) return nullptr;
  Tambour_Reader *reader = _tb_new_mem_reader(buffer, length);
  if (reader == nullptr) return nullptr;
  Tambour_Module *m = Player_LoadGeneric(reader, maximum_voices, curious);
  _tb_delete_mem_reader(reader);
  return m;
}

Tambour_Module *Player_Load(const char *path, int maximum_voices, int curious) {
  FILE *file = _tb_fopen(path, "rb");
  if (file == nullptr) return nullptr;
  Tambour_Module *m = Player_LoadFP(file, maximum_voices, curious);
  _tb_fclose(file);
  return m;
}

char *Player_LoadTitleGeneric(Tambour_Reader *reader) {
  if (reader == nullptr) return nullptr;
  scoped_lock guard(lock_name::lists);
  modreader = reader;
  Tambour_errno = 0;
  Tambour_critical = 0;
  _tb_iobase_setcur(reader);
  Tambour_Loader *loader = find_loader(reader);
  if (loader == nullptr) {
    record_error(TAMBOUR_ERR_NOT_A_MODULE);
    return nullptr;
  }
  // Only the title is read: `of` is not prepared and Load does not run.
  return loader->LoadTitle();
}

char *Player_LoadTitleFP(FILE *file) {
  if (file == nullptr) return nullptr;
  Tambour_Reader *reader = _tb_new_file_reader(file);
  if (reader == nullptr) return nullptr;
  char *title = Player_LoadTitleGeneric(reader);
  _tb_delete_file_reader(reader);
  return title;
}

char *Player_LoadTitleMem(const void *buffer, int length) {
  if (buffer == nullptr || length <= 0) return nullptr;
  Tambour_Reader *reader = _tb_new_mem_reader(buffer, length);
  if (reader == nullptr) return nullptr;
  char *title = Player_LoadTitleGeneric(reader);
  _tb_delete_mem_reader(reader);
  return title;
}

char *Player_LoadTitle(const char *path) {
  FILE *file = _tb_fopen(path, "rb");
  if (file == nullptr) return nullptr;
  char *title = Player_LoadTitleFP(file);
  _tb_fclose(file);
  return title;
}

void Player_Free_internal(Tambour_Module *module) {
  if (module == nullptr) return;
  // The player lets go of the module while its arrays still exist; freeing them first would leave
  // it with dangling pointers.
  Player_Exit_internal(module);
  release_module_contents(module);
  Tambour_free(module);
}

void Player_Free(Tambour_Module *module) {
  scoped_lock guard(lock_name::vars);
  Player_Free_internal(module);
}

}  // extern "C"
