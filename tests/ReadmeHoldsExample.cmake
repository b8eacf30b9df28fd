# Fails unless the README holds the example's text verbatim, so that what it shows is what
# builds and runs. Call with -DREADME=... -DEXAMPLE=...
file(READ "${README}" readme)
file(READ "${EXAMPLE}" example)
string(FIND "${readme}" "```cpp\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not show ${EXAMPLE} as it is: copy the file's text into its cpp block")
endif()
