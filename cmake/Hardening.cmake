# Debian's default hardening, applied by the project itself so that every
# build has it, whoever configures it and with whatever CXXFLAGS: PIE, stack
# protector and stack-clash protection (not on Windows), control-flow
# protection where the compiler has it, read-only relocations, and fortified C
# library calls in optimised builds (_FORTIFY_SOURCE needs optimisation; at -O0
# glibc warns).
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES CXX)

if(NOT MSVC)
  set(_mirel_hardening -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  if(WIN32)
    # mingw-w64's GCC 12 accepts -fstack-clash-protection but then stops with
    # an internal compiler error; Windows probes its stack pages itself.
    list(REMOVE_ITEM _mirel_hardening -fstack-clash-protection)
  elseif(APPLE)
    # clang takes the flag on macOS but only warns that it does nothing
    # there; Darwin's stack guard pages are its own.
    list(REMOVE_ITEM _mirel_hardening -fstack-clash-protection)
  endif()
  foreach(_flag ${_mirel_hardening})
    string(MAKE_C_IDENTIFIER "MIREL_HAS${_flag}" _var)
    check_cxx_compiler_flag(${_flag} ${_var})
    if(${_var})
      add_compile_options(${_flag})
    endif()
  endforeach()
  if(WIN32 AND MIREL_HAS_fstack_protector_strong)
    # mingw-w64 keeps the stack protector's run-time (__stack_chk_fail) in
    # libssp, which the driver links only when the flag is given at link time.
    add_link_options(-fstack-protector-strong)
  endif()
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_link_options(LINKER:-z,relro)
    # The portable build binds every symbol at start-up, so that the whole
    # relocated data is read-only from then on (full RELRO).
    if(MIREL_PORTABLE)
      add_link_options(LINKER:-z,now)
    endif()
  endif()
endif()
