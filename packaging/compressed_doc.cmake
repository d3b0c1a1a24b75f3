# pmd_compressed_doc(SOURCE NAME.gz DESTINATION): SOURCE (relative to this directory, or absolute)
# installed gzip-compressed, as Debian keeps its documentation. gzip -n leaves out the file's name
# and time, so the same text always makes the same bytes.
find_program(PMD_GZIP gzip REQUIRED)
function(pmd_compressed_doc source name destination)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9nc <\"$1\" >\"$2\"" ${PMD_GZIP} ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "pmd_doc_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination})
endfunction()
