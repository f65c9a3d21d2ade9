# Writes OUTPUT, a C++ source that defines the char array SYMBOL holding the
# bytes of INPUT, so that the program carries the file and never looks for it
# at run time. Run as: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P EmbedText.cmake
# The text goes in as raw-string pieces of at most 8000 bytes, so that no
# compiler meets a literal too long for it.
file(READ "${INPUT}" text)
string(FIND "${text}" ")plenvar\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )plenvar\"")
endif()
set(pieces "")
string(LENGTH "${text}" length)
set(offset 0)
while(offset LESS length)
  string(SUBSTRING "${text}" ${offset} 8000 piece)
  string(APPEND pieces "R\"plenvar(${piece})plenvar\"\n")
  math(EXPR offset "${offset} + 8000")
endwhile()
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT} by cmake/EmbedText.cmake; edit that file instead.\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] =\n${pieces};\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
