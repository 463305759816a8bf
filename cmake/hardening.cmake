# The hardening flags that Debian builds its packages with (dpkg-buildflags with hardening=+all),
# given here so that every build has them, with or without dpkg-dev: a stack protector on every
# function with an array or an address taken, stack clash protection, control-flow protection
# where the processor has it, format strings checked, the C library's fortified calls, and the
# whole program read-only after its relocation (RELRO with BIND_NOW). A compiler that lacks a
# flag builds without it.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KOVELTRA_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(-Wformat -Werror=format-security)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# The fortified calls need optimisation (glibc warns without it) and stay out of the sanitizer
# builds, whose own checks take their place. A compiler that fortifies by itself (Ubuntu's) keeps
# its own level.
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE
#error fortified by the compiler
#endif
int main() { return 0; }" KOVELTRA_FORTIFY_UNSET)
unset(CMAKE_REQUIRED_FLAGS)
if(KOVELTRA_FORTIFY_UNSET AND NOT KOVELTRA_SANITIZE AND NOT KOVELTRA_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

# A release build names its sources relative to the source folder, so that the programs do not
# depend on where the tree was built.
add_compile_options($<$<CONFIG:Release>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>)
