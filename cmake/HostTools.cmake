# A cross build runs its build-time tools here, so they come from a host build of their own:
# a small project of the tools' sources, built with the host's compiler; or, when
# QUENAR_HOST_CFOP_TABELA_GEN names one, an executable built beforehand.
set(QUENAR_HOST_CFOP_TABELA_GEN "" CACHE FILEPATH
  "quenar_cfop_tabela_gen built for the build machine (empty: build it here)")
add_executable(quenar_cfop_tabela_gen IMPORTED GLOBAL)
if(QUENAR_HOST_CFOP_TABELA_GEN)
  set_target_properties(quenar_cfop_tabela_gen PROPERTIES
    IMPORTED_LOCATION ${QUENAR_HOST_CFOP_TABELA_GEN})
else()
  include(ExternalProject)
  set(_quenar_host_bin ${CMAKE_BINARY_DIR}/host-tools/bin/quenar_cfop_tabela_gen)
  # No toolchain file is passed on: the host project takes the host's compiler.
  ExternalProject_Add(quenar_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host-tools
    BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
    INSTALL_COMMAND ""
    # Its own build decides whether anything changed; a no-op costs a fraction of a second.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${_quenar_host_bin})
  set_target_properties(quenar_cfop_tabela_gen PROPERTIES IMPORTED_LOCATION ${_quenar_host_bin})
  add_dependencies(quenar_cfop_tabela_gen quenar_host_tools)
endif()
