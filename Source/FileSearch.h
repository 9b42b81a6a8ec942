// Finding the files that models and materials name, on file systems whose names are
// case-sensitive while the names in model files often are not (they were written where
// letter case does not matter).
#pragma once

#include <string>

namespace vornek {

// The file as named when FileStreamExists reports it; otherwise the file whose path matches
// the name folder by folder without regard to ASCII letter case (at each level the exact name
// first, then the first match in name order); empty when there is none.
std::string FindFileIgnoringCase(const std::string& fileName);

// Where a texture a model names is: beside the model file, then from the current folder, each
// time as named and then ignoring letter case (a name from the root only as it is given and
// then ignoring case); empty when it is nowhere.
std::string FindModelTexture(const std::string& textureName, const std::string& modelFileName);

} // namespace vornek
