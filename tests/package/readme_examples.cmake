# README.md shows the examples of the app developer and the C++ consumer in
# full: each must be, byte for byte, a fenced block of README.md, so the text
# a reader copies is the program the installed-package test runs.
#   cmake -DREADME=... -DEXAMPLES="lang=file;..." -P readme_examples.cmake
file(READ ${README} readme)
foreach(example IN LISTS EXAMPLES)
  string(REPLACE "=" ";" parts "${example}")
  list(GET parts 0 lang)
  list(GET parts 1 path)
  file(READ ${path} content)
  string(FIND "${readme}" "```${lang}\n${content}```\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md has no ```${lang} block that is exactly ${path}")
  endif()
  message(STATUS "README.md shows ${path}")
endforeach()
