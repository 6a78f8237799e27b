# The show in a web page, through emscripten: build-web/index.html beside index.js and
# index.wasm. Included by CMakeLists.txt after the shared libraries are defined.
intro_library(intro_web_platform GLOBS backends/web/*.cpp LIBS intro_emulated intro_resources)

# The page with the project's version filled in.
set(shell "${CMAKE_BINARY_DIR}/generated/shell.html")
configure_file(web/shell.html "${shell}" @ONLY)

add_executable(intro_web tools/web_main.cpp)
target_link_libraries(intro_web PRIVATE intro_show intro_web_platform intro_warnings)
set_target_properties(intro_web PROPERTIES OUTPUT_NAME index SUFFIX ".html" LINK_DEPENDS "${shell}")
target_link_options(intro_web PRIVATE
  --no-entry
  --shell-file "${shell}"
  -sENVIRONMENT=web
  -sSINGLE_FILE=1
  -sMINIFY_HTML=0
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=16777216
  "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString']")
