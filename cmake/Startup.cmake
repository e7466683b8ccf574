# What the loader has to do before main(). `mirel` starts once per command,
# and a short run spends much of its time mapping and relocating the
# executable, so these options keep both small. None of them weakens the
# hardening of Hardening.cmake: the executables stay PIE with read-only
# relocations, and code and data keep their separate segments.
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# The functions that common commands run, laid out together at the front of
# the code: a run then touches a few blocks of the executable's code instead
# of blocks all over it. The list is a profile's (`scripts/dev order` writes
# it; `scripts/dev bench` says when it is out of date); a function missing
# from it only stays where the linker would put it. The script adds a section
# to GNU ld's own layout (INSERT) rather than replacing it.
set(MIREL_STARTUP_ORDER_FILE ${CMAKE_CURRENT_LIST_DIR}/startup-order.ld)
set(MIREL_STARTUP_ORDER_USED OFF)
function(mirel_order_startup target)
  if(MIREL_STARTUP_ORDER_USED)
    target_link_options(${target} PRIVATE LINKER:-T,${MIREL_STARTUP_ORDER_FILE})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIREL_STARTUP_ORDER_FILE})
  endif()
endfunction()

# Sanitizer builds look for faults, not for speed, and their instrumentation
# keeps sections of its own that the linker must not drop: they keep the
# usual layout.
if(MSVC OR MIREL_SANITIZED)
  return()
endif()

# Every function and object in a section of its own, so that the linker
# drops what nothing calls: most of what the header-only fmt and spdlog
# bring along.
add_compile_options(-ffunction-sections -fdata-sections)
if(APPLE)
  add_link_options(LINKER:-dead_strip)
else()
  add_link_options(LINKER:--gc-sections)
endif()

# Relative relocations written as a bitmap (DT_RELR) rather than one record
# each: a fraction of the size and of the pages the loader touches. GNU ld
# writes them from binutils 2.38, and glibc reads them from 2.36 (binaries
# that carry them need it). Other linkers differ in what they make of the
# option (lld 14 warns and ignores it), so it is given only when the
# compiler links with GNU ld for an ELF target whose glibc reads it.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  separate_arguments(_mirel_link_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${_mirel_link_flags} -Wl,--version
    OUTPUT_VARIABLE _mirel_linker_version
    ERROR_VARIABLE _mirel_linker_version)
  if(_mirel_linker_version MATCHES "GNU ld")
    set(MIREL_STARTUP_ORDER_USED ON)
    check_cxx_source_compiles([=[
      #include <features.h>
      #if !defined(__GLIBC__) || !__GLIBC_PREREQ(2, 36)
      #error "this C library does not read packed relative relocations"
      #endif
      int main() { return 0; }
    ]=] MIREL_GLIBC_READS_RELR)
    check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" MIREL_LINKER_PACKS_RELR)
    # The portable build runs on C libraries older than 2.36: never there.
    if(MIREL_GLIBC_READS_RELR AND MIREL_LINKER_PACKS_RELR AND NOT MIREL_PORTABLE)
      add_link_options(LINKER:-z,pack-relative-relocs)
    endif()
  endif()
endif()
