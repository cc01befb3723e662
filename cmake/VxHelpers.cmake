# The helpers every subsystem's tests share (TestCommon.h); linked by every test program, and by the benchmarks and
# screenshot tools that take a subsystem's test support.
add_library(vx_test_common INTERFACE)
target_include_directories(vx_test_common INTERFACE ${PROJECT_SOURCE_DIR}/velmoracnc/foundation/tests/common)

# vx_add_gtest(<name> LABEL <labels...> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>] [TIMEOUT <s>] [NETNS])
# One GoogleTest executable, registered with CTest under its labels (the subsystem, and opengl for those that draw).
# NETNS runs it in a private network namespace of its own (scripts/in-netns.sh): for tests that broadcast, so that
# nothing leaves the machine and parallel runs stay apart; where no namespace can be made the test is reported as
# skipped.
function(vx_add_gtest name)
  cmake_parse_arguments(T "NETNS" "TIMEOUT" "LABEL;SOURCES;LIBS;ENV" ${ARGN})
  # Started by hand, the program runs on the Qt platform CTest gives it (offscreen, or the one its ENV names).
  set(platform offscreen)
  foreach(entry IN LISTS T_ENV)
    if(entry MATCHES "^QT_QPA_PLATFORM=(.+)$")
      set(platform ${CMAKE_MATCH_1})
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/velmoracnc/foundation/tests/common/TestPlatform.cpp)
  target_compile_definitions(${name} PRIVATE "VX_TEST_QPA_PLATFORM=\"${platform}\"")
  target_link_libraries(${name} PRIVATE ${T_LIBS} vx_test_common GTest::gtest GTest::gtest_main Threads::Threads)
  # Test code itself is compiled plainly: the sanitizers instrument the code under test, and test sources full of
  # assertion macros are the slowest part of the build. VX_TEST_OPT adds options such as the optimisation level.
  target_compile_options(${name} PRIVATE ${VX_TEST_OPT})
  if(VX_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
  endif()
  # A build that compiles every library source on its own may still take the test programs in batches.
  if(VX_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VX_UNITY_BATCH_SIZE})
  endif()
  # Run from the build root: a source path that the compiler was given relative to it (ccache's base_dir does that),
  # as __FILE__ holds it, then still leads to the file.
  if(T_NETNS)
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/in-netns.sh $<TARGET_FILE:${name}> --gtest_color=no
             WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VX_SOURCE_DIR=${PROJECT_SOURCE_DIR};VX_BINARY_DIR=${PROJECT_BINARY_DIR};${T_ENV}")
  # A program the test starts, named in its environment, is built with it: the target vx_test_programs (every test
  # program and what they start) is then all that CTest needs.
  foreach(entry IN LISTS T_ENV)
    string(REGEX MATCHALL "\\$<TARGET_FILE:[A-Za-z0-9_]+>" started "${entry}")
    foreach(expression IN LISTS started)
      string(REGEX REPLACE "^\\$<TARGET_FILE:([A-Za-z0-9_]+)>$" "\\1" target "${expression}")
      add_dependencies(${name} ${target})
    endforeach()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VX_TEST_PROGRAMS ${name})
endfunction()

# vx_add_emulator_gtest(<name> LABEL <label> SOURCES <files...> [LIBS ...] [ENV ...] [TIMEOUT <s>] [NETNS])
# A GoogleTest executable whose tests start the board emulator: built after it, with the emulator's path in
# VX_BOARDEMU (and BEMU_BINARY, the name the emulator's own tests read). Configuring fails when the emulator is not
# part of the build, and the tests fail when it cannot be found, so that they never pass by skipping.
function(vx_add_emulator_gtest name)
  if(NOT TARGET boardemu)
    message(FATAL_ERROR "${name} starts the board emulator, but the boardemu target is not part of this build")
  endif()
  cmake_parse_arguments(T "NETNS" "TIMEOUT" "LABEL;SOURCES;LIBS;ENV" ${ARGN})
  set(timeout)
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  set(netns)
  if(T_NETNS)
    set(netns NETNS)
  endif()
  vx_add_gtest(${name} LABEL ${T_LABEL} SOURCES ${T_SOURCES} LIBS ${T_LIBS} ${timeout} ${netns}
               ENV "VX_BOARDEMU=$<TARGET_FILE:boardemu>" "BEMU_BINARY=$<TARGET_FILE:boardemu>" ${T_ENV})
  add_dependencies(${name} boardemu)
endfunction()

# vx_add_library(<name> [SHARED|STATIC] DIR <dir>) : all .cpp below <dir> (tests/ and ui/ excluded).
function(vx_glob_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# The optional folders of a subsystem: its windows (ui/, built only with VX_BUILD_GUI) and its tests (tests/). A macro,
# so that the folders see the subsystem's own scope.
macro(vx_add_subsystem_folders)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui/CMakeLists.txt AND VX_BUILD_GUI)
    add_subdirectory(ui)
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endmacro()
