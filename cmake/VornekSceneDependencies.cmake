# The packages each part of the library links against, one line each, first the part's name
# (scenegraph, platform-sdl or dialogs). The library's own build includes this file to find
# them and link them; the installed package includes it again so that a consumer's
# find_package(VornekScene) finds them too, and a part whose packages are missing there is
# left out alone. Each line also names the pkg-config modules and the Debian development
# packages that provide the same. The two forms of a line are described in
# VornekSceneDependencyRules.cmake.

set(OpenGL_GL_PREFERENCE GLVND)
vornek_scene_dependency(scenegraph OpenGL COMPONENTS OpenGL TARGETS OpenGL::GL OpenGL::GLU PKGCONFIG gl glu
                        DEB libgl-dev libglu1-mesa-dev)
# libpng writes the scene buffer's snapshots and reads PNG pictures; no public header includes it.
vornek_scene_dependency(scenegraph PNG PRIVATE TARGETS PNG::PNG PKGCONFIG libpng DEB libpng-dev)
# libjpeg-turbo reads and writes JPEG pictures; no public header includes it.
vornek_scene_dependency(scenegraph JPEG PRIVATE TARGETS JPEG::JPEG PKGCONFIG libjpeg DEB libjpeg62-turbo-dev)
# OBJ import: tinyobjloader reads the MTL material libraries, fast_float the numbers of the
# geometry; no public header includes either.
vornek_scene_dependency(scenegraph tinyobjloader PRIVATE TARGETS tinyobjloader::tinyobjloader PKGCONFIG tinyobjloader
                        DEB libtinyobjloader-dev)
vornek_scene_dependency(scenegraph FastFloat PRIVATE TARGETS FastFloat::fast_float DEB libfast-float-dev)
# FreeType rasterises the bitmap fonts' glyphs and fontconfig finds the font files; no public
# header includes either.
vornek_scene_dependency(scenegraph Freetype PRIVATE TARGETS Freetype::Freetype PKGCONFIG freetype2 DEB libfreetype-dev)
vornek_scene_dependency(scenegraph Fontconfig PRIVATE TARGETS Fontconfig::Fontconfig PKGCONFIG fontconfig
                        DEB libfontconfig-dev fonts-dejavu-core)
# tinygltf parses glTF files; only the glTF reader's source includes it.
vornek_scene_dependency(scenegraph TinyGLTF PRIVATE TARGETS TinyGLTF::TinyGLTF PKGCONFIG tinygltf DEB libtinygltf-dev)
vornek_scene_dependency(platform-sdl SDL2 TARGETS SDL2::SDL2 PKGCONFIG sdl2 DEB libsdl2-dev)
# Xlib tells which windows are covered; no public header includes it.
vornek_scene_pkgconfig_dependency(platform-sdl X11 PRIVATE MODULES x11 DEB libx11-dev)
# GTK 3 draws the desktop's message boxes; no public header includes it.
vornek_scene_pkgconfig_dependency(dialogs GTK3 PRIVATE MODULES gtk+-3.0 DEB libgtk-3-dev)
