# Test catalogues of the foundation services tests, compiled from the .po sources with msgfmt:
# it.mo in little-endian, de.mo in big-endian byte order.
find_program(VX_MSGFMT msgfmt REQUIRED)
set(_vx_cat_dir ${CMAKE_CURRENT_BINARY_DIR}/catalogues)
set(_vx_cat_outputs)
foreach(_vx_cat it:little de:big)
  string(REPLACE ":" ";" _vx_pair ${_vx_cat})
  list(GET _vx_pair 0 _vx_lang)
  list(GET _vx_pair 1 _vx_order)
  set(_vx_out ${_vx_cat_dir}/${_vx_lang}.mo)
  add_custom_command(
    OUTPUT ${_vx_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_vx_cat_dir}
    COMMAND ${VX_MSGFMT} --endianness=${_vx_order} -o ${_vx_out} ${CMAKE_CURRENT_SOURCE_DIR}/services/data/${_vx_lang}.po
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/services/data/${_vx_lang}.po
    COMMENT "Compiling test catalogue ${_vx_lang}.mo (${_vx_order}-endian)")
  list(APPEND _vx_cat_outputs ${_vx_out})
endforeach()
add_custom_target(foundation_test_catalogues DEPENDS ${_vx_cat_outputs})
foreach(_vx_target foundation_services_tests foundation_ui_tests)
  if(TARGET ${_vx_target})
    add_dependencies(${_vx_target} foundation_test_catalogues)
    target_compile_definitions(${_vx_target} PRIVATE VX_TEST_CATALOGUES="${_vx_cat_dir}")
  endif()
endforeach()
