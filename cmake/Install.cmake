# Installation of the scene-graph library's three parts and the tools, and their Debian
# packages:
#   cmake --install build --prefix P   P/include/vornek, P/lib/<multiarch>/libvornek-*.a with
#                                      cmake/VornekScene and pkgconfig/vornek-*.pc beside
#                                      them, P/bin/vornek-* and their manual pages,
#                                      P/share/doc/libvornek-scene-dev/examples
#   cd build && cpack -G DEB           vornek-scene-tools, libvornek-scene-dev and
#                                      libvornek-scene-dialogs-dev
# Each install() names the package it goes to: tools, dev or dialogs.
# The libraries go to the multiarch folder under any prefix, also in a build folder
# configured before this rule, where GNUInstallDirs had left its plain "lib".
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT CMAKE_INSTALL_LIBDIR OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib/<multiarch>)" FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SCENE_TOOLS_PACKAGE vornek-scene-tools)
set(SCENE_DEV_PACKAGE libvornek-scene-dev)
set(SCENE_DIALOGS_PACKAGE libvornek-scene-dialogs-dev)
set(SCENE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VornekScene)
set(SCENE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# pkg-config: the prefix is found from the file's own folder, so the tree can be moved.
file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR /${SCENE_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")

# vornek_scene_install_part(<target> <package> <export file stem> <pkg-config name>
#                           <description> [REQUIRES pkg-config module of a part below])
# installs a part's library, its export file and its pkg-config file, which requires the
# part below it and the modules of the part's own dependencies.
function(vornek_scene_install_part target package stem pc_name description)
  cmake_parse_arguments(part "" "REQUIRES" "" ${ARGN})
  set(targets ${target})
  set(PC_LIBS -lvornek-${target})
  if(target STREQUAL "scenegraph")
    # vornek::scenegraph is the whole archive (see the top-level CMakeLists.txt); the archive
    # alone is vornek::scenegraph-archive. pkg-config's flags link the whole archive too.
    set_target_properties(scenegraph PROPERTIES OUTPUT_NAME vornek-scenegraph EXPORT_NAME scenegraph-archive)
    set_target_properties(scenegraph-whole PROPERTIES EXPORT_NAME scenegraph)
    list(APPEND targets scenegraph-whole)
    list(TRANSFORM SCENE_LINK_ANCHORS PREPEND "-Wl,-u," OUTPUT_VARIABLE anchors)
    list(JOIN anchors " " anchors)
    set(PC_LIBS "-Wl,--whole-archive -lvornek-scenegraph -Wl,--no-whole-archive ${anchors}")
  else()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME vornek-${target} EXPORT_NAME ${target})
  endif()
  install(TARGETS ${targets} EXPORT ${stem} COMPONENT ${package}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/vornek)
  install(EXPORT ${stem} NAMESPACE vornek:: DESTINATION ${SCENE_CMAKE_DIR} COMPONENT ${package})

  set(PC_NAME ${pc_name})
  set(PC_DESCRIPTION "${description}")
  set(PC_REQUIRES ${part_REQUIRES} ${VORNEK_SCENE_${target}_PKGCONFIG})
  list(JOIN PC_REQUIRES " " PC_REQUIRES)
  set(PC_CFLAGS "")
  if(target STREQUAL "scenegraph")
    get_target_property(definitions ${target} INTERFACE_COMPILE_DEFINITIONS)
    list(TRANSFORM definitions PREPEND -D)
    list(JOIN definitions " " definitions)
    set(PC_CFLAGS "-I\${includedir} -I\${includedir}/vornek ${definitions}")
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vornek-scene.pc.in ${CMAKE_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc_name}.pc DESTINATION ${SCENE_PKGCONFIG_DIR} COMPONENT ${package})
endfunction()

vornek_scene_install_part(scenegraph ${SCENE_DEV_PACKAGE} VornekSceneTargets vornek-scene
                          "Real-time 3D scene-graph library on OpenGL (static)")
vornek_scene_install_part(platform-sdl ${SCENE_DEV_PACKAGE} VornekScenePlatformSdlTargets vornek-platform-sdl
                          "SDL2 backend of the Vornek scene graph: windows, input, contexts (static)"
                          REQUIRES vornek-scene)
vornek_scene_install_part(dialogs ${SCENE_DIALOGS_PACKAGE} VornekSceneDialogsTargets vornek-dialogs
                          "GTK 3 message boxes of the Vornek scene graph (static)"
                          REQUIRES vornek-platform-sdl)

# Every header under Source/, in its folder: the modules include each other by their path
# from Source/, so include/vornek is an include folder of its own as well as include/. The
# GTK module's header goes with its library.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Source/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornek
        COMPONENT ${SCENE_DEV_PACKAGE} FILES_MATCHING PATTERN "*.h" PATTERN "GtkMessageBox.h" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/Source/Platform/GtkMessageBox.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornek/Platform COMPONENT ${SCENE_DIALOGS_PACKAGE})

configure_file(${CMAKE_CURRENT_LIST_DIR}/VornekSceneConfig.cmake.in ${CMAKE_BINARY_DIR}/VornekSceneConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VornekSceneConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VornekSceneConfig.cmake ${CMAKE_BINARY_DIR}/VornekSceneConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/VornekSceneDependencyRules.cmake
              ${CMAKE_CURRENT_LIST_DIR}/VornekSceneDependencies.cmake
        DESTINATION ${SCENE_CMAKE_DIR} COMPONENT ${SCENE_DEV_PACKAGE})

# The examples are part of the reference: their sources go beside the other documentation.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SCENE_DEV_PACKAGE}/examples
        COMPONENT ${SCENE_DEV_PACKAGE})

