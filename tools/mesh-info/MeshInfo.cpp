#include "MeshInfo.h"

#include <vector>

#include "FileFormats/GLFile3DS.h"
#include "GLMaterialLibrary.h"
#include "GLVectorFileObjects.h"
#include "support/ModelTextures.h"

using namespace vornek;

namespace {

TInfoJson Vector(const TAffineVector& v) { return TInfoJson::array({v[0], v[1], v[2]}); }

TInfoJson Describe(const std::string& fileName, const TGLFreeForm& form, const TGLMaterialLibrary& library,
                        const TModelTextures& textures)
{
    const TMeshObjectList& meshes = *form.MeshObjects();
    long vertices = 0;
    long faceGroups = 0;
    for (int i = 0; i < meshes.Count(); ++i) {
        vertices += meshes.Items(i)->Vertices()->Count();
        faceGroups += meshes.Items(i)->FaceGroups()->Count();
    }
    std::vector<std::string> materials;
    for (int i = 0; i < library.Materials()->Count(); ++i)
        materials.push_back(library.Materials()->Items(i)->Name());
    TAffineVector min, max;
    form.GetExtents(min, max);
    return {{"file", fileName},
            {"meshes", meshes.Count()},
            {"vertices", vertices},
            {"triangles", meshes.TriangleCount()},
            {"faceGroups", faceGroups},
            {"materials", materials},
            {"textures", textures.Names()},
            {"min", Vector(min)},
            {"max", Vector(max)}};
}

TInfoJson Failure(const std::string& fileName, const std::string& className, const std::string& message)
{
    return {{"file", fileName}, {"error", {{"class", className}, {"message", message}}}};
}

} // namespace

TInfoJson DescribeModelFile(const std::string& fileName, bool ignoreMissingTextures)
{
    try {
        TGLMaterialLibrary library(nullptr);
        TGLFreeForm form(nullptr);
        form.SetMaterialLibrary(&library);
        form.SetIgnoreMissingTextures(ignoreMissingTextures);
        const TModelTextures textures(library, fileName, ignoreMissingTextures);
        form.LoadFromFile(fileName);
        return Describe(fileName, form, library, textures);
    } catch (const Exception& e) {
        return Failure(fileName, e.ClassName(), e.Message());
    } catch (const std::exception& e) {
        return Failure(fileName, ExceptionClassName(e), e.what());
    }
}

bool IsErrorRecord(const TInfoJson& record) { return record.contains("error"); }
