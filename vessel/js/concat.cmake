# Joins INPUTS (a list of files) into OUTPUT, in order, as the body of one
# function that runs at once, so that only what the inputs publish reaches
# the page; run at build time.
file(WRITE ${OUTPUT} "(function () {\n")
foreach(input ${INPUTS})
  file(READ ${input} text)
  file(APPEND ${OUTPUT} "${text}")
endforeach()
file(APPEND ${OUTPUT} "})();\n")
