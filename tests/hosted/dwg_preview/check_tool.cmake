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
