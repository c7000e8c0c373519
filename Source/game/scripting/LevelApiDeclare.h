#pragma once
// The sections of the level API, each adding its declarations to the group
// in the API's fixed order. CreateLevelLuaNamespace (LevelApi.cpp) calls them
// in this order; each is defined in the file named beside it.
#include <cstddef>
#include <type_traits>

#include "game/play/world/LevelObject.h"
#include "qv/lua/qvbind/KeptMemory.h"

namespace qvbind { namespace i { class Namespace; } }

namespace kd {
namespace levelapi {

/// What a level script pays for keeping an object of a level class alive
/// (GenericClass::SetKeptBytes): the object's own account, whatever class of
/// the level API the record names it by.
template <class T>
size_t KeptBytesOf(const void* object)
{
    const T* typed = static_cast<const T*>(object);
    if constexpr (std::is_base_of<CLevelObject, T>::value)
        return typed->GetKeptBytes();
    else if (const CLevelObject* levelObject = dynamic_cast<const CLevelObject*>(typed))
        return levelObject->GetKeptBytes();
    else
        return qvbind::i::HeapBlockBytes(sizeof(T));
}

/// SafeBrickVectorT and its positions (LevelApiSafeBricks.cpp).
void DeclareSafeBrickVector(qvbind::i::Namespace* ns);
/// GetElapsedTime and Error (LevelApi.cpp).
void DeclareFreeFunctions(qvbind::i::Namespace* ns);
/// CPlayer, CEffectOwner, CLevelObject, CBoard, CBoardPtrT, CBall, CBallPtrT,
/// CAnimatedObject (LevelApiObjects.cpp).
void DeclareObjects(qvbind::i::Namespace* ns);
/// CBrick (LevelApiBrick.cpp).
void DeclareBrick(qvbind::i::Namespace* ns);
/// CSafeBrick (LevelApiSafeBricks.cpp).
void DeclareSafeBrick(qvbind::i::Namespace* ns);
/// CBrickPtrT, CBonus, CBonusPtrT (LevelApiObjects.cpp).
void DeclareBrickPointerAndBonus(qvbind::i::Namespace* ns);
/// CEffect, CBallEffect, CBoardEffect, CGem and their pointer classes, for
/// the level state only (LevelApiObjects.cpp).
void DeclareLevelStateParameterClasses(qvbind::i::Namespace* ns);
/// CSafeBrickIterator (LevelApiSafeBricks.cpp).
void DeclareSafeBrickIterator(qvbind::i::Namespace* ns);
/// CLevel and its four unnamed object iterators (LevelApiLevel.cpp).
void DeclareLevel(qvbind::i::Namespace* ns);

} // namespace levelapi
} // namespace kd
