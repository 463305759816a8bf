# Run by cmake --install (and so by cpack): writes KOVELTRA_OVERRIDES, the package's lintian
# overrides, for the lintian of this machine. Lintian 2.136 and later see a static-pie program as
# the static program it is (statically-linked-binary); earlier ones take it for a shared library
# without prerequisites (shared-library-lacks-prerequisites). Each tag is overridden only where it is
# given, as an override that lintian does not use is itself reported; without lintian, both.
set(overrides_static ${KOVELTRA_SOURCE_DIR}/packaging/lintian-overrides-static)
set(overrides_pie ${KOVELTRA_SOURCE_DIR}/packaging/lintian-overrides-pie)
find_program(lintian_program lintian)
set(lintian_version "")
if(lintian_program)
  execute_process(COMMAND ${lintian_program} --version OUTPUT_VARIABLE lintian_text ERROR_QUIET
                  RESULT_VARIABLE lintian_status)
  if(lintian_status EQUAL 0 AND lintian_text MATCHES "v([0-9]+\\.[0-9]+)")
    set(lintian_version ${CMAKE_MATCH_1})
  endif()
endif()
if(lintian_version STREQUAL "")
  set(sources ${overrides_static} ${overrides_pie})
elseif(lintian_version VERSION_GREATER_EQUAL 2.136)
  set(sources ${overrides_static})
else()
  set(sources ${overrides_pie})
endif()
set(text "")
foreach(source ${sources})
  file(READ ${source} part)
  if(NOT text STREQUAL "")
    string(APPEND text "\n")
  endif()
  string(APPEND text "${part}")
endforeach()
file(WRITE ${KOVELTRA_OVERRIDES} "${text}")
