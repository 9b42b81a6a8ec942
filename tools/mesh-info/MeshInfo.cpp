/*
 * Loads a model file into an actor and reports what it holds as a JSON record. DescribeModelFile
 * creates a TModelRead, which bundles the material library, actor and texture list, loads the file
 * into its actor and passes the parts to Describe. An exception on the way becomes a record from
 * Failure instead, and IsErrorRecord tells the two kinds apart by their "error" key.
 */
#include "MeshInfo.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "FileFormats/GLFile3DS.h"
#include "FileFormats/GLFileGLTF.h"
#include "GLActor.h"
#include "GLMaterialLibrary.h"
#include "GLVectorFileObjects.h"
#include "support/ModelTextures.h"

using namespace vornek;

namespace {

// The description the format that read the file was registered with: the last one
// registered for its extension, as the loader chooses.
std::string FormatDescription(const std::string& fileName)
{
    // Searching for a dot or a slash keeps a dot in a folder name from counting: "a/Model.GLB"
    // gives "glb" after lowercasing, while "v1.2/model" stops at the slash and gives an empty
    // extension.
    const size_t dot = fileName.find_last_of("./");
    std::string extension = dot != std::string::npos && fileName[dot] == '.' ? fileName.substr(dot + 1) : "";
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const TVectorFileFormatsList& formats = GetVectorFileFormats();
    for (int i = formats.Count() - 1; i >= 0; --i)
        if (formats.Items(i)->Extension == extension)
            return formats.Items(i)->Description;
    return std::string();
}

TInfoJson Vector(const TAffineVector& v) { return TInfoJson::array({v[0], v[1], v[2]}); }

TInfoJson Describe(const std::string& fileName, const TGLActor& form, const TGLMaterialLibrary& library,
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
    // Made as an array explicitly, since a default-constructed value is null and a model without
    // textures would print null instead of [].
    TInfoJson textureList = TInfoJson::array();
    for (const TModelTexture& texture : textures.Textures())
        textureList.push_back({{"file", texture.File}, {"path", texture.Path}, {"found", texture.Found}});
    TInfoJson animations = TInfoJson::array();
    for (const TActorKeyedAnimation& animation : form.KeyedAnimations())
        animations.push_back(
            {{"name", animation.Name}, {"duration", animation.Duration()}, {"channels", animation.Channels.size()}});
    TAffineVector min, max;
    form.GetExtents(min, max);
    // A braced list of pairs that each start with a string becomes a JSON object, with its keys in
    // the order given here.
    return {{"file", fileName},
            {"format", FormatDescription(fileName)},
            {"meshes", meshes.Count()},
            {"vertices", vertices},
            {"triangles", meshes.TriangleCount()},
            {"faceGroups", faceGroups},
            {"materials", materials},
            {"textures", textureList},
            {"animations", animations},
            {"ignored", form.IgnoredFeatures()},
            {"min", Vector(min)},
            {"max", Vector(max)}};
}

TInfoJson Failure(const std::string& fileName, const std::string& className, const std::string& message)
{
    return {{"file", fileName}, {"error", {{"class", className}, {"message", message}}}};
}

} // namespace

// Members are built in the order declared and destroyed in reverse. The library comes first
// because the texture list's constructor takes it and the actor is pointed at it, so it outlives
// both.
struct TModelRead {
    TModelRead(const std::string& fileName, bool ignoreMissingTextures)
        : textures(library, fileName, ignoreMissingTextures)
    {
        form.SetMaterialLibrary(&library);
        form.SetIgnoreMissingTextures(ignoreMissingTextures);
    }

    TGLMaterialLibrary library{nullptr};
    // An actor takes the skins, morph targets and animations a file holds.
    TGLActor form{nullptr};
    const TModelTextures textures;
};

// Defined here, where TModelRead is complete; the header only declares it, and delete needs the
// full type to run its destructor.
void TModelReadDeleter::operator()(TModelRead* model) const { delete model; }

// The model is freed on return; the record keeps its own copies of the names and numbers.
TInfoJson DescribeModelFile(const std::string& fileName, bool ignoreMissingTextures)
{
    TModelReadPtr model;
    return DescribeModelFile(fileName, ignoreMissingTextures, model);
}

TInfoJson DescribeModelFile(const std::string& fileName, bool ignoreMissingTextures,
                            TModelReadPtr& model)
{
    try {
        // Emptied before the new one is made, since a single reset would build the new model while
        // the old one still held its memory. If the constructor throws, the caller is left with an
        // empty pointer; if loading throws, it holds whatever had been read by then.
        model.reset();
        model.reset(new TModelRead(fileName, ignoreMissingTextures));
        model->form.LoadFromFile(fileName);
        return Describe(fileName, model->form, model->library, model->textures);
    } catch (const Exception& e) {
        return Failure(fileName, e.ClassName(), e.Message());
    } catch (const std::exception& e) {
        return Failure(fileName, ExceptionClassName(e), e.what());
    }
}

bool IsErrorRecord(const TInfoJson& record) { return record.contains("error"); }
