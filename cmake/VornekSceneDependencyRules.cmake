# The two forms a line of VornekSceneDependencies.cmake takes. Where VORNEK_SCENE_CONSUMER is
# set (in the installed package) a line only finds its package, as a dependency of the
# package being found; in the library's own build it finds it as required. Either way it adds
# to VORNEK_SCENE_LINK_TARGETS, VORNEK_SCENE_PKGCONFIG_REQUIRES and VORNEK_SCENE_DEB_DEPENDS.

macro(_vornek_scene_find package)
  if(VORNEK_SCENE_CONSUMER)
    find_dependency(${package} ${ARGN})
  else()
    find_package(${package} REQUIRED ${ARGN})
  endif()
endmacro()

macro(_vornek_scene_record)
  list(APPEND VORNEK_SCENE_LINK_TARGETS ${_vornek_dep_TARGETS})
  list(APPEND VORNEK_SCENE_PKGCONFIG_REQUIRES ${_vornek_dep_PKGCONFIG})
  list(APPEND VORNEK_SCENE_DEB_DEPENDS ${_vornek_dep_DEB})
endmacro()

macro(vornek_scene_dependency package)
  cmake_parse_arguments(_vornek_dep "" "" "COMPONENTS;TARGETS;PKGCONFIG;DEB" ${ARGN})
  if(_vornek_dep_COMPONENTS)
    _vornek_scene_find(${package} COMPONENTS ${_vornek_dep_COMPONENTS})
  else()
    _vornek_scene_find(${package})
  endif()
  _vornek_scene_record()
endmacro()

macro(vornek_scene_pkgconfig_dependency prefix module)
  cmake_parse_arguments(_vornek_dep "" "" "DEB" ${ARGN})
  _vornek_scene_find(PkgConfig)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  set(_vornek_dep_TARGETS PkgConfig::${prefix})
  set(_vornek_dep_PKGCONFIG ${module})
  _vornek_scene_record()
endmacro()
