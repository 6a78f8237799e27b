# The show in a web page, through emscripten: build-web/index.html, one file that carries its
# script and WebAssembly (made from page.html, page.js and page.wasm beside it). Included by
# CMakeLists.txt after the shared libraries are defined.
intro_library(intro_web_platform GLOBS backends/web/*.cpp
              LIBS intro_emulated intro_memory intro_sound intro_resources)

# The page with the project's version filled in.
set(shell "${CMAKE_BINARY_DIR}/generated/shell.html")
configure_file(web/shell.html "${shell}" @ONLY)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_executable(intro_web tools/web_main.cpp)
target_link_libraries(intro_web PRIVATE intro_show intro_web_platform intro_presenting intro_warnings)
set_target_properties(intro_web PROPERTIES OUTPUT_NAME page SUFFIX ".html"
  LINK_DEPENDS "${shell};${CMAKE_SOURCE_DIR}/web/make_page.py")
target_link_options(intro_web PRIVATE
  --no-entry
  --shell-file "${shell}"
  -sENVIRONMENT=web
  -sMINIFY_HTML=0
  -sALLOW_MEMORY_GROWTH=1
  # The show's whole heap (the song's 63 MB of sample room included) from the start: no
  # growth, which copies the heap in some browsers. Pages it never writes cost nothing.
  -sINITIAL_MEMORY=83886080
  "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString','ccall','lengthBytesUTF8']")
add_custom_command(TARGET intro_web POST_BUILD
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/web/make_page.py"
    page.html page.js page.wasm index.html
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "Making index.html, the page in one file"
  VERBATIM)