# Files compressed as Debian wants them (gzip -9n: no name, no time stamp), made at build time.
set(SCENE_GZIP_DIR ${CMAKE_BINARY_DIR}/packaging)
function(vornek_scene_gzip source name out_var)
  add_custom_command(OUTPUT ${SCENE_GZIP_DIR}/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${SCENE_GZIP_DIR}
                     COMMAND gzip -9nc ${source} > ${SCENE_GZIP_DIR}/${name}.gz
                     DEPENDS ${source} VERBATIM)
  set(${out_var} ${SCENE_GZIP_DIR}/${name}.gz PARENT_SCOPE)
endfunction()

# The tools: every executable made from a folder under tools/, installed as vornek-<name>
# (the build tree keeps the plain names), each with its manual page.
set(scene_compressed "")
file(GLOB scene_tool_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
foreach(dir ${scene_tool_dirs})
  get_filename_component(tool ${dir} NAME)
  if(TARGET ${tool})
    get_target_property(tool_type ${tool} TYPE)
    if(tool_type STREQUAL "EXECUTABLE")
      # install(TARGETS) strips the file when asked (cpack does); it is renamed after that.
      install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${SCENE_TOOLS_PACKAGE})
      install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${tool}\"
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vornek-${tool}\")"
              COMPONENT ${SCENE_TOOLS_PACKAGE})
      vornek_scene_gzip(${CMAKE_SOURCE_DIR}/packaging/man/vornek-${tool}.1 vornek-${tool}.1 page)
      list(APPEND scene_compressed ${page})
      install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${SCENE_TOOLS_PACKAGE})
    endif()
  endif()
endforeach()

# Each Debian package's copyright and changelog; only the packages carry them, a plain
# installation does not.
vornek_scene_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog changelog.Debian changelog)
list(APPEND scene_compressed ${changelog})
add_custom_target(packaging-files ALL DEPENDS ${scene_compressed})
foreach(package ${SCENE_TOOLS_PACKAGE} ${SCENE_DEV_PACKAGE} ${SCENE_DIALOGS_PACKAGE})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package} EXCLUDE_FROM_ALL)
endforeach()

# The Debian packages, one per install component. The tools' run-time libraries come from
# dpkg-shlibdeps; each -dev package depends on the development packages its part links with.
set(CPACK_PACKAGE_NAME vornek-scene)
set(CPACK_PACKAGE_VENDOR Vornek)
set(CPACK_PACKAGE_CONTACT "Vornek developers <dev@vornek.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${SCENE_TOOLS_PACKAGE} ${SCENE_DEV_PACKAGE} ${SCENE_DIALOGS_PACKAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Packaged by us, not by the upstream: the Debian revision 1 of the upstream version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE vornek-scene)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vornek.invalid/scene")

string(TOUPPER ${SCENE_TOOLS_PACKAGE} tools)
string(TOUPPER ${SCENE_DEV_PACKAGE} dev)
string(TOUPPER ${SCENE_DIALOGS_PACKAGE} dialogs)
set(CPACK_DEBIAN_${tools}_PACKAGE_NAME ${SCENE_TOOLS_PACKAGE})
set(CPACK_DEBIAN_${tools}_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_${tools}_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_${tools}_DESCRIPTION "tools of the Vornek 3D scene-graph library
The Vornek scene graph renders 3D scenes in real time with OpenGL, on SDL2.
This package holds its command-line tools: vornek-mesh-info describes model
files (3DS, OBJ) as JSON lines, vornek-model-viewer shows a model in a window or
renders it to a PNG file without a display, vornek-render-frames renders the
demo scene off screen frame by frame, and vornek-make-data writes the demo
scene's data files.")

set(CPACK_DEBIAN_${dev}_PACKAGE_NAME ${SCENE_DEV_PACKAGE})
set(CPACK_DEBIAN_${dev}_PACKAGE_SECTION libdevel)
list(JOIN VORNEK_SCENE_scenegraph_DEB ", " dev_depends)
list(JOIN VORNEK_SCENE_platform-sdl_DEB ", " sdl_depends)
set(CPACK_DEBIAN_${dev}_PACKAGE_DEPENDS "${dev_depends}, ${sdl_depends}")
set(CPACK_COMPONENT_${dev}_DESCRIPTION "Vornek 3D scene-graph library (static) - development files
The Vornek scene graph renders 3D scenes in real time with OpenGL: a tree of
scene objects (primitives, meshes loaded from 3DS and OBJ files, lights,
cameras, effects such as lens flares, blur, cel shading and planar shadows),
a cadencer that steps it, and viewers that show it in a window or render it
off screen.
This package holds the static libraries of the core (vornek::scenegraph,
vornek-scene.pc) and of its SDL2 backend (vornek::platform-sdl,
vornek-platform-sdl.pc), their headers under /usr/include/vornek, the CMake
package VornekScene and the example programs.")

set(CPACK_DEBIAN_${dialogs}_PACKAGE_NAME ${SCENE_DIALOGS_PACKAGE})
set(CPACK_DEBIAN_${dialogs}_PACKAGE_SECTION libdevel)
list(JOIN VORNEK_SCENE_dialogs_DEB ", " dialogs_depends)
set(CPACK_DEBIAN_${dialogs}_PACKAGE_DEPENDS "${SCENE_DEV_PACKAGE} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), ${dialogs_depends}")
set(CPACK_COMPONENT_${dialogs}_DESCRIPTION "Vornek 3D scene-graph library (static) - GTK 3 message boxes
The Vornek scene graph renders 3D scenes in real time with OpenGL, on SDL2.
Its message boxes fall back to SDL's own; this package adds the static library
(vornek::dialogs, vornek-dialogs.pc) that shows them as GTK 3 dialogs, with
the theme's icons and GTK's translated button labels, once a program calls
InstallGtkDialogs().")
include(CPack)
