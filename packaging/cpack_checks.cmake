# SPDX-License-Identifier: MIT
# Read by cpack before it packages. Without dpkg-shlibdeps, CPack would
# build a .deb with no Depends field at all; stop instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(QUORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT QUORVEL_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found: install dpkg-dev, which computes the package's dependencies")
  endif()
  find_program(QUORVEL_FILE file)
  if(NOT QUORVEL_FILE)
    message(FATAL_ERROR "file not found: install file, which CPack needs to find the programs to compute the dependencies of")
  endif()
endif()
