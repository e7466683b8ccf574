# The portable Linux build (preset portable): Debian's GCC on this machine,
# compiling and linking against the C library and libudev of an older Debian
# release, unpacked into MIREL_PORTABLE_SYSROOT (scripts/dev release fills it
# from Debian 11's packages). The executable then runs on every glibc Linux
# from that release's C library on. The build machine's own libraries and
# headers stay out of it, except GCC's (libstdc++ and libgcc, linked in).
if(NOT MIREL_PORTABLE_SYSROOT)
  set(MIREL_PORTABLE_SYSROOT "$ENV{MIREL_PORTABLE_SYSROOT}")
endif()
if(NOT IS_DIRECTORY "${MIREL_PORTABLE_SYSROOT}/usr/include")
  message(FATAL_ERROR "MIREL_PORTABLE_SYSROOT (${MIREL_PORTABLE_SYSROOT}) holds no C library; scripts/dev release makes it")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIREL_PORTABLE_SYSROOT)

set(CMAKE_C_COMPILER gcc-12)
set(CMAKE_CXX_COMPILER g++-12)
set(CMAKE_SYSROOT "${MIREL_PORTABLE_SYSROOT}")
# GCC looks for the C library's start files and libraries in the build
# machine's multiarch folders (relative to its own) before the sysroot's; the
# sysroot's folders named with -B come first.
set(_mirel_sysroot_libs
  "-B${MIREL_PORTABLE_SYSROOT}/usr/lib/x86_64-linux-gnu/ -B${MIREL_PORTABLE_SYSROOT}/lib/x86_64-linux-gnu/")
set(CMAKE_C_FLAGS_INIT "${_mirel_sysroot_libs}")
set(CMAKE_CXX_FLAGS_INIT "${_mirel_sysroot_libs}")

set(CMAKE_FIND_ROOT_PATH "${MIREL_PORTABLE_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libudev's pkg-config file, from the sysroot.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${MIREL_PORTABLE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${MIREL_PORTABLE_SYSROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${MIREL_PORTABLE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
