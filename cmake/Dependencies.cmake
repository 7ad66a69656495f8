# Every library the runner links, found through pkg-config (or by name where Debian ships no .pc file).
# scripts/setup installs the packages; a missing one fails the configure step with its name.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(QZDEP REQUIRED IMPORTED_TARGET
  sdl2 gl freetype2 libpng libjpeg zlib libzip openssl libutf8proc box2d libcurl
  vorbisidec ogg libavformat libavcodec libswscale libavutil)

find_library(QZ_GIF_LIBRARY gif REQUIRED)
find_library(QZ_BZ2_LIBRARY bz2 REQUIRED)

# One interface target carrying the whole dependency set, linked by the runner library.
# libvorbis (the floating-point decoder) is deliberately not linked: it defines the same ov_* names
# as the integer decoder the runner uses.
add_library(qz_deps INTERFACE)
target_link_libraries(qz_deps INTERFACE PkgConfig::QZDEP ${QZ_GIF_LIBRARY} ${QZ_BZ2_LIBRARY}
  Threads::Threads ${CMAKE_DL_LIBS})
