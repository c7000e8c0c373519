#include "game/services/SaveStore.h"

#include "game/services/GameHelpers.h"
#include "game/services/SaveFile.h"
#include "qv/diag/Log.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {
bool IsUtf8(const std::string& text)
{
    // Each invalid sequence decodes to U+FFFD, which encodes to other bytes.
    return qv::misc::ConvertWideToUtf8(qv::misc::ConvertUtf8ToWide(text)) == text;
}

/// The first line of the file that is not UTF-8 text, as the reason a file
/// is damaged; empty when every line is text (or the file does not map).
std::string FindLineThatIsNotUtf8(const std::wstring& path)
{
    uint32_t size = 0;
    const char* data = static_cast<const char*>(MapFileW(path.c_str(), &size));
    if (!data)
        return std::string();
    std::string reason;
    size_t number = 1;
    for (size_t start = 0; start < size && reason.empty(); ++number)
    {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        if (!IsUtf8(std::string(data + start, end - start)))
            reason = "line " + std::to_string(number) + " is not UTF-8 text";
        start = end + 1;
    }
    UnmapFile(data);
    return reason;
}

SaveLoadResult Damaged(const std::wstring& path, const std::string& reason,
                       std::unique_ptr<qv::core::CSettings>& tree)
{
    tree.reset(new qv::core::CSettings);
    ReportDamagedFile(path, reason);
    return SaveLoadResult::Damaged;
}
} // namespace

std::string FindTextThatIsNotUtf8(const qv::core::CSettingsGroup& group)
{
    for (unsigned long i = 0; i < group.EnumAttributes(); ++i)
    {
        const qv::StringA88& key = group.GetAttribute(i);
        if (IsUtf8(group.GetValue(key)))
            continue;
        // The element's id, when it has one that is text, tells the reader
        // which of its kind it is (an option, a difficulty level).
        const qv::StringA88 idKey("id");
        const std::string& id = group.GetValue(idKey);
        const std::string element = group.GetId().str() +
                                    (group.IsValue(idKey) && IsUtf8(id) ? " id=\"" + id.substr(0, 64) + "\"" : "");
        return "the attribute \"" + key.str() + "\" of <" + element + "> is not UTF-8 text";
    }
    for (const qv::core::CSettingsGroup* child = group.GetFirstChildRef(); child; child = child->GetNextSiblingRef())
    {
        const std::string reason = FindTextThatIsNotUtf8(*child);
        if (!reason.empty())
            return reason;
    }
    return std::string();
}

void ReportDamagedFile(const std::wstring& path, const std::string& reason)
{
    const std::string why = reason.empty() ? std::string() : " (" + reason + ")";
    const std::string line = qv::misc::ConvertWideToUtf8(path) + " is damaged" + why +
                             "; it is not used and will not be overwritten in this run";
    qv::diag::CLog::Instance().Write("game", qv::diag::LogError, "%s", line.c_str());
    qv::diag::WriteErrorLine(line);
}

SaveLoadResult LoadSaveTree(const std::wstring& path, const char* rootId, std::unique_ptr<qv::core::CSettings>& tree,
                            const SaveContentCheck& check)
{
    tree.reset(new qv::core::CSettings);
    if (!FileExistsW(path.c_str()))
        return SaveLoadResult::Missing;
    // Bytes that are not text are found before the reader sees them: in a
    // UTF-8 document it takes a byte that leads a sequence together with the
    // bytes after it, a closing quote too, and may read the rest askew.
    const std::string notText = FindLineThatIsNotUtf8(path);
    if (!notText.empty())
        return Damaged(path, notText, tree);
    if (!tree->LoadXmlDirect(path))
        return Damaged(path, std::string(), tree);
    // A file of another kind (another store's, or one put there by hand) would
    // read as defaults and be replaced by them at the next save.
    const qv::core::CSettingsGroup* root = tree->GetFirstChildRef();
    if (!root)
        return Damaged(path, "it holds no element", tree);
    if (root->GetId().str() != rootId)
        return Damaged(path, "its root element is <" + root->GetId().str() + ">, not <" + rootId + ">", tree);
    // A character reference ("&#xFF;") makes a byte that is no text out of text.
    std::string unusable = FindTextThatIsNotUtf8(*root);
    if (unusable.empty() && check)
        unusable = check(*root);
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
