#include "game/services/SaveStore.h"

#include "game/services/GameHelpers.h"
#include "game/services/SaveFile.h"
#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
SaveLoadResult Damaged(const std::wstring& path, const std::string& reason,
                       std::unique_ptr<qv::core::CSettings>& tree)
{
    tree.reset(new qv::core::CSettings);
    const std::string why = reason.empty() ? std::string() : " (" + reason + ")";
    qv::diag::CLog::Instance().Write("game", qv::diag::LogError,
                                     "%s is damaged%s; it is not used and will not be overwritten in this run",
                                     qv::misc::ConvertWideToUtf8(path).c_str(), why.c_str());
    return SaveLoadResult::Damaged;
}
} // namespace

SaveLoadResult LoadSaveTree(const std::wstring& path, const char* rootId, std::unique_ptr<qv::core::CSettings>& tree,
                            const SaveContentCheck& check)
{
    tree.reset(new qv::core::CSettings);
    if (!FileExistsW(path.c_str()))
        return SaveLoadResult::Missing;
    if (!tree->LoadXmlDirect(path))
        return Damaged(path, std::string(), tree);
    // A file of another kind (another store's, or one put there by hand) would
    // read as defaults and be replaced by them at the next save.
    const qv::core::CSettingsGroup* root = tree->GetFirstChildRef();
    if (!root)
        return Damaged(path, "it holds no element", tree);
    if (root->GetId().str() != rootId)
        return Damaged(path, "its root element is <" + root->GetId().str() + ">, not <" + rootId + ">", tree);
    const std::string unusable = check ? check(*root) : std::string();
    if (!unusable.empty())
        return Damaged(path, unusable, tree);
    return SaveLoadResult::Loaded;
}

void CSaveGuard::OnLoad(const std::wstring& path, SaveLoadResult result)
{
    m_Path = path;
    m_Loaded = result != SaveLoadResult::Damaged;
}

bool CSaveGuard::MaySave(const std::wstring& path) const
{
    if (m_Loaded && m_Path == path)
        return true;
    qv::diag::CLog::Instance().Write("game", qv::diag::LogWarning, "%s was not loaded in this run; not saved",
                                     qv::misc::ConvertWideToUtf8(path).c_str());
    return false;
}

std::unique_ptr<CSaveFile> CSaveGuard::BeginXmlSave(const std::wstring& path) const
{
    if (!MaySave(path))
        return nullptr;
    auto file = std::make_unique<CSaveFile>(path);
    if (!file->Get())
        return nullptr;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", file->Get());
    return file;
}

namespace {
const std::string* Value(const qv::core::CSettingsGroup& g, const char* key)
{
    const qv::StringA88 k(key);
    return g.IsValue(k) ? &g.GetValue(k) : nullptr;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
} // namespace

bool ReadIntValue(const qv::core::CSettingsGroup& g, const char* key, int& out)
{
    const std::string* v = Value(g, key);
    if (!v)
        return false;
    if (IsBlank(*v))
    {
        out = 0;
        return true;
    }
    return ParseInt(*v, out);
}

bool ReadUIntValue(const qv::core::CSettingsGroup& g, const char* key, unsigned& out)
{
    int v = 0;
    if (!ReadIntValue(g, key, v))
        return false;
    out = static_cast<unsigned>(v);
    return true;
}

bool ReadFloatValue(const qv::core::CSettingsGroup& g, const char* key, float& out)
{
    const std::string* v = Value(g, key);
    if (!v)
        return false;
    if (IsBlank(*v))
    {
        out = 0.0f;
        return true;
    }
    return ParseFloat(*v, out);
}

bool ReadBoolValue(const qv::core::CSettingsGroup& g, const char* key, bool& out)
{
    const std::string* v = Value(g, key);
    if (!v)
        return false;
    out = *v == "true";
    return true;
}

bool ReadStringValue(const qv::core::CSettingsGroup& g, const char* key, std::string& out)
{
    const std::string* v = Value(g, key);
    if (!v)
        return false;
    out = *v;
    return true;
}

} // namespace kd
