# vx_add_gtest(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>] [TIMEOUT <s>])
# One GoogleTest executable, registered with CTest under one label (the subsystem).
function(vx_add_gtest name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Test code itself is compiled plainly: the sanitizers instrument the code under test, and test sources full of
  # assertion macros are the slowest part of the build. VX_TEST_OPT adds options such as the optimisation level.
  target_compile_options(${name} PRIVATE ${VX_TEST_OPT})
  if(VX_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VX_SOURCE_DIR=${PROJECT_SOURCE_DIR};VX_BINARY_DIR=${PROJECT_BINARY_DIR};${T_ENV}")
endfunction()

# vx_add_library(<name> [SHARED|STATIC] DIR <dir>) : all .cpp below <dir> (tests/ and ui/ excluded).
function(vx_glob_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()
