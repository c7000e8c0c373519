// Game services for the main state's scripts: a read-only view of the brick
// templates, the data-file checker with its records and their cursor, the
// application's restart and play-test flags and game folder, level
// backgrounds and the music player.
//
// Brick templates reach scripts through the campaign API's brick description
// (`kd.le.Brick.Template`), which hands out this class; no constructor makes
// one. A template's destruction-effect data has no class of its own for
// scripts: asking for it is reported and gives nil.
#include "game/scripting/GameApiDeclare.h"
#include "game/scripting/GameApiInstance.h"

#include "game/play/world/Background.h"
#include "game/campaign/BrickTemplate.h"
#include "game/scene/EffectData.h"
#include "game/screens/FileChecker.h"
#include "game/screens/GameApplication.h"
#include "game/services/MusicPlayer.h"
#include "qv/core/Application.h"
#include "qv/core/Settings.h"
#include "qv/gui/Widget.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/misc/GenericIterator.h"

#include <cstdint>
#include <string>

namespace kd {
namespace gameapi {

using namespace qvbind;

namespace {

// Shape and physical state are read as unsigned 32-bit numbers, so a stored
// -1 reads as 4294967295.
uint32_t GetShape(const CBrickTemplate& t) { return static_cast<uint32_t>(t.GetShape()); }
uint32_t GetPhysicalState(const CBrickTemplate& t) { return static_cast<uint32_t>(t.GetPhysicalState()); }
EffectDataPtr GetDestroyEffect(const CBrickTemplate& t) { return t.GetDestroyEffect(); }

int GetState(const CFileChecker& checker) { return checker.GetState(); }
float GetProgress(const CFileChecker& checker) { return checker.GetProgress(); }

typedef qv::misc::CGenericIterator<CFileChecker::FileInfoList> FileInfoCursor;

/// A cursor at the first changed file of the checker's own list: records
/// changed through it change in the checker. It ends with the checker.
FileInfoCursor GetChangedFiles(CFileChecker& checker)
{
    return FileInfoCursor(checker.GetScriptFiles(), checker.GetScriptFilesLife());
}

// A copy the script owns, read-only.
const std::string GetGameFolder(const CGameApplication& app) { return app.GetGameFolder(); }

} // namespace

void DeclareBrickTemplate(i::Namespace* kd)
{
    i::CCl<CBrickTemplate>* c = Class<CBrickTemplate>("CBrickTemplate");
    c->Constant("ShapeRectangle", static_cast<double>(CBrickTemplate::ShapeRectangle))
        .Constant("ShapeTriangle", static_cast<double>(CBrickTemplate::ShapeTriangle))
        .Constant("ShapeCircle", static_cast<double>(CBrickTemplate::ShapeCircle))
        .Constant("PhysicalDynamic", static_cast<double>(CBrickTemplate::PhysicalDynamic))
        .Constant("PhysicalNoMovement", static_cast<double>(CBrickTemplate::PhysicalNoMovement))
        .Constant("PhysicalNoRotation", static_cast<double>(CBrickTemplate::PhysicalNoRotation))
        .Constant("PhysicalRestrainMovement", static_cast<double>(CBrickTemplate::PhysicalRestrainMovement))
        .Constant("PhysicalStatic", static_cast<double>(CBrickTemplate::PhysicalStatic));
    c->Method("GetId", &CBrickTemplate::GetId)
        .Method("GetMaxHp", &CBrickTemplate::GetMaxHp)
        .Method("GetHpFromHardSide", &CBrickTemplate::GetHpFromHardSide)
        .Method("GetShape", &GetShape)
        .Method("GetSetting", &CBrickTemplate::GetSetting)
        .Method("GetFlags", &CBrickTemplate::GetFlags)
        .Method("GetMass", &CBrickTemplate::GetMass)
        .Method("GetShapeSize", &CBrickTemplate::GetShapeSize)
        .Method("GetAngle", &CBrickTemplate::GetAngle)
        .Method("GetScore", &CBrickTemplate::GetScore)
        .Method("GetLightCoefficient", &CBrickTemplate::GetLightCoefficient)
        .Method("GetPhysicalState", &GetPhysicalState)
        .Method("GetRestrainDirection", &CBrickTemplate::GetRestrainDirection)
        .Method("GetDestroyEffect", &GetDestroyEffect);
    AddClass(kd, c);
}

void DeclareFileCheckerAndApp(i::Namespace* kd)
{
    i::CCl<CFileChecker>* checker = Class<CFileChecker>("CFileChecker");
    checker->Base<qv::gui::CWidget>();
    checker->Constructor<const qv::StringA88&>();
    checker->Constant("StateChecking", static_cast<double>(CFileChecker::StateRunning))
        .Constant("StateCheckingEnded", static_cast<double>(CFileChecker::StateFinished));
    checker->Method("Run", &CFileChecker::Run)
        .Method("GetState", &GetState)
        .Method("GetProgress", &GetProgress)
        .Method("Abort", &CFileChecker::Abort)
        .Method("Pause", &CFileChecker::Pause)
        .Method("EnumChangedFiles", &CFileChecker::EnumChangedFiles)
        .Method("GetChangedFiles", &GetChangedFiles);
    AddClass(kd, checker);

    i::Namespace* inner = NewNamespace("CFileChecker");
    i::CCl<CFileChecker::FileInfo>* info = Class<CFileChecker::FileInfo>("FileInfo");
    info->Constructor<>();
    info->Member("Location", &CFileChecker::FileInfo::Location)
        .Member("Name", &CFileChecker::FileInfo::Name)
        .Member("Size", &CFileChecker::FileInfo::Size)
        .Member("Zip", &CFileChecker::FileInfo::Zip);
    AddClass(inner, info);
    AddClass(inner, i::DeclareCursorClass<FileInfoCursor>("IterFileInfsT"));
    AddNamespace(kd, inner);

    // The application object is kd::CKDApp; scripts know it by that name.
    i::CCl<CGameApplication>* app = Class<CGameApplication>("CKDApp");
    app->Base<qv::core::CApplication>();
    app->Method("SetNeedRestart", &CGameApplication::SetNeedRestart)
        .Method("IsNeedRestart", &CGameApplication::IsNeedRestart)
        .Method("IsPlayTest", &CGameApplication::IsPlayTest)
        .Method("GetGameFolder", &GetGameFolder);
    AddClass(kd, app);
}

void DeclareBackground(i::Namespace* kd)
{
    // The background makes its own timer group under the root group; nil
    // given to Load leaves it empty.
    i::CCl<CBackground>* c = Class<CBackground>("CBackground");
    c->Constructor<>();
    c->Method("Load", static_cast<void (CBackground::*)(const qv::core::CSettingsGroup*)>(&CBackground::Load))
        .Method("Play", &CBackground::Play)
        .Method("Stop", &CBackground::Stop)
        .Method("Pause", &CBackground::Pause);
    AddClass(kd, c);
}

void DeclareMusicPlayer(i::Namespace* kd)
{
    i::CCl<CMusicPlayer>* c = Class<CMusicPlayer>("CMusicPlayer");
    c->Method("PlayFromSetting", &CMusicPlayer::PlayFromSetting).Method("StopWithoutSlide", &CMusicPlayer::StopWithoutSlide);
    AddClass(kd, c);
    DeclareInstanceTable<CMusicPlayer>(kd, "g_MusicPlayer");
}

} // namespace gameapi
} // namespace kd
