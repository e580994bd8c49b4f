# SPDX-License-Identifier: MIT
# Packs generated files into one of the game's archives: the bitmaps into datafile.dat, the
# sounds into sounds.dat, the tunes into music.dat.
#   cmake -DDAT=dat -DART_DIR=dir -DOUT=out.dat -DNAMES=a,b,c [-DTYPE=SAMP] -P pack.cmake
# TYPE is BMP (NAME.bmp files, stored 32-bit; the default) or SAMP (NAME.wav files).
# dat names an object after its file ("a.bmp") and cannot read a file without an
# extension, so each object is renamed after adding. -s1 keeps builds byte-identical.
# The result is checked with "dat -l" and only then moved into place.

if(NOT TYPE)
    set(TYPE BMP)
endif()
if(TYPE STREQUAL "BMP")
    set(ext bmp)
    set(grab -bpp 32 -t BMP)
    set(listed "bitmap \\([0-9]+x[0-9]+, 32 bit\\)")
elseif(TYPE STREQUAL "SAMP")
    set(ext wav)
    set(grab -t SAMP)
    set(listed "sample \\(16 bit mono, 22050,")
else()
    message(FATAL_ERROR "pack.cmake: unknown TYPE ${TYPE}")
endif()

string(REPLACE "," ";" names "${NAMES}")
set(tmp "${OUT}.tmp")
file(REMOVE "${tmp}")

set(files)
foreach(n IN LISTS names)
    list(APPEND files "${n}.${ext}")
endforeach()

function(run_dat)
    execute_process(COMMAND "${DAT}" ${ARGN} WORKING_DIRECTORY "${ART_DIR}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dat ${ARGN} failed (${rc}):\n${out}")
    endif()
endfunction()

run_dat("${tmp}" ${grab} -k -s1 -a ${files})
foreach(n IN LISTS names)
    run_dat("${tmp}" -s1 "${n}.${ext}" "NAME=${n}")
endforeach()

execute_process(COMMAND "${DAT}" -l "${tmp}" RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dat -l ${tmp} failed")
endif()
string(REGEX MATCHALL "- ${TYPE} +- [^ ]+ " found "${listing}")
list(LENGTH names want)
list(LENGTH found got)
if(NOT want EQUAL got)
    message(FATAL_ERROR "${OUT} holds ${got} objects of type ${TYPE}, expected ${want}:\n${listing}")
endif()
foreach(n IN LISTS names)
    if(NOT listing MATCHES "- ${TYPE} +- ${n} +- ${listed}")
        message(FATAL_ERROR "${OUT} lacks the ${TYPE} object ${n}:\n${listing}")
    endif()
endforeach()
file(RENAME "${tmp}" "${OUT}")
