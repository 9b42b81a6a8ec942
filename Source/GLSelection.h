// Selection names of one selection pass and the objects the pass hit. During the pass
// every scene object gets a name of its own before it draws; afterwards the hit records
// OpenGL wrote are read back into the objects they name, nearest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vornek {

class TGLBaseSceneObject;

// What a selection pass found under its region: an object, and the objects drawn for it
// as proxied sub-objects (the scene a shadow plane draws again as shadows), outermost first.
struct TGLPickRecord {
    TGLBaseSceneObject* Object = nullptr;
    std::vector<TGLBaseSceneObject*> SubObjects;
    // Nearest and farthest window depth (0 to 1) of what was drawn inside the region.
    float NearDepth = 0;
    float FarDepth = 0;
};
using TGLPickList = std::vector<TGLPickRecord>;

// The name table of one selection pass, owned by the buffer that runs it. Names are
// numbers from 1, given in the order objects first ask; 0 names nothing.
class TGLSelectionNames {
public:
    uint32_t NameOf(const TGLBaseSceneObject* object);
    // None for a name this pass did not give.
    TGLBaseSceneObject* ObjectOf(uint32_t name) const;

    // The object's name becomes the top of OpenGL's name stack; returns the name it replaced.
    uint32_t Load(const TGLBaseSceneObject* object);
    // Puts back a name Load replaced.
    void Restore(uint32_t name);
    // A proxied sub-object: its name goes on the stack above the current one, until Pop.
    void Push(const TGLBaseSceneObject* object);
    void Pop();

    // Turns `count` hit records of OpenGL's select buffer (`size` words) into pick records,
    // nearest first (hits at equal depth in the order they were recorded). Records whose
    // first name is not one of this pass are left out, as are the sub-objects it does not
    // know; the hits of one name path are merged into one record.
    TGLPickList ReadHits(const uint32_t* hits, size_t size, int count) const;

private:
    std::unordered_map<const TGLBaseSceneObject*, uint32_t> names_;
    std::vector<TGLBaseSceneObject*> objects_;
    uint32_t current_ = 0;
};

// Names the object on the stack for the time it draws in a selection pass: loaded in place
// of the current name, or pushed above it for a proxied sub-object. Does nothing without
// a name table (any pass other than a selection pass).
class TGLSelectionNameScope {
public:
    TGLSelectionNameScope(TGLSelectionNames* names, const TGLBaseSceneObject* object, bool proxied);
    ~TGLSelectionNameScope();
    TGLSelectionNameScope(const TGLSelectionNameScope&) = delete;
    TGLSelectionNameScope& operator=(const TGLSelectionNameScope&) = delete;

private:
    TGLSelectionNames* names_;
    bool proxied_;
    uint32_t replaced_ = 0;
};

} // namespace vornek
