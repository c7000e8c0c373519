#pragma once
// The leaderboard and achievement service. This platform has none: it never
// signs a player in, so scores are not sent anywhere (the record table keeps
// them) and the views never open. Every request still answers: a sign-in
// reports "not signed in" and a view reports its dismissal, both on the main
// thread at the next ProcessGameCenterCallbacks, never inside the request.
//
// Achievement progress is kept in the cache "gc_base.dat" in the
// application-data folder until the service confirms it, so nothing a player
// earns is lost:
//   offset 0: record count N, unsigned 32-bit little-endian;
//   then N records of 416 bytes: the identifier as NUL-terminated UTF-32
//   little-endian text (at most 100 characters, 404 bytes), the progress in
//   percent as a little-endian double at 404, the pending byte at 412 (1 while
//   the progress still has to be reported), three unused bytes.
// The file is always rewritten whole, through a temporary file.
#include <cstdint>
#include <string>
#include <vector>

namespace kd {

/// Called with the player's sign-in state.
typedef void (*GameCenterAuthCallback)(bool authenticated);
/// Called when a view is dismissed.
typedef void (*GameCenterViewCallback)();

/// Whether the system offers the service: never on this platform.
bool IsGameCenterAvailable();
/// Starts the sign-in; `callback` (may be null) later receives the result.
void AuthenticateLocalPlayer(GameCenterAuthCallback callback);
/// Whether a player is signed in.
bool IsLocalPlayerAuthenticated();
/// Sends a score to a leaderboard when a player is signed in; otherwise the
/// score is dropped here (the record table has it).
void ReportScore(const std::string& leaderboard, int score);

/// Raises the cached progress of an achievement (percent, 100 is complete)
/// and reports what is pending when a player is signed in.
void ReportAchievementProgress(const std::wstring& achievement, double percent);
/// ReportAchievementProgress with 100.
void CompleteAchievement(const std::wstring& achievement);
/// Asks the service to forget the player's achievements (signed in only);
/// the cache is left alone.
void ResetAchievements();

/// Present a view; `callback` (may be null) runs when it is dismissed. A view
/// that cannot be shown counts as dismissed at once.
void ShowLeaderboardView(GameCenterViewCallback callback);
void ShowGameCenterView(GameCenterViewCallback callback);
void ShowAchievementsView(GameCenterViewCallback callback);

/// Runs, on the calling (main) thread, the answers that have arrived since the
/// last call, in their order. The application calls it once per update.
void ProcessGameCenterCallbacks();

// The achievement cache.
struct AchievementCacheRecord
{
    static const size_t IdentifierCapacity = 101; ///< 100 characters and the terminator
    static const size_t Size = 416;               ///< bytes of one record in the file
    std::wstring Identifier;
    double Progress = 0.0;
    bool Pending = true;
};

/// Reads "gc_base.dat" once per run (a failed read is not retried); records
/// that cannot be read whole or carry no valid identifier or progress are
/// logged and left out.
void LoadAchievementCache();
/// The cache in file order.
std::vector<AchievementCacheRecord> GetAchievementCache();
/// Raises the first record of that identifier whose progress is lower (it
/// becomes pending again), or appends a pending record; then saves. False
/// (logged, nothing changed) for an empty identifier, one longer than 100
/// characters, or a progress that is not a finite number.
bool SetCachedAchievementProgress(const std::wstring& achievement, double percent);
/// Writes the whole cache; false (logged, the previous file kept) on failure.
bool SaveAchievementCache();
/// The cache file's path (UTF-8).
std::string GetAchievementCachePath();
/// The service's answer to a progress report: success removes the first record
/// of that identifier unless its progress was raised past the reported one
/// meanwhile (then it stays pending); failure marks every record of that
/// identifier pending again without writing the file.
void OnAchievementReported(const std::wstring& achievement, double reported, bool failed);
/// Forgets the cache in memory and lets the next load read the file again
/// (a new application-data folder, or tests).
void ResetAchievementCacheState();

} // namespace kd
