// Asks the library's two class registries, the scene-object classes and the archive classes,
// for every class the library registers at start-up, naming no module but the registries', as
// a program that recreates objects only by class name would. Prints each class it misses and
// fails when there is one.
//
// class-registry-probe
#include <cstdio>
#include <string>
#include <vector>

#include <vornek/Base/PersistentClasses.h>
#include <vornek/GLScene.h>

using namespace vornek;

namespace {

// One line per module that registers scene-object classes.
const std::vector<std::string> kSceneObjectClasses = {
    "TGLSphere", "TGLCube", "TGLPlane", "TGLSprite", "TGLPoints", "TGLDummyCube", "TGLLines",
    "TGLFreeForm", "TGLActor", "TGLCamera", "TGLLightSource",
};

// The classes archives of meshes name.
const std::vector<std::string> kArchiveClasses = {
    "TMeshObject", "TFaceGroup", "TFGVertexIndexList", "TFGVertexNormalTexIndexList", "TFGIndexTexCoordList",
    "TSkeleton", "TSkeletonFrame", "TSkeletonBone", "TSkeletonMeshObject", "TSkeletonFrameList",
    "TMeshMorphTarget", "TMorphableMeshObject", "TSkeletonCollider", "TSkeletonColliderList",
    "TGLAnimationControler",
};

} // namespace

int main()
{
    int missing = 0;
    for (const std::string& name : kSceneObjectClasses)
        if (!FindSceneObjectClass(name)) {
            std::fprintf(stderr, "class-registry-probe: no scene-object class %s\n", name.c_str());
            ++missing;
        }
    for (const std::string& name : kArchiveClasses)
        if (!IsPersistentClassRegistered(name)) {
            std::fprintf(stderr, "class-registry-probe: no archive class %s\n", name.c_str());
            ++missing;
        }
    if (missing > 0)
        return 1;
    std::printf("class-registry-probe: %zu scene-object and %zu archive classes registered\n",
                kSceneObjectClasses.size(), kArchiveClasses.size());
    return 0;
}
