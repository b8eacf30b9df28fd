# What `cmake --install` and `cpack -G DEB` lay out, in two components that are the two Debian
# packages: `teapot` (kalvo-teapot), the demo as a desktop application with its texture, desktop
# entry, icons, man page and AppStream file; `dev` (libkalvo-dev), the libraries, the public
# headers, the CMake package (find_package(Kalvo)), kalvo.pc, the guide and the examples'
# sources. Included by CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(KALVO_LIBRARIES kalvo textures platform graphics platform_core)
set(KALVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kalvo)
set(KALVO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kalvo)
set(KALVO_DESKTOP_ENTRY ${TEAPOT_DESKTOP_ID}.desktop)
set(KALVO_METAINFO io.github.kalvo.teapot.metainfo.xml)
set(KALVO_APP_PACKAGE kalvo-teapot)
set(KALVO_DEV_PACKAGE libkalvo-dev)
set(KALVO_CONTACT "Kalvo maintainers <maintainers@users.noreply.c-seed-c922fa0f.example>")
# Made in the build folder: what the packages hold compressed or filled in.
set(KALVO_GENERATED ${PROJECT_BINARY_DIR}/install)

# --- libraries and headers ---

# Installed under names of their own: lib/libplatform.a would say nothing beside other libraries.
set_target_properties(kalvo PROPERTIES EXPORT_NAME Form)
set_target_properties(textures PROPERTIES OUTPUT_NAME kalvo-textures EXPORT_NAME Textures)
set_target_properties(platform PROPERTIES OUTPUT_NAME kalvo-platform EXPORT_NAME Platform)
set_target_properties(graphics PROPERTIES OUTPUT_NAME kalvo-graphics EXPORT_NAME Graphics)
set_target_properties(platform_core PROPERTIES OUTPUT_NAME kalvo-platform-core EXPORT_NAME PlatformCore)
set_target_properties(platform_main PROPERTIES OUTPUT_NAME kalvo-main EXPORT_NAME Main)
set_target_properties(kalvo_framework PROPERTIES EXPORT_NAME Kalvo)

install(TARGETS kalvo_framework platform_main ${KALVO_LIBRARIES} EXPORT KalvoTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kalvo)
# A stripped install (the packages') drops the libraries' debugging sections, as Debian's
# packaging does; the symbols stay, for linking.
foreach(library IN LISTS KALVO_LIBRARIES ITEMS platform_main)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${library}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  " COMPONENT dev)
endforeach()
# platform_testing.h stays out: it hands out the Qt window behind a form and names failure points
# of the platform's own GL binding, seams of this project's tests that a program must not rely on.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kalvo
  COMPONENT dev FILES_MATCHING PATTERN "*.h" PATTERN "platform_testing.h" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/kalvo/Kalvo.h ${PROJECT_BINARY_DIR}/kalvo/KalvoVersion.h
  ${PROJECT_SOURCE_DIR}/textures/Teksturowanie.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kalvo COMPONENT dev)

# --- CMake package and pkg-config ---

install(EXPORT KalvoTargets NAMESPACE Kalvo:: DESTINATION ${KALVO_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/KalvoConfig.cmake.in ${PROJECT_BINARY_DIR}/KalvoConfig.cmake
  INSTALL_DESTINATION ${KALVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KalvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KalvoConfig.cmake ${PROJECT_BINARY_DIR}/KalvoConfigVersion.cmake
  DESTINATION ${KALVO_CMAKE_DIR} COMPONENT dev)

# kalvo.pc finds its prefix from its own folder, so it is right wherever the files are put.
# The entry comes first: it calls into the libraries after it.
file(RELATIVE_PATH KALVO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KALVO_PC_TO_PREFIX "${KALVO_PC_TO_PREFIX}")
set(KALVO_PC_LIBS -lkalvo-main)
foreach(library IN LISTS KALVO_LIBRARIES)
  get_target_property(name ${library} OUTPUT_NAME)
  if(NOT name)
    set(name ${library})
  endif()
  list(APPEND KALVO_PC_LIBS -l${name})
endforeach()
list(JOIN KALVO_PC_LIBS " " KALVO_PC_LIBS)
configure_file(cmake/kalvo.pc.in ${PROJECT_BINARY_DIR}/kalvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kalvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# --- the guide and the examples ---

# `cmake --install` puts them under share/doc/kalvo; the package, under its own doc folder. A
# full install skips the package's copy (EXCLUDE_FROM_ALL), and CPack packs only the two
# components, not the install's own `guide`.
foreach(destination_component IN ITEMS "doc/kalvo;guide;" "doc/${KALVO_DEV_PACKAGE};dev;EXCLUDE_FROM_ALL")
  list(GET destination_component 0 destination)
  list(GET destination_component 1 component)
  list(GET destination_component 2 exclusion)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/framework.md DESTINATION ${CMAKE_INSTALL_DATADIR}/${destination}
    COMPONENT ${component} ${exclusion})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${destination}/examples
    COMPONENT ${component} ${exclusion})
endforeach()

# --- the demo as a desktop application ---

install(TARGETS teapot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT teapot)
install(FILES ${PROJECT_SOURCE_DIR}/assets/Nefryt.bmp DESTINATION ${KALVO_DATA_DIR} COMPONENT teapot)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/icons DESTINATION ${CMAKE_INSTALL_DATADIR} COMPONENT teapot)
install(FILES ${PROJECT_SOURCE_DIR}/share/metainfo/${KALVO_METAINFO}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT teapot)

