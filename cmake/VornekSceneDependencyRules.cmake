# The two forms a line of VornekSceneDependencies.cmake takes. Where VORNEK_SCENE_CONSUMER is
# set (in the installed package) a line only finds its package, as a dependency of the
# package being found; in the library's own build it finds it as required. Either way it adds
# its targets to VORNEK_SCENE_LINK_TARGETS, or with PRIVATE (for libraries whose headers no
# public header includes) to VORNEK_SCENE_PRIVATE_LINK_TARGETS, and its names to
# VORNEK_SCENE_PKGCONFIG_REQUIRES and VORNEK_SCENE_DEB_DEPENDS.

macro(_vornek_scene_find package)
  if(VORNEK_SCENE_CONSUMER)
    find_dependency(${package} ${ARGN})
  else()
    find_package(${package} REQUIRED ${ARGN})
  endif()
endmacro()

macro(_vornek_scene_record)
  if(_vornek_dep_PRIVATE)
    list(APPEND VORNEK_SCENE_PRIVATE_LINK_TARGETS ${_vornek_dep_TARGETS})
  else()
    list(APPEND VORNEK_SCENE_LINK_TARGETS ${_vornek_dep_TARGETS})
  endif()
  list(APPEND VORNEK_SCENE_PKGCONFIG_REQUIRES ${_vornek_dep_PKGCONFIG})
  list(APPEND VORNEK_SCENE_DEB_DEPENDS ${_vornek_dep_DEB})
endmacro()

# vornek_scene_dependency(<find_package name> [PRIVATE] [COMPONENTS ...] TARGETS ...
#                         PKGCONFIG ... DEB ...)
macro(vornek_scene_dependency package)
  cmake_parse_arguments(_vornek_dep "PRIVATE" "" "COMPONENTS;TARGETS;PKGCONFIG;DEB" ${ARGN})
  if(_vornek_dep_COMPONENTS)
    _vornek_scene_find(${package} COMPONENTS ${_vornek_dep_COMPONENTS})
  else()
    _vornek_scene_find(${package})
  endif()
  _vornek_scene_record()
endmacro()

# vornek_scene_pkgconfig_dependency(<prefix> [PRIVATE] MODULES ... DEB ...): libraries
# without a CMake package, found through pkg-config as the target PkgConfig::<prefix>.
macro(vornek_scene_pkgconfig_dependency prefix)
  cmake_parse_arguments(_vornek_dep "PRIVATE" "" "MODULES;DEB" ${ARGN})
  _vornek_scene_find(PkgConfig)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${_vornek_dep_MODULES})
  set(_vornek_dep_TARGETS PkgConfig::${prefix})
  set(_vornek_dep_PKGCONFIG ${_vornek_dep_MODULES})
  _vornek_scene_record()
endmacro()
