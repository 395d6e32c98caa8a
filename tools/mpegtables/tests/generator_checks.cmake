# The generator refuses damaged tables: a code that is a prefix of another, a complete set with a code
# missing, and a table of the wrong size. Run with -DGEN=<generator> -DDATA=<data dir> -DWORK=<scratch dir>.
file(MAKE_DIRECTORY ${WORK})
file(READ ${DATA}/mpeg1-audio-tables.txt audio)

function(expect_refused label text)
  file(WRITE ${WORK}/audio.txt "${text}")
  execute_process(COMMAND ${GEN} ${WORK}/audio.txt ${DATA}/mpeg2-lsf-audio-tables.txt ${DATA}/mpeg1-video-tables.txt
    ${WORK}/a.h ${WORK}/v.h RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "the generator accepted ${label}")
  endif()
  message(STATUS "${label}: ${err}")
endfunction()

# Table 1's code for (0, 0) becomes 0, a prefix of 001.
string(REPLACE "[B.7_huffman_1] code x y   (4 entries)\n1 0 0" "[B.7_huffman_1] code x y   (4 entries)\n0 0 0"
  prefix "${audio}")
expect_refused("a code that prefixes another" "${prefix}")
# Table 1 without its code for (1, 1): incomplete.
string(REPLACE "01 1 0\n000 1 1\n" "01 1 0\n" missing "${audio}")
expect_refused("a complete set with a code missing" "${missing}")
# A synthesis window one coefficient short.
string(REPLACE "511 0.000015259\n" "" short "${audio}")
expect_refused("a short synthesis window" "${short}")

execute_process(COMMAND ${GEN} ${DATA}/mpeg1-audio-tables.txt ${DATA}/mpeg2-lsf-audio-tables.txt
  ${DATA}/mpeg1-video-tables.txt ${WORK}/a.h ${WORK}/v.h RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generator refused the real tables")
endif()
