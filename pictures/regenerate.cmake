# Runs the generator into a scratch folder and compares with the committed files.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kv_makepictures failed: ${rc}")
endif()
foreach(name Inorm.bmp Ibaz.bmp Isk.bmp Ized.bmp InormA.bmp IbazA.bmp IskA.bmp Ihmyz.bmp icon.bmp
             icon.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name}
                          ${SOURCE}/${name} RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${name} differs from what kv_makepictures writes; "
                        "run build/pictures/kv_makepictures pictures and commit")
  endif()
endforeach()
