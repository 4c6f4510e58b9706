# Runs the dwgpreview tool the way a user would and checks its exit status and
# output. -DTOOL= -DDATA= -DOUT=
file(REMOVE_RECURSE ${OUT})
file(GLOB drawings ${DATA}/*.dwg ${DATA}/*.DWG)
list(SORT drawings)

execute_process(COMMAND ${TOOL} --extract ${OUT} ${drawings}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status} on the real drawings:\n${errors}")
endif()
list(LENGTH drawings count)
string(REGEX MATCHALL "\n" lines "${output}")
list(LENGTH lines line_count)
if(NOT line_count EQUAL count)
  message(FATAL_ERROR "${line_count} lines for ${count} drawings:\n${output}")
endif()
foreach(expected
        "r11_BLANK.DWG\tAC1009\tnone\tno preview before R13"
        "r2000_807_1.dwg\tAC1015\tBMP\t512x265\t407080 bytes"
        "r2018_geoloc.dwg\tAC1032\tPNG\t256x113\t12481 bytes")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no line \"${expected}\" in:\n${output}")
  endif()
endforeach()
# A .bmp gets its 14-byte file header; PNGs are written as they are stored.
file(SIZE ${OUT}/r2000_807_1.dwg.bmp bmp_size)
file(SIZE ${OUT}/r2018_geoloc.dwg.png png_size)
file(READ ${OUT}/r2000_807_1.dwg.bmp magic LIMIT 2)
if(NOT bmp_size EQUAL 407094 OR NOT png_size EQUAL 12481 OR NOT magic STREQUAL "BM")
  message(FATAL_ERROR "extracted pictures: bmp ${bmp_size} bytes (${magic}), png ${png_size} bytes")
endif()

# One unreadable file: a message on stderr, the others still listed, and a
# failing exit status.
execute_process(COMMAND ${TOOL} ${DATA}/no_such_drawing.dwg ${DATA}/r2018_geoloc.dwg
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "no_such_drawing.dwg: cannot open" OR
   NOT output MATCHES "r2018_geoloc.dwg\tAC1032\tPNG")
  message(FATAL_ERROR "unreadable file: status ${status}, stderr: ${errors}, stdout: ${output}")
endif()

# A FIFO named like a drawing is refused at once instead of waiting for a
# writer for ever; the drawings after it are still listed.
set(cases ${OUT}_cases)
file(REMOVE_RECURSE ${cases} ${OUT}_long)
file(MAKE_DIRECTORY ${cases})
execute_process(COMMAND mkfifo ${cases}/pipe.dwg RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mkfifo failed: ${status}")
endif()
execute_process(COMMAND ${TOOL} ${cases}/pipe.dwg ${DATA}/r2018_geoloc.dwg TIMEOUT 20
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "pipe.dwg: cannot open" OR NOT output MATCHES "r2018_geoloc.dwg\tAC1032")
  message(FATAL_ERROR "FIFO: status ${status}, stderr: ${errors}, stdout: ${output}")
endif()

# Drawings whose names leave no room for the added extension (252 bytes and
# more) are extracted under shortened names that stay apart, one of them cut
# where a two-byte character would be split.
string(REPEAT "x" 246 x246)
string(REPEAT "é" 124 accents)
set(long_names "${x246}_one.dwg" "${x246}_two.dwg" "a${accents}.dwg")
set(long_drawings)
foreach(name IN LISTS long_names)
  file(COPY_FILE ${DATA}/r2018_geoloc.dwg "${cases}/${name}")
  list(APPEND long_drawings "${cases}/${name}")
endforeach()
execute_process(COMMAND ${TOOL} --extract ${OUT}_long ${long_drawings}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(GLOB extracted RELATIVE ${OUT}_long ${OUT}_long/*)
list(LENGTH extracted extracted_count)
if(NOT status EQUAL 0 OR NOT extracted_count EQUAL 3)
  message(FATAL_ERROR "long names: status ${status}, ${extracted_count} pictures (${extracted}), stderr: ${errors}")
endif()
foreach(name IN LISTS extracted)
  string(LENGTH "${name}" bytes)
  math(EXPR odd "${bytes} % 2")
  file(SIZE "${OUT}_long/${name}" size)
  # "a", whole two-byte characters, "~", 16 hex digits, ".png": an even count.
  if(bytes GREATER 255 OR NOT size EQUAL 12481 OR NOT name MATCHES "^(x+|a(é)+)~[0-9a-f]+\\.png$" OR
     (name MATCHES "^a" AND odd))
    message(FATAL_ERROR "extracted as \"${name}\" (${bytes} bytes), ${size} bytes of picture")
  endif()
endforeach()
file(REMOVE_RECURSE ${cases} ${OUT}_long)
