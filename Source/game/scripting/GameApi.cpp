// The game API's registration in its fixed order (being built).
#include "game/scripting/GameApi.h"

#include "game/scripting/GameApiDeclare.h"
#include "game/scripting/LevelApi.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/Bind.h"

namespace kd {

namespace gameapi {

void DeclareMainLua(qvbind::i::Namespace*) {}
void DeclareWindowAndServiceFunctions(qvbind::i::Namespace*) {}
void DeclareProfileNameFunctions(qvbind::i::Namespace*) {}
void DeclareModalWindow(qvbind::i::Namespace*) {}

} // namespace gameapi

void RegisterGameLuaApi(qv::lua::CLua& lua)
{
    using namespace gameapi;
    if (!qvbind::BeginDeclarations(&lua))
    {
        lua.ReportError("%s", "host stack overflow");
        return;
    }
    qvbind::i::Namespace* kd = qvbind::NewNamespace("kd");
    DeclareMainLua(kd);
    DeclareDialogMenuAndGameWindow(kd);
    DeclareWindowAndServiceFunctions(kd);
    DeclareFormatString(kd);
    DeclareTableSliderAndBranch(kd);
    DeclareCampaignInfo(kd);
    DeclareProfileNameFunctions(kd);
    DeclareProfilesAndDifficulty(kd);
    DeclareGameOptions(kd);
    DeclareRecordTable(kd);
    DeclareLevelEffects(kd);
    qvbind::AddNamespace(kd, CreateLevelLuaNamespace());
    DeclareBrickTemplate(kd);
    DeclareConversions(kd);
    DeclareModalWindow(kd);
    DeclareBrickTemplateRenderer(kd);
    DeclareFileCheckerAndApp(kd);
    DeclareStatistics(kd);
    DeclareBackground(kd);
    DeclareBackgroundWidget(kd);
    DeclareMusicPlayer(kd);
    DeclareGuiEffects(kd);
    DeclareLoadWindow(kd);
    DeclareTextSlideWidget(kd);
    DeclareKeyDownWindow(kd);
    DeclareTime(kd);
    lua.Insert(kd);
    qvbind::EndDeclarations();
}

} // namespace kd
