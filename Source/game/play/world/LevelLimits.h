#pragma once
// What one running level holds at most in its physics world, whatever its
// description or its scripts make. A shared campaign is code and data from
// anyone, and Box2D's step grows with what the world holds: the contacts it
// solves (a pile of n bricks that all touch makes n * n / 2 of them), the
// bodies that move, and the pairs its broad phase looks at for every body
// that moved. Past these limits the level stays playable: bricks that would
// move are made static, bricks stop making new contacts with each other, and
// bricks piled at one place and bonuses past the limits are not added; each
// with one log line per level.
//
// Every limit is well above what a real level holds: a full playfield has
// about 400 bricks, which touching each other make about 1,600 contacts, and
// a level has a few dozen bonuses falling at once (the stock campaign's
// levels have at most 24 bricks and a dozen that move). And every limit is
// low enough that a level at it, whichever it is, starts in well under a
// second and plays frames well under 50 ms on two cores of a machine whose
// other cores are busy: each physics step and level update pays for every
// brick, every contact and every body that moves.
#include <cstddef>
#include <string>
#include <utility>

namespace kd {
namespace limits {

/// Bricks whose bodies move (every physical state but static) at one time.
/// The bricks a level makes past it (by its description, a script's
/// CreateBrick or SetPhysicalState) are made static.
/// Packed so that each touches its eight neighbours, this many make fewer
/// contacts than MaxContactsForBricks, so they all meet (see below).
constexpr size_t MaxMovingBricks = 500;

/// Bricks the level holds at one time (those built from its description and
/// by its scripts, until they leave play); one more is not built. A script
/// that makes bricks frame after frame would otherwise make every physics
/// step longer without end. A level of this many static bricks takes about
/// a tenth of a second to start and a few milliseconds a frame.
constexpr size_t MaxBricks = 10000;

/// Bricks a brick being built may overlap (by their bounding boxes). Box2D
/// meets every pair of overlapping bodies that were made or moved since the
/// last step, so a pile of n bricks at one place costs n * n / 2 pairs at
/// once whatever the bricks are; a brick built where this many lie already
/// is not built. Bricks side by side overlap their neighbours' boxes, up to
/// eight of them.
constexpr size_t MaxBricksAtOnePlace = 128;

/// Contacts of the physics world past which two bricks that meet make no
/// new contact: they pass through each other. Contacts of balls, the paddle,
/// bullets, bonuses and gems are always made, so play goes on. Box2D solves
/// every contact in every step: this many cost a step about 5 ms.
constexpr int MaxContactsForBricks = 5000;

// Bricks of a real size touch eight others at most, so the contacts of the
// bricks that may move stay under the limit. (Bricks a few pixels small meet
// more through the margins Box2D gives every body.)
static_assert(MaxMovingBricks * 8 < static_cast<size_t>(MaxContactsForBricks),
              "the bricks that may move must all be able to meet");

/// Bonuses in the level at one time; one more is not added.
constexpr size_t MaxBonuses = 300;

/// Explosions a level script adds (AddExplosion) while the level holds this
/// many explosions are not added. Each lives its countdown, and its burst
/// of sparks a little longer: a script that adds them without end would
/// otherwise hold a burst and its particles for each of them.
constexpr size_t MaxExplosions = 300;

/// Joints between bricks (a script's Connect) in the level at one time; one
/// more is not made. A level chains a few bricks; a script that connects
/// bricks without end would make every step, and every brick that leaves
/// with its joints, longer without end.
constexpr size_t MaxJoints = 1000;

/// Particle systems alive in the level at one time (each engine system of
/// the composite effects on its bricks, balls, paddle and objects and of its
/// own), and the particles they show or may still show (a system that may
/// still emit counts as many as it may hold: a continuous effect counts what
/// it grows to from its start). An effect that starts while the level is at
/// either limit, or would pass it, makes no particle; those that run go on.
/// Every system costs its update and every particle its drawing each frame.
/// The busiest play (300 bricks bursting as they break, 8 balls with trails
/// of sparks and ten effects running) reaches about 120 systems and 1,300
/// particles.
constexpr size_t MaxParticleSystems = 250;
constexpr size_t MaxParticles = 3000;
/// The same for the effects the level's description and scripts make (on
/// its bricks, balls and objects and on itself, and copies of them: a
/// brick's burst as it breaks, a ball's trail as it leaves), together. A
/// description or a script may put a continuous effect on every brick: the
/// sparks of a few thousand such effects once took hundreds of milliseconds
/// a frame. These limits keep what they show to a small part of a frame
/// (ten streams of sparks); the stock campaign's levels make a few such
/// systems (their mines' blasts). Bonus markers are not counted here (below).
constexpr size_t MaxLevelEffectSystems = 32;
constexpr size_t MaxLevelEffectParticles = 400;
static_assert(MaxLevelEffectSystems <= MaxParticleSystems && MaxLevelEffectParticles <= MaxParticles,
              "the level's own effects are a part of all its effects");

/// The bonus markers of the level's bricks (the game's own sign that a brick
/// holds a bonus, whether the description or a script made the brick) are
/// bounded apart from every other effect: they count neither against the
/// limits of all the level's effects nor against those of its description's
/// and scripts' effects, so that a level whose bricks all hold bonuses shows
/// each brick's marker, its scripts' blasts and the game's sparks and trails
/// alike. Rows of bricks holding bonuses over most of a playfield (a full one
/// holds about 400 bricks) show every marker; the stock campaign's levels
/// have at most 4 such bricks. Past the bound the bricks built show no marker
/// (their bonuses still drop). The shipped marker is one system of 12
/// particles; each costs its update and drawing every frame, and redrawing
/// what lies under it: 250 of them take about 3 ms of a frame.
constexpr size_t MaxBonusMarkerSystems = 250;
constexpr size_t MaxBonusMarkerParticles = 3000;

/// The log lines of one limit in one level: a line the first time the level
/// goes past it, then a count only, so a level that keeps trying costs no
/// more log than one that tries once; when the level ends, one line with the
/// count, if it went past more than once.
class CLimitNotice
{
public:
    /// `summary`: the end line's text after the count ("bricks were made
    /// static"); empty for no end line.
    explicit CLimitNotice(std::string summary) : m_Summary(std::move(summary)) {}
    /// One more time past the limit; the first of a level logs `text`.
    void Note(const std::string& text);
    /// The level ends: the count is logged (see above) and starts again from 0.
    void EndLevel();
    size_t GetCount() const { return m_Count; }

private:
    std::string m_Summary;
    size_t m_Count = 0;
};

} // namespace limits
} // namespace kd
