# The manifest: every deliverable, the folder that holds it and what it may link (deliverables and the
# outside libraries named at the end). The build enters the folders from this table, the link step and the
# NEEDED check read it, and nothing else lists deliverables: adding one is one line here plus its folder.
# Folders that do not exist yet are skipped; two deliverables built from one set of sources share a folder.
macro(suite_layout name folder)
  list(APPEND SUITE_LAYOUT_NAMES ${name})
  set(SUITE_FOLDER_${name} ${folder})
  set(SUITE_LAYOUT_${name} "${ARGN}")
endmacro()

# Deliverables whose code a deliverable builds into itself (it TAKES their pieces or compiles their sources
# again) without linking them: the build enters their folders too, and a TAKES of another deliverable's piece
# must be named here or among the links.
macro(suite_builds_in name)
  set(SUITE_BUILDS_IN_${name} "${ARGN}")
endmacro()

# Engines: library code of no deliverable that several deliverables build into themselves, each behind
# interfaces of its own, from a folder of its own. The build enters an engine's folder when one of its takers
# is built, only its takers may take it, and deliverable_links checks that the engine's code is in exactly
# these libraries (by the C++ namespace its code stands in).
macro(suite_engine name folder namespace)
  list(APPEND SUITE_ENGINE_NAMES ${name})
  set(SUITE_ENGINE_FOLDER_${name} ${folder})
  set(SUITE_ENGINE_NAMESPACE_${name} ${namespace})
  set(SUITE_ENGINE_TAKERS_${name} "${ARGN}")
endmacro()

# Deliverables that a deliverable's tests, fuzz targets or benchmarks link besides its own links: the build
# enters their folders too where it builds those checks.
macro(suite_checks_link name)
  set(SUITE_CHECKS_LINK_${name} "${ARGN}")
endmacro()

#            deliverable    folder                  links
suite_layout(squeeze        compression)
suite_layout(quorle         xml                     squeeze)
suite_layout(pushparse      xml/pushparse)
suite_layout(quillet        fonts/quillet           squeeze)
suite_layout(typeface       fonts/typeface          quillet pushparse)
suite_layout(mondrel        graphics/mondrel)
suite_layout(netimage       images/netimage         squeeze)
suite_layout(netimagecompat images/netimage         squeeze)
suite_layout(canvas         graphics/canvas         mondrel netimage quillet typeface squeeze)
suite_layout(corvel         audio/corvel)
suite_layout(lossycodec     audio/lossycodec        corvel)
suite_layout(lossyfile      audio/lossyfile         lossycodec corvel)
suite_layout(lossyenc       audio/lossyenc          lossycodec)
suite_layout(sorvane        audio/sorvane           corvel)
suite_layout(voicecodec     audio/voicecodec)
suite_layout(voiceproc      audio/voiceproc)
suite_layout(cadrel         audio/cadrel)
suite_layout(tambour        audio/tambour           SDL)
suite_layout(movieplay      audio/movieplay         SDL)
suite_layout(decoderhub     audio/decoderhub        cadrel tambour movieplay lossyfile corvel sorvane voicecodec SDL)
suite_layout(plotkit        surfaces/plotkit        SDL)
suite_layout(vectorart      surfaces/vectorart      quorle SDL)
suite_layout(remoteview     surfaces/remoteview     SDL)
suite_layout(textlayout     surfaces/textlayout     SDL PANGO GLIB GOBJECT)
suite_layout(richtext       surfaces/richtext       SDL)
suite_layout(brisa          images/brisa)
suite_layout(tagimage       images/tagimage         brisa squeeze)
suite_layout(vernac         catalogs/vernac)
suite_layout(toolbase       catalogs/toolbase       vernac)
suite_layout(catalogtools   catalogs/catalogtools   toolbase vernac)
suite_layout(catalogaccess  catalogs/catalogaccess  vernac)
suite_layout(streamio       vfs                     squeeze GLIB GOBJECT GMODULE OPENSSL)
suite_layout(strformat      bindings/strformat)
suite_layout(imagestream    bindings/imagestream    tagimage)
suite_layout(sorvanewrap    bindings/sorvanewrap    sorvane)

#            engine  folder                 namespace      built into
suite_engine(fft     common/engines/fft     drft_core      lossycodec voiceproc)
suite_engine(printf  common/engines/printf  printf_engine  vernac toolbase catalogaccess strformat)
suite_engine(grays   common/engines/grays   gy_grays       quillet vectorart)

#               deliverable    builds in
suite_builds_in(catalogaccess  toolbase catalogtools)

#                 deliverable  its checks link
suite_checks_link(lossyenc     lossyfile)
suite_checks_link(vectorart    quillet)

# Outside libraries by the names used above: pkg-config module (or the library files themselves), the SONAME
# prefix it brings, and the headers
# (a pattern) whose inclusion by a public header makes it part of a deliverable's interface.
set(SUITE_OUTSIDE_SDL_PKG     sdl)
set(SUITE_OUTSIDE_SDL_SONAME  "libSDL-1.2")
set(SUITE_OUTSIDE_SDL_HEADERS "SDL[_a-z]*\\.h|SDL/.*")
set(SUITE_OUTSIDE_GLIB_PKG    glib-2.0)
set(SUITE_OUTSIDE_GLIB_SONAME "libglib-2.0")
set(SUITE_OUTSIDE_GLIB_HEADERS "glib\\.h|glib/.*")
set(SUITE_OUTSIDE_GOBJECT_PKG    gobject-2.0)
set(SUITE_OUTSIDE_GOBJECT_SONAME "libgobject-2.0")
set(SUITE_OUTSIDE_GOBJECT_HEADERS "glib-object\\.h|gobject/.*")
set(SUITE_OUTSIDE_GMODULE_PKG    gmodule-2.0)
set(SUITE_OUTSIDE_GMODULE_SONAME "libgmodule-2.0")
set(SUITE_OUTSIDE_GMODULE_HEADERS "gmodule\\.h")
# Pango is linked by its runtime's SONAME files (FILES instead of PKG): its dev package would bring the dev
# headers of other graphics libraries, so textlayout declares the few Pango calls it makes itself.
set(SUITE_OUTSIDE_PANGO_FILES  "libpango-1.0.so.0;libpangoft2-1.0.so.0")
set(SUITE_OUTSIDE_PANGO_SONAME "libpango-1.0;libpangoft2-1.0")
set(SUITE_OUTSIDE_PANGO_HEADERS "pango/.*")
# The TLS library is the WinHTTP stand-in's alone (built into streamio): https requests run over it.
set(SUITE_OUTSIDE_OPENSSL_PKG     openssl)
set(SUITE_OUTSIDE_OPENSSL_SONAME  "libssl;libcrypto")
set(SUITE_OUTSIDE_OPENSSL_HEADERS "openssl/.*")
# libiconv is the C library's iconv here: it adds no NEEDED entry.
