# SPDX-License-Identifier: MIT
# Makes the page: the template with the two builds of the filter put into
# its script elements, so that one file holds everything, and the
# project's version in place of @VERSION@.
#
#   cmake -DTEMPLATE=... -DFILTER_SIMD=... -DFILTER_PORTABLE=... -DVERSION=... -DOUTPUT=... -P make_page.cmake
cmake_minimum_required(VERSION 3.16)

file(READ ${TEMPLATE} page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
foreach(build FILTER_SIMD FILTER_PORTABLE)
  file(READ ${${build}} script)
  # Inside a script element the HTML parser ends the text at "</script",
  # and "<!--" changes how it looks for that end.
  string(TOLOWER "${script}" lower)
  foreach(breaker "</script" "<!--" "<script")
    string(FIND "${lower}" "${breaker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${${build}} holds \"${breaker}\", which would end its script element")
    endif()
  endforeach()
  string(REPLACE "@${build}@" "${script}" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
