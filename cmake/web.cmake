# The show in a web page, through emscripten: build-web/index.html beside index.js and
# index.wasm. Included by CMakeLists.txt after the show's libraries are defined.

# The show reports start-up failures by exception.
target_compile_options(intro_show PRIVATE -fexceptions)

# FreeType does not come with this toolchain: a program built for the build machine
# renders the glyphs with the native drawing code's glyph maker and writes them as a table.
find_program(INTRO_HOST_CXX NAMES g++ c++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(INTRO_HOST_FREETYPE_INCLUDE ft2build.h PATHS /usr/include /usr/local/include
          PATH_SUFFIXES freetype2 NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT INTRO_HOST_FREETYPE_INCLUDE)
  message(FATAL_ERROR "The web build needs FreeType on the build machine (apt-get install libfreetype-dev)")
endif()
set(glyph_tool "${CMAKE_BINARY_DIR}/host/glyph_table_tool")
set(glyph_table "${CMAKE_BINARY_DIR}/generated/glyph_table.cpp")
add_custom_command(
  OUTPUT "${glyph_table}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host" "${CMAKE_BINARY_DIR}/generated"
  COMMAND ${INTRO_HOST_CXX} -std=c++20 -O1 -I${CMAKE_SOURCE_DIR} -I${INTRO_HOST_FREETYPE_INCLUDE}
          ${CMAKE_SOURCE_DIR}/platform/web/glyph_table_tool.cpp
          ${CMAKE_SOURCE_DIR}/platform/text/glyph_maker.cpp -lfreetype -o "${glyph_tool}"
  COMMAND "${glyph_tool}" "${INTRO_FONT}" "${glyph_table}"
  DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/glyph_table_tool.cpp
          ${CMAKE_SOURCE_DIR}/platform/text/glyph_maker.cpp
          ${CMAKE_SOURCE_DIR}/platform/text/glyph_set.h "${INTRO_FONT}"
  COMMENT "Rendering the glyph table"
  VERBATIM)

file(GLOB web_sources CONFIGURE_DEPENDS platform/web/*.cpp platform/memory/*.cpp)
list(FILTER web_sources EXCLUDE REGEX "glyph_table_tool\\.cpp$")
add_executable(intro_web ${web_sources} platform/text/rasteriser.cpp "${glyph_table}")
target_link_libraries(intro_web PRIVATE intro_show intro_resources)
target_compile_options(intro_web PRIVATE -fexceptions)
set_target_properties(intro_web PROPERTIES OUTPUT_NAME index SUFFIX ".html"
                      LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/shell.html")
target_link_options(intro_web PRIVATE
  -fexceptions
  --no-entry
  --shell-file "${CMAKE_SOURCE_DIR}/web/shell.html"
  -sENVIRONMENT=web
  -sMINIFY_HTML=0
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=16777216
  "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString']")
