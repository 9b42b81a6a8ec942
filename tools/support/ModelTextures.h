// The texture files a model's materials ask for while the model is loaded: looked up beside
// the model file, then from the current folder, each time as given and then without regard to
// letter case (FindModelTexture), recorded in order, and those that cannot be found or read
// set apart.
#pragma once

#include <string>
#include <vector>

namespace vornek {
class TGLMaterialLibrary;
} // namespace vornek

using namespace vornek;

// One texture a model asked for: the name as the model wrote it, where it was looked for
// last (the file used when Found), and whether a file is there.
struct TModelTexture {
    std::string File;
    std::string Path;
    bool Found = false;
};

class TModelTextures {
public:
    // Answers library's OnTextureNeeded from now until destruction. With ignoreMissing, a
    // texture file that exists in a picture format the library cannot read is passed on
    // as missing, so the loader's missing-texture rule covers it too.
    TModelTextures(TGLMaterialLibrary& library, const std::string& modelFileName, bool ignoreMissing);
    ~TModelTextures();
    TModelTextures(const TModelTextures&) = delete;
    TModelTextures& operator=(const TModelTextures&) = delete;

    // The names as the model gives them, each once, in the order asked for.
    const std::vector<std::string>& Names() const { return names_; }
    // The same textures, each with where it was found.
    const std::vector<TModelTexture>& Textures() const { return textures_; }
    // Those of Names not found or not readable, each with the reason: "<name>: not found"
    // or "<name>: unknown picture format".
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    void TextureNeeded(std::string& fileName);

    TGLMaterialLibrary& library_;
    std::string modelFileName_;
    bool ignoreMissing_;
    std::vector<std::string> names_;
    std::vector<TModelTexture> textures_;
    std::vector<std::string> problems_;
};
