# Hardening for every target of every build, what a Debian package build gets from
# dpkg-buildflags (hardening=+all) and control-flow protection besides: position-independent
# executables, the stack protector, -fcf-protection where the processor has it, read-only
# relocations bound at start (RELRO with -z now), and _FORTIFY_SOURCE's checked libc calls. FORTIFY needs an optimising
# build and stays out of the sanitizer build (ASan checks those calls itself and the two do not
# mix); where the flags already define it (dpkg-buildflags' CPPFLAGS), those flags decide.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES C CXX)

add_compile_options(-fstack-protector-strong)
check_cxx_compiler_flag(-fcf-protection TARNVIEW_HAS_CF_PROTECTION)
if(TARNVIEW_HAS_CF_PROTECTION)
  add_compile_options(-fcf-protection)
endif()

check_linker_flag(CXX "LINKER:-z,relro,-z,now" TARNVIEW_HAS_BIND_NOW)
if(TARNVIEW_HAS_BIND_NOW)
  add_link_options(LINKER:-z,relro,-z,now)
endif()

if(NOT TARNVIEW_SANITIZE AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS}" MATCHES "_FORTIFY_SOURCE")
  # -U first: some compilers define a level of their own.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
