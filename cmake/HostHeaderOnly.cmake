# fmt, spdlog and nlohmann's JSON library, header-only, from the build
# machine's headers, for cross builds: the targets that find_package would
# give, but pointing at a folder of our own that holds only the libraries'
# header folders. Putting the build machine's whole include folder on the
# path would let its C library's headers shadow the cross compiler's.
set(_mirel_host_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${_mirel_host_include})
foreach(_library fmt spdlog nlohmann)
  find_path(MIREL_HOST_${_library}_DIR ${_library}/format.h ${_library}/spdlog.h ${_library}/json.hpp
    PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT MIREL_HOST_${_library}_DIR)
    set(_package lib${_library}-dev)
    if(_library STREQUAL "nlohmann")
      set(_package nlohmann-json3-dev)
    endif()
    message(FATAL_ERROR "${_library}'s headers are missing on the build machine (Debian: ${_package})")
  endif()
  file(CREATE_LINK ${MIREL_HOST_${_library}_DIR}/${_library} ${_mirel_host_include}/${_library} SYMBOLIC)
endforeach()

add_library(fmt::fmt-header-only INTERFACE IMPORTED)
set_target_properties(fmt::fmt-header-only PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${_mirel_host_include}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
# Debian's spdlog leaves out its bundled copy of fmt and uses fmt's own.
add_library(spdlog::spdlog_header_only INTERFACE IMPORTED)
set_target_properties(spdlog::spdlog_header_only PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS SPDLOG_FMT_EXTERNAL
  INTERFACE_LINK_LIBRARIES fmt::fmt-header-only)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${_mirel_host_include})
