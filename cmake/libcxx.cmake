# Builds with clang and LLVM's C++ library, libc++, in place of GCC's: the
# library that macOS's compilers use. Its headers ask more of the code than
# libstdc++'s in places (a std::span of a type that is still being defined,
# for one), so this build keeps the code portable to it. It takes clang 16
# where it is installed (Debian 12 has it; Xcode 15's clang is built on LLVM
# 16) and the system's own clang otherwise (Debian 13 has no clang 16);
# `scripts/dev setup` installs the one the release has.
find_program(MIREL_LIBCXX_CLANG NAMES clang++-16 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER ${MIREL_LIBCXX_CLANG})
string(REGEX REPLACE "clang\\+\\+([^/]*)$" "clang\\1" CMAKE_C_COMPILER ${MIREL_LIBCXX_CLANG})

set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
# Debian's spdlog target names the shared fmt library, which is built against
# libstdc++; the code uses fmt header-only, so the linker leaves it out.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-stdlib=libc++ -Wl,--as-needed")
endforeach()
