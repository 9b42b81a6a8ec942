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
    // Those of Names not found or not readable, each with the reason: "<name>: not found"
    // or "<name>: unknown picture format".
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    void TextureNeeded(std::string& fileName);

    TGLMaterialLibrary& library_;
    std::string modelFileName_;
    bool ignoreMissing_;
    std::vector<std::string> names_;
    std::vector<std::string> problems_;
};
