# Install rules and the Debian package: the two programs, a desktop entry, icons drawn from
# the show's emblem at build time, and the manual pages of both programs.
include(GNUInstallDirs)
# Debian keeps a package's licences and changelog in a folder named after the package.
set(intro_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/intro-show)

set(INTRO_ICON_SIZES 32 48 64 128 256 CACHE STRING "Sizes of the installed icons, in pixels")

set(icon_arguments "")
set(icon_files "")
foreach(size IN LISTS INTRO_ICON_SIZES)
  set(icon "${CMAKE_BINARY_DIR}/dist/icons/${size}x${size}/intro-show.png")
  list(APPEND icon_arguments ${size} "${icon}")
  list(APPEND icon_files "${icon}")
  install(FILES "${icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(icon_folders "")
foreach(icon IN LISTS icon_files)
  get_filename_component(folder "${icon}" DIRECTORY)
  list(APPEND icon_folders "${folder}")
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_folders}
  COMMAND ${intro_make_icon} ${icon_arguments}
  DEPENDS ${intro_build_tools}
  COMMENT "Drawing the icons from the emblem"
  VERBATIM)

# The manual pages, with the version filled in; gzipped as Debian ships them, without a name
# or time stamp in the header so that the same sources give the same package.
find_program(INTRO_GZIP gzip)
set(manuals "")
function(intro_manual page section)
  configure_file(${CMAKE_SOURCE_DIR}/dist/${page} ${CMAKE_BINARY_DIR}/dist/${page} @ONLY)
  set(manual "${CMAKE_BINARY_DIR}/dist/${page}")
  if(INTRO_GZIP)
    add_custom_command(
      OUTPUT "${manual}.gz"
      COMMAND ${INTRO_GZIP} -9 -n -c ${manual} > ${manual}.gz
      DEPENDS ${manual}
      COMMENT "Compressing the manual page ${page}"
      VERBATIM)
    set(manual "${manual}.gz")
  endif()
  install(FILES "${manual}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  set(manuals ${manuals} "${manual}" PARENT_SCOPE)
endfunction()
intro_manual(intro-capture.1 1)
if(TARGET intro-show)
  intro_manual(intro-show.6 6)
endif()
add_custom_target(intro_dist ALL DEPENDS ${icon_files} ${manuals})

# The licences of the project and of the font whose glyphs are compiled in, where Debian
# keeps them.
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright DESTINATION ${intro_doc_dir})

# The package's own changelog, which Debian wants compressed (and the same bytes each time).
set(changelog "${CMAKE_BINARY_DIR}/dist/changelog.gz")
add_custom_command(
  OUTPUT "${changelog}"
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/dist/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(intro_changelog ALL DEPENDS "${changelog}")
install(FILES "${changelog}" DESTINATION ${intro_doc_dir})

install(TARGETS intro-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET intro-show)
  install(TARGETS intro-show RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/dist/intro-show.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME intro-show)
set(CPACK_PACKAGE_VENDOR "Intro Developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time audio-visual demo intro")
set(INTRO_PACKAGE_MAINTAINER "Intro Developers <intro@example.org>" CACHE STRING
    "Maintainer of the package: whoever publishes it puts their own name and address here")
set(CPACK_PACKAGE_CONTACT "${INTRO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${INTRO_PACKAGE_MAINTAINER}")
# The summary above becomes the first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A 320x200 fullscreen show in three scenes: a tunnel under a rotating cube of\n"
    "shaded balls, bump-mapped metaballs under short messages, and a rippling dot\n"
    "emblem with a scrolling banner, played to its own four-channel tracker tune.\n"
    "\n"
    "intro-capture runs the same show without a screen or sound card and writes\n"
    "its frames as PNG images, its sound as WAV, or both as a video.")
# A show to watch and a tool that records it as video; "games" would put both programs in
# /usr/games, off the PATH of a prefix such as ~/.local.
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries, as dpkg-shlibdeps reads them from the programs; the glyphs and
# the tune are compiled in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only intro-capture --video uses it, and says so when it is missing.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build is packaged for the machine it was built for, by Debian's name for it.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  find_program(INTRO_DPKG_ARCHITECTURE dpkg-architecture)
  if(INTRO_DPKG_ARCHITECTURE)
    execute_process(
      COMMAND ${INTRO_DPKG_ARCHITECTURE} -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
