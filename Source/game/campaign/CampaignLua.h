#pragma once
// The campaign model's Lua namespace kd.le: the classes CCampaign, CCampaigns
// and Brick and the table g_Campaigns with Instance. Menus and the campaign
// editor screens list, create, edit, save and delete campaigns through it.
namespace qvbind { class CHost; }

namespace kd {
namespace le {

/// Publishes kd.le into the host's state (once per state: a second call is
/// refused by the host and reported).
void RegisterLuaApi(qvbind::CHost& host);

} // namespace le
} // namespace kd
