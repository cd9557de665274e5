# Warnings for our own targets.
function(palvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(PALVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# palvo_add_test(NAME name SOURCES a.cpp b.cpp LIBS x y [TIMEOUT s] [ENV K=V ...])
# Every test runs offscreen, in Qt's test mode for standard paths, with a HOME and
# XDG folders of its own, so no test touches a real user's files.
function(palvo_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  palvo_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(home ${CMAKE_BINARY_DIR}/tests/home/${T_NAME})
  file(MAKE_DIRECTORY ${home}/runtime)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_RUNTIME_DIR=${home}/runtime;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;PALVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};PALVO_BUILD_DIR=${CMAKE_BINARY_DIR};QT_LOGGING_RULES=qt.qpa.*=false;GST_REGISTRY=${home}/gst-registry.bin;${T_ENV}")
endfunction()