# The man page and the changelog compressed as Debian ships them: gzip -9, no name or time stamp.
set(KALVO_MANUAL ${KALVO_GENERATED}/teapot.1.gz)
set(KALVO_CHANGELOG ${KALVO_GENERATED}/changelog.gz)
add_custom_command(OUTPUT ${KALVO_MANUAL} ${KALVO_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KALVO_GENERATED}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/share/man/man1/teapot.1 > ${KALVO_MANUAL}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG > ${KALVO_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/share/man/man1/teapot.1 ${PROJECT_SOURCE_DIR}/CHANGELOG
  COMMENT "Compressing the man page and the changelog" VERBATIM)
add_custom_target(kalvo_compressed_docs ALL DEPENDS ${KALVO_MANUAL} ${KALVO_CHANGELOG})
install(FILES ${KALVO_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT teapot)

# The copyright file in Debian's machine-readable form, the licence's text from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KALVO_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${KALVO_LICENSE}")
set(KALVO_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\n(Permission is hereby granted)" "\\1" KALVO_LICENSE_TEXT "${KALVO_LICENSE}")
string(STRIP "${KALVO_LICENSE_TEXT}" KALVO_LICENSE_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" KALVO_LICENSE_TEXT "${KALVO_LICENSE_TEXT}")
string(REPLACE "\n" "\n " KALVO_LICENSE_TEXT " ${KALVO_LICENSE_TEXT}")
configure_file(share/doc/copyright.in ${KALVO_GENERATED}/copyright @ONLY)

# Each package's doc folder holds the copyright file and the changelog.
foreach(component_package IN ITEMS "teapot;${KALVO_APP_PACKAGE}" "dev;${KALVO_DEV_PACKAGE}")
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  install(FILES ${KALVO_GENERATED}/copyright ${KALVO_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# The entry names the folders where the program and its texture are installed, which only the
# install itself knows (`--prefix`, the package's /usr): it is written then, not at configure time.
install(CODE "
  set(KALVO_INSTALLED_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(KALVO_INSTALLED_DATA_DIR \"\${CMAKE_INSTALL_PREFIX}/${KALVO_DATA_DIR}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/share/applications/${KALVO_DESKTOP_ENTRY}.in\"
    \"${KALVO_GENERATED}/${KALVO_DESKTOP_ENTRY}\" @ONLY)
  file(INSTALL \"${KALVO_GENERATED}/${KALVO_DESKTOP_ENTRY}\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
" COMPONENT teapot)

# --- Debian packages ---

set(CPACK_PACKAGE_NAME kalvo)
set(CPACK_PACKAGE_VENDOR "The Kalvo developers")
set(CPACK_PACKAGE_CONTACT "${KALVO_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL teapot dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE kalvo)

# The demo's dependencies come from the shared libraries it links, and Qt's translations give its
# boxes' buttons the user's language.
set(CPACK_DEBIAN_TEAPOT_PACKAGE_NAME ${KALVO_APP_PACKAGE})
set(CPACK_DEBIAN_TEAPOT_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TEAPOT_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TEAPOT_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_TEAPOT_DESCRIPTION "lit, textured teapot that spins: the Kalvo OpenGL demo
The demo of the Kalvo OpenGL form framework: a jade-textured teapot, lit
and spinning, on a window of its own on X11 or Wayland. The mouse turns and
moves it; the keys switch its eight lights, texturing, fog, blending and
anti-aliasing on and off.")

# A program built on the framework links these packages' libraries and finds them through
# their CMake and pkg-config files.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${KALVO_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "qt6-base-dev, libgl-dev, libglu1-mesa-dev, libglut-dev, libjpeg-dev, libx11-dev, libxkbcommon-dev, qt6-translations-l10n")
# The model viewer among the examples reads its meshes through assimp.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "cmake | pkg-config, libassimp-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Kalvo OpenGL form framework: static libraries and headers
TKalvo is an OpenGL form for the Linux desktop: a double-buffered context on
a window of its own, projection, lighting and fog, a fixed frame pipeline,
mouse camera and timed spin, on a small platform layer over Qt 6.
.
This package holds the static libraries, the headers, the CMake package
(find_package(Kalvo) gives Kalvo::Kalvo and Kalvo::Main) and kalvo.pc for
pkg-config.")
include(CPack)
