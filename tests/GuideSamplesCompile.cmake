# Compiles every ```cpp block of the guide on its own against the framework's headers, so that
# what the guide shows is what builds. Call with -DGUIDE= -DCOMPILER= -DINCLUDES=a|b|... -DWORK=.
#
# Each block is one translation unit after a prelude that includes Kalvo.h, Teksturowanie.h,
# GL/gl.h and GL/glu.h. A block whose first line is "// in a form:" is a part of a form's class
# body and is compiled inside `class TSampleForm : public TKalvo { public: ... };`.
cmake_minimum_required(VERSION 3.22)
set(prelude "#include \"Kalvo.h\"\n#include \"Teksturowanie.h\"\n#include <GL/gl.h>\n#include <GL/glu.h>\n")
set(form_marker "// in a form:\n")
set(fence_languages cpp cmake sh text)

file(READ "${GUIDE}" guide)
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-I")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# A sample that hides under another fence would never be compiled: only known ones are allowed.
string(REGEX MATCHALL "\n```[^\n]+" fences "\n${guide}")
foreach(fence IN LISTS fences)
  string(REGEX REPLACE "^\n```" "" language "${fence}")
  if(NOT language IN_LIST fence_languages)
    message(FATAL_ERROR "${GUIDE}: a fence of \"${language}\": C++ samples go in ```cpp blocks, others in ${fence_languages}")
  endif()
endforeach()

set(rest "${guide}")
set(consumed 0)  # characters of the guide before `rest`
set(count 0)
set(failed "")
while(TRUE)
  string(FIND "${rest}" "```cpp\n" open)
  if(open EQUAL -1)
    break()
  endif()
  math(EXPR body_at "${open} + 7")
  string(SUBSTRING "${rest}" ${body_at} -1 rest)
  string(FIND "${rest}" "\n```" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "${GUIDE}: a ```cpp block is never closed")
  endif()
  math(EXPR close_with_newline "${close} + 1")
  string(SUBSTRING "${rest}" 0 ${close_with_newline} sample)
  string(SUBSTRING "${rest}" ${close_with_newline} -1 rest)

  # The guide's line of the block's first line of code, for the report.
  math(EXPR consumed "${consumed} + ${body_at}")
  string(SUBSTRING "${guide}" 0 ${consumed} before)
  string(REGEX MATCHALL "\n" newlines "${before}")
  list(LENGTH newlines line)
  math(EXPR line "${line} + 1")
  math(EXPR consumed "${consumed} + ${close_with_newline}")

  math(EXPR count "${count} + 1")
  string(FIND "${sample}" "${form_marker}" marker)
  if(marker EQUAL 0)
    set(source "${prelude}class TSampleForm : public TKalvo {\npublic:\n#line ${line} \"${GUIDE}\"\n${sample}};\n")
  else()
    set(source "${prelude}#line ${line} \"${GUIDE}\"\n${sample}")
  endif()
  set(file "${WORK}/sample${count}.cpp")
  file(WRITE "${file}" "${source}")
  execute_process(COMMAND "${COMPILER}" -std=c++17 -fsyntax-only -Wall -Wextra -Werror ${includes} "${file}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message("The sample at ${GUIDE}:${line} does not compile (${file}):\n${output}")
    list(APPEND failed ${line})
  endif()
endwhile()

if(count EQUAL 0)
  message(FATAL_ERROR "${GUIDE} holds no ```cpp block")
endif()
if(failed)
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "Samples that do not compile, at the guide's lines: ${failed}")
endif()
message("All ${count} samples of ${GUIDE} compile")
