# SPDX-License-Identifier: MIT
# Makes the page: the template with its style, its scripts and the two
# builds of the filter put into their elements, so that one file holds
# everything, the project's version in place of @VERSION@, and a
# Content-Security-Policy that names the inline code the page runs by its
# SHA-256 hashes.
#
#   cmake -DTEMPLATE=... -DWEB_DIR=... -DFILTER_SIMD=... -DFILTER_PORTABLE=...
#         -DVERSION=... -DOUTPUT=... -P make_page.cmake
cmake_minimum_required(VERSION 3.16)

# The base64 form of a hex string, as a CSP hash source wants a digest.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(at 0)
  while(at LESS length)
    # Three bytes at a time, the last group padded with zero bytes.
    string(SUBSTRING "${hex}000000" ${at} 6 group)
    math(EXPR bits "0x${group}")
    math(EXPR left "${length} - ${at}")
    set(chars 4)
    if(left EQUAL 2)
      set(chars 2)
    elseif(left EQUAL 4)
      set(chars 3)
    endif()
    foreach(shift 18 12 6 0)
      if(chars GREATER 0)
        math(EXPR index "(${bits} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 char)
        string(APPEND result "${char}")
        math(EXPR chars "${chars} - 1")
      else()
        string(APPEND result "=")
      endif()
    endforeach()
    math(EXPR at "${at} + 6")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Inside a script or style element the HTML parser ends the text at
# "</script" (or "</style"), and "<!--" changes how it looks for that end.
function(check_embeddable text what)
  string(TOLOWER "${text}" lower)
  foreach(breaker "</script" "</style" "<!--" "<script")
    string(FIND "${lower}" "${breaker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${what} holds \"${breaker}\", which would end its element")
    endif()
  endforeach()
endfunction()

function(csp_hash text out)
  string(SHA256 digest "${text}")
  hex_to_base64(${digest} base64)
  set(${out} "'sha256-${base64}'" PARENT_SCOPE)
endfunction()

file(READ ${TEMPLATE} page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")

set(script_hashes "")
set(style_hashes "")
foreach(part FILTER_SIMD FILTER_PORTABLE WORKER_JS WORDS_JS PAGE_JS PAGE_CSS)
  if(part MATCHES "^FILTER_")
    set(source ${${part}})
  else()
    string(TOLOWER ${part} name)
    string(REPLACE "_" "." name ${name})
    set(source ${WEB_DIR}/${name})
  endif()
  file(READ ${source} text)
  check_embeddable("${text}" ${source})
  if(part MATCHES "_JS$" AND NOT part STREQUAL "WORKER_JS")
    csp_hash("${text}" hash)
    string(APPEND script_hashes " ${hash}")
  elseif(part STREQUAL "PAGE_CSS")
    csp_hash("${text}" hash)
    string(APPEND style_hashes " ${hash}")
  endif()
  string(REPLACE "@${part}@" "${text}" page "${page}")
endforeach()

# The worker, made from a blob: URL, runs under this policy too, and so
# does the WebAssembly it compiles.  Saving goes through a blob: link, and
# the tests read it back with fetch.
set(policy "default-src 'none'; script-src${script_hashes} 'wasm-unsafe-eval'; style-src${style_hashes}; worker-src blob:; connect-src blob: data:; base-uri 'none'; form-action 'none'")
string(REPLACE "@CONTENT_SECURITY_POLICY@" "${policy}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
