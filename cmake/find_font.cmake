# Finds a face as fontconfig names it, so that the build follows the system's own layout of
# its fonts (Debian 12 keeps Liberation Sans under truetype/liberation2/, 13 under
# truetype/liberation/). Sets OUT to the file; stops the configure when the system has no
# such face, since fontconfig would otherwise offer its nearest one and the glyphs would
# silently change.
function(intro_find_font family style out)
  find_program(INTRO_FC_MATCH fc-match NO_CMAKE_FIND_ROOT_PATH)
  if(NOT INTRO_FC_MATCH)
    message(FATAL_ERROR "No fc-match to find ${family} ${style} (apt-get install fontconfig), "
                        "or name the font file with -DINTRO_FONT=FILE")
  endif()
  execute_process(COMMAND "${INTRO_FC_MATCH}" -f "%{family[0]}\n%{style[0]}\n%{file}"
                          "${family}:style=${style}"
                  OUTPUT_VARIABLE found RESULT_VARIABLE status)
  string(REPLACE "\n" ";" found "${found}")
  list(LENGTH found fields)
  if(NOT status EQUAL 0 OR NOT fields EQUAL 3)
    set(found "" "" "")
  endif()
  list(GET found 0 found_family)
  list(GET found 1 found_style)
  list(GET found 2 found_file)
  if(NOT found_family STREQUAL family OR NOT found_style STREQUAL style)
    if(found_file)
      set(offered " (its nearest is ${found_family} ${found_style}, ${found_file})")
    endif()
    message(FATAL_ERROR "fontconfig has no ${family} ${style}${offered}: apt-get install "
                        "fonts-liberation2, or name the font file with -DINTRO_FONT=FILE")
  endif()
  set(${out} "${found_file}" PARENT_SCOPE)
endfunction()
