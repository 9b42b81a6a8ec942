/*
 * Turns a file name whose letter case may be off into the name of a file that is there.
 * FindModelTexture tries two places and hands each to FindFileIgnoringCase, which rebuilds the
 * path one part at a time and lists a folder just where the exact part is missing. Failure comes
 * back as an empty string, and nothing is kept between calls.
 */
#include "FileSearch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "ApplicationFileIO.h"

namespace vornek {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    // Equal sizes must be established first, since the three-iterator std::equal would read past a
    // shorter b; unsigned char keeps bytes above 127 in the range std::tolower accepts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The entry of folder named like name ignoring case, the first in name order; empty when none.
std::string EntryIgnoringCase(const std::filesystem::path& folder, const std::string& name)
{
    std::error_code error;
    std::vector<std::string> matches;
    // A listing error ends the loop, and the matches found so far still count.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (SameIgnoringCase(entry, name))
            matches.push_back(entry);
    }
    // Listing order is unspecified, so the smallest name makes the choice repeatable: "A.TGA" wins
    // over "a.tga".
    return matches.empty() ? std::string() : *std::min_element(matches.begin(), matches.end());
}

std::string FolderOf(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

} // namespace

std::string FindFileIgnoringCase(const std::string& fileName)
{
    if (fileName.empty())
        return std::string();
    if (FileStreamExists(fileName))
        return fileName;
    // Folder by folder: each level keeps its exact name when it is there.
    const std::filesystem::path given(fileName);
    std::filesystem::path found = given.root_path();
    for (const std::filesystem::path& part : given.relative_path()) {
        const std::string name = part.string();
        std::error_code error;
        // A directory listing omits "." and "..", so they are taken as they stand.
        if (name == "." || name == ".." || std::filesystem::exists(found / part, error)) {
            found /= part;
            continue;
        }
        const std::string match = EntryIgnoringCase(found, name);
        if (match.empty())
            return std::string();
        found /= match;
    }
    const std::string path = found.string();
    return FileStreamExists(path) ? path : std::string();
}

std::string FindModelTexture(const std::string& textureName, const std::string& modelFileName)
{
    if (textureName.empty())
        return std::string();
    if (textureName[0] == '/')
        return FindFileIgnoringCase(textureName);
    for (const std::string& candidate : {FolderOf(modelFileName) + textureName, textureName}) {
        std::string found = FindFileIgnoringCase(candidate);
        if (!found.empty())
            return found;
    }
    return std::string();
}

} // namespace vornek
