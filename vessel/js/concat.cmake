# Joins INPUTS (a list of files) into OUTPUT, in order; run at build time.
file(WRITE ${OUTPUT} "")
foreach(input ${INPUTS})
  file(READ ${input} text)
  file(APPEND ${OUTPUT} "${text}")
endforeach()
