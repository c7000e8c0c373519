/*
 * Loads a declared sound as a stream or a sample, supplies channels to play it on, and limits how
 * often it may start. Load either creates the mixer handle or, for on-demand samples, only notes
 * the path, and GetChannel then loads at the first request. CanPlay reads the play count and last
 * start time that OnSoundStarted and OnSoundStopped maintain, so those two calls must be paired.
 */
#include "qv/sound/SoundType.h"

#include "qv/misc/GamePack.h"
#include "qv/sound/AudioManager.h"
#include "qv/sound/SoundLog.h"
#include "qv/sound/backend/AudioDevice.h"
#include "qv/sound/backend/Mixer.h"

#include <map>

namespace qv {
namespace sound {

using backend::CMixer;
using backend::GetMixer;

namespace {
// Stream files stay open for the life of the process: the stream decodes from
// this memory, and several types may share one file.
// The data of streamed files, by path, as the pack gave it: it stays in
// place for as long as the pack does, and is taken again from a pack that
// was opened anew.
std::map<std::string, const void*>& StreamFiles(const misc::CGamePack& pack)
{
    // Allocated once and never deleted, so the map is not destroyed by static cleanup at exit.
    static std::map<std::string, const void*>* files = new std::map<std::string, const void*>;
    static uint32_t generation = 0;
    if (generation != pack.GetGeneration())
    {
        files->clear();
        generation = pack.GetGeneration();
    }
    return *files;
}
} // namespace

CSoundType::CSoundType() : m_Timer(core::CAudioManager::Instance().GetGroupTimer()->AttachTimer()) {}

// Copies share the mixer handle but get their own timer. The destructor does not free the handle;
// that happens through Free.
CSoundType::CSoundType(const CSoundType& o)
    : CBaseSound(o), m_Handle(o.m_Handle), m_File(o.m_File), m_Length(o.m_Length), m_PlayCount(o.m_PlayCount),
      m_MaxConcurrent(o.m_MaxConcurrent), m_LastStart(o.m_LastStart), m_ConcurrentDelay(o.m_ConcurrentDelay),
      m_Timer(o.m_Timer ? o.m_Timer->Clone() : core::TimerPtr())
{
}

CSoundType& CSoundType::operator=(const CSoundType& o)
{
    // Without this, self-assignment would destroy the timer and then try to clone it.
    if (this == &o)
        return *this;
    CBaseSound::operator=(o);
    m_Handle = o.m_Handle;
    m_File = o.m_File;
    m_Length = o.m_Length;
    m_PlayCount = o.m_PlayCount;
    m_MaxConcurrent = o.m_MaxConcurrent;
    m_LastStart = o.m_LastStart;
    m_ConcurrentDelay = o.m_ConcurrentDelay;
    if (m_Timer)
        m_Timer->Destroy();
    m_Timer = o.m_Timer ? o.m_Timer->Clone() : core::TimerPtr();
    return *this;
}

CSoundType::~CSoundType()
{
    if (m_Timer)
        m_Timer->Destroy();
}

bool CSoundType::Load(const char* path, int maximum, bool onDemand)
{
    if (m_Handle || !path)
        return false;
    m_MaxConcurrent = maximum;
    CMixer* mixer = GetMixer();
    misc::CGamePack& pack = misc::CGamePack::Instance();
    // A maximum of 1 selects a stream, for which onDemand has no effect; other values use a
    // sample.
    if (maximum == 1)
    {
        auto& files = StreamFiles(pack);
        auto it = files.find(path);
        if (it == files.end())
        {
            const void* data = pack.OpenFile(path, nullptr);
            if (!data)
                return false;
            it = files.emplace(path, data).first;
        }
        uint32_t size = pack.GetFileSize(it->second);
        m_Handle = mixer ? mixer->StreamCreateFile(it->second, size) : 0;
        if (!m_Handle)
        {
            LogSound(3, "Cannot create sound from file \"%s\", error=%d", path,
                     mixer ? CMixer::GetLastError() : static_cast<int>(backend::ErrorInit));
            return false;
        }
        // The mixer cannot be null from here on, since the handle is nonzero only when a mixer
        // created it.
        backend::ChannelInfo info{};
        bool ok = mixer->ChannelGetInfo(m_Handle, &info);
        if (ok)
            m_Frequency = static_cast<float>(info.Frequency);
        uint64_t bytes = mixer->ChannelGetLength(m_Handle);
        // Milliseconds, or -1 when the mixer cannot tell the length.
        m_Length = bytes == backend::kBadBytes ? -1.0 : mixer->ChannelBytes2Seconds(m_Handle, bytes) * 1000.0;
        return ok;
    }
    if (!pack.FileExists(path))
        return false;
    if (onDemand)
    {
        // Only the file's existence has been checked; the handle stays 0, and a damaged file shows
        // up at the first GetChannel.
        m_File = path;
        return true;
    }
    return LoadSample(path);
}

bool CSoundType::LoadSample(const char* path)
{
    if (m_Handle)
        return true;
    misc::CGamePack& pack = misc::CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.OpenFile(path, &size);
    if (!data)
        return false;
    CMixer* mixer = GetMixer();
    m_Handle = mixer ? mixer->SampleLoad(data, size, 8) : 0;
    // Read before any further call could replace the error. The pack data is then closed on
    // success and failure alike, unlike a stream's data, which must stay open.
    int error = mixer ? CMixer::GetLastError() : static_cast<int>(backend::ErrorInit);
    pack.CloseFile(data);
    if (!m_Handle)
    {
        LogSound(3, "Cannot create sound from file \"%s\", error=%d", path, error);
        return false;
    }
    backend::ChannelInfo info{};
    if (mixer->SampleGetInfo(m_Handle, &info))
        m_Frequency = static_cast<float>(info.Frequency);
    m_Length = mixer->ChannelBytes2Seconds(m_Handle, mixer->ChannelGetLength(m_Handle)) * 1000.0;
    return true;
}

void CSoundType::Free()
{
    if (!m_Handle)
        return;
    if (CMixer* mixer = GetMixer())
    {
        if (IsStream())
            mixer->StreamFree(m_Handle);
        else
            mixer->SampleFree(m_Handle);
    }
    m_Handle = 0;
}

void CSoundType::UnloadOnDemand()
{
    // Only on-demand types keep a path; another type could not be reloaded by GetChannel after
    // being freed.
    if (!m_File.empty())
        Free();
}

uint32_t CSoundType::GetChannel()
{
    // Also reloads after UnloadOnDemand. When loading fails the handle stays 0, so the next
    // request tries again.
    if (!m_Handle && !m_File.empty())
        LoadSample(m_File.c_str());
    if (!m_Handle || !GetMixer())
        return 0;
    if (IsStream())
        return m_Handle;
    return GetMixer()->SampleGetChannel(m_Handle);
}

bool CSoundType::CanPlay() const
{
    float now = m_Timer ? m_Timer->GetTime() : 0.0f;
    // A negative limit switches its test off, while a maximum of 0 refuses every start. With a
    // delay of 100 and a last start at 1000, time 1099 is refused and 1100 accepted.
    return (m_MaxConcurrent < 0 || m_PlayCount < m_MaxConcurrent) &&
           (m_ConcurrentDelay < 0.0f || now >= m_LastStart + m_ConcurrentDelay);
}

void CSoundType::OnSoundStarted()
{
    ++m_PlayCount;
    // CSound::Resume also comes through here, so the delay then counts from the resume.
    m_LastStart = m_Timer ? m_Timer->GetTime() : 0.0f;
}

void CSoundType::OnSoundStopped()
{
    // Keeps an extra stop from making the count negative, which would admit more sounds than the
    // maximum.
    if (m_PlayCount > 0)
        --m_PlayCount;
}

} // namespace sound
} // namespace qv
