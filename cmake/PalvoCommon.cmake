# Warnings for our own targets.
function(palvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(PALVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A library of ours built shared: it links with every symbol it uses defined by itself or by
# the libraries it names, so a missing dependency (an include upward) fails here, not in a
# suite. Under the sanitizers clang keeps the runtime in the executable, so the check is off.
function(palvo_shared_library target)
  if(NOT PALVO_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# palvo_add_test(NAME name SOURCES a.cpp b.cpp LIBS x y [TIMEOUT s] [ENV K=V ...] [MEDIA])
# Every test runs offscreen, in Qt's test mode for standard paths, with a HOME and
# XDG folders of its own, so no test touches a real user's files. The suites share one
# GStreamer plug-in registry in the build folder: the first to start GStreamer scans the
# plug-ins, the others read the list (GStreamer replaces the file whole, so suites side by
# side never see half of it). MEDIA marks a suite that
# starts GStreamer and the sound system: their libraries keep no frame pointers, so under
# the address sanitizer its allocations are traced the slow way, or a leak of theirs shows
# a stack that names nobody and no suppression can match it.
function(palvo_add_test)
  cmake_parse_arguments(T "MEDIA" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  palvo_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # What tools/test.sh builds: every suite ctest runs (see palvo_checks in the top file).
  set_property(GLOBAL APPEND PROPERTY PALVO_TEST_TARGETS ${T_NAME})
  set(home ${CMAKE_BINARY_DIR}/tests/home/${T_NAME})
  file(MAKE_DIRECTORY ${home}/runtime)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_RUNTIME_DIR=${home}/runtime;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;PALVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};PALVO_BUILD_DIR=${CMAKE_BINARY_DIR};QT_LOGGING_RULES=qt.qpa.*=false;GST_REGISTRY=${CMAKE_BINARY_DIR}/tests/gst-registry.bin")
  if(T_MEDIA)
    list(APPEND env ${PALVO_SANITIZER_MEDIA_ENV} ${T_ENV})
  else()
    list(APPEND env ${PALVO_SANITIZER_ENV} ${T_ENV})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# PALVO_SANITIZE: every target of the tree (ours and the tests) is built and linked with
# the sanitizers named. A report stops the process, so a suite with one fails under ctest;
# leaks of the libraries below us are suppressed by tests/sanitizers/lsan.supp.
if(PALVO_SANITIZE)
  add_compile_options(-fsanitize=${PALVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${PALVO_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND PALVO_SANITIZE MATCHES "undefined" AND PALVO_SANITIZE MATCHES "fuzzer")
    # clang 14 fails on our coroutines with its function-type check and coverage together
    # ("Cannot represent a difference across sections").
    add_compile_options(-fno-sanitize=function)
  endif()
  set(asan "detect_leaks=1:strict_string_checks=1:check_initialization_order=1")
  set(others
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/ubsan.supp")
  set(PALVO_SANITIZER_ENV "ASAN_OPTIONS=${asan}" ${others})
  set(PALVO_SANITIZER_MEDIA_ENV "ASAN_OPTIONS=${asan}:fast_unwind_on_malloc=0" ${others})
else()
  set(PALVO_SANITIZER_ENV "")
  set(PALVO_SANITIZER_MEDIA_ENV "")
endif()
