/*
 * Hands out the numbers that OpenGL's selection mode reports and turns its hit records back into
 * scene objects. While the scene draws, TGLSelectionNameScope keeps an object's name on the name
 * stack for its own lifetime. After the pass ReadHits decodes the select buffer, and it has to use
 * the same table, because a name has a meaning only in the table that gave it.
 */
#include "GLSelection.h"

#include <GL/gl.h>

#include <algorithm>

namespace vornek {

// An object that asks again gets its first name. The third new object is stored at objects_[2] and
// gets name 3, which ObjectOf turns back by subtracting 1.
uint32_t TGLSelectionNames::NameOf(const TGLBaseSceneObject* object)
{
    const auto found = names_.find(object);
    if (found != names_.end())
        return found->second;
    objects_.push_back(const_cast<TGLBaseSceneObject*>(object));
    const auto name = static_cast<uint32_t>(objects_.size());
    names_.emplace(object, name);
    return name;
}

TGLBaseSceneObject* TGLSelectionNames::ObjectOf(uint32_t name) const
{
    return name >= 1 && name <= objects_.size() ? objects_[name - 1] : nullptr;
}

uint32_t TGLSelectionNames::Load(const TGLBaseSceneObject* object)
{
    const uint32_t replaced = current_;
    Restore(NameOf(object));
    return replaced;
}

// glLoadName fails on an empty name stack, so a name must have been pushed before.
void TGLSelectionNames::Restore(uint32_t name)
{
    current_ = name;
    glLoadName(name);
}

void TGLSelectionNames::Push(const TGLBaseSceneObject* object) { glPushName(NameOf(object)); }

void TGLSelectionNames::Pop() { glPopName(); }

TGLPickList TGLSelectionNames::ReadHits(const uint32_t* hits, size_t size, int count) const
{
    // Per name path: the merged record and its depths as OpenGL gave them, which order the
    // records more finely than floats near the far plane can.
    struct TPathHits {
        std::vector<uint32_t> path;
        uint32_t nearest, farthest;
    };
    std::vector<TPathHits> found;
    // size - at cannot wrap, since a record is accepted only if it fits: with 5 words left, one
    // with 2 names passes and one with 3 ends the reading.
    size_t at = 0;
    // A record: the number of names, the nearest and farthest depth, then the names.
    for (int i = 0; i < count && size - at >= 3; ++i) {
        const uint32_t nameCount = hits[at];
        if (nameCount > size - at - 3)
            break;
        const TPathHits hit{std::vector<uint32_t>(hits + at + 3, hits + at + 3 + nameCount), hits[at + 1],
                            hits[at + 2]};
        at += 3 + nameCount;
        if (hit.path.empty() || !ObjectOf(hit.path[0]))
            continue;
        // Paths are compared whole, so an object hit directly and through a proxy gives two
        // records.
        const auto same =
            std::find_if(found.begin(), found.end(), [&](const TPathHits& f) { return f.path == hit.path; });
        if (same == found.end()) {
            found.push_back(hit);
            continue;
        }
        same->nearest = std::min(same->nearest, hit.nearest);
        same->farthest = std::max(same->farthest, hit.farthest);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const TPathHits& a, const TPathHits& b) { return a.nearest < b.nearest; });

    // Depths arrive as integers scaled by 2^32 - 1. The product is taken in double because a float
    // cannot hold 32 significant bits.
    constexpr double DepthScale = 1.0 / 4294967295.0;
    TGLPickList result;
    for (const TPathHits& f : found) {
        TGLPickRecord record;
        record.Object = ObjectOf(f.path[0]);
        for (size_t k = 1; k < f.path.size(); ++k)
            if (TGLBaseSceneObject* sub = ObjectOf(f.path[k]))
                record.SubObjects.push_back(sub);
        record.NearDepth = static_cast<float>(f.nearest * DepthScale);
        record.FarDepth = static_cast<float>(f.farthest * DepthScale);
        result.push_back(std::move(record));
    }
    return result;
}

TGLSelectionNameScope::TGLSelectionNameScope(TGLSelectionNames* names, const TGLBaseSceneObject* object,
                                             bool proxied)
    : names_(names), proxied_(proxied)
{
    if (!names_)
        return;
    if (proxied_)
        names_->Push(object);
    else
        replaced_ = names_->Load(object);
}

TGLSelectionNameScope::~TGLSelectionNameScope()
{
    if (!names_)
        return;
    if (proxied_)
        names_->Pop();
    else
        names_->Restore(replaced_);
}

} // namespace vornek
