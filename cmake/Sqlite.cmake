# dh_sqlite: SQLite's amalgamation as a static library, for both trees. The
# sources come from scripts/fetch-sqlite (pinned in scripts/sqlite.pin and
# checked by SHA-256), which keeps them in a cache folder outside the
# repository; -DDRAFTHOLD_SQLITE_DIR=FOLDER names another folder holding
# sqlite3.c and sqlite3.h.
set(DRAFTHOLD_SQLITE_DIR "" CACHE PATH "Folder with sqlite3.c and sqlite3.h (empty: scripts/fetch-sqlite)")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/sqlite.pin)

set(dh_sqlite_dir "${DRAFTHOLD_SQLITE_DIR}")
if(NOT dh_sqlite_dir)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-sqlite
                  OUTPUT_VARIABLE dh_sqlite_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "scripts/fetch-sqlite could not provide SQLite (run scripts/setup)")
  endif()
endif()
if(NOT EXISTS ${dh_sqlite_dir}/sqlite3.c OR NOT EXISTS ${dh_sqlite_dir}/sqlite3.h)
  message(FATAL_ERROR "No sqlite3.c and sqlite3.h in ${dh_sqlite_dir}")
endif()

add_library(dh_sqlite STATIC ${dh_sqlite_dir}/sqlite3.c)
target_include_directories(dh_sqlite SYSTEM PUBLIC ${dh_sqlite_dir})
# Extensions are never loaded; connections may be used from several threads;
# nothing else differs from SQLite's defaults.
target_compile_definitions(dh_sqlite PRIVATE SQLITE_OMIT_LOAD_EXTENSION SQLITE_THREADSAFE=1
                           SQLITE_DEFAULT_FOREIGN_KEYS=1 SQLITE_DQS=0)
# SQLite's own code is not ours to keep warning-free. It is built optimised
# even in a Debug tree (unoptimised, its B-tree code makes every test and the
# fuzzer slow), but keeps the tree's sanitizers: our calls into it are checked
# as far as they reach.
target_compile_options(dh_sqlite PRIVATE -w $<$<CONFIG:Debug>:-O1>)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(dh_sqlite PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
endif()
