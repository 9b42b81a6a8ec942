/*
 * Answers a material library's texture requests during a model load. Each request replaces the
 * asked-for name with the file found, or clears it when an unreadable format is to count as
 * missing, then records the result once per name. The library is held by reference and its handler
 * is reset on destruction, so it must outlive this object.
 */
#include "support/ModelTextures.h"

#include <algorithm>

#include "ApplicationFileIO.h"
#include "FileSearch.h"
#include "GLMaterialLibrary.h"
#include "Framework/Graphics.h"

using namespace vornek;

namespace {

std::string ExtensionOf(const std::string& fileName)
{
    // Stopping at a slash too keeps a folder's dot out: "a.b/c" gives an empty string, "a/c.png"
    // gives ".png".
    const size_t dot = fileName.find_last_of("./");
    return dot != std::string::npos && fileName[dot] == '.' ? fileName.substr(dot) : std::string();
}

} // namespace

TModelTextures::TModelTextures(TGLMaterialLibrary& library, const std::string& modelFileName, bool ignoreMissing)
    : library_(library), modelFileName_(modelFileName), ignoreMissing_(ignoreMissing)
{
    library_.OnTextureNeeded = [this](TObject*, std::string& fileName) { TextureNeeded(fileName); };
}

TModelTextures::~TModelTextures() { library_.OnTextureNeeded = nullptr; }

void TModelTextures::TextureNeeded(std::string& fileName)
{
    const std::string given = fileName;
    const std::string found = FindModelTexture(given, modelFileName_);
    if (!found.empty())
        fileName = found;
    std::string problem;
    const bool exists = FileStreamExists(fileName);
    // Taken before the name may be cleared, so the record keeps the path.
    const std::string path = fileName;
    if (!exists) {
        problem = given + ": not found";
    } else if (!TPicture::CreateGraphicForExtension(ExtensionOf(fileName))) {
        problem = given + ": unknown picture format";
        // A name that names no file makes the image report the texture missing.
        if (ignoreMissing_)
            fileName.clear();
    }
    // A repeated name skips only the recording; its fileName has already been rewritten above.
    if (std::find(names_.begin(), names_.end(), given) != names_.end())
        return;
    names_.push_back(given);
    textures_.push_back({given, path, exists});
    if (!problem.empty())
        problems_.push_back(problem);
}
