# Compresses one file the way Debian wants it shipped: maximum compression,
# no name or time stamp in the header (so the package is reproducible).
# Usage: cmake -DGZIP=gzip -DINPUT=file -DOUTPUT=file.gz -P gzip.cmake
execute_process(COMMAND ${GZIP} -9 -n -c INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
