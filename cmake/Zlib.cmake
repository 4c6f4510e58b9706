# dh_zlib: zlib from Debian's packages (zlib1g-dev for the native tree,
# libz-mingw-w64-dev for the cross tree, both installed by scripts/setup).
# The cross tree takes the static archive, so the program stays one file.
if(WIN32)
  find_library(DH_ZLIB_LIBRARY NAMES libz.a REQUIRED)
else()
  find_library(DH_ZLIB_LIBRARY NAMES z REQUIRED)
endif()
find_path(DH_ZLIB_INCLUDE_DIR zlib.h REQUIRED)
add_library(dh_zlib INTERFACE)
target_link_libraries(dh_zlib INTERFACE ${DH_ZLIB_LIBRARY})
target_include_directories(dh_zlib SYSTEM INTERFACE ${DH_ZLIB_INCLUDE_DIR})
