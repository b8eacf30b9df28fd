# What `cmake --install` and `cpack -G DEB` lay out: the libraries, the public headers, the CMake
# package (find_package(Kalvo)) and kalvo.pc, and the demo as a desktop application with its
# texture, desktop entry, icons and man page. Included by the top-level CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(KALVO_LIBRARIES kalvo textures platform graphics platform_core)
set(KALVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kalvo)
set(KALVO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kalvo)
set(KALVO_DESKTOP_ENTRY ${TEAPOT_DESKTOP_ID}.desktop)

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
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kalvo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kalvo
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/kalvo/Kalvo.h ${PROJECT_BINARY_DIR}/kalvo/KalvoVersion.h
  ${PROJECT_SOURCE_DIR}/textures/Teksturowanie.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kalvo)

# --- CMake package and pkg-config ---

install(EXPORT KalvoTargets NAMESPACE Kalvo:: DESTINATION ${KALVO_CMAKE_DIR})
configure_package_config_file(cmake/KalvoConfig.cmake.in ${PROJECT_BINARY_DIR}/KalvoConfig.cmake
  INSTALL_DESTINATION ${KALVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KalvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KalvoConfig.cmake ${PROJECT_BINARY_DIR}/KalvoConfigVersion.cmake
  DESTINATION ${KALVO_CMAKE_DIR})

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
install(FILES ${PROJECT_BINARY_DIR}/kalvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# --- the demo as a desktop application ---

install(TARGETS teapot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/Nefryt.bmp DESTINATION ${KALVO_DATA_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/icons ${PROJECT_SOURCE_DIR}/share/man
  DESTINATION ${CMAKE_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The entry names the folders where the program and its texture are installed, which only the
# install itself knows (`--prefix`, the package's /usr): it is written then, not at configure time.
install(CODE "
  set(KALVO_INSTALLED_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(KALVO_INSTALLED_DATA_DIR \"\${CMAKE_INSTALL_PREFIX}/${KALVO_DATA_DIR}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/share/applications/${KALVO_DESKTOP_ENTRY}.in\"
    \"${PROJECT_BINARY_DIR}/install/${KALVO_DESKTOP_ENTRY}\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/install/${KALVO_DESKTOP_ENTRY}\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")

# --- Debian package ---

set(CPACK_PACKAGE_NAME kalvo)
set(CPACK_PACKAGE_VENDOR "The Kalvo developers")
set(CPACK_PACKAGE_CONTACT "Kalvo maintainers <maintainers@users.noreply.c-seed-c922fa0f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "The TKalvo OpenGL form framework (static libraries, headers, CMake \
and pkg-config files) and its demo, a lit, textured teapot that spins and switches OpenGL \
features from the keyboard. Licence: MIT.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The program's dependencies come from the shared libraries it links; building on the framework
# needs the development packages as well.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
  "qt6-base-dev, libgl-dev, libglu1-mesa-dev, freeglut3-dev, libjpeg62-turbo-dev, libx11-dev, cmake | pkg-config")
include(CPack)
