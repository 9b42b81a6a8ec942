# The API reference: `cmake --build build --target docs` runs Doxygen over the library's
# headers (their comments, read through DocComments.sed) and the getting-started page with
# the examples into build/docs/api/html, and fails when a class of an installed header has
# no comment.
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
  return()
endif()

set(DOXYGEN_PROJECT_NAME "Vornek scene graph")
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Real-time 3D scene-graph library on OpenGL and SDL2")
set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/docs/api)
set(DOXYGEN_FILE_PATTERNS *.h *.md)
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${CMAKE_SOURCE_DIR}/docs/api-main.md)
set(DOXYGEN_RECURSIVE YES)
# Doxygen reads the headers through build/include/vornek (a link to Source/), so that the
# pages name them as a program includes them: <vornek/GLScene.h>.
set(SCENE_DOC_HEADERS ${CMAKE_BINARY_DIR}/include/vornek)
set(DOXYGEN_STRIP_FROM_PATH ${CMAKE_BINARY_DIR}/include)
set(DOXYGEN_STRIP_FROM_INC_PATH ${CMAKE_BINARY_DIR}/include)
set(DOXYGEN_EXAMPLE_PATH ${CMAKE_SOURCE_DIR}/examples)
set(DOXYGEN_EXAMPLE_RECURSIVE YES)
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_FILTER_PATTERNS "*.h=sed -E -f ${CMAKE_CURRENT_LIST_DIR}/DocComments.sed")
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_HIDE_UNDOC_MEMBERS NO)
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_MARKDOWN_SUPPORT YES)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_HAVE_DOT YES)
set(DOXYGEN_DOT_NUM_THREADS 4)
set(DOXYGEN_COLLABORATION_GRAPH NO)
set(DOXYGEN_INCLUDE_GRAPH NO)
set(DOXYGEN_INCLUDED_BY_GRAPH NO)
set(DOXYGEN_DOT_IMAGE_FORMAT svg)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_LOGFILE ${CMAKE_BINARY_DIR}/docs/doxygen-warnings.log)
doxygen_add_docs(docs-html ${CMAKE_SOURCE_DIR}/docs/api-main.md ${CMAKE_SOURCE_DIR}/docs/api-examples.md ${SCENE_DOC_HEADERS} COMMENT "API reference in ${DOXYGEN_OUTPUT_DIRECTORY}/html")

add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -DLOG=${DOXYGEN_WARN_LOGFILE} -DSOURCE=${SCENE_DOC_HEADERS} -P ${CMAKE_CURRENT_LIST_DIR}/CheckDocumentedClasses.cmake
  DEPENDS docs-html
  VERBATIM)
