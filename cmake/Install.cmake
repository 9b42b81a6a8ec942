# Installation of the scene-graph library and the tools, and their Debian package:
#   cmake --install build --prefix P     (P/include/vornek, P/lib, P/lib/cmake/VornekScene,
#                                        P/lib/pkgconfig/vornek-scene.pc, P/bin)
#   cd build && cpack -G DEB
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SCENE_LIBRARY_NAME vornek-scenegraph)
# vornek::scenegraph is the whole archive (see the top-level CMakeLists.txt); the archive alone
# is vornek::scenegraph-archive.
set_target_properties(scenegraph PROPERTIES OUTPUT_NAME ${SCENE_LIBRARY_NAME} EXPORT_NAME scenegraph-archive)
set_target_properties(scenegraph-whole PROPERTIES EXPORT_NAME scenegraph)

install(TARGETS scenegraph scenegraph-whole EXPORT VornekSceneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/vornek)
# Every header under Source/, in its folder: the modules include each other by their path
# from Source/, so include/vornek is an include folder of its own as well as include/.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Source/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornek
        FILES_MATCHING PATTERN "*.h")

set(SCENE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VornekScene)
install(EXPORT VornekSceneTargets NAMESPACE vornek:: DESTINATION ${SCENE_CMAKE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/VornekSceneConfig.cmake.in ${CMAKE_BINARY_DIR}/VornekSceneConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VornekSceneConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VornekSceneConfig.cmake ${CMAKE_BINARY_DIR}/VornekSceneConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/VornekSceneDependencyRules.cmake
              ${CMAKE_CURRENT_LIST_DIR}/VornekSceneDependencies.cmake
        DESTINATION ${SCENE_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own folder, so the tree can be moved.
set(SCENE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR /${SCENE_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
list(JOIN VORNEK_SCENE_PKGCONFIG_REQUIRES " " PC_REQUIRES)
get_target_property(scene_definitions scenegraph INTERFACE_COMPILE_DEFINITIONS)
list(TRANSFORM scene_definitions PREPEND -D)
list(JOIN scene_definitions " " PC_CFLAGS)
list(TRANSFORM SCENE_LINK_ANCHORS PREPEND "-Wl,-u," OUTPUT_VARIABLE pc_anchor_flags)
list(JOIN pc_anchor_flags " " PC_LINK_ANCHORS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vornek-scene.pc.in ${CMAKE_BINARY_DIR}/vornek-scene.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vornek-scene.pc DESTINATION ${SCENE_PKGCONFIG_DIR})

# The tools: every executable made from a folder under tools/.
file(GLOB scene_tool_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
foreach(dir ${scene_tool_dirs})
  get_filename_component(tool ${dir} NAME)
  if(TARGET ${tool})
    get_target_property(tool_type ${tool} TYPE)
    if(tool_type STREQUAL "EXECUTABLE")
      install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endif()
endforeach()

# One Debian package of the library, its headers and the tools. The tools' run-time libraries
# come from dpkg-shlibdeps; the library's users need the development packages it links with.
set(CPACK_PACKAGE_NAME vornek-scene)
set(CPACK_PACKAGE_VENDOR Vornek)
set(CPACK_PACKAGE_CONTACT "Vornek developers <dev@vornek.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time 3D scene-graph library (static, with headers) and its tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN VORNEK_SCENE_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
