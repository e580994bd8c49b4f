# SPDX-License-Identifier: MIT
# Packs the generated bitmaps into the game's datafile.
#   cmake -DDAT=dat -DART_DIR=dir -DOUT=datafile.dat -DNAMES=a,b,c -P pack.cmake
# dat names an object after its file ("a.bmp") and cannot read a file without an
# extension, so each object is renamed after adding. -s1 keeps builds byte-identical.
# The result is checked with "dat -l" and only then moved into place.

string(REPLACE "," ";" names "${NAMES}")
set(tmp "${OUT}.tmp")
file(REMOVE "${tmp}")

set(files)
foreach(n IN LISTS names)
    list(APPEND files "${n}.bmp")
endforeach()

function(run_dat)
    execute_process(COMMAND "${DAT}" ${ARGN} WORKING_DIRECTORY "${ART_DIR}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dat ${ARGN} failed (${rc}):\n${out}")
    endif()
endfunction()

run_dat("${tmp}" -bpp 32 -t BMP -k -s1 -a ${files})
foreach(n IN LISTS names)
    run_dat("${tmp}" -s1 "${n}.bmp" "NAME=${n}")
endforeach()

execute_process(COMMAND "${DAT}" -l "${tmp}" RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dat -l ${tmp} failed")
endif()
string(REGEX MATCHALL "- BMP  - [^ ]+ " found "${listing}")
list(LENGTH names want)
list(LENGTH found got)
if(NOT want EQUAL got)
    message(FATAL_ERROR "datafile holds ${got} bitmaps, expected ${want}:\n${listing}")
endif()
foreach(n IN LISTS names)
    if(NOT listing MATCHES "- BMP  - ${n} +- bitmap \\([0-9]+x[0-9]+, 32 bit\\)")
        message(FATAL_ERROR "datafile lacks a 32-bit bitmap named ${n}:\n${listing}")
    endif()
endforeach()
file(RENAME "${tmp}" "${OUT}")
