# SPDX-License-Identifier: GPL-3.0-or-later
# zlib and libpng for the WebAssembly build, from Debian's source packages: the
# same code the native recorder links from Debian's binary packages, so that
# the page's PNG of a frame is the recorder's, byte for byte. Fetched at build
# time into the build tree, as the FM chip's core is.
set(png_work ${CMAKE_CURRENT_BINARY_DIR}/png-sources)
set(zlib_source ${png_work}/zlib/source)
set(libpng_source ${png_work}/libpng/source)
set(zlib_names adler32 compress crc32 deflate inffast inflate inftrees trees zutil)
set(libpng_names png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
                 pngwio pngwrite pngwtran pngwutil)
list(TRANSFORM zlib_names PREPEND ${zlib_source}/ OUTPUT_VARIABLE zlib_sources)
list(TRANSFORM zlib_sources APPEND .c)
list(TRANSFORM libpng_names PREPEND ${libpng_source}/ OUTPUT_VARIABLE libpng_sources)
list(TRANSFORM libpng_sources APPEND .c)
set(png_include ${png_work}/include)
add_custom_command(
  OUTPUT ${zlib_sources} ${libpng_sources} ${png_include}/png.h
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fetch-debian-source.sh zlib ${png_work}/zlib deflate.c
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fetch-debian-source.sh libpng1.6 ${png_work}/libpng png.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${png_include}
  COMMAND ${CMAKE_COMMAND} -E copy ${zlib_source}/zlib.h ${zlib_source}/zconf.h ${libpng_source}/png.h
          ${libpng_source}/pngconf.h ${png_include}/
  # libpng's default configuration, as Debian builds it.
  COMMAND ${CMAKE_COMMAND} -E copy ${libpng_source}/scripts/pnglibconf.h.prebuilt ${png_include}/pnglibconf.h
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fetch-debian-source.sh
  COMMENT "Fetching zlib and libpng from Debian's source packages"
  VERBATIM)
add_custom_target(vozizora_png_sources DEPENDS ${zlib_sources} ${libpng_sources} ${png_include}/png.h)
# Not this project's code: its own warnings are not ours to fix.
set_source_files_properties(${zlib_sources} ${libpng_sources} PROPERTIES COMPILE_OPTIONS "-w")
add_library(vozizora_web_png STATIC ${zlib_sources} ${libpng_sources})
add_dependencies(vozizora_web_png vozizora_png_sources)
target_compile_definitions(vozizora_web_png PRIVATE HAVE_UNISTD_H)
target_include_directories(vozizora_web_png SYSTEM PUBLIC ${png_include})
target_include_directories(vozizora_web_png PRIVATE ${zlib_source} ${libpng_source})
