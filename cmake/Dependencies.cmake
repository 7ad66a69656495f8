# Every library the runner links, found through pkg-config (or by name where Debian ships no .pc file).
# scripts/setup installs the packages; a missing one fails the configure step with its name.
# Each set is its own interface target, linked only by the runner library that uses it
# (runner/CMakeLists.txt), so a library's link line shows exactly what it needs.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(QZ_SDL REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(QZ_GL REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(QZ_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg)
pkg_check_modules(QZ_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(QZ_DATA REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(QZ_ZIP_TLS REQUIRED IMPORTED_TARGET libzip openssl)
pkg_check_modules(QZ_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(QZ_UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(QZ_BOX2D REQUIRED IMPORTED_TARGET box2d)
pkg_check_modules(QZ_AUDIO REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(QZ_VIDEO REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
pkg_check_modules(QZ_MP3 REQUIRED IMPORTED_TARGET libmpg123)

find_library(QZ_GIF_LIBRARY gif REQUIRED)
find_library(QZ_BZ2_LIBRARY bz2 REQUIRED)

# What every runner library links: threads and the dynamic loader.
add_library(qz_base INTERFACE)
target_link_libraries(qz_base INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# The runner opens SDL at run time (platform/linux/SDLLibrary.cpp) and takes only its headers; the
# tests, benchmarks and tools that call SDL themselves link it through qz_dep_sdl.
add_library(qz_dep_sdl_headers INTERFACE)
target_include_directories(qz_dep_sdl_headers INTERFACE ${QZ_SDL_INCLUDE_DIRS})
target_compile_options(qz_dep_sdl_headers INTERFACE ${QZ_SDL_CFLAGS_OTHER})
add_library(qz_dep_sdl INTERFACE)
target_link_libraries(qz_dep_sdl INTERFACE PkgConfig::QZ_SDL)
add_library(qz_dep_gl INTERFACE)
target_link_libraries(qz_dep_gl INTERFACE PkgConfig::QZ_GL)
add_library(qz_dep_images INTERFACE)
target_link_libraries(qz_dep_images INTERFACE PkgConfig::QZ_IMAGES ${QZ_GIF_LIBRARY})
add_library(qz_dep_freetype INTERFACE)
target_link_libraries(qz_dep_freetype INTERFACE PkgConfig::QZ_FREETYPE)
add_library(qz_dep_data INTERFACE)
target_link_libraries(qz_dep_data INTERFACE PkgConfig::QZ_DATA ${QZ_BZ2_LIBRARY})
# The runner opens libzip and OpenSSL's libssl at run time (data/LibZip.cpp, net/OpenSsl.cpp) and
# takes only their headers; this target links them into the tests and benchmarks that make
# archives or serve TLS themselves.
target_include_directories(qz_dep_data INTERFACE ${QZ_ZIP_TLS_INCLUDE_DIRS})
add_library(qz_dep_zip_tls INTERFACE)
target_link_libraries(qz_dep_zip_tls INTERFACE PkgConfig::QZ_ZIP_TLS)
# The runner opens libcurl at run time (platform/linux/HttpClientCurl.cpp) and takes only its
# headers; this target links it into the benchmark that measures libcurl beside the runner.
add_library(qz_dep_curl INTERFACE)
target_link_libraries(qz_dep_curl INTERFACE PkgConfig::QZ_CURL)
add_library(qz_dep_utf8proc INTERFACE)
target_link_libraries(qz_dep_utf8proc INTERFACE PkgConfig::QZ_UTF8PROC)
add_library(qz_dep_box2d INTERFACE)
target_link_libraries(qz_dep_box2d INTERFACE PkgConfig::QZ_BOX2D)
# Ogg Vorbis is decoded with libvorbisfile (the floating-point decoder), behind the runner's own
# adapter (runner/audio/VorbisFile.h).
add_library(qz_dep_audio INTERFACE)
target_link_libraries(qz_dep_audio INTERFACE PkgConfig::QZ_AUDIO)
# The runner opens FFmpeg at run time (platform/linux/VideoFFmpeg.cpp) and takes only its headers;
# this target links it into the tests that write videos.
add_library(qz_dep_video INTERFACE)
target_link_libraries(qz_dep_video INTERFACE PkgConfig::QZ_VIDEO)
# The MP3 decoder of the older sound interface's music player (platform/MusicPlayer.cpp), which
# opens it at run time and takes only its headers; qz_dep_mp3 links it into the benchmark that
# decodes beside the player.
add_library(qz_dep_mp3_headers INTERFACE)
target_include_directories(qz_dep_mp3_headers INTERFACE ${QZ_MP3_INCLUDE_DIRS})
add_library(qz_dep_mp3 INTERFACE)
target_link_libraries(qz_dep_mp3 INTERFACE PkgConfig::QZ_MP3)
