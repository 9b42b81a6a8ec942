# The two forms a line of VornekSceneDependencies.cmake takes. Where VORNEK_SCENE_CONSUMER is
# set (in the installed package) a line looks for its package quietly and, when it is
# missing, sets VORNEK_SCENE_<part>_MISSING to the package's name; in the library's own build
# it finds it as required. Either way it adds its targets to VORNEK_SCENE_<part>_LINK_TARGETS,
# or with PRIVATE (for libraries whose headers no public header includes) to
# VORNEK_SCENE_<part>_PRIVATE_LINK_TARGETS, and its names to VORNEK_SCENE_<part>_PKGCONFIG
# and VORNEK_SCENE_<part>_DEB.

macro(_vornek_scene_record part)
  if(_vornek_dep_PRIVATE)
    list(APPEND VORNEK_SCENE_${part}_PRIVATE_LINK_TARGETS ${_vornek_dep_TARGETS})
  else()
    list(APPEND VORNEK_SCENE_${part}_LINK_TARGETS ${_vornek_dep_TARGETS})
  endif()
  list(APPEND VORNEK_SCENE_${part}_PKGCONFIG ${_vornek_dep_PKGCONFIG})
  list(APPEND VORNEK_SCENE_${part}_DEB ${_vornek_dep_DEB})
endmacro()

# vornek_scene_dependency(<part> <find_package name> [PRIVATE] [COMPONENTS ...] TARGETS ...
#                         PKGCONFIG ... DEB ...)
macro(vornek_scene_dependency part package)
  cmake_parse_arguments(_vornek_dep "PRIVATE" "" "COMPONENTS;TARGETS;PKGCONFIG;DEB" ${ARGN})
  set(_vornek_dep_find ${package})
  if(_vornek_dep_COMPONENTS)
    list(APPEND _vornek_dep_find COMPONENTS ${_vornek_dep_COMPONENTS})
  endif()
  if(VORNEK_SCENE_CONSUMER)
    find_package(${_vornek_dep_find} QUIET)
    if(NOT ${package}_FOUND)
      list(APPEND VORNEK_SCENE_${part}_MISSING ${package})
    endif()
  else()
    find_package(${_vornek_dep_find} REQUIRED)
  endif()
  _vornek_scene_record(${part})
endmacro()

# vornek_scene_pkgconfig_dependency(<part> <prefix> [PRIVATE] MODULES ... DEB ...): libraries
# without a CMake package, found through pkg-config as the target PkgConfig::<prefix>.
macro(vornek_scene_pkgconfig_dependency part prefix)
  cmake_parse_arguments(_vornek_dep "PRIVATE" "" "MODULES;DEB" ${ARGN})
  if(VORNEK_SCENE_CONSUMER)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${_vornek_dep_MODULES})
    endif()
    if(NOT ${prefix}_FOUND)
      list(APPEND VORNEK_SCENE_${part}_MISSING ${_vornek_dep_MODULES})
    endif()
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${_vornek_dep_MODULES})
  endif()
  set(_vornek_dep_TARGETS PkgConfig::${prefix})
  set(_vornek_dep_PKGCONFIG ${_vornek_dep_MODULES})
  _vornek_scene_record(${part})
endmacro()
